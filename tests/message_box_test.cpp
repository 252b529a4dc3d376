// The "Runtime Error" box shown for real on the X server, and dismissed the
// way a user does: with the Return key.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "faults.h"
#include "program.h"
#include "view/program.h"

// Last: Xlib defines macros (Status, among others) that clash with the above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

Window findWindow(Display* display, Window window, const char* name) {
    // WM_NAME in whatever encoding it was stored (SDL stores UTF-8, which
    // XFetchName would not return); the name sought is ASCII.
    XTextProperty title{};
    if (XGetWMName(display, window, &title) != 0 && title.value != nullptr) {
        bool match = title.nitems == std::strlen(name) &&
                     std::memcmp(title.value, name, title.nitems) == 0;
        XFree(title.value);
        if (match) {
            return window;
        }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        found = findWindow(display, children[i], name);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// Focuses the box and presses Return until it is gone (20 s at most). Runs on
// a connection of its own; X errors from a box closing under it are ignored.
void pressReturnOnTheBox() {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const KeyCode enter = XKeysymToKeycode(display, XK_Return);
    bool seen = false;
    for (int i = 0; i < 200; ++i) {
        Window box = findWindow(display, DefaultRootWindow(display), "Runtime Error");
        if (box != 0) {
            seen = true;
            XSetInputFocus(display, box, RevertToParent, CurrentTime);
            XTestFakeKeyEvent(display, enter, True, 0);
            XTestFakeKeyEvent(display, enter, False, 0);
            XSync(display, False);
        } else if (seen) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    EXPECT_TRUE(seen) << "the box never appeared";
}

TEST(ProgramOutcome, TheRealBoxIsShownAndDismissedByAKey) {
    test::resetFaults();
    test::faults.showRealMessageBox = true;
    // A user who reads the box and presses Return.
    std::thread user(pressReturnOnTheBox);
    EXPECT_EQ(view::runProgram("error('shown for real')"), 1);
    user.join();
    EXPECT_EQ(test::record.stderrBytes, "error: LuaRuntime\n");
    ASSERT_EQ(test::record.messageBoxes.size(), 1u);
    EXPECT_EQ(test::record.messageBoxes[0].message, "[string \"...\"]:1: shown for real");
    test::endProgram();
}

}  // namespace
