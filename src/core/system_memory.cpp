#include "view/system_memory.h"

#include <cstring>

#include "view/platform.h"

extern "C" {

void* viewSystemAllocate(std::size_t size, std::size_t alignment) {
    return view::heapAllocate(size, alignment);
}

void* viewSystemResize(void* block, std::size_t oldSize, std::size_t newSize,
                       std::size_t alignment) {
    // The heap keeps the fundamental alignment on a resize, growing in place
    // when it can; a larger alignment takes a new block.
    if (alignment <= alignof(std::max_align_t)) {
        return view::heapResize(block, newSize);
    }
    void* moved = view::heapAllocate(newSize, alignment);
    if (moved == nullptr) {
        return nullptr;
    }
    std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
    view::heapRelease(block);
    return moved;
}

void viewSystemRelease(void* block) {
    view::heapRelease(block);
}

}  // extern "C"
