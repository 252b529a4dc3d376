// The malloc family of the process, counted and forwarded to glibc's. Defined
// in the executable, these are the ones every library (libstdc++'s operator
// new, SDL2, Mesa, Xlib) calls. Also the wraps of the program's system-heap
// seam and of its present call.
#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

#include "counting_malloc.h"

extern "C" {
// glibc's own entry points. The definitions below forward to these names, since a call to plain
// malloc from here would come straight back and recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* block);

// Names of the linker's --wrap option: a wrapped symbol's callers reach __wrap_X, and __real_X
// reaches the original. The link must name each of these three symbols, or the __real_ references
// stay undefined.
void* __real_viewSystemAllocate(std::size_t size, std::size_t alignment);
void* __real_viewSystemResize(void* block, std::size_t oldSize, std::size_t newSize,
                              std::size_t alignment);
void __real_SDL_RenderPresent(SDL_Renderer* renderer);
}

namespace {

// Atomic because any thread may allocate. Relaxed order is enough, as no other data is published
// through the counter.
std::atomic<std::uint64_t> heapAll{0};
thread_local std::uint64_t heapHere = 0;  // static TLS of the executable: no allocation
std::uint64_t hostRequests = 0;           // the program's own calls, all on one thread
std::uint64_t heapInPresents = 0;
std::uint64_t presents = 0;

// Runs inside malloc, so it must not allocate, directly or through a library call, or it would
// re-enter itself.
void countHeap() {
    heapAll.fetch_add(1, std::memory_order_relaxed);
    ++heapHere;
}

}  // namespace

namespace bench {

// heapHere belongs to the calling thread, so both ends of a measured interval must be read on the
// same thread.
AllocationCounts allocationCounts() {
    return {heapHere, heapAll.load(std::memory_order_relaxed), hostRequests, heapInPresents, presents};
}

// The counters only grow, so the later reading goes on the left; swapped operands would wrap
// around to huge unsigned values.
AllocationCounts operator-(const AllocationCounts& end, const AllocationCounts& start) {
    return {end.heapThisThread - start.heapThisThread, end.heapAllThreads - start.heapAllThreads,
            end.hostRequests - start.hostRequests, end.heapInPresents - start.heapInPresents,
            end.presents - start.presents};
}

// Sums separate intervals, so that work between them, such as setting up a timer, stays out of the
// total.
AllocationCounts& operator+=(AllocationCounts& total, const AllocationCounts& more) {
    total.heapThisThread += more.heapThisThread;
    total.heapAllThreads += more.heapAllThreads;
    total.hostRequests += more.hostRequests;
    total.heapInPresents += more.heapInPresents;
    total.presents += more.presents;
    return total;
}

}  // namespace bench

extern "C" {

void* malloc(std::size_t size) noexcept {
    countHeap();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    countHeap();
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
    // On an existing block glibc treats size zero as a free, which is not counted as an
    // allocation.
    if (size != 0) {
        countHeap();
    }
    return __libc_realloc(block, size);
}

// Not counted: the figures are about allocations, and a free requests nothing.
void free(void* block) noexcept {
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    countHeap();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    countHeap();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    // The alignment must be a multiple of the pointer size and a power of two. With 8-byte
    // pointers, 24 passes the first test but fails the second, as 24 & 23 is 16. A rejected call
    // is not counted.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    countHeap();
    void* block = __libc_memalign(alignment, size);
    // Failure is reported through the return value, and the caller's pointer is left untouched.
    if (block == nullptr) {
        return ENOMEM;
    }
    *result = block;
    return 0;
}

void* valloc(std::size_t size) noexcept {
    countHeap();
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size) noexcept {
    countHeap();
    return __libc_pvalloc(size);
}

// Counted before the outcome is known, so a request that fails counts too.
void* __wrap_viewSystemAllocate(std::size_t size, std::size_t alignment) {
    ++hostRequests;
    return __real_viewSystemAllocate(size, alignment);
}

void* __wrap_viewSystemResize(void* block, std::size_t oldSize, std::size_t newSize,
                              std::size_t alignment) {
    ++hostRequests;
    return __real_viewSystemResize(block, oldSize, newSize, alignment);
}

void __wrap_SDL_RenderPresent(SDL_Renderer* renderer) {
    ++presents;
    // The growth of this thread's counter across the call is what presenting allocated: 120 before
    // and 123 after adds 3. Allocations that driver threads make meanwhile show up in heapAll but
    // not here.
    const std::uint64_t before = heapHere;
    __real_SDL_RenderPresent(renderer);
    heapInPresents += heapHere - before;
}

}  // extern "C"
