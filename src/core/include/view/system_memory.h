// The system heap under the host allocator. Kept in its own translation unit
// so that tests can route these through failing stand-ins at link time.
#pragma once

#include <cstddef>

extern "C" {
void* viewSystemAllocate(std::size_t size, std::size_t alignment);
void* viewSystemResize(void* block, std::size_t oldSize, std::size_t newSize,
                       std::size_t alignment);
void viewSystemRelease(void* block);
}
