// The desktop suites' expectations and their screen decoder, for the
// browser tests: C functions that Node calls through cwrap
// (tests/web/harness.mjs).
#include <cstdint>
#include <string>

#include "screen_read.h"
#include "screens.h"

namespace {
std::string shown;  // what the last call returned points into this
}  // namespace

extern "C" {

// The title screen, rows joined by '\n'.
const char* viewTitleScreen() {
    shown = e2e::titleScreen();
    return shown.c_str();
}

// The board with `cells` (81 bytes, '.', ' ' or '*', row by row), the
// cursor at 1-based (px, py) and the losing message when `lost`.
const char* viewBoardScreen(const char* cells, int px, int py, int lost) {
    e2e::Board board;
    for (int y = 1; y <= e2e::kBoardSide; ++y) {
        for (int x = 1; x <= e2e::kBoardSide; ++x) {
            board.cell(x, y) = cells[(y - 1) * e2e::kBoardSide + (x - 1)];
        }
    }
    board.px = px;
    board.py = py;
    board.lost = lost != 0;
    shown = board.screen();
    return shown.c_str();
}

// Decodes a picture (`pixels`, width x height 0xRRGGBB words, row by row)
// showing a columns x rows grid, as the desktop suites decode a window: the
// text read, then each fault on a line of its own after a line "--".
const char* viewReadScreen(const std::uint32_t* pixels, int width, int height, int columns, int rows) {
    e2e::Capture capture;
    capture.width = width;
    capture.height = height;
    capture.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
    const e2e::ScreenRead read = e2e::readScreen(capture, columns, rows);
    shown = read.text + "\n--";
    for (const std::string& fault : read.faults) {
        shown += "\n" + fault;
    }
    return shown.c_str();
}

}  // extern "C"
