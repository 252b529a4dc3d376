// The doubles both fuzz drivers pass where a script passes a number: NaN of
// either sign, the infinities and the zeros, fractions either side of whole
// numbers, the edges of the 32-bit types, of the grid sizes that fit and of
// exact doubles, the largest and the smallest doubles. The kept inputs of
// both drivers pick from this table by index, as from
// interesting_integers.h: a change to it changes what they decode to, which
// their replay tests see (kept_inputs.h).
#pragma once

#include <iterator>
#include <limits>

#include "fuzz_input.h"

namespace fuzz {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

// clang-format off
inline constexpr double kSpecialNumbers[] = {
    kNaN, -kNaN, kInfinity, -kInfinity, 0.0, -0.0, 0.5, -0.5, 0.999, -0.999, 1.0, 2.9, -2.9, 8.5,
    2147483647.0, 2147483647.5, 2147483648.0, -2147483648.0, -2147483648.5, -2147483649.0,
    4294967295.0, 4294967296.0, 1e10, -1e10, 1e300, -1e300, std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
    std::numeric_limits<double>::denorm_min(), 9007199254740993.0, 268435455.0, 268435456.0,
    134217727.9, 65536.0, 2147483647.999, -2147483648.999, 1e21, 1e22, 1e-5, 1e-6,
    123456789012345678.0, 0.1, 1.0 / 3.0};
// clang-format on

// One byte picks one of them.
inline double specialNumber(Input& in) {
    return kSpecialNumbers[in.byte() % std::size(kSpecialNumbers)];
}

}  // namespace fuzz
