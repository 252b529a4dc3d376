// Screen reading where the program is asked nothing by the system's screen
// readers: nothing to start or stop.
#include "view/platform.h"

namespace view {

void startScreenReading(SDL_Window*, RowText) {}

void stopScreenReading() {}

}  // namespace view
