// The desktop suites' expectations, for the browser tests: C functions that
// Node calls through cwrap (tests/web/expected.mjs).
#include <cstdint>
#include <string>

#include "atlas_pixels.h"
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

// Row y (0-15) of the glyph of byte `glyph`, its left column the most
// significant of 8 bits.
int viewGlyphRow(int glyph, int y) {
    int row = 0;
    for (int x = 0; x < 8; ++x) {
        if (test::glyphInk(static_cast<std::uint8_t>(glyph), x, y)) {
            row |= 0x80 >> x;
        }
    }
    return row;
}

}  // extern "C"
