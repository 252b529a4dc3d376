/*
 * Lets scripts write, clear, resize and read the grid of scriptHost.display, which must be set
 * before they call in. Scripts count columns and rows from 1 and the grid from 0, so positions are
 * shifted on the way. Nothing here draws a frame; that happens while getkey waits.
 */
#include "view/host_functions.h"

#include <lua.h>

#include "view/arguments.h"
#include "view/vm_host.h"

namespace view {

void publishGridSize(lua_State* L, const TextDisplay& display) {
    lua_pushinteger(L, static_cast<int>(display.columns));
    lua_setfield(L, LUA_GLOBALSINDEX, "dwidth");
    lua_pushinteger(L, static_cast<int>(display.rows));
    lua_setfield(L, LUA_GLOBALSINDEX, "dheight");
}

int locate(lua_State* L) {
    double x = numberArg(L, 1);
    double y = numberArg(L, 2);
    std::string_view text = stringArg(L, 3);
    writeText(*scriptHost.display, toZeroBased(truncateToInt32(x)),
              toZeroBased(truncateToInt32(y)), text);
    return 0;
}

int resize(lua_State* L) {
    std::int32_t columns = integerArg(L, 1);
    std::int32_t rows = integerArg(L, 2);
    TextDisplay& display = *scriptHost.display;
    // A size the grid cannot take (negative, too large, no memory) leaves the
    // grid and the window as they are; the globals then tell that size again.
    if (columns >= 0 && rows >= 0) {
        (void)resizeGrid(display, static_cast<std::uint32_t>(columns),
                         static_cast<std::uint32_t>(rows));
    }
    publishGridSize(L, display);
    return 0;
}

int clear(lua_State* L) {
    (void)L;
    clearAll(*scriptHost.display);
    return 0;
}

int clearLine(lua_State* L) {
    clearRow(*scriptHost.display, std::int64_t{integerArg(L, 1)} - 1);
    return 0;
}

int peek(lua_State* L) {
    std::int32_t x = integerArg(L, 1);
    std::int32_t y = integerArg(L, 2);
    // Testing before subtracting keeps x - 1 and y - 1 from overflowing at -2^31.
    std::uint8_t cell = (x <= 0 || y <= 0) ? 0 : readCell(*scriptHost.display, x - 1, y - 1);
    lua_pushlstring(L, reinterpret_cast<const char*>(&cell), 1);
    return 1;
}

}  // namespace view
