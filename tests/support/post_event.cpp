// What every system's postEvent shares: SDL 2's own push.
#include "post_event.h"

namespace test {

bool pushSdl2Event(const SDL_Event& event) {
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

}  // namespace test
