#include "x11_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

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

}  // namespace

std::string readAll(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, n);
    }
    return text;
}

ViewSession::ViewSession(const std::vector<std::string>& args, const Environment& environment,
                         Expect expect) {
    try {
        start(args, environment, expect);
    } catch (...) {
        release();
        throw;
    }
}

ViewSession::~ViewSession() {
    release();
}

void ViewSession::start(const std::vector<std::string>& args, const Environment& environment,
                        Expect expect) {
    XSetErrorHandler(ignoreXErrors);
    // An X server resets when its last client leaves (the previous test's)
    // and drops connections that arrive meanwhile; try again for a while.
    // Being connected before the child starts keeps it from meeting a reset.
    const auto deadline = Clock::now() + 5s;
    while ((display_ = XOpenDisplay(nullptr)) == nullptr && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    if (display_ == nullptr) {
        throw std::runtime_error("cannot open the X display (run the tests under xvfb-run)");
    }
    int unused;
    if (!XTestQueryExtension(display_, &unused, &unused, &unused, &unused)) {
        throw std::runtime_error("the X server has no XTest extension");
    }

    out_ = std::tmpfile();
    err_ = std::tmpfile();
    if (out_ == nullptr || err_ == nullptr) {
        throw std::runtime_error("cannot create files for the child's output");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(out_), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err_), 2);
    std::vector<char*> argv{const_cast<char*>(VIEW_EXECUTABLE)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.emplace_back(*variable);
    }
    for (const auto& [name, value] : environment) {
        std::erase_if(variables, [&](const std::string& v) { return v.starts_with(name + "="); });
        if (value) {
            variables.push_back(name + "=" + *value);
        }
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    int failed = posix_spawn(&pid_, VIEW_EXECUTABLE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " VIEW_EXECUTABLE);
    }
    if (expect == Expect::Window) {
        window_ = findWindow(15s);
    }
}

void ViewSession::release() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ != nullptr) {
        std::fclose(out_);
    }
    if (err_ != nullptr) {
        std::fclose(err_);
    }
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

// The child's window. SDL may replace the first window it maps with a new
// one (when the renderer needs other window flags), so a window that has gone
// is looked up again.
unsigned long ViewSession::window() const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes)) {
        window_ = findWindow(5s);
    }
    return window_;
}

// The child's top-level window: the topmost mapped child of the root whose
// _NET_WM_PID (set by SDL) is the child's process id.
unsigned long ViewSession::findWindow(std::chrono::milliseconds timeout) const {
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    const auto deadline = Clock::now() + patient(timeout);
    while (Clock::now() < deadline) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reap(status);
            throw std::runtime_error("view ended before showing a window; stderr: " +
                                     ending_->err);
        }
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
        Window found = 0;
        for (unsigned i = count; i-- > 0 && found == 0;) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL,
                                   &type, &format, &items, &after, &data) == Success &&
                data != nullptr && format == 32 && items == 1 &&
                static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid_) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display_, children[i], &attributes) &&
                    attributes.map_state == IsViewable) {
                    found = children[i];
                }
            }
            if (data != nullptr) {
                XFree(data);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (found != 0) {
            return found;
        }
        std::this_thread::sleep_for(10ms);
    }
    throw std::runtime_error("view showed no window within the timeout");
}

std::string ViewSession::property(const char* name, const char* typeName) const {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display_, window(), XInternAtom(display_, name, False), 0, 1024, False,
                           XInternAtom(display_, typeName, False), &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr && format == 8) {
        value.assign(reinterpret_cast<char*>(data), items);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return value;
}

std::string ViewSession::netWmName() const {
    return property("_NET_WM_NAME", "UTF8_STRING");
}

std::string ViewSession::wmName() const {
    return property("WM_NAME", "STRING");
}

std::pair<int, int> ViewSession::size() const {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window(), &attributes)) {
        return {0, 0};
    }
    return {attributes.width, attributes.height};
}

bool ViewSession::resizable() const {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display_, window(), &hints, &supplied)) {
        return true;  // no hints: any size goes
    }
    const bool fixed = (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
                       hints.min_width == hints.max_width && hints.min_height == hints.max_height;
    return !fixed;
}

Capture ViewSession::capture() const {
    Capture shot;
    const Window client = clientArea(display_, window());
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
            shot.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
        }
    }
    XDestroyImage(image);
    return shot;
}

void ViewSession::type(std::string_view keys) {
    for (char key : keys) {
        pressKeysym(key == ' ' ? XK_space : XStringToKeysym(std::string(1, key).c_str()));
    }
}

void ViewSession::pressKeysym(unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) {
        throw std::runtime_error("no key on the X keyboard gives keysym " +
                                 std::to_string(keysym));
    }
    // Key events go to the focus window; without a window manager nobody else
    // gives it to ours.
    XSetInputFocus(display_, window(), RevertToParent, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(10ms);
}

void ViewSession::resize(int width, int height) {
    XResizeWindow(display_, window(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
}

void ViewSession::requestClose() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window();
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window_, False, NoEventMask, &event);
    XSync(display_, False);
}

void ViewSession::sendSignal(int signal) {
    kill(pid_, signal);
}

void ViewSession::reap(int status) const {
    reaped_ = true;
    Ending ending;
    ending.exited = WIFEXITED(status);
    ending.code = ending.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    ending.out = readAll(out_);
    ending.err = readAll(err_);
    ending_ = std::move(ending);
}

bool ViewSession::running() const {
    int status;
    if (!reaped_ && waitpid(pid_, &status, WNOHANG) == pid_) {
        reap(status);
    }
    return !reaped_;
}

std::optional<Ending> ViewSession::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + patient(timeout);
    while (!reaped_) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reap(status);
        } else if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            reaped_ = true;
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
    return ending_;
}

}  // namespace e2e
