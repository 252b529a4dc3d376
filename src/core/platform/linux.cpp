// Linux (and any POSIX system with X11 or Wayland).
#include <signal.h>
#include <unistd.h>

#include <SDL.h>

#include <cerrno>
#include <cstddef>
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

void prepareVideoDriver() {
    // libwayland finds its server through WAYLAND_SOCKET, WAYLAND_DISPLAY or
    // XDG_RUNTIME_DIR. With none of them set no Wayland session can be
    // reached, and SDL's probe of one would only print libwayland's own
    // "error: XDG_RUNTIME_DIR ..." line on standard error. An empty variable
    // is as good as unset: libwayland refuses an empty XDG_RUNTIME_DIR with
    // that same line. The drivers that can still show a window are then
    // asked for in SDL's own order. SDL_VIDEODRIVER, when it names drivers,
    // stays in charge: a normal-priority hint loses to it. SDL takes an
    // empty SDL_VIDEODRIVER as no choice at all, but it would still beat a
    // normal-priority hint, so the hint then overrides it.
    if (!isSet("WAYLAND_DISPLAY") && !isSet("WAYLAND_SOCKET") && !isSet("XDG_RUNTIME_DIR")) {
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        const bool askedEmpty = asked != nullptr && *asked == '\0';
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,kmsdrm",
                                askedEmpty ? SDL_HINT_OVERRIDE : SDL_HINT_NORMAL);
    }
}

// SDL_Init installs handlers for SIGINT and SIGTERM that post SDL_QUIT, and
// SDL_Quit removes them.
void startQuitRequests() {}

void stopQuitRequests() {}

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

void endProcess(int status) {
    std::exit(status);
}

}  // namespace view
