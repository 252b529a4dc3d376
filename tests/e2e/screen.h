// Reads the text grid back from a screenshot of the window (the screens the
// game is expected to show are in screens.h).
#pragma once

#include <chrono>
#include <vector>

#include "screen_read.h"
#include "screens.h"
#include "process.h"

namespace e2e {

// Polls the window until it shows one of the screens (all of one size).
// Returns the index of the one shown, or -1 at the timeout or as soon as the
// program has ended; *last receives the last read either way.
int waitForScreen(const ViewProcess& view, const std::vector<ScreenText>& screens,
                  ScreenRead* last, std::chrono::milliseconds timeout = 10s);

// Moves the game's cursor from the board's position to (x, y) with A, D, W
// and S, and records the new position in the board.
void moveCursor(ViewProcess& view, Board& board, int x, int y);

}  // namespace e2e
