// Windows (built with mingw-w64).
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <windows.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "view/platform.h"

namespace view {

void prepareVideoDriver() {
    // SDL's windows driver is the only one that can show a window here, and
    // SDL tries it first.
}

std::ptrdiff_t writeStandardError(const char* bytes, std::size_t length) {
    // The C runtime opens standard error in text mode, which would write each
    // '\n' as "\r\n"; binary mode passes the bytes as they are. A reader that
    // has gone makes the write fail: Windows has no signal for it, and no
    // interrupted writes, but an EINTR is retried all the same, as the
    // header promises for every system. `write` rather than `_write`: the same
    // call, but linked from the runtime's import library instead of through
    // a DLL import, so that the tests' link-time seam sees it as on Linux.
    constexpr int kStandardError = 2;
    _setmode(kStandardError, _O_BINARY);
    const unsigned int count = length > 0x7fffffffu ? 0x7fffffffu : static_cast<unsigned int>(length);
    int written = 0;
    do {
        written = write(kStandardError, bytes, count);
    } while (written < 0 && errno == EINTR);
    return written;
}

void sleepMilliseconds(unsigned milliseconds) {
    Sleep(milliseconds);
}

void endProcess(int status) {
    std::exit(status);
}

// The C runtime has no aligned_alloc; its aligned heap hands out blocks that
// only _aligned_free may release, so every block comes from that heap.
// _aligned_malloc and _aligned_realloc add the alignment and a pointer to the
// size, and not every C runtime checks that sum for overflow, where a huge
// size would get a tiny block: anything that cannot fit the address space is
// refused here first. A size of 0 would make _aligned_realloc
// release the block; one byte keeps it.
namespace {
constexpr std::size_t kLargestBlock = PTRDIFF_MAX;
}  // namespace

void* heapAllocate(std::size_t size, std::size_t alignment) {
    if (alignment < alignof(std::max_align_t)) {
        alignment = alignof(std::max_align_t);
    }
    if (alignment > kLargestBlock || size > kLargestBlock - alignment) {
        return nullptr;
    }
    return _aligned_malloc(size == 0 ? 1 : size, alignment);
}

void* heapResize(void* block, std::size_t size) {
    if (size > kLargestBlock - alignof(std::max_align_t)) {
        return nullptr;
    }
    return _aligned_realloc(block, size == 0 ? 1 : size, alignof(std::max_align_t));
}

void heapRelease(void* block) {
    _aligned_free(block);
}

namespace {
// A slim reader/writer lock is one pointer, zero when free: constant-
// initialised, and with nothing to destroy. (winpthreads' mutex, under
// std::mutex here, has no constant initialiser.)
SRWLOCK heapLock = SRWLOCK_INIT;
}  // namespace

void lockHeap() {
    AcquireSRWLockExclusive(&heapLock);
}

void unlockHeap() {
    ReleaseSRWLockExclusive(&heapLock);
}

}  // namespace view
