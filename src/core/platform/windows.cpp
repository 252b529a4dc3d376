// Windows (built with mingw-w64).
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <windows.h>

#include <cstddef>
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
    // interrupted writes to retry. `write` rather than `_write`: the same
    // call, but linked from the runtime's import library instead of through
    // a DLL import, so that the tests' link-time seam sees it as on Linux.
    constexpr int kStandardError = 2;
    _setmode(kStandardError, _O_BINARY);
    const unsigned int count = length > 0x7fffffffu ? 0x7fffffffu : static_cast<unsigned int>(length);
    return write(kStandardError, bytes, count);
}

void sleepMilliseconds(unsigned milliseconds) {
    Sleep(milliseconds);
}

void endProcess(int status) {
    std::exit(status);
}

// The C runtime has no aligned_alloc; its aligned heap hands out blocks that
// only _aligned_free may release, so every block comes from that heap.
void* heapAllocate(std::size_t size, std::size_t alignment) {
    return _aligned_malloc(size == 0 ? 1 : size,
                           alignment < alignof(std::max_align_t) ? alignof(std::max_align_t) : alignment);
}

void* heapResize(void* block, std::size_t size) {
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
