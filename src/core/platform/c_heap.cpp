// The heap and its lock where the C library has aligned_alloc and std::mutex
// can be constant-initialised: Linux and the browser. Windows has its own
// (windows.cpp), its C runtime having no aligned_alloc.
#include <cstddef>
#include <cstdlib>
#include <mutex>

#include "view/platform.h"

namespace view {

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
