// The stand-ins of grid_seam.h. The SDL ones never reach SDL: the driver's
// window, renderer and texture are tags, not SDL objects.
#include "grid_seam.h"

#include "view/system_memory.h"

namespace fuzz {

HeapFaults heapFaults;
SeamRecord seamRecord;
int logicalSizeResult = 0;

void resetSeam() {
    heapFaults = HeapFaults{};
    seamRecord = SeamRecord{};
    logicalSizeResult = 0;
}

namespace {

void noteDestroyed(char what, const void* handle) {
    SeamRecord& r = seamRecord;
    // Both arrays hold 8 entries. A ninth call is counted but not stored, so destroyCalls can
    // exceed 8 and must not be used unchecked as an index.
    if (r.destroyCalls < static_cast<int>(sizeof r.destroyed)) {
        r.destroyed[r.destroyCalls] = what;
        r.destroyedHandles[r.destroyCalls] = handle;
    }
    r.destroyCalls += 1;
}

}  // namespace

}  // namespace fuzz

extern "C" {

// With --wrap, the linker resolves the __real_ names to the original functions; the exact names
// and C linkage matter.
void* __real_viewSystemAllocate(std::size_t size, std::size_t alignment);
void* __real_viewSystemResize(void* block, std::size_t oldSize, std::size_t newSize,
                              std::size_t alignment);

void __wrap_SDL_SetWindowSize(SDL_Window* window, int w, int h) {
    fuzz::SeamRecord& r = fuzz::seamRecord;
    r.windowSizeCalls += 1;
    // A later call overwrites these values; only the counter shows that there were several.
    r.window = window;
    r.windowWidth = w;
    r.windowHeight = h;
}

int __wrap_SDL_RenderSetLogicalSize(SDL_Renderer* renderer, int w, int h) {
    fuzz::SeamRecord& r = fuzz::seamRecord;
    r.logicalSizeCalls += 1;
    r.renderer = renderer;
    r.logicalWidth = w;
    r.logicalHeight = h;
    // Recorded first, so a call answered with failure still leaves its arguments.
    return fuzz::logicalSizeResult;
}

void __wrap_SDL_DestroyTexture(SDL_Texture* texture) {
    fuzz::noteDestroyed('t', texture);
}

void __wrap_SDL_DestroyRenderer(SDL_Renderer* renderer) {
    fuzz::noteDestroyed('r', renderer);
}

void __wrap_SDL_DestroyWindow(SDL_Window* window) {
    fuzz::noteDestroyed('w', window);
}

void* __wrap_viewSystemAllocate(std::size_t size, std::size_t alignment) {
    return fuzz::heapFaults.failAllocate ? nullptr : __real_viewSystemAllocate(size, alignment);
}

void* __wrap_viewSystemResize(void* block, std::size_t oldSize, std::size_t newSize,
                              std::size_t alignment) {
    // Returns before the real resize runs, so the old block stays allocated and still belongs to
    // the caller.
    if (fuzz::heapFaults.failResize) {
        return nullptr;
    }
    return __real_viewSystemResize(block, oldSize, newSize, alignment);
}

}  // extern "C"
