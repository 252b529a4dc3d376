// Linux (and any POSIX system with X11 or Wayland).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <SDL.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "linux_screen_reader.h"
#include "logical_size.h"
#include "view/platform.h"

namespace view {

namespace {
// Whether the environment variable holds a value (not unset, not empty).
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}
}  // namespace

void openStandardStreams() {
    // open() takes the lowest free number: going up from 0, each closed one
    // is the number the null device gets.
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        int opened = -1;
        do {
            opened = open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        } while (opened < 0 && errno == EINTR);
        if (opened >= 0 && opened != stream) {
            dup2(opened, stream);
            close(opened);
        }
    }
}

namespace {
// Whether SDL 3 runs under SDL 2's interface: sdl2-compat's releases are
// numbered 2.x.50 and up. SDL_GetVersion may be called before SDL_Init.
bool sdl3Runs() {
    SDL_version version{};
    SDL_GetVersion(&version);
    return version.patch >= 50;
}

// The user's list of video drivers: SDL_VIDEODRIVER, or, when that names
// none and SDL 3 runs, SDL 3's own name for it (which sdl2-compat fills from
// SDL_VIDEODRIVER when that is set), or null. SDL 2's own library never
// reads SDL_VIDEO_DRIVER, so there it is no choice of the user's.
const char* askedVideoDrivers() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && *asked != '\0') {
        return asked;
    }
    asked = std::getenv("SDL_VIDEO_DRIVER");
    return asked != nullptr && *asked != '\0' && sdl3Runs() ? asked : nullptr;
}
}  // namespace

void prepareVideoDriver() {
    // The user's list, when it names drivers, decides, in any case: SDL
    // looks driver names up without regard to case, but SDL 3 offers its
    // drivers that show nothing (offscreen, dummy, evdev) only when the list
    // holds the name in lower case. The program hands the user's list on in
    // lower case, whole, as an override, so that both SDLs take what it
    // names. (An override, not the variable itself: under sdl2-compat SDL 3
    // reads a copy of the variable made when the library was loaded.)
    if (const char* asked = askedVideoDrivers()) {
        const std::size_t length = std::strlen(asked);
        char* lowered = static_cast<char*>(SDL_malloc(length + 1));
        if (lowered != nullptr) {
            for (std::size_t i = 0; i <= length; ++i) {
                const char c = asked[i];
                lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
        }
        // With no memory for the copy, the list goes as it is.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, lowered != nullptr ? lowered : asked,
                                SDL_HINT_OVERRIDE);
        SDL_free(lowered);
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

void prepareHighDpi() {
    // sdl2-compat asks SDL 3 to fit a window to a Wayland output's scale by
    // drawing it at 100 % and letting the compositor enlarge it (smoothed),
    // or, at a scale such as 200 %, to make it the program's size in output
    // pixels: half as big as asked. Told not to, SDL 3 does what SDL 2's own
    // library does with SDL_WINDOW_ALLOW_HIGHDPI: a window of the size asked
    // for, in the compositor's units, whose buffer has the output's pixels
    // (a fractional scale included, where the compositor offers it). SDL 2's
    // own library does not know the hint. sdl2-compat sets its default
    // inside SDL_Init, after anything set before it at a lower priority, so
    // this one overrides; a user's SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY, which
    // an override would hide, still decides.
    constexpr const char* kScaleToDisplay = "SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY";
    if (std::getenv(kScaleToDisplay) == nullptr) {
        SDL_SetHintWithPriority(kScaleToDisplay, "0", SDL_HINT_OVERRIDE);
    }
}

std::uint32_t highDpiWindowFlags() {
    // It matters on Wayland alone: SDL sizes X11's windows in the screen's
    // pixels whatever the flag.
    return SDL_WINDOW_ALLOW_HIGHDPI;
}

int windowScale() {
    // X11 does not scale windows: a desktop at 200 % sets Xft.dpi to 192 and
    // leaves each window's size in the screen's pixels to its program.
    // SDL 3 (under sdl2-compat, whose releases are numbered 2.x.50 and up)
    // reads Xft.dpi as the display's content scale, and reports 96 DPI times
    // that scale. SDL 2's own library never reads Xft.dpi: its DPI is the
    // monitor's, from the size in millimetres the server gives (none on
    // Xvfb), which says how dense the screen is, not how large the desktop
    // draws, so there the window keeps the program's size. On Wayland the
    // compositor scales (prepareHighDpi).
    constexpr int kLargest = 16;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
        return 1;
    }
    float dpi = 0;
    if (!sdl3Runs() || SDL_GetDisplayDPI(0, nullptr, &dpi, nullptr) < 0 || !(dpi >= 96)) {
        return 1;
    }
    // (X11's scale is the one of the whole screen: display 0's is every
    // display's.)
    const float scale = dpi / 96;
    return scale < kLargest ? static_cast<int>(scale) : kLargest;
}

void fitWindowSize(SDL_Window* window, int* width, int* height) {
    // X11 sizes windows in the screen's pixels. A Wayland output at 125 %
    // makes each of the compositor's units 1.25 pixels (the fractional
    // scale protocol tells it in 120ths), and shows a window of 154 x 162
    // units on 192.5 x 202.5 of its pixels, its last half pixel not at all.
    // SDL gives that window a buffer of 193 x 203, which it knows once the
    // window is shown (so not at start-up, before the window is made): its
    // last row is not shown, nor the canvas's bottom border in it, and SDL
    // 2's own library, fitting the canvas to the buffer by its rule, cuts
    // the last column as well. A window of a whole number of pixels shows
    // all of its buffer; SDL 3 (sdl2-compat) fits the canvas to it exactly,
    // and SDL 2's rule is the stricter of the two.
    constexpr int kLargestFitted = 1 << 20;
    constexpr int kMostGrowth = 16;
    constexpr int kParts = 120;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (window == nullptr || driver == nullptr || std::strcmp(driver, "wayland") != 0 ||
        *width <= 0 || *height <= 0 || *width > kLargestFitted || *height > kLargestFitted) {
        return;
    }
    int units[2] = {0, 0};
    int pixels[2] = {0, 0};
    SDL_GetWindowSize(window, &units[0], &units[1]);
    SDL_GL_GetDrawableSize(window, &pixels[0], &pixels[1]);
    if (units[0] <= 0 || units[1] <= 0) {
        return;
    }
    // The scale in 120ths whose buffer, rounded as SDL 2 rounds it (half
    // away from zero), is the one the window has.
    int parts = 0;
    for (int candidate = kParts; candidate <= kParts * 16 && parts == 0; ++candidate) {
        bool fits = true;
        for (int side = 0; side < 2; ++side) {
            const long scaled = static_cast<long>(units[side]) * candidate;
            fits = fits && (scaled * 2 + kParts) / (2 * kParts) == pixels[side];
        }
        parts = fits ? candidate : 0;
    }
    if (parts == 0 || parts % kParts == 0) {
        return;
    }
    // The fewest units more, on either side, for a window of a whole number
    // of pixels (so that all of its buffer shows) in which SDL 2's rule
    // draws the whole canvas.
    for (int growth = 0; growth <= 2 * kMostGrowth; ++growth) {
        for (int wider = 0; wider <= growth; ++wider) {
            const int w = *width + wider;
            const int h = *height + growth - wider;
            if (wider > kMostGrowth || growth - wider > kMostGrowth ||
                static_cast<long>(w) * parts % kParts != 0 ||
                static_cast<long>(h) * parts % kParts != 0) {
                continue;
            }
            if (presentsWhole(*width, *height, static_cast<int>(static_cast<long>(w) * parts / kParts),
                              static_cast<int>(static_cast<long>(h) * parts / kParts))) {
                *width = w;
                *height = h;
                return;
            }
        }
    }
}

// SDL_Init installs handlers for SIGINT and SIGTERM that post SDL_QUIT, and
// SDL_Quit removes them.
bool startGameControllers() {
    return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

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
    int restored = -1;
    do {
        restored = dup2(savedStandardError, STDERR_FILENO);
    } while (restored < 0 && (errno == EINTR || errno == EBUSY));
    if (restored < 0) {
        // Standard error still goes nowhere: the saved copy is now the only
        // way to the stream, and writeStandardError keeps to it.
        return;
    }
    close(savedStandardError);
    savedStandardError = -1;
}

std::ptrdiff_t writeStandardError(const char* bytes, std::size_t length) {
    const int stream = savedStandardError >= 0 ? savedStandardError : STDERR_FILENO;
    // A reader that has gone raises SIGPIPE, whose default ends the process;
    // ignored for the write, it becomes EPIPE and the write simply fails.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous {};
    const bool ignoring = sigaction(SIGPIPE, &ignore, &previous) == 0;
    ssize_t written = 0;
    do {
        written = ::write(stream, bytes, length);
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

namespace {
// SDL's handlers for SIGINT and SIGTERM only note the signal, and SDL_QUIT
// is posted at the next pump of the queue. A signal that comes while SDL
// waits ends the wait (SDL does not resume it after EINTR), but one that
// comes between SDL's last pump and the start of its wait leaves it waiting
// for the next event of the window: the wait is cut at this length, which
// bounds how late such a request is seen.
constexpr unsigned kLongestWaitMilliseconds = 250;
}  // namespace

bool waitForEvent(SDL_Event& event, unsigned milliseconds) {
    unsigned wait = milliseconds < kLongestWaitMilliseconds ? milliseconds : kLongestWaitMilliseconds;
    // A screen reader's requests are answered between shorter waits.
    for (;;) {
        const unsigned part = screenReaderWaitLimit(wait);
        if (SDL_WaitEventTimeout(&event, static_cast<int>(part)) != 0) {
            return true;
        }
        serveScreenReader();
        if (part >= wait) {
            return false;
        }
        wait -= part;
    }
}

void endProcess(int status) {
    std::exit(status);
}

}  // namespace view
