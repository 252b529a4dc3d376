// The constant bytes compiled into the program: the glyph atlas image and the
// source text of the built-in script.
#pragma once

#include <cstddef>
#include <cstdint>

namespace view {

// The glyph atlas: a 128 x 256 BMP with alpha, 16 x 16 glyphs of 8 x 16 pixels.
inline constexpr std::size_t kAtlasImageBytes = 131210;
extern const std::uint8_t atlasImage[kAtlasImageBytes];
extern const std::size_t atlasImageSize;

// The built-in game, as plain ASCII Luau source without a terminating zero.
extern const char builtinScript[];
extern const std::size_t builtinScriptSize;

}  // namespace view
