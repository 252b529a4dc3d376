#include "view/vm_host.h"

#include <Luau/Common.h>
#include <lua.h>
#include <luacode.h>
#include <lualib.h>

#include <cstdio>
#include <cstdlib>

#include "view/assets.h"
#include "view/host_functions.h"
#include "view/lifecycle.h"
#include "view/platform.h"
#include "view/vm_alloc.h"

namespace view {

lua_State* vmState = nullptr;
ScriptHost scriptHost;

namespace {

constexpr std::size_t kContextAlignment = 8;

// Everything the VM needs before a script runs. It allocates, so it runs in a
// protected call: a memory error here becomes a status, not an escape.
int openVm(lua_State* L) {
    luaL_openlibs(L);
    for (const HostFunction& function : hostFunctions) {
        lua_pushcclosurek(L, function.entry, "HostFn", 0, nullptr);
        lua_setfield(L, LUA_GLOBALSINDEX, function.name);
    }
    publishGridSize(L, *scriptHost.display);
    return 0;
}

// Whether the value on top of the stack is the VM's out-of-memory message,
// which it keeps preallocated; reading it allocates nothing.
bool isMemoryError(lua_State* L) {
    std::size_t length = 0;
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
    return message != nullptr && std::string_view(message, length) == "not enough memory";
}

}  // namespace

HostError errorForStatus(int status) {
    switch (status) {
        case LUA_ERRMEM: return HostError::OutOfMemory;
        case LUA_ERRERR: return HostError::LuaMsgHandler;
        default: return HostError::LuaRuntime;
    }
}

int reportAssertion(const char* expression, const char* file, int line, const char* function) {
    (void)function;
    std::printf("%s(%d): ASSERTION FAILED: %s\n", file, line, expression);
    return 1;
}

Status createVm(TextDisplay& display, void (*shutdown)()) {
    Luau::assertHandler() = reportAssertion;
    scriptHost = {&display, shutdown};

    HostAllocator* allocator = hostAllocator();
    auto* context = static_cast<VmAllocContext*>(
        allocateBlock(allocator, sizeof(VmAllocContext), kContextAlignment));
    if (context == nullptr) {
        return fail(HostError::OutOfMemory);
    }
    context->allocator = allocator;

    lua_State* L = lua_newstate(vmAlloc, context);
    if (L == nullptr) {
        return fail(HostError::OutOfMemory);  // the process ends right after; the context stays
    }
    vmState = L;
    lifecycle.vmCreated = true;

    if (lua_cpcall(L, openVm, nullptr) != LUA_OK) {
        return fail(HostError::OutOfMemory);
    }
    return {};
}

Status runScript(std::string_view source) {
    std::size_t size = 0;
    char* bytecode = luau_compile(source.data(), source.size(), nullptr, &size);
    if (bytecode == nullptr) {
        return fail(HostError::OutOfMemory);
    }
    int loaded = luau_load(vmState, chunkName, bytecode, size, 0);
    std::free(bytecode);
    if (loaded != 0) {
        // No box for a load failure; its message stays on the stack. Luau
        // reports running out of memory here with its fixed memory message.
        return fail(isMemoryError(vmState) ? HostError::OutOfMemory : HostError::LuaError);
    }

    int status = lua_pcall(vmState, 0, 0, 0);
    if (status == LUA_OK) {
        return {};
    }
    const char* message = lua_tolstring(vmState, -1, nullptr);
    quietStandardError();
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Runtime Error",
                                               message != nullptr ? message : "",
                                               scriptHost.display->window);
    restoreStandardError();
    if (shown != 0) {
        return fail(HostError::SdlError);
    }
    lua_settop(vmState, -2);
    return fail(errorForStatus(status));
}

Status runBuiltinScript() {
    return runScript({builtinScript, builtinScriptSize});
}

void releaseVm() {
    void* userData = nullptr;
    lua_getallocf(vmState, &userData);
    lua_close(vmState);
    if (userData != nullptr) {
        auto* context = static_cast<VmAllocContext*>(userData);
        releaseBlock(context->allocator, context, sizeof(VmAllocContext), kContextAlignment);
    }
}

}  // namespace view
