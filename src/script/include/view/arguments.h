// How host functions read their arguments. Nothing here raises a script error:
// a value that does not convert reads as 0 or as empty text.
#pragma once

#include <cstdint>
#include <string_view>

struct lua_State;

namespace view {

// Argument i as a number; numeric strings count, anything else is 0.
double numberArg(lua_State* L, int i);

// Argument i truncated toward zero to a signed 32-bit integer (-2^31 when it
// has none), or 0 when it is no number.
std::int32_t integerArg(lua_State* L, int i);

// Argument i as bytes; a number is first turned, in its slot, into its text.
std::string_view stringArg(lua_State* L, int i);

// Truncation toward zero; NaN, the infinities and values outside the signed
// 32-bit range give -2^31.
std::int32_t truncateToInt32(double value);

// A 1-based script coordinate as a 0-based grid one, with 32-bit wrap-around,
// so that -2^31 becomes 2^31 - 1, a position beyond every column and row.
std::int32_t toZeroBased(std::int32_t oneBased);

}  // namespace view
