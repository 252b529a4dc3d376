/*
 * Gives the optional driver calls answers that mean "not supported", so a driver overrides just
 * those its display system can do. It also closes error boxes through the driver's own titled and
 * press, and picks the driver from the environment.
 */
#include "window_driver.h"

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace e2e {

bool WindowDriver::scaleOutput(double) {
    return false;
}

void WindowDriver::restoreOutput() {}

bool WindowDriver::moveTo(WindowId, int, int) {
    return false;
}

bool WindowDriver::setDesktopDpi(int) {
    return false;
}

void WindowDriver::restoreDesktopDpi() {}

int WindowDriver::screenDpi() {
    return 0;
}

bool WindowDriver::watchMaps() {
    return false;
}

// Looks the same as a watch that saw no windows; only watchMaps returning false tells them apart.
MappedWindows WindowDriver::mappedSinceWatch() {
    return {};
}

bool WindowDriver::dismissBox(const std::function<bool()>& running,
                              std::chrono::milliseconds timeout) {
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running() && std::chrono::steady_clock::now() < deadline) {
        if (const WindowId box = titled("Runtime Error")) {
            seen = true;
            press(box, "Return");
        }
        // The deadline is checked before each look, so the call can outlast the timeout by this
        // sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return seen;
}

std::string displaySystem() {
    const char* chosen = std::getenv("VIEW_E2E_DISPLAY");
    // An empty value counts as unset, whereas the two variables below count as set even when
    // empty.
    if (chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    const bool x11 = std::getenv("DISPLAY") != nullptr;
    return wayland && !x11 ? "wayland" : "x11";
}

std::unique_ptr<WindowDriver> connectWindowDriver() {
    const std::string display = displaySystem();
    if (display == "x11") {
        return connectX11();
    }
    if (display == "wayland") {
        return connectSway();
    }
    throw std::runtime_error("VIEW_E2E_DISPLAY is \"" + display +
                             "\": the tests drive \"x11\" or \"wayland\"");
}

}  // namespace e2e
