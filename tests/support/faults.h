// Test doubles behind GNU ld's --wrap: every wrapped SDL call and the system
// heap under the host allocator pass through to the real function unless a
// test asks for a failure. Calls that matter for ordering are logged.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test {

struct MessageBox {
    Uint32 flags;
    std::string title;
    std::string message;
    SDL_Window* parent;
};

struct Faults {
    // The wrapped SDL function (e.g. "SDL_CreateRenderer") that fails every time.
    std::string failingCall;
    // 1-based index of the heap request (allocate or resize) that fails; 0: none.
    std::size_t failRequest = 0;
    // With failRequest: fail that request and every later one.
    bool failFromThenOn = false;
    // Fail any request that would take the live bytes on the heap past this;
    // 0: no limit.
    std::size_t liveByteLimit = 0;
    // The name SDL_GetCurrentVideoDriver gives once SDL has a driver, in
    // place of that driver's; null: the driver's own.
    const char* videoDriver = nullptr;
    // How many times the program's size the window is made, in place of
    // the platform's answer (view::windowScale); 0: the platform's own.
    int windowScale = 0;
    // What SDL_GetVersion reports in place of the library's own (SDL 2's
    // releases, or sdl2-compat's 2.x.50 and up), and the diagonal DPI that
    // SDL_GetDisplayDPI reports for every display, a negative one failing
    // the call; unset: SDL's own.
    std::optional<SDL_version> sdlVersion;
    std::optional<float> displayDpi;
    // The size SDL_GetWindowSize and SDL_GL_GetDrawableSize report for every
    // window, in SDL's units and in the buffer's pixels; unset: SDL's own.
    std::optional<std::pair<int, int>> windowUnits;
    std::optional<std::pair<int, int>> windowPixels;
    // What SDL_ShowSimpleMessageBox returns; the box is never shown unless
    // showRealMessageBox is set.
    int messageBoxResult = 0;
    bool showRealMessageBox = false;
    // Run while the box is up, as the helper program SDL 3 runs for it.
    std::function<void()> duringMessageBox;
    // Capture what the program writes to standard error instead of writing it.
    bool captureStderr = true;
    // With captureStderr: at most this many bytes taken per write (0: all
    // offered), and writes fail (EPIPE) once this many have been taken.
    std::size_t stderrChunk = 0;
    std::size_t stderrCapacity = std::numeric_limits<std::size_t>::max();
    // With captureStderr: the errno values that the next writes fail with,
    // one a write and in order, before any byte is taken.
    std::vector<int> stderrErrors;
    // POSIX only: the errno values that the next calls of open and of dup2
    // fail with, one a call and in order; a 0 lets its call through.
    std::vector<int> openErrors;
    std::vector<int> dup2Errors;
    // The next call of the platform's heapAllocate (under the system memory
    // functions) gives null.
    bool heapAllocateFails = false;
    // Whether a frame's draw call fails: the wrapped call's name and its
    // 0-based place among the draw calls of the frame being drawn. The call
    // is then not passed on, and reports failure.
    std::function<bool(std::string_view call, std::size_t place)> drawCallFails;
    // Called when SDL's queue is empty inside SDL_PollEvent, and at the start
    // of each SDL_WaitEventTimeout; it may push events, which the same poll
    // or wait then returns.
    std::function<void()> onIdle;
    // Added to the window's own flags by SDL_GetWindowFlags
    // (SDL_WINDOW_HIDDEN, SDL_WINDOW_MINIMIZED).
    Uint32 windowFlags = 0;
    // The refresh rate SDL_GetWindowDisplayMode gives, in place of the
    // display's (0 is what SDL gives where it does not know).
    std::optional<int> refreshRate;
    // SDL's clock made the test's (SDL_GetPerformanceCounter, in
    // microseconds: record.clock). It stands still but where something
    // takes time: a present, which is then not passed on (the frame is
    // drawn, never shown), takes presentMicroseconds, or, with
    // vsyncMicroseconds, lasts until the next multiple of that (a display
    // that refreshes every vsyncMicroseconds); the platform's sleep moves it
    // on by its milliseconds, without sleeping; and a wait for events that
    // finds none by its timeout, without waiting.
    bool testClock = false;
    Uint64 presentMicroseconds = 0;
    Uint64 vsyncMicroseconds = 0;
};

struct Record {
    // destroy/free/quit calls, SDL_InitSubSystem, lua_close and "stderr", in order
    std::vector<std::string> calls;
    std::string stderrBytes;
    std::vector<MessageBox> messageBoxes;
    std::size_t heapRequests = 0;
    std::vector<std::size_t> alignments;  // asked for by each heap request, in order
    std::size_t heapReleases = 0;
    // The platform's heap (view::heapAllocate and the rest) under those
    // requests: its releases, the releases of a block that was not live (a
    // second release, or one the heap never gave), and the resizes of a block
    // allocated with more than the fundamental alignment, which heapResize
    // does not take.
    std::size_t platformReleases = 0;
    std::size_t strayReleases = 0;
    std::size_t overAlignedResizes = 0;
    std::size_t frames = 0;  // SDL_RenderPresent calls
    // The draw calls of the frame being drawn, and those of the last frame
    // presented, which end with "SDL_RenderPresent".
    std::vector<std::string> drawCalls;
    std::vector<std::string> lastFrame;
    std::vector<std::pair<int, int>> windowSizes;  // SDL_SetWindowSize requests
    std::vector<std::pair<int, int>> createdWindows;  // SDL_CreateWindow's sizes
    // The platform's sleeps (view::sleepMilliseconds), in milliseconds, and
    // SDL_WaitEventTimeout's calls, in order.
    std::vector<unsigned> sleeps;
    std::size_t waits = 0;
    // The times SDL's queue was found empty, by SDL_PollEvent or at the
    // start of SDL_WaitEventTimeout: where onIdle is called.
    std::size_t idles = 0;
    Uint64 clock = 0;  // with faults.testClock, in microseconds
    // Called with the renderer just before each present, while the frame is
    // still in the back buffer.
    std::function<void(SDL_Renderer*)> onPresent;
};

extern Faults faults;
extern Record record;

// Back to passing everything through, with an empty record.
void resetFaults();

// Bytes the host allocator holds on the heap right now.
std::size_t heapLiveBytes();

// Blocks the platform's heap has given and not yet had back, counted from
// the process's first allocation.
std::size_t platformLiveBlocks();

}  // namespace test
