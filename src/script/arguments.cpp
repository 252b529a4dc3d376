#include "view/arguments.h"

#include <lua.h>

#include <cmath>

namespace view {

double numberArg(lua_State* L, int i) {
    int isNumber = 0;
    double value = lua_tonumberx(L, i, &isNumber);
    return isNumber ? value : 0.0;
}

std::int32_t integerArg(lua_State* L, int i) {
    // lua_tointegerx would convert with a plain cast, undefined for NaN, the
    // infinities and numbers beyond 32 bits; the same truncation, defined.
    int isNumber = 0;
    double value = lua_tonumberx(L, i, &isNumber);
    return isNumber ? truncateToInt32(value) : 0;
}

std::string_view stringArg(lua_State* L, int i) {
    std::size_t length = 0;
    const char* bytes = lua_tolstring(L, i, &length);
    if (bytes == nullptr) {
        return {};
    }
    return {bytes, length};
}

std::int32_t truncateToInt32(double value) {
    // Written so that NaN fails both comparisons and lands on -2^31 too.
    double truncated = std::trunc(value);
    if (truncated >= -2147483648.0 && truncated <= 2147483647.0) {
        return static_cast<std::int32_t>(truncated);
    }
    return INT32_MIN;
}

std::int32_t toZeroBased(std::int32_t oneBased) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(oneBased) - 1u);
}

}  // namespace view
