/*
 * Turns one row of cells into text through codePageCharacter and returns the number of bytes
 * written, with no terminating null added.
 */
#include "view/screen_text.h"

#include <cstring>

namespace view {

std::size_t screenRowText(const std::uint8_t* cells, std::uint32_t columns, std::uint32_t row, char* out,
                          std::size_t capacity) {
    const std::uint8_t* cell = cells + static_cast<std::size_t>(row) * columns;
    std::size_t written = 0;
    for (std::uint32_t column = 0; column < columns; ++column) {
        const std::string_view character = codePageCharacter(cell[column]);
        // A character is copied whole or not at all; written never passes capacity, so the
        // subtraction cannot wrap.
        if (capacity - written < character.size()) {
            break;
        }
        std::memcpy(out + written, character.data(), character.size());
        written += character.size();
    }
    return written;
}

}  // namespace view
