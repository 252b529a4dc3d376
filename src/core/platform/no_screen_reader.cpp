// Where the program offers screen readers nothing of its own yet (Windows):
// the focus is not followed and there is nothing to stop.
#include "view/platform.h"

namespace view {

void windowEventSeen(const SDL_Event&) {}

void stopScreenReader() {}

}  // namespace view
