// The grid as text, for screen readers: each cell the character its glyph
// depicts, in UTF-8. The table is made from assets/font.txt by
// tools/make_code_page.py, which makes the browser page's from it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace view {

// The most bytes one cell's character takes in UTF-8.
inline constexpr std::size_t kMostCharacterBytes = 3;

// The character glyph `cell` depicts: a space for the blanks, U+FFFD for the
// placeholder that stands for no character.
std::string_view codePageCharacter(std::uint8_t cell);

// Writes row `row` of a `columns`-wide grid of `cells` into `out` as UTF-8,
// as much of it as `capacity` holds in whole characters, and returns how
// many bytes that is. columns * kMostCharacterBytes always holds a row.
std::size_t screenRowText(const std::uint8_t* cells, std::uint32_t columns, std::uint32_t row, char* out,
                          std::size_t capacity);

}  // namespace view
