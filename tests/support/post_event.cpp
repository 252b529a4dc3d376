// What every system's postEvent shares: SDL 2's own push.
#include "post_event.h"

namespace test {

bool pushSdl2Event(const SDL_Event& event) {
    SDL_Event copy = event;
    char** text = event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT ? &copy.drop.file
                  : event.type == SDL_TEXTEDITING_EXT                      ? &copy.editExt.text
                                                                           : nullptr;
    if (text != nullptr && (*text = SDL_strdup(*text)) == nullptr) {
        return false;
    }
    // SDL_PushEvent gives 0 when an event filter drops the event and a negative value on failure.
    // Nothing was queued in either case, so the duplicated string still belongs to this function
    // and is freed below.
    if (SDL_PushEvent(&copy) == 1) {
        return true;
    }
    if (text != nullptr) {
        SDL_free(*text);
    }
    return false;
}

}  // namespace test
