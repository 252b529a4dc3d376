// Reads the text grid back from a screenshot of the window (the screens the
// game is expected to show are in screens.h).
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "screens.h"
#include "session.h"

namespace e2e {

// printf into a std::string.
std::string strf(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct ScreenRead {
    ScreenText text;                  // the cells; '?' where no glyph matches
    std::vector<std::string> faults;  // everything that is not a clean canvas
};

// Decodes a screenshot of a window showing a columns x rows grid. The canvas
// must fill the window at a whole scale factor, centred, with black bars
// beside it. Every logical pixel must be one flat block of a single colour:
// the grey border ring, white ink or black inside the cells, each cell one of
// the atlas glyphs.
ScreenRead readScreen(const Capture& capture, int columns, int rows);

// Polls the window until it shows one of the screens (all of one size).
// Returns the index of the one shown, or -1 at the timeout or as soon as the
// program has ended; *last receives the last read either way.
int waitForScreen(const ViewSession& session, const std::vector<ScreenText>& screens,
                  ScreenRead* last, std::chrono::milliseconds timeout = 10s);

// Moves the game's cursor from the board's position to (x, y) with A, D, W
// and S, and records the new position in the board.
void moveCursor(ViewSession& view, Board& board, int x, int y);

}  // namespace e2e
