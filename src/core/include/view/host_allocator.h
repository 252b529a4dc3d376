// The one general-purpose allocator of the process. Every block the program
// owns (the cell buffer, the VM's memory and its context block) comes from it.
//
// A request for zero bytes obtains nothing. Failures are values: a null
// result, with any existing block left untouched. Each operation holds the
// allocator's lock for its duration.
#pragma once

#include <cstddef>

namespace view {

struct HostAllocator;

// The process-wide allocator; it lives for the whole process.
HostAllocator* hostAllocator();

// A block of `size` bytes aligned to `alignment` (a power of two), or null.
void* allocateBlock(HostAllocator* allocator, std::size_t size, std::size_t alignment);

// Resizes `block` from `oldSize` to `newSize` bytes, in place or by moving it,
// keeping the first min(oldSize, newSize) bytes. Null when it cannot; the
// block is then untouched. Both sizes must be non-zero. The system heap
// already moves a block it cannot grow in place, so when this fails there is
// no memory for a new block either: callers have no second way to try.
void* resizeBlock(HostAllocator* allocator, void* block, std::size_t oldSize, std::size_t newSize,
                  std::size_t alignment);

// Returns a block obtained with the same size and alignment.
void releaseBlock(HostAllocator* allocator, void* block, std::size_t size, std::size_t alignment);

// What the allocator holds right now: blocks handed out and not returned.
struct AllocatorUsage {
    std::size_t liveBlocks;
    std::size_t liveBytes;
};
AllocatorUsage allocatorUsage(HostAllocator* allocator);

// The last step of shutdown. The allocator reports nothing: no leak report.
void tearDownHostAllocator();

}  // namespace view
