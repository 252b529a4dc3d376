// Waiting for a key: the one place that reads window events and draws frames.
#pragma once

#include <cstdint>

#include "view/text_display.h"

namespace view {

struct KeyPress {
    std::int32_t scancode;
    std::int32_t keycode;
};

// Takes events in order: a key-down is returned, and so is the key a pad's
// button or stick stands for (view/controller_keys.h); a quit request runs
// `shutdown` (when there is one) and ends the process with status 0; anything
// else is dropped.
// Only an empty queue draws a frame: when the wait begins, and a few times
// after an event that may have spoilt the window's picture (a window or
// display event, the renderer's textures lost), at most once a refresh
// period; otherwise, and whenever the window shows nothing (hidden,
// minimised), the wait blocks until the next event. The pads are started
// after the first frame.
KeyPress waitForKey(const TextDisplay& display, void (*shutdown)());

}  // namespace view
