// Systems where the SDL 2 interface is always SDL 2's own library.
#include "post_event.h"

namespace test {

bool postEvent(const SDL_Event& event) {
    SDL_Event copy = event;
    const bool dropped = event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT;
    if (dropped && (copy.drop.file = SDL_strdup(event.drop.file)) == nullptr) {
        return false;
    }
    if (SDL_PushEvent(&copy) == 1) {
        return true;
    }
    if (dropped) {
        SDL_free(copy.drop.file);
    }
    return false;
}

bool sdl3Underneath() {
    return false;
}

}  // namespace test
