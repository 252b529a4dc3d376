// What exists, so that shutdown releases exactly that. Each flag is set once,
// at the moment the resource comes to exist, and never cleared.
#pragma once

namespace view {

struct Lifecycle {
    bool sdlInitialized = false;
    bool displayCreated = false;
    bool vmCreated = false;
    // The window is read to screen readers (started once the display exists).
    bool screenReadingStarted = false;
    // SDL's game controller subsystem runs (started after the first frame).
    bool controllersStarted = false;
    // The watch of the desktop's accessibility bus (and, once a screen reader
    // runs, the grid on it) is there: started after the first frame.
    bool screenReaderStarted = false;
};

extern Lifecycle lifecycle;

}  // namespace view
