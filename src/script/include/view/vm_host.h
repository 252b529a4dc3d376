// The Luau VM of the process: its creation on the host allocator, the host
// functions and globals scripts see, the protected run of a script and the
// closing of the VM.
#pragma once

#include <cstddef>
#include <string_view>

#include "view/host_error.h"
#include "view/text_display.h"

struct lua_State;

namespace view {

// The chunk name every script is loaded under; Luau shows it as [string "..."].
inline constexpr const char* chunkName = "...";

// What the host functions work on: the one display, and the orderly teardown
// that getkey runs when the user closes the window.
struct ScriptHost {
    TextDisplay* display = nullptr;
    void (*shutdown)() = nullptr;
};

extern lua_State* vmState;
extern ScriptHost scriptHost;

// Luau's assertion hook; Luau is built with its assertions off, so it stays silent.
int reportAssertion(const char* expression, const char* file, int line, const char* function);

// The VM with the standard libraries, the six host functions and the globals
// dwidth and dheight. Sets lifecycle.vmCreated once the VM exists.
Status createVm(TextDisplay& display, void (*shutdown)());

// Compiles, loads and runs a script in one protected call. A failed run shows
// its error text in the "Runtime Error" box first. Does not return when the
// window is closed while the script waits for a key.
Status runScript(std::string_view source);

// What a failed protected call of a chunk means. Statuses that such a call
// never gives (yield, syntax error, unknown values) count as run-time errors.
HostError errorForStatus(int status);

// runScript on the built-in game. The program itself reaches the same call
// through runProgram, which takes its script as an argument so that tests can
// run the whole program, start-up to exit status, on scripts of their own.
Status runBuiltinScript();

// Closes the VM, which returns all its memory, then the allocator context.
void releaseVm();

}  // namespace view
