// The host functions scripts call, and the grid-size globals. None of them
// checks its argument count or raises a script error.
#pragma once

#include "view/text_display.h"

struct lua_State;

namespace view {

int getkey(lua_State* L);
int locate(lua_State* L);
int resize(lua_State* L);
int clear(lua_State* L);
int clearLine(lua_State* L);
int peek(lua_State* L);

struct HostFunction {
    const char* name;
    int (*entry)(lua_State*);
};

// In the order they are registered.
inline constexpr HostFunction hostFunctions[] = {
    {"getkey", getkey}, {"locate", locate},       {"resize", resize},
    {"clear", clear},   {"clearLine", clearLine}, {"peek", peek},
};

// Sets the globals dwidth and dheight to the grid's size.
void publishGridSize(lua_State* L, const TextDisplay& display);

}  // namespace view
