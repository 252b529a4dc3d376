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

void prepareVideoDriver() {
    // libwayland finds its server through WAYLAND_DISPLAY or XDG_RUNTIME_DIR.
    // With neither set no Wayland session can be reached, and SDL's probe of
    // one would only print libwayland's own "error: XDG_RUNTIME_DIR ..." line
    // on standard error. The drivers that can still show a window are asked
    // for in SDL's own order; a normal-priority hint leaves SDL_VIDEODRIVER,
    // when set, in charge.
    if (std::getenv("WAYLAND_DISPLAY") == nullptr && std::getenv("WAYLAND_SOCKET") == nullptr &&
        std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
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

void* heapAllocate(std::size_t size, std::size_t alignment) {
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
    // realloc keeps malloc's fundamental alignment, growing in place when it can.
    return std::realloc(block, size);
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
