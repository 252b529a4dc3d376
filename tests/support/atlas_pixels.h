// The embedded atlas read straight from its BMP bytes, independently of SDL.
#pragma once

#include <cstdint>

#include "view/assets.h"

namespace test {

// Whether pixel (x, y) of glyph `glyph` (x 0-7, y 0-15 from the top) is ink.
inline bool glyphInk(std::uint8_t glyph, int x, int y) {
    int imageX = glyph % 16 * 8 + x;
    int imageY = glyph / 16 * 16 + y;
    std::size_t offset = 138 + (static_cast<std::size_t>(255 - imageY) * 128 + imageX) * 4;
    return view::atlasImage[offset + 3] == 0xFF;  // alpha: ink is opaque
}

}  // namespace test
