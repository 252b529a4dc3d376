#include "view/key_wait.h"

#include <lua.h>

#include <cstdlib>

#include "view/controller_keys.h"
#include "view/host_functions.h"
#include "view/platform.h"
#include "view/render_frame.h"
#include "view/vm_host.h"

namespace view {

KeyPress waitForKey(const TextDisplay& display, void (*shutdown)()) {
    SDL_Event event;
    for (;;) {
        if (SDL_PollEvent(&event) == 0) {
            renderFrame(display);  // the present waits for the vertical refresh
            framePresented(display.cells.data, display.columns, display.rows);
            startControllers();  // once, after the first frame
            sleepMilliseconds(1);
            continue;
        }
        if (event.type == SDL_KEYDOWN) {
            return {event.key.keysym.scancode, event.key.keysym.sym};
        }
        if (const std::optional<KeyPress> pressed = controllerKey(event)) {
            return *pressed;
        }
        // A drop's file name or text, and the text being composed when it is
        // too long for the event (with SDL_IME_SUPPORT_EXTENDED_TEXT), are
        // copies SDL hands to whoever polls the event, to free.
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
            SDL_free(event.drop.file);
            continue;
        }
        if (event.type == SDL_TEXTEDITING_EXT) {
            SDL_free(event.editExt.text);
            continue;
        }
        if (event.type == SDL_QUIT) {
            // shutdown closes the VM this call runs in: never return into it.
            if (shutdown != nullptr) {
                shutdown();
            }
            std::exit(0);
        }
    }
}

int getkey(lua_State* L) {
    KeyPress key = waitForKey(*scriptHost.display, scriptHost.shutdown);
    lua_pushinteger(L, key.scancode);
    lua_pushinteger(L, key.keycode);
    return 2;
}

}  // namespace view
