// Linux (and any POSIX system with X11 or Wayland).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <SDL.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "view/platform.h"

namespace view {

namespace {
// Whether the environment variable holds a value (not unset, not empty).
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}
}  // namespace

// The longest SDL_VIDEODRIVER handed on in lower case (a list of every
// driver SDL has is a tenth of it); a longer one is handed on as it is.
constexpr std::size_t kLongestDriverList = 255;

void prepareVideoDriver() {
    // SDL_VIDEODRIVER, when it names drivers, decides, in any case: SDL
    // looks driver names up without regard to case, but SDL 3 offers its
    // drivers that show nothing (offscreen, dummy, evdev) only when the list
    // holds the name in lower case. The program hands the user's list on in
    // lower case, as an override, so that both SDLs take what it names. (An
    // override, not the variable itself: under sdl2-compat SDL 3 reads a
    // copy of the variable made when the library was loaded.)
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && *asked != '\0') {
        char lowered[kLongestDriverList + 1];
        std::size_t length = 0;
        for (; asked[length] != '\0' && length < kLongestDriverList; ++length) {
            const char c = asked[length];
            lowered[length] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        lowered[length] = '\0';
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, asked[length] == '\0' ? lowered : asked,
                                SDL_HINT_OVERRIDE);
        return;
    }
    // libwayland finds its server through WAYLAND_SOCKET, WAYLAND_DISPLAY or
    // XDG_RUNTIME_DIR. With none of them set no Wayland session can be
    // reached, and SDL's probe of one would only print libwayland's own
    // "error: XDG_RUNTIME_DIR ..." line on standard error. An empty variable
    // is as good as unset: libwayland refuses an empty XDG_RUNTIME_DIR with
    // that same line. The drivers that can still show a window are then
    // asked for in SDL's own order; an empty SDL_VIDEODRIVER, which SDL takes
    // as no choice at all, is overridden too.
    if (!isSet("WAYLAND_DISPLAY") && !isSet("WAYLAND_SOCKET") && !isSet("XDG_RUNTIME_DIR")) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,kmsdrm", SDL_HINT_OVERRIDE);
    }
}

std::uint32_t rendererWindowFlags() {
    // SDL's accelerated renderer here is OpenGL (GLX on X11, EGL on Wayland).
    return SDL_WINDOW_OPENGL;
}

// SDL_Init installs handlers for SIGINT and SIGTERM that post SDL_QUIT, and
// SDL_Quit removes them.
void startQuitRequests() {}

void stopQuitRequests() {}

namespace {
// Standard error as it was before quietStandardError, or -1.
int savedStandardError = -1;
}  // namespace

void quietStandardError() {
    if (savedStandardError >= 0) {
        return;
    }
    // Close-on-exec, so that the box's helper gets neither.
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0 && dup2(nowhere, STDERR_FILENO) >= 0) {
        savedStandardError = saved;
    } else if (saved >= 0) {
        close(saved);
    }
    if (nowhere >= 0) {
        close(nowhere);
    }
}

void restoreStandardError() {
    if (savedStandardError < 0) {
        return;
    }
    dup2(savedStandardError, STDERR_FILENO);
    close(savedStandardError);
    savedStandardError = -1;
}

std::ptrdiff_t writeStandardError(const char* bytes, std::size_t length) {
    // A reader that has gone raises SIGPIPE, whose default ends the process;
    // ignored for the write, it becomes EPIPE and the write simply fails.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous {};
    const bool ignoring = sigaction(SIGPIPE, &ignore, &previous) == 0;
    ssize_t written = 0;
    do {
        written = ::write(STDERR_FILENO, bytes, length);
    } while (written < 0 && errno == EINTR);
    if (ignoring) {
        sigaction(SIGPIPE, &previous, nullptr);
    }
    return written;
}

void sleepMilliseconds(unsigned milliseconds) {
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void framePresented(const std::uint8_t*, std::uint32_t, std::uint32_t) {}

void endProcess(int status) {
    std::exit(status);
}

}  // namespace view
