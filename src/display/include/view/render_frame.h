// Draws the whole grid into the window and presents it. Every frame is
// complete: clear, one copy per cell, the border, present. Nothing is cached,
// nothing allocated, and failed draw calls are ignored.
#pragma once

#include "view/text_display.h"

namespace view {

void renderFrame(const TextDisplay& display);

}  // namespace view
