// The display system the end-to-end tests run on, as a user and a window
// manager see it: it finds a process's window, captures it, presses keys on
// it, resizes it and asks it to close. One implementation per display system
// (x11_driver.cpp, sway_driver.cpp), chosen when the tests start.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "capture.h"

namespace e2e {

// A top-level window as the display system names it; 0 is none.
using WindowId = std::uint64_t;

class WindowDriver {
public:
    virtual ~WindowDriver() = default;

    // The process's top-level window that shows its frame now (a program
    // may replace its first window with another), or 0.
    virtual WindowId windowOf(pid_t pid) = 0;
    // A shown top-level window of any process with this title, or 0.
    virtual WindowId titled(std::string_view title) = 0;

    // The names the window goes by: its title in each form the display
    // system keeps (X11: _NET_WM_NAME and WM_NAME; Wayland: the title and
    // the app_id).
    virtual std::vector<std::string> names(WindowId window) = 0;
    virtual std::pair<int, int> size(WindowId window) = 0;
    // Whether the window lets itself be resized; nothing where the display
    // system does not tell.
    virtual std::optional<bool> resizable(WindowId window) = 0;
    // The client area; empty when it cannot be read.
    virtual Capture capture(WindowId window) = 0;

    // One press and release of the key with this X keysym name ("a",
    // "space", "Return", "Escape"), given to the window.
    virtual void press(WindowId window, std::string_view keysym) = 0;
    // Asks for a new size of the client area (granted once size() says so).
    virtual void resize(WindowId window, int width, int height) = 0;
    // What the desktop does when the user closes the window.
    virtual void requestClose(WindowId window) = 0;
};

// The display system the tests run on: VIEW_E2E_DISPLAY ("x11" or
// "wayland") when set, else "wayland" when WAYLAND_DISPLAY is set and
// DISPLAY is not, else "x11".
std::string displaySystem();

// The driver of that display. Throws std::runtime_error when it cannot be
// reached.
std::unique_ptr<WindowDriver> connectWindowDriver();

// The drivers themselves.
std::unique_ptr<WindowDriver> connectX11();
std::unique_ptr<WindowDriver> connectSway();

}  // namespace e2e
