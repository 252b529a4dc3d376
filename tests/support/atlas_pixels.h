// The embedded atlas read straight from its BMP bytes, independently of SDL:
// the one reader of the image that the tests share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "view/assets.h"

namespace test {

// The four bytes (blue, green, red, alpha) of image pixel (x, y), y = 0 at
// the top. The 128 x 256 image is stored bottom-up from byte 138 on.
inline const std::uint8_t* atlasPixel(int x, int y) {
    return view::atlasImage + 138 + (static_cast<std::size_t>(255 - y) * 128 + x) * 4;
}

// Whether pixel (x, y) of glyph `glyph` (x 0-7, y 0-15 from the top) is ink.
inline bool glyphInk(std::uint8_t glyph, int x, int y) {
    return atlasPixel(glyph % 16 * 8 + x, glyph / 16 * 16 + y)[3] == 0xFF;  // ink is opaque
}

}  // namespace test
