// Counts of heap allocations, of the program's own requests for memory and of
// its present calls, kept by counting_malloc.cpp (the malloc family and the
// link-time wraps of view_alloc_bench).
#pragma once

#include <cstdint>

namespace bench {

struct AllocationCounts {
    std::uint64_t heapThisThread;  // malloc-family calls made on the calling thread
    std::uint64_t heapAllThreads;  // and on every thread of the process
    std::uint64_t hostRequests;    // blocks the host allocator asked the system heap for
    std::uint64_t heapInPresents;  // of heapThisThread, those made inside SDL_RenderPresent
    std::uint64_t presents;        // SDL_RenderPresent calls made by the program's code
};

AllocationCounts operator-(const AllocationCounts& end, const AllocationCounts& start);
AllocationCounts& operator+=(AllocationCounts& total, const AllocationCounts& more);

AllocationCounts allocationCounts();

}  // namespace bench
