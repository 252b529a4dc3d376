#include "window_driver.h"

#include <cstdlib>
#include <stdexcept>

namespace e2e {

std::string displaySystem() {
    const char* chosen = std::getenv("VIEW_E2E_DISPLAY");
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
