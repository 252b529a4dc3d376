/*
 * Stands between the program and SDL, its heap, its sleeps, `write` and `lua_close`, so that tests
 * can make those calls fail, change what they answer and see what was asked. The linker sends a
 * wrapped call to its `__wrap_` function here, which reads `faults`, may note the call in
 * `record`, and passes it on to the `__real_` function unless a setting replaces it. With
 * `faults.testClock` on, presents, waits and sleeps advance `record.clock` instead of taking real
 * time. Both structs are globals that last from test to test, so a test calls `resetFaults` before
 * it sets its own faults.
 */
#include "faults.h"

#include <lua.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <type_traits>
#include <unordered_map>

// The build's spelling of std::size_t in mangled names must be this
// compiler's, or the heap wraps would name functions that do not exist.
static_assert(VIEW_SIZE_T_CODE[0] == (std::is_same_v<std::size_t, unsigned long>        ? 'm'
                                      : std::is_same_v<std::size_t, unsigned long long> ? 'y'
                                                                                         : 'j'));

namespace test {

// Set by tests and read by the wraps. Two settings are used up as they act: `heapAllocateFails`
// and the entries of `stderrErrors`.
Faults faults;
// Filled by the wraps and read by tests, except `onPresent`, a hook the test puts here. The wraps
// also read it back: the draw calls so far give a call its place, and `clock` is the test's time.
Record record;

// Drops hooks and counts alike, `onPresent` included. The block tables below are left alone: a
// block obtained before the reset may be released after it and must still be found.
void resetFaults() {
    faults = Faults{};
    record = Record{};
}

namespace {

// The setting is not used up: each later call of that name fails too, until the test changes it.
bool failing(const char* call) {
    return faults.failingCall == call;
}

// The list also takes the "stderr" entries of `__wrap_write`, so a test can check which teardown
// calls came before the error line.
void log(const char* call) {
    record.calls.emplace_back(call);
}

// Logs a draw call of the frame being drawn; true when it is to fail.
bool drawCall(const char* call) {
    // Taken before the call is added, so places start at 0. In a frame of 147 cells the first
    // colour is 0, the clear 1, the copies 2 to 148 and the ring's colour 149.
    const std::size_t place = record.drawCalls.size();
    // Added whether or not it is to fail, so the list shows if a frame goes on after a failure.
    record.drawCalls.emplace_back(call);
    return faults.drawCallFails && faults.drawCallFails(call, place);
}

// Live blocks of the system heap by address, for the live-byte limit. (The
// allocator's own figures cannot be read from here: it holds its lock.)
std::unordered_map<void*, std::size_t>& liveBlocks() {
    // Made at first use, so an allocation during another file's static initialisation already
    // finds it.
    static std::unordered_map<void*, std::size_t> blocks;
    return blocks;
}
// The sum of the sizes in `liveBlocks`; only `track` and `untrack` may change it, or the two drift
// apart.
std::size_t liveBytes = 0;

// A null block, from a failed allocation, is ignored. The address must not be in the table
// already, or its old size would stay in the sum.
void track(void* block, std::size_t size) {
    if (block != nullptr) {
        liveBlocks()[block] = size;
        liveBytes += size;
    }
}

// An address that is not in the table, null among them, changes nothing.
void untrack(void* block) {
    auto found = liveBlocks().find(block);
    if (found != liveBlocks().end()) {
        liveBytes -= found->second;
        liveBlocks().erase(found);
    }
}

// Decides for allocations and resizes together, counted from 1, with refused ones counted too.
// With `failRequest` 2, only the second request fails; with `failFromThenOn` as well, the second
// and all after it.
bool heapRequestFails(std::size_t growth, std::size_t alignment) {
    std::size_t n = ++record.heapRequests;
    record.alignments.push_back(alignment);
    if (faults.failRequest != 0 &&
        (n == faults.failRequest || (faults.failFromThenOn && n > faults.failRequest))) {
        return true;
    }
    // The limit itself may be reached: with a limit of 100 and 80 bytes live, 20 more pass and 21
    // are refused. A limit of 0 means none.
    if (faults.liveByteLimit != 0 && liveBytes + growth > faults.liveByteLimit) {
        return true;
    }
    return false;
}

// The platform heap's live blocks by address, with the alignment each was
// allocated with.
// Never destroyed: blocks may go back to the heap during static teardown.
std::unordered_map<void*, std::size_t>& platformBlocks() {
    static auto* blocks = new std::unordered_map<void*, std::size_t>;
    return *blocks;
}

}  // namespace

std::size_t heapLiveBytes() {
    return liveBytes;
}

std::size_t platformLiveBlocks() {
    return platformBlocks().size();
}

}  // namespace test

using test::faults;
using test::record;

extern "C" {

// These signatures are kept equal to SDL's by hand: C names carry no parameter types, so the
// linker would not notice a difference.
int __real_SDL_Init(Uint32);
SDL_Window* __real_SDL_CreateWindow(const char*, int, int, int, int, Uint32);
SDL_Renderer* __real_SDL_CreateRenderer(SDL_Window*, int, Uint32);
int __real_SDL_RenderSetLogicalSize(SDL_Renderer*, int, int);
SDL_Surface* __real_SDL_LoadBMP_RW(SDL_RWops*, int);
SDL_Texture* __real_SDL_CreateTextureFromSurface(SDL_Renderer*, SDL_Surface*);
int __real_SDL_QueryTexture(SDL_Texture*, Uint32*, int*, int*, int*);
void __real_SDL_FreeSurface(SDL_Surface*);
void __real_SDL_DestroyTexture(SDL_Texture*);
void __real_SDL_DestroyRenderer(SDL_Renderer*);
void __real_SDL_DestroyWindow(SDL_Window*);
void __real_SDL_Quit(void);
int __real_SDL_InitSubSystem(Uint32);
void __real_SDL_QuitSubSystem(Uint32);
void __real_SDL_SetWindowSize(SDL_Window*, int, int);
int __real_SDL_ShowSimpleMessageBox(Uint32, const char*, const char*, SDL_Window*);
int __real_SDL_SetRenderDrawColor(SDL_Renderer*, Uint8, Uint8, Uint8, Uint8);
int __real_SDL_RenderClear(SDL_Renderer*);
int __real_SDL_RenderCopy(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_Rect*);
int __real_SDL_RenderDrawRect(SDL_Renderer*, const SDL_Rect*);
void __real_SDL_RenderPresent(SDL_Renderer*);
int __real_SDL_PollEvent(SDL_Event*);
int __real_SDL_WaitEventTimeout(SDL_Event*, int);
Uint32 __real_SDL_GetWindowFlags(SDL_Window*);
int __real_SDL_GetWindowDisplayMode(SDL_Window*, SDL_DisplayMode*);
Uint64 __real_SDL_GetPerformanceCounter(void);
Uint64 __real_SDL_GetPerformanceFrequency(void);
// The asm name is `__real_` followed by the mangled name of `view::sleepMilliseconds(unsigned)`.
// Renaming the function or changing its parameters changes that name, and this string must follow.
void realSleepMilliseconds(unsigned) __asm__("__real__ZN4view17sleepMillisecondsEj");
const char* __real_SDL_GetCurrentVideoDriver(void);
void __real_SDL_GetVersion(SDL_version*);
int __real_SDL_GetDisplayDPI(int, float*, float*, float*);
void __real_SDL_GetWindowSize(SDL_Window*, int*, int*);
void __real_SDL_GL_GetDrawableSize(SDL_Window*, int*, int*);
void* __real_viewSystemAllocate(std::size_t, std::size_t);
void* __real_viewSystemResize(void*, std::size_t, std::size_t, std::size_t);
void __real_viewSystemRelease(void*);
ssize_t __real_write(int, const void*, std::size_t);
// The platform's heap functions have C++ linkage and are wrapped by their
// mangled names, in which std::size_t is spelled VIEW_SIZE_T_CODE (set by the
// build for the target: "m" for unsigned long, "y" for unsigned long long).
void* realHeapAllocate(std::size_t, std::size_t) __asm__(
    "__real__ZN4view12heapAllocateE" VIEW_SIZE_T_CODE VIEW_SIZE_T_CODE);
void* realHeapResize(void*, std::size_t) __asm__("__real__ZN4view10heapResizeEPv" VIEW_SIZE_T_CODE);
void realHeapRelease(void*) __asm__("__real__ZN4view11heapReleaseEPv");
int realWindowScale() __asm__("__real__ZN4view11windowScaleEv");
// Luau's API has C++ linkage: lua_close is wrapped by its mangled name.
void __real__Z9lua_closeP9lua_State(lua_State*);

int __wrap_SDL_Init(Uint32 flags) {
    return test::failing("SDL_Init") ? -1 : __real_SDL_Init(flags);
}

SDL_Window* __wrap_SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    // Noted before the check, so the size of a refused window is recorded too.
    record.createdWindows.emplace_back(w, h);
    return test::failing("SDL_CreateWindow") ? nullptr
                                             : __real_SDL_CreateWindow(title, x, y, w, h, flags);
}

SDL_Renderer* __wrap_SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
    return test::failing("SDL_CreateRenderer") ? nullptr
                                               : __real_SDL_CreateRenderer(window, index, flags);
}

int __wrap_SDL_RenderSetLogicalSize(SDL_Renderer* renderer, int w, int h) {
    return test::failing("SDL_RenderSetLogicalSize") ? -1
                                                     : __real_SDL_RenderSetLogicalSize(renderer, w, h);
}

SDL_Surface* __wrap_SDL_LoadBMP_RW(SDL_RWops* stream, int close) {
    if (test::failing("SDL_LoadBMP_RW")) {
        // SDL closes the stream on failure as well when `close` is set, and the caller counts on
        // that; without this the injected failure would leak it.
        if (close && stream != nullptr) {
            SDL_RWclose(stream);
        }
        return nullptr;
    }
    return __real_SDL_LoadBMP_RW(stream, close);
}

SDL_Texture* __wrap_SDL_CreateTextureFromSurface(SDL_Renderer* renderer, SDL_Surface* surface) {
    return test::failing("SDL_CreateTextureFromSurface")
               ? nullptr
               : __real_SDL_CreateTextureFromSurface(renderer, surface);
}

int __wrap_SDL_QueryTexture(SDL_Texture* texture, Uint32* format, int* access, int* w, int* h) {
    return test::failing("SDL_QueryTexture") ? -1
                                             : __real_SDL_QueryTexture(texture, format, access, w, h);
}

void __wrap_SDL_FreeSurface(SDL_Surface* surface) {
    test::log("SDL_FreeSurface");
    __real_SDL_FreeSurface(surface);
}

void __wrap_SDL_DestroyTexture(SDL_Texture* texture) {
    test::log("SDL_DestroyTexture");
    __real_SDL_DestroyTexture(texture);
}

void __wrap_SDL_DestroyRenderer(SDL_Renderer* renderer) {
    test::log("SDL_DestroyRenderer");
    __real_SDL_DestroyRenderer(renderer);
}

void __wrap_SDL_DestroyWindow(SDL_Window* window) {
    test::log("SDL_DestroyWindow");
    __real_SDL_DestroyWindow(window);
}

void __wrap_SDL_Quit(void) {
    test::log("SDL_Quit");
    __real_SDL_Quit();
}

int __wrap_SDL_InitSubSystem(Uint32 flags) {
    // Logged even when it is then refused, unlike `SDL_Init`, which leaves no entry.
    test::log("SDL_InitSubSystem");
    return test::failing("SDL_InitSubSystem") ? -1 : __real_SDL_InitSubSystem(flags);
}

void __wrap_SDL_QuitSubSystem(Uint32 flags) {
    test::log("SDL_QuitSubSystem");
    __real_SDL_QuitSubSystem(flags);
}

void __wrap_SDL_SetWindowSize(SDL_Window* window, int w, int h) {
    record.windowSizes.emplace_back(w, h);
    __real_SDL_SetWindowSize(window, w, h);
}

int __wrap_SDL_ShowSimpleMessageBox(Uint32 flags, const char* title, const char* message,
                                    SDL_Window* parent) {
    // Recorded first, so that the `duringMessageBox` hook already finds this box in the record.
    record.messageBoxes.push_back({flags, title, message, parent});
    if (faults.duringMessageBox) {
        faults.duringMessageBox();
    }
    // Without this setting no box opens and nothing waits for a click; the caller just gets
    // `messageBoxResult`.
    if (faults.showRealMessageBox) {
        return __real_SDL_ShowSimpleMessageBox(flags, title, message, parent);
    }
    return faults.messageBoxResult;
}

int __wrap_SDL_SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    // A refused call never reaches SDL, so the colour set before it stays in force for the next
    // clear or rectangle.
    return test::drawCall("SDL_SetRenderDrawColor") ? -1
                                                     : __real_SDL_SetRenderDrawColor(renderer, r, g, b, a);
}

int __wrap_SDL_RenderClear(SDL_Renderer* renderer) {
    return test::drawCall("SDL_RenderClear") ? -1 : __real_SDL_RenderClear(renderer);
}

int __wrap_SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source,
                          const SDL_Rect* target) {
    return test::drawCall("SDL_RenderCopy") ? -1
                                             : __real_SDL_RenderCopy(renderer, texture, source, target);
}

int __wrap_SDL_RenderDrawRect(SDL_Renderer* renderer, const SDL_Rect* rect) {
    return test::drawCall("SDL_RenderDrawRect") ? -1 : __real_SDL_RenderDrawRect(renderer, rect);
}

void __wrap_SDL_RenderPresent(SDL_Renderer* renderer) {
    record.frames += 1;
    // Added before the list is moved, so `lastFrame` ends with the present.
    record.drawCalls.emplace_back("SDL_RenderPresent");
    record.lastFrame = std::move(record.drawCalls);
    // A moved-from vector may hold anything; clearing it makes the next frame's places start at 0
    // again.
    record.drawCalls.clear();
    // Must come before the real present, after which the back buffer's content is no longer
    // defined and could not be read back.
    if (record.onPresent) {
        record.onPresent(renderer);
    }
    if (!faults.testClock) {
        __real_SDL_RenderPresent(renderer);
    } else {
        record.clock += faults.presentMicroseconds;
        if (faults.vsyncMicroseconds != 0) {
            // Goes on to the next multiple of the period, even from an exact one: with 16667, a
            // clock of 5000 becomes 16667, and 16667 becomes 33334.
            record.clock = (record.clock / faults.vsyncMicroseconds + 1) * faults.vsyncMicroseconds;
        }
    }
}

int __wrap_SDL_WaitEventTimeout(SDL_Event* event, int timeout) {
    record.waits += 1;
    // Counted on every wait, even one that returns an event; `__wrap_SDL_PollEvent` counts only
    // empty looks.
    record.idles += 1;
    if (faults.onIdle) {
        faults.onIdle();
    }
    if (!faults.testClock) {
        return __real_SDL_WaitEventTimeout(event, timeout);
    }
    // The real poll, not the wrap, so that this wait does not count a second idle or run `onIdle`
    // twice.
    const int got = __real_SDL_PollEvent(event);
    if (got == 0 && timeout > 0) {
        // With no event the whole timeout passes at once: 5 ms adds 5000 microseconds. An event
        // that is already there costs no time.
        record.clock += static_cast<Uint64>(timeout) * 1000;
    }
    return got;
}

Uint32 __wrap_SDL_GetWindowFlags(SDL_Window* window) {
    // Flags can be added this way but not taken away.
    return __real_SDL_GetWindowFlags(window) | faults.windowFlags;
}

int __wrap_SDL_GetWindowDisplayMode(SDL_Window* window, SDL_DisplayMode* mode) {
    const int got = __real_SDL_GetWindowDisplayMode(window, mode);
    // The set rate makes the call succeed even where the real one failed; the other fields stay as
    // the real call left them.
    if (faults.refreshRate && mode != nullptr) {
        mode->refresh_rate = *faults.refreshRate;
        return 0;
    }
    return got;
}

Uint64 __wrap_SDL_GetPerformanceCounter(void) {
    return faults.testClock ? record.clock : __real_SDL_GetPerformanceCounter();
}

Uint64 __wrap_SDL_GetPerformanceFrequency(void) {
    // `record.clock` counts microseconds, so this must stay a million: 20000 ticks are then 0.02
    // seconds.
    return faults.testClock ? 1000000 : __real_SDL_GetPerformanceFrequency();
}

int __wrap_SDL_PollEvent(SDL_Event* event) {
    int got = __real_SDL_PollEvent(event);
    if (got == 0) {
        // Raised before the hook runs, so a hook that waits for `idles == 3` acts on the third
        // empty look.
        record.idles += 1;
    }
    if (got == 0 && faults.onIdle) {
        faults.onIdle();
        // Looks again, so an event posted by the hook is returned by this same call.
        got = __real_SDL_PollEvent(event);
    }
    return got;
}

const char* __wrap_SDL_GetCurrentVideoDriver(void) {
    const char* driver = __real_SDL_GetCurrentVideoDriver();
    // While SDL has no driver the answer stays null, whatever name the test has set.
    return driver != nullptr && faults.videoDriver != nullptr ? faults.videoDriver : driver;
}

void* __wrap_viewSystemAllocate(std::size_t size, std::size_t alignment) {
    if (test::heapRequestFails(size, alignment)) {
        return nullptr;
    }
    void* block = __real_viewSystemAllocate(size, alignment);
    test::track(block, size);
    return block;
}

void* __wrap_viewSystemResize(void* block, std::size_t oldSize, std::size_t newSize,
                              std::size_t alignment) {
    // From 60 to 100 bytes is a growth of 40, from 100 to 60 one of 0, so a shrink meets the byte
    // limit only if the total is already above it.
    std::size_t growth = newSize > oldSize ? newSize - oldSize : 0;
    if (test::heapRequestFails(growth, alignment)) {
        return nullptr;
    }
    void* resized = __real_viewSystemResize(block, oldSize, newSize, alignment);
    // A failed resize leaves the old block with its owner, so it stays tracked. On success the old
    // entry goes first: the block may keep its address, and the reverse order would delete the new
    // entry.
    if (resized != nullptr) {
        test::untrack(block);
        test::track(resized, newSize);
    }
    return resized;
}

void __wrap_viewSystemRelease(void* block) {
    record.heapReleases += 1;
    // Forgotten before the memory goes back, since its address may be handed out again from then
    // on.
    test::untrack(block);
    __real_viewSystemRelease(block);
}

// Declared apart from its definition because GCC accepts an asm name only on a declaration.
void* wrapHeapAllocate(std::size_t size, std::size_t alignment) __asm__(
    "__wrap__ZN4view12heapAllocateE" VIEW_SIZE_T_CODE VIEW_SIZE_T_CODE);
void* wrapHeapAllocate(std::size_t size, std::size_t alignment) {
    if (faults.heapAllocateFails) {
        // Fails one request only, so a second try gets through.
        faults.heapAllocateFails = false;
        return nullptr;
    }
    void* block = realHeapAllocate(size, alignment);
    if (block != nullptr) {
        test::platformBlocks()[block] = alignment;
    }
    return block;
}

void* wrapHeapResize(void* block, std::size_t size) __asm__("__wrap__ZN4view10heapResizeEPv" VIEW_SIZE_T_CODE);
void* wrapHeapResize(void* block, std::size_t size) {
    auto found = test::platformBlocks().find(block);
    // Read before the resize, while the old address is still the key. A block not in the table,
    // null included, counts as alignment 0.
    const std::size_t alignment = found != test::platformBlocks().end() ? found->second : 0;
    // `heapResize` is not told the alignment, so resizing a block that needs more than the usual
    // one is counted for tests to check. Where `max_align_t` needs 16, a block aligned to 32
    // counts and one aligned to 16 does not.
    if (alignment > alignof(std::max_align_t)) {
        record.overAlignedResizes += 1;
    }
    void* resized = realHeapResize(block, size);
    if (resized != nullptr) {
        // Erased before the new entry is made, as both may have the same address.
        test::platformBlocks().erase(block);
        test::platformBlocks()[resized] = alignment;
    }
    return resized;
}

void wrapHeapRelease(void* block) __asm__("__wrap__ZN4view11heapReleaseEPv");
void wrapHeapRelease(void* block) {
    record.platformReleases += 1;
    // `erase` returns 0 for an address the table does not hold, such as one already released. A
    // null release is not counted as stray.
    if (test::platformBlocks().erase(block) == 0 && block != nullptr) {
        record.strayReleases += 1;
    }
    realHeapRelease(block);
}

void wrapSleepMilliseconds(unsigned milliseconds) __asm__("__wrap__ZN4view17sleepMillisecondsEj");
void wrapSleepMilliseconds(unsigned milliseconds) {
    // The length asked for is kept with either clock.
    record.sleeps.push_back(milliseconds);
    if (faults.testClock) {
        record.clock += static_cast<Uint64>(milliseconds) * 1000;
    } else {
        realSleepMilliseconds(milliseconds);
    }
}

ssize_t __wrap_write(int fd, const void* bytes, std::size_t length) {
    if (fd == STDERR_FILENO && faults.captureStderr) {
        // One entry for each attempt, so a line written in several pieces, or tried again after an
        // error, leaves several.
        record.calls.emplace_back("stderr");
        // Each queued error fails one call, in order, and takes no bytes; capturing goes on once
        // the queue is empty.
        if (!faults.stderrErrors.empty()) {
            errno = faults.stderrErrors.front();
            faults.stderrErrors.erase(faults.stderrErrors.begin());
            return -1;
        }
        std::size_t room = faults.stderrCapacity - record.stderrBytes.size();
        if (room == 0) {
            errno = EPIPE;
            return -1;
        }
        // Takes a short count as a real `write` may. With a capacity of 10, 4 bytes captured and a
        // chunk of 5, a write of 20 takes 5, the next takes 1, and the one after fails with
        // `EPIPE`.
        std::size_t taken = std::min({length, room, faults.stderrChunk ? faults.stderrChunk : length});
        record.stderrBytes.append(static_cast<const char*>(bytes), taken);
        return static_cast<ssize_t>(taken);
    }
    return __real_write(fd, bytes, length);
}

void __wrap_SDL_GetVersion(SDL_version* version) {
    if (faults.sdlVersion) {
        *version = *faults.sdlVersion;
        return;
    }
    __real_SDL_GetVersion(version);
}

int __wrap_SDL_GetDisplayDPI(int display, float* diagonal, float* horizontal, float* vertical) {
    if (!faults.displayDpi) {
        return __real_SDL_GetDisplayDPI(display, diagonal, horizontal, vertical);
    }
    // A negative value plays a display whose DPI is unknown: `SDL_SetError` sets the message and
    // returns -1.
    if (*faults.displayDpi < 0) {
        return SDL_SetError("Couldn't get DPI");
    }
    for (float* dpi : {diagonal, horizontal, vertical}) {
        // SDL lets a caller pass null for a figure it does not want.
        if (dpi != nullptr) {
            *dpi = *faults.displayDpi;
        }
    }
    return 0;
}

void __wrap_SDL_GetWindowSize(SDL_Window* window, int* width, int* height) {
    if (!faults.windowUnits) {
        __real_SDL_GetWindowSize(window, width, height);
        return;
    }
    *width = faults.windowUnits->first;
    *height = faults.windowUnits->second;
}

// Set apart from `windowUnits`, so a test can give a window 100 units wide 200 pixels, as on a
// high-density display.
void __wrap_SDL_GL_GetDrawableSize(SDL_Window* window, int* width, int* height) {
    if (!faults.windowPixels) {
        __real_SDL_GL_GetDrawableSize(window, width, height);
        return;
    }
    *width = faults.windowPixels->first;
    *height = faults.windowPixels->second;
}

int wrapWindowScale() __asm__("__wrap__ZN4view11windowScaleEv");
int wrapWindowScale() {
    // 0 means that the test sets no scale and the real one is asked.
    return faults.windowScale != 0 ? faults.windowScale : realWindowScale();
}

void __wrap__Z9lua_closeP9lua_State(lua_State* L) {
    // In the same list as SDL's teardown calls, so a test can see that the VM closes before the
    // display goes.
    test::log("lua_close");
    __real__Z9lua_closeP9lua_State(L);
}

}  // extern "C"
