// Systems where the SDL 2 interface is always SDL 2's own library.
#include "post_event.h"

namespace test {

bool postEvent(const SDL_Event& event) {
    return pushSdl2Event(event);
}

bool sdl3Underneath() {
    return false;
}

}  // namespace test
