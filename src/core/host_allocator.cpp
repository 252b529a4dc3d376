#include "view/host_allocator.h"

#include "view/platform.h"
#include "view/system_memory.h"

namespace view {

struct HostAllocator {
    AllocatorUsage usage{0, 0};
};

namespace {
// Constant-initialised and trivially destructible, so it is usable from the
// first allocation to the last, whatever the order of static teardown. Its
// lock is the platform's heap lock, which is made the same way.
constinit HostAllocator processAllocator;

struct HeapGuard {
    HeapGuard() {
        lockHeap();
    }
    ~HeapGuard() {
        unlockHeap();
    }
    HeapGuard(const HeapGuard&) = delete;
    HeapGuard& operator=(const HeapGuard&) = delete;
};
}  // namespace

HostAllocator* hostAllocator() {
    return &processAllocator;
}

void* allocateBlock(HostAllocator* allocator, std::size_t size, std::size_t alignment) {
    if (size == 0) {
        return nullptr;
    }
    HeapGuard guard;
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
    HeapGuard guard;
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
    HeapGuard guard;
    viewSystemRelease(block);
    allocator->usage.liveBlocks -= 1;
    allocator->usage.liveBytes -= size;
}

AllocatorUsage allocatorUsage(HostAllocator* allocator) {
    HeapGuard guard;
    return allocator->usage;
}

void tearDownHostAllocator() {
    // The blocks live on the system heap, which the process returns when it
    // ends; there is nothing to unmap and, by design, nothing to report.
}

}  // namespace view
