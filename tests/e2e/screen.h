// Reads the text grid back from a screenshot of the window, and describes the
// screens the built-in game is expected to show.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "x11_driver.h"

namespace e2e {

// printf into a std::string.
std::string strf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A screen as text: one character (byte) per cell, rows joined by '\n'.
using ScreenText = std::string;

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

// The game's 19 x 10 grid.
inline constexpr int kColumns = 19;
inline constexpr int kRows = 10;
inline constexpr int kBoardSide = 9;

ScreenText titleScreen();

// What the game shows while playing: the cells as drawn ('.', ' ' or '*',
// indexed [y][x] 0-based), the cursor (1-based board position) and whether
// the losing message is up.
struct Board {
    std::array<std::string, kBoardSide> cells;
    int px = 5;
    int py = 5;
    bool lost = false;

    Board();
    char& cell(int x, int y) {  // 1-based
        return cells[y - 1][x - 1];
    }
    ScreenText screen() const;
};

// Moves the game's cursor from the board's position to (x, y) with A, D, W
// and S, and records the new position in the board.
void moveCursor(ViewSession& view, Board& board, int x, int y);

}  // namespace e2e
