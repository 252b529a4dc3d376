// Game controllers through SDL's game controller subsystem, where SDL reads
// them: Linux and Windows, each of which starts the subsystem in its own
// file. The browser's page reads them itself (emscripten.cpp).
#include <SDL.h>

#include <cstdint>

#include "view/platform.h"

namespace view {

void stopGameControllers() {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void openGameController(int deviceIndex) {
    // A pad gone again before its announcement is read cannot be opened:
    // there is nothing to keep.
    (void)SDL_GameControllerOpen(deviceIndex);
}

void closeGameController(std::int32_t instanceId) {
    if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(instanceId)) {
        SDL_GameControllerClose(pad);
    }
}

}  // namespace view
