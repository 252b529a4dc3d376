#include <SDL.h>

#include "view/lifecycle.h"
#include "view/platform.h"
#include "view/program.h"
#include "view/vm_host.h"

namespace view {

void shutdown() {
    // Started last, after the first frame: ended first, every pad with it.
    if (lifecycle.controllersStarted) {
        stopGameControllers();
    }
    // Started at the first frame, just before the pads.
    if (lifecycle.screenReaderStarted) {
        stopScreenReader();
    }
    if (lifecycle.vmCreated) {
        releaseVm();
    }
    // Started once the display existed: stopped before its window goes.
    if (lifecycle.screenReadingStarted) {
        stopScreenReading();
    }
    if (lifecycle.displayCreated) {
        releaseDisplay(processDisplay);
    }
    if (lifecycle.sdlInitialized) {
        stopQuitRequests();
        SDL_Quit();
    }
    tearDownHostAllocator();
}

}  // namespace view
