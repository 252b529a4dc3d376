// Linux (and any POSIX system with X11 or Wayland).
#include <signal.h>
#include <unistd.h>

#include <SDL.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <mutex>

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

void* heapAllocate(std::size_t size, std::size_t alignment) {
    // malloc(0) and aligned_alloc(a, 0) may give null or a block; one byte
    // always gives a block, as on every system.
    if (size == 0) {
        size = 1;
    }
    if (alignment <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    // aligned_alloc wants a size that is a multiple of the alignment.
    std::size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    if (rounded < size) {
        return nullptr;
    }
    return std::aligned_alloc(alignment, rounded);
}

void* heapResize(void* block, std::size_t size) {
    // realloc keeps malloc's fundamental alignment, growing in place when it
    // can. realloc(block, 0) would release the block (glibc's does); a resize
    // to one byte keeps it.
    return std::realloc(block, size == 0 ? 1 : size);
}

void heapRelease(void* block) {
    std::free(block);
}

namespace {
constinit std::mutex heapLock;
}  // namespace

void lockHeap() {
    heapLock.lock();
}

void unlockHeap() {
    heapLock.unlock();
}

}  // namespace view
