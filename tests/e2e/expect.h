// What the end-to-end tests expect of the running program, as GoogleTest
// assertions: the screens it shows, a clean end, a game dug to its end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "screen.h"
#include "process.h"

namespace e2e {

// The grid framed so that trailing blanks show, then what was wrong.
std::string describe(const ScreenRead& read);

// Succeeds once the window shows `expected`; fails after the timeout, or as
// soon as the program has ended.
testing::AssertionResult shows(const ViewProcess& view, const ScreenText& expected,
                               std::chrono::milliseconds timeout = 10s);

// As shows(), for a window drawn at a screen's scale (1.25 at 125 %...):
// its client area is the game's canvas times the scale, in the screen's
// own pixels (at a fractional scale, up to kMostFittedUnits more on a side,
// where the program fits its window so that the canvas shows whole), and
// reads cell by cell in the canvas's colours alone, every pixel of its
// border there.
inline constexpr int kMostFittedUnits = 16;
testing::AssertionResult showsAtScale(const ViewProcess& view, const ScreenText& expected,
                                      double scale, std::chrono::milliseconds timeout = 10s);

// Exit status 0 and not a byte of output.
testing::AssertionResult endsCleanly(ViewProcess& view, std::chrono::milliseconds timeout = 10s);

// Digs every cell of the board shown, row by row in a zigzag, checking each
// dug cell, until a mine ends the game; a key then ends the program, which
// must end cleanly. Skips the test in the one deal in 10^10 without a mine.
void digUntilAMine(ViewProcess& view, Board& board, std::chrono::milliseconds timeout = 10s);

}  // namespace e2e
