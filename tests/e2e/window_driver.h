// The display system the end-to-end tests run on, as a user and a window
// manager see it: it finds a process's window, captures it, presses keys on
// it, resizes it and asks it to close. One implementation per display system
// (x11_driver.cpp, sway_driver.cpp), chosen when the tests start.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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

// The top-level windows of any process that the display system mapped
// since WindowDriver::watchMaps, in order, and how many of those it has
// destroyed since.
struct MappedWindows {
    std::vector<WindowId> mapped;
    int destroyed = 0;
};

// What a display system lets the tests do or see beyond the calls every
// driver has.
struct Abilities {
    // SDL draws its message box itself here (X11); elsewhere (Wayland) it
    // shows one only through zenity.
    bool selfDrawnMessageBox = false;
    // The output's scale can be set (scaleOutput) and a window placed on it
    // (moveTo).
    bool scalableOutput = false;
    // The desktop's scale can be set as an X desktop sets it, through
    // Xft.dpi in the server's resources (setDesktopDpi).
    bool desktopDpi = false;
    // Every top-level window mapped and destroyed, of any process, can be
    // seen as the server does it (watchMaps): X11 tells a client that asks
    // of each one; a Wayland compositor tells a client of none.
    bool mapWatch = false;
    // A key can be given to a hidden window (X11: sent to the window itself,
    // as a program does that types into another's window).
    bool keysWhileHidden = false;
};

class WindowDriver {
public:
    virtual ~WindowDriver() = default;

    virtual Abilities abilities() const = 0;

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
    // What a desktop does when the user minimises the window, or puts it
    // away (X11: unmaps it, as a window manager does with a minimised one;
    // sway: moves it to the scratchpad), and shows it again. While hidden,
    // windowOf and titled do not find it; press still takes it where
    // abilities().keysWhileHidden.
    virtual void hide(WindowId window) = 0;
    virtual void show(WindowId window) = 0;

    // Makes every output 1920 x 1440 pixels at this scale (1.25 at 125 %),
    // the compositor smoothing whatever it enlarges, as a desktop's may.
    // False where the display system has no such setting
    // (abilities().scalableOutput) or it failed.
    virtual bool scaleOutput(double scale);
    // The output as it was before this driver's first scaleOutput (the
    // session's own, which its session script alone sets up).
    virtual void restoreOutput();
    // Puts the window's top-left corner there, in the output's units.
    virtual bool moveTo(WindowId window, int x, int y);
    // Adds Xft.dpi to the server's resources (RESOURCE_MANAGER on the root
    // window, which xrdb sets and Xlib reads when a program connects), as a
    // desktop at 150 % or 200 % does. False where the display system has no
    // such setting (abilities().desktopDpi) or it failed.
    virtual bool setDesktopDpi(int dpi);
    // The resources as they were before the first setDesktopDpi.
    virtual void restoreDesktopDpi();
    // How dense the screen is, in dots per inch, as the display system tells
    // a program from the screen's size in millimetres; 0 where it does not.
    virtual int screenDpi();

    // From now on, records every top-level window mapped and destroyed.
    // False where the display system does not tell (abilities().mapWatch).
    virtual bool watchMaps();
    // What was recorded since watchMaps, once the display system has done
    // every request it had been sent when this is called (a client's too,
    // once that client has flushed them).
    virtual MappedWindows mappedSinceWatch();

    // The user who reads the "Runtime Error" box and presses Return: looks
    // for the box every 100 ms and presses Return on it while it is there,
    // for as long as `running` says the program that shows it runs, and at
    // most `timeout`. Returns whether the box was seen.
    bool dismissBox(const std::function<bool()>& running, std::chrono::milliseconds timeout);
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
