// The cells a grid must hold, worked out by a fuzzer from the rules alone:
// the part of the model both fuzzers keep.
#pragma once

#include <cstdint>
#include <vector>

#include "view/text_display.h"

namespace fuzz {

struct CellsModel {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::vector<std::uint8_t> cells;

    // A grid of that size, every cell blank.
    void reset(std::uint32_t newColumns, std::uint32_t newRows) {
        columns = newColumns;
        rows = newRows;
        cells.assign(std::uint64_t{newColumns} * newRows, view::kBlankCell);
    }

    bool inside(std::int32_t column, std::int32_t row) const {
        return column >= 0 && row >= 0 && static_cast<std::uint32_t>(column) < columns &&
               static_cast<std::uint32_t>(row) < rows;
    }

    std::uint8_t& at(std::int32_t column, std::int32_t row) {
        return cells[static_cast<std::uint64_t>(row) * columns +
                     static_cast<std::uint64_t>(column)];
    }
};

}  // namespace fuzz
