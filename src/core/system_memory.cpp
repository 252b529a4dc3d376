#include "view/system_memory.h"

#include <cstdlib>
#include <cstring>

extern "C" {

void* viewSystemAllocate(std::size_t size, std::size_t alignment) {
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

void* viewSystemResize(void* block, std::size_t oldSize, std::size_t newSize,
                       std::size_t alignment) {
    // realloc keeps malloc's fundamental alignment, growing in place when it can.
    if (alignment <= alignof(std::max_align_t)) {
        return std::realloc(block, newSize);
    }
    void* moved = viewSystemAllocate(newSize, alignment);
    if (moved == nullptr) {
        return nullptr;
    }
    std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
    std::free(block);
    return moved;
}

void viewSystemRelease(void* block) {
    std::free(block);
}

}  // extern "C"
