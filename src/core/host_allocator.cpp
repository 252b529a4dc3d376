#include "view/host_allocator.h"

#include <mutex>

#include "view/system_memory.h"

namespace view {

struct HostAllocator {
    std::mutex lock;
    AllocatorUsage usage{0, 0};
};

namespace {
// Constant-initialised and trivially destructible, so it is usable from the
// first allocation to the last, whatever the order of static teardown.
constinit HostAllocator processAllocator;
}  // namespace

HostAllocator* hostAllocator() {
    return &processAllocator;
}

void* allocateBlock(HostAllocator* allocator, std::size_t size, std::size_t alignment) {
    if (size == 0) {
        return nullptr;
    }
    std::lock_guard guard(allocator->lock);
    void* block = viewSystemAllocate(size, alignment);
    if (block != nullptr) {
        allocator->usage.liveBlocks += 1;
        allocator->usage.liveBytes += size;
    }
    return block;
}

void* resizeBlock(HostAllocator* allocator, void* block, std::size_t oldSize, std::size_t newSize,
                  std::size_t alignment) {
    if (block == nullptr || oldSize == 0 || newSize == 0) {
        return nullptr;
    }
    std::lock_guard guard(allocator->lock);
    void* resized = viewSystemResize(block, oldSize, newSize, alignment);
    if (resized != nullptr) {
        allocator->usage.liveBytes += newSize;
        allocator->usage.liveBytes -= oldSize;
    }
    return resized;
}

void releaseBlock(HostAllocator* allocator, void* block, std::size_t size, std::size_t alignment) {
    (void)alignment;  // the system heap finds the block's alignment itself
    if (block == nullptr) {
        return;
    }
    std::lock_guard guard(allocator->lock);
    viewSystemRelease(block);
    allocator->usage.liveBlocks -= 1;
    allocator->usage.liveBytes -= size;
}

AllocatorUsage allocatorUsage(HostAllocator* allocator) {
    std::lock_guard guard(allocator->lock);
    return allocator->usage;
}

void tearDownHostAllocator() {
    // The blocks live on the system heap, which the process returns when it
    // ends; there is nothing to unmap and, by design, nothing to report.
}

}  // namespace view
