// The window start-up makes, as the X server sees it: one top-level window,
// mapped once and kept. A desktop (and any tool that took the first window's
// id) must not see a window mapped, destroyed and replaced by another.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "faults.h"
#include "program.h"
#include "view/program.h"

// Last: Xlib's macros (None, Bool, Status...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct RootEvents {
    std::vector<Window> mapped;
    int mappedThenDestroyed = 0;  // SDL's unmapped helper windows aside
};

// Every map of a child of the root window since `display` selected them,
// and how many of the windows mapped were destroyed.
RootEvents drain(Display* display) {
    RootEvents events;
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            events.mapped.push_back(event.xmap.window);
        } else if (event.type == DestroyNotify &&
                   std::ranges::find(events.mapped, event.xdestroywindow.window) != events.mapped.end()) {
            ++events.mappedThenDestroyed;
        }
    }
    return events;
}

std::string windowName(Display* display, Window window) {
    char* name = nullptr;
    std::string result = "(none)";
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        result = name;
        XFree(name);
    }
    return result;
}

TEST(WindowMap, StartUpMapsOneWindowAndNeverMakesItAgain) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display (the suite runs on its own Xvfb)";
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    test::resetFaults();
    test::startProgram();
    // SDL waits for its window's MapNotify and flushes its requests; the
    // round trip here then sees everything the server did for it.
    SDL_PumpEvents();
    const RootEvents events = drain(display);

    ASSERT_EQ(events.mapped.size(), 1u) << "top-level windows mapped during start-up";
    EXPECT_EQ(events.mappedThenDestroyed, 0) << "mapped windows destroyed during start-up";
    EXPECT_EQ(windowName(display, events.mapped[0]), "view");

    test::endProgram();
    XCloseDisplay(display);
}

}  // namespace
