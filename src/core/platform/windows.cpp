// Windows (built with mingw-w64).
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <windows.h>

#include <SDL.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "view/platform.h"
#include "logical_size.h"
#include "windows_console.h"

namespace view {

void prepareVideoDriver() {
    // SDL's windows driver is the only one that can show a window here, and
    // SDL tries it first.
}

std::uint32_t rendererWindowFlags() {
    // SDL's renderer here is Direct3D, which takes any window.
    return 0;
}

void prepareHighDpi() {
    // Declares the process per-monitor (v2) DPI aware, so that Windows does
    // not stretch (and blur) the window's 100 % bitmap, and makes SDL's sizes
    // points of 1/96 inch: the window is made at the program's size times
    // the monitor's scale, in pixels, the renderer draws at those pixels,
    // and the window is sized again when it moves to a monitor of another
    // scale or the scale changes.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
}

std::uint32_t highDpiWindowFlags() {
    // (SDL_WINDOWS_DPI_SCALING gives every window this flag itself.)
    return SDL_WINDOW_ALLOW_HIGHDPI;
}

// The hint above has SDL scale every size it is given.
int windowScale() {
    return 1;
}


void fitWindowSize(SDL_Window* window, int* width, int* height) {
    // SDL makes a window of w units MulDiv(w, dpi, 96) pixels wide, at the
    // DPI of the monitor it is on (at first, the primary one's).
    constexpr int kLargestFitted = 1 << 24;
    constexpr int kMostGrowth = 4;
    const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
    float dpi = 0;
    if (display < 0 || SDL_GetDisplayDPI(display, nullptr, &dpi, nullptr) < 0 || !(dpi > 0) ||
        dpi > 96 * 16 || *width <= 0 || *height <= 0 || *width > kLargestFitted ||
        *height > kLargestFitted) {
        return;
    }
    const int pixelsPerInch = static_cast<int>(std::lround(dpi));
    for (int growth = 0; growth <= kMostGrowth; ++growth) {
        for (int wider = 0; wider <= growth; ++wider) {
            const int w = *width + wider;
            const int h = *height + growth - wider;
            if (presentsWhole(*width, *height, MulDiv(w, pixelsPerInch, 96),
                              MulDiv(h, pixelsPerInch, 96))) {
                *width = w;
                *height = h;
                return;
            }
        }
    }
}

namespace {

// Whether SDL's event queue exists (from startQuitRequests to
// stopQuitRequests), and the lock that keeps it so while a control handler
// posts to it: the handler runs on a thread of its own, and a post racing
// SDL_Quit would touch a queue being torn down.
SRWLOCK quitLock = SRWLOCK_INIT;
bool quitOpen = false;
bool handlerInstalled = false;

// Windows gives a process 5 s after a console close (and by default after a
// log-off or shutdown) before it ends it; past that, waiting gains nothing.
constexpr unsigned long kEndingGraceMilliseconds = 5000;

void postQuitRequest() {
    AcquireSRWLockExclusive(&quitLock);
    if (quitOpen) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);  // safe from any thread
    }
    ReleaseSRWLockExclusive(&quitLock);
}

// Windows calls this on a thread it makes for the event, newest handler
// first; true ends the search.
BOOL WINAPI onConsoleControl(DWORD event) {
    return answerConsoleControl(event, kEndingGraceMilliseconds) ? TRUE : FALSE;
}

}  // namespace

bool answerConsoleControl(unsigned long event, unsigned long graceMilliseconds) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // The user asks the program to stop, as SIGINT does on Linux: the
        // waiting getkey runs shutdown and exits with 0. (SDL's SIGINT
        // handler, reached through the C runtime's console handler, would
        // post one for Ctrl+C too, but not when SDL_NO_SIGNAL_HANDLERS is
        // set, and nothing would for Ctrl+Break: Windows would end the
        // process at once with STATUS_CONTROL_C_EXIT.)
        postQuitRequest();
        return true;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends whatever is answered, as soon as this returns. The
        // quit request lets getkey run shutdown and exit(0) meanwhile, which
        // ends this thread with the rest of the process; a script that is
        // not waiting for a key by then is cut short when the wait runs out.
        // (A process with a window, as this one is, gets no log-off or
        // shutdown event from Windows; were one to come, it is a close.)
        postQuitRequest();
        Sleep(graceMilliseconds);
        return true;
    default:
        return false;
    }
}

bool startGameControllers() {
    // Without XInput: SDL reads Xbox pads through raw input (and others
    // through DirectInput and HID) all the same, and needs no XInput for the
    // buttons and the stick the game reads. Wine's XInput keeps a thread of
    // its own running in the DLL, which SDL unloads when the subsystem ends:
    // the thread then crashes the process on its way out. A user's own
    // SDL_XINPUT_ENABLED still decides.
    SDL_SetHint(SDL_HINT_XINPUT_ENABLED, "0");
    return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void startQuitRequests() {
    AcquireSRWLockExclusive(&quitLock);
    // Installed once for the life of the process, so that it is never
    // removed while it runs (Windows does not wait for a running handler).
    if (!handlerInstalled) {
        handlerInstalled = SetConsoleCtrlHandler(onConsoleControl, TRUE) != 0;
    }
    quitOpen = true;
    ReleaseSRWLockExclusive(&quitLock);
}

void stopQuitRequests() {
    // From here on a control event posts nothing but is still answered:
    // Ctrl+C cannot cut the orderly end short.
    AcquireSRWLockExclusive(&quitLock);
    quitOpen = false;
    ReleaseSRWLockExclusive(&quitLock);
}

void openStandardStreams() {
    // SDL and the system open handles here, not C runtime descriptors: none
    // of them can take the number of a closed standard stream.
}

void quietStandardError() {
    // SDL's box here is the system's own dialog, drawn in this process.
}

void restoreStandardError() {}

std::ptrdiff_t writeStandardError(const char* bytes, std::size_t length) {
    // The C runtime opens standard error in text mode, which would write each
    // '\n' as "\r\n"; binary mode passes the bytes as they are. A reader that
    // has gone makes the write fail: Windows has no signal for it, and no
    // interrupted writes, but an EINTR is retried all the same, as the
    // header promises for every system. `write` rather than `_write`: the same
    // call, but linked from the runtime's import library instead of through
    // a DLL import, so that the tests' link-time seam sees it as on Linux.
    constexpr int kStandardError = 2;
    _setmode(kStandardError, _O_BINARY);
    const unsigned int count = length > 0x7fffffffu ? 0x7fffffffu : static_cast<unsigned int>(length);
    int written = 0;
    do {
        written = write(kStandardError, bytes, count);
    } while (written < 0 && errno == EINTR);
    return written;
}

void sleepMilliseconds(unsigned milliseconds) {
    Sleep(milliseconds);
}

bool waitForEvent(SDL_Event& event, unsigned milliseconds) {
    // The console's control events reach the queue through SDL_PushEvent
    // from the handler's thread, which wakes SDL's wait (SDL posts a message
    // to the window): nothing needs the wait cut short.
    const unsigned wait = milliseconds < 0x7fffffffu ? milliseconds : 0x7fffffffu;
    return SDL_WaitEventTimeout(&event, static_cast<int>(wait)) != 0;
}

void endProcess(int status) {
    std::exit(status);
}

// The C runtime has no aligned_alloc; its aligned heap hands out blocks that
// only _aligned_free may release, so every block comes from that heap.
// _aligned_malloc and _aligned_realloc add the alignment and a pointer to the
// size, and not every C runtime checks that sum for overflow, where a huge
// size would get a tiny block: anything that cannot fit the address space is
// refused here first. A size of 0 would make _aligned_realloc
// release the block; one byte keeps it.
namespace {
constexpr std::size_t kLargestBlock = PTRDIFF_MAX;
}  // namespace

void* heapAllocate(std::size_t size, std::size_t alignment) {
    if (alignment < alignof(std::max_align_t)) {
        alignment = alignof(std::max_align_t);
    }
    if (alignment > kLargestBlock || size > kLargestBlock - alignment) {
        return nullptr;
    }
    return _aligned_malloc(size == 0 ? 1 : size, alignment);
}

void* heapResize(void* block, std::size_t size) {
    if (size > kLargestBlock - alignof(std::max_align_t)) {
        return nullptr;
    }
    return _aligned_realloc(block, size == 0 ? 1 : size, alignof(std::max_align_t));
}

void heapRelease(void* block) {
    _aligned_free(block);
}

namespace {
// A slim reader/writer lock is one pointer, zero when free: constant-
// initialised, and with nothing to destroy. (winpthreads' mutex, under
// std::mutex here, has no constant initialiser.)
SRWLOCK heapLock = SRWLOCK_INIT;
}  // namespace

void lockHeap() {
    AcquireSRWLockExclusive(&heapLock);
}

void unlockHeap() {
    ReleaseSRWLockExclusive(&heapLock);
}

}  // namespace view
