// The window driver of an X server: Xlib for the windows and their
// properties, XTest for the keys, the WM_DELETE_WINDOW message for closing.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "window_driver.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Windows come and go while we look at them (other programs, the child
// exiting); an error on one of them must not end the test process, which is
// what Xlib's default handler does.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

// The window's client area: the window itself, or, where the system draws
// the window's frame in the X window (Wine without a window manager), its
// one mapped child, which holds the client area.
Window clientArea(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return window;
    }
    Window client = window;
    int mapped = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.width > 1) {
            client = children[i];
            ++mapped;
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return mapped == 1 ? client : window;
}

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) &&
           attributes.map_state == IsViewable;
}

class X11Driver final : public WindowDriver {
public:
    X11Driver(Display* display, XErrorHandler previous)
        : display_(display), previous_(previous) {}
    ~X11Driver() override {
        XCloseDisplay(display_);
        XSetErrorHandler(previous_);
    }

    Abilities abilities() const override {
        return {.selfDrawnMessageBox = true,
                .scalableOutput = false,
                .desktopDpi = true,
                .mapWatch = true};
    }

    // The topmost viewable child of the root whose _NET_WM_PID (set by SDL)
    // is the process's id: where SDL makes its window again, the new one.
    WindowId windowOf(pid_t pid) override {
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        return topmost([&](Window window) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            const bool match =
                XGetWindowProperty(display_, window, pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) == Success &&
                data != nullptr && format == 32 && items == 1 &&
                static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid;
            if (data != nullptr) {
                XFree(data);
            }
            return match;
        });
    }

    WindowId titled(std::string_view name) override {
        return topmost([&](Window window) {
            // WM_NAME in whatever encoding it was stored (SDL stores UTF-8,
            // which XFetchName would not return).
            XTextProperty title{};
            bool match = false;
            if (XGetWMName(display_, window, &title) != 0 && title.value != nullptr) {
                match = title.nitems == name.size() &&
                        std::memcmp(title.value, name.data(), name.size()) == 0;
                XFree(title.value);
            }
            return match;
        });
    }

    std::vector<std::string> names(WindowId window) override {
        return {property(window, "_NET_WM_NAME", "UTF8_STRING"),
                property(window, "WM_NAME", "STRING")};
    }

    std::pair<int, int> size(WindowId window) override {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window, &attributes)) {
            return {0, 0};
        }
        return {attributes.width, attributes.height};
    }

    // By its WM_NORMAL_HINTS: no fixed size for a window manager.
    std::optional<bool> resizable(WindowId window) override {
        XSizeHints hints{};
        long supplied = 0;
        if (!XGetWMNormalHints(display_, window, &hints, &supplied)) {
            return true;  // no hints: any size goes
        }
        const bool fixed = (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
                           hints.min_width == hints.max_width &&
                           hints.min_height == hints.max_height;
        return !fixed;
    }

    Capture capture(WindowId window) override {
        Capture shot;
        const Window client = clientArea(display_, window);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, client, &attributes)) {
            return shot;
        }
        const int width = attributes.width;
        const int height = attributes.height;
        XImage* image = width > 0 ? XGetImage(display_, client, 0, 0, width, height, AllPlanes,
                                              ZPixmap)
                                  : nullptr;
        if (image == nullptr) {
            return shot;
        }
        if (image->red_mask != 0xFF0000 || image->green_mask != 0xFF00 ||
            image->blue_mask != 0xFF) {
            XDestroyImage(image);
            throw std::runtime_error("the X screen is not 24-bit RGB");
        }
        shot.width = width;
        shot.height = height;
        shot.pixels.reserve(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                shot.pixels.push_back(
                    static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
            }
        }
        XDestroyImage(image);
        return shot;
    }

    void press(WindowId window, std::string_view keysym) override {
        const KeySym sym = XStringToKeysym(std::string(keysym).c_str());
        const KeyCode code = sym != NoSymbol ? XKeysymToKeycode(display_, sym) : 0;
        if (code == 0) {
            throw std::runtime_error("no key on the X keyboard gives keysym " +
                                     std::string(keysym));
        }
        // Key events go to the focus window; without a window manager nobody
        // else gives it to ours.
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False);
        std::this_thread::sleep_for(10ms);
    }

    void resize(WindowId window, int width, int height) override {
        XResizeWindow(display_, window, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        XSync(display_, False);
    }

    void requestClose(WindowId window) override {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XSync(display_, False);
    }

    bool setDesktopDpi(int dpi) override {
        if (!resourcesBefore_) {
            resourcesBefore_ = resources();
        }
        // A later line of the same resource wins.
        const std::string added = "\nXft.dpi:\t" + std::to_string(dpi) + "\n";
        storeResources(resourcesBefore_->value_or("") + added);
        return true;
    }

    void restoreDesktopDpi() override {
        if (!resourcesBefore_) {
            return;
        }
        if (*resourcesBefore_) {
            storeResources(**resourcesBefore_);
        } else {
            XDeleteProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER);
            XSync(display_, False);
        }
        resourcesBefore_.reset();
    }

    int screenDpi() override {
        const int screen = DefaultScreen(display_);
        const int millimetres = DisplayWidthMM(display_, screen);
        return millimetres > 0
                   ? static_cast<int>(std::lround(DisplayWidth(display_, screen) * 25.4 / millimetres))
                   : 0;
    }

    // The root's SubstructureNotify events: a MapNotify and a DestroyNotify
    // for each of its children, every process's top-level windows. (Nothing
    // else of this connection selects events, so its queue holds these.)
    bool watchMaps() override {
        watched_ = {};
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, True);
        return true;
    }

    MappedWindows mappedSinceWatch() override {
        // The round trip: the server has sent every event of the requests
        // it had before this one.
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MapNotify) {
                watched_.mapped.push_back(event.xmap.window);
            } else if (event.type == DestroyNotify &&
                       std::ranges::find(watched_.mapped, event.xdestroywindow.window) !=
                           watched_.mapped.end()) {
                ++watched_.destroyed;
            }
        }
        return watched_;
    }

private:
    // The server's resources, or nothing where none are set.
    std::optional<std::string> resources() {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        std::optional<std::string> value;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, 0,
                               1 << 20, False, XA_STRING, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr && format == 8) {
            value.emplace(reinterpret_cast<char*>(data), items);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return value;
    }

    void storeResources(const std::string& text) {
        XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        XSync(display_, False);
    }

    // The topmost viewable child of the root that `matches`, or 0.
    template <typename Match>
    WindowId topmost(Match matches) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        Window found = 0;
        for (unsigned i = count; i-- > 0 && found == 0;) {
            if (matches(children[i]) && viewable(display_, children[i])) {
                found = children[i];
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }

    std::string property(WindowId window, const char* name, const char* typeName) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1024,
                               False, XInternAtom(display_, typeName, False), &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr && format == 8) {
            value.assign(reinterpret_cast<char*>(data), items);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return value;
    }

    Display* display_;
    XErrorHandler previous_;  // the process's own, given back at the end
    // The resources before setDesktopDpi (themselves nothing where none were
    // set); nothing while the driver has set none.
    std::optional<std::optional<std::string>> resourcesBefore_;
    MappedWindows watched_;  // since watchMaps
};

}  // namespace

std::unique_ptr<WindowDriver> connectX11() {
    const XErrorHandler previous = XSetErrorHandler(ignoreXErrors);
    // An X server resets when its last client leaves (the previous test's)
    // and drops connections that arrive meanwhile; try again for a while.
    Display* display = nullptr;
    const auto deadline = Clock::now() + 5s;
    while ((display = XOpenDisplay(nullptr)) == nullptr && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    if (display == nullptr) {
        XSetErrorHandler(previous);
        throw std::runtime_error(
            "cannot open the X display (run the tests under tests/e2e/x11/session)");
    }
    int unused;
    if (!XTestQueryExtension(display, &unused, &unused, &unused, &unused)) {
        XCloseDisplay(display);
        XSetErrorHandler(previous);
        throw std::runtime_error("the X server has no XTest extension");
    }
    return std::make_unique<X11Driver>(display, previous);
}

}  // namespace e2e
