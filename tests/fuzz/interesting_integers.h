// The whole numbers both fuzz drivers ask for: those a script is likely to
// pass, around the grid's edges, at the limits of the 32-bit types and of the
// grid sizes that fit, and small ones. The kept inputs of both drivers pick
// from this table by index: a change to it changes what they decode to,
// which their replay tests see (kept_inputs.h), and the inputs are then
// re-encoded or minimised again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

#include "fuzz_input.h"

namespace fuzz {

// One byte picks, modulo 26, one of the 23 fixed values or one of three
// drawn ones: 32 bits of the input, a small negative number, a small one.
inline std::int32_t interestingInteger(Input& in, std::int64_t columns, std::int64_t rows) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    // 268435455 is the widest grid whose pixel width fits, 134217727 the
    // tallest; 65536 x 65536 is 2^32 cells.
    const std::int64_t fixed[] = {
        0,         1,         -1,        columns,   columns + 1, columns - 1, rows,  rows + 1,
        rows - 1,  kMax,      kMin,      kMax - 1,  kMin + 1,    268435455,   65535, 65536,
        268435456, 134217727, 134217728, 65537,     4096,        64,          2};
    constexpr std::size_t kDrawn = 3;
    std::size_t pick = in.byte() % (std::size(fixed) + kDrawn);
    if (pick < std::size(fixed)) {
        return static_cast<std::int32_t>(fixed[pick]);
    }
    switch (pick - std::size(fixed)) {
        case 0:
            return static_cast<std::int32_t>(in.u32());
        case 1:
            return -static_cast<std::int32_t>(in.byte());
        default:
            return in.byte() % 48;
    }
}

}  // namespace fuzz
