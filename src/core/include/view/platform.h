// What differs between the systems view runs on. Each system has one source
// file under src/core/platform/ implementing all of this; CMake picks it.
#pragma once

#include <cstddef>

namespace view {

// Called once, before SDL_Init: steers SDL's choice of video driver away from
// ones that cannot work on this machine, where the system alone can tell
// (SDL_VIDEODRIVER in the environment still decides when it is set).
void prepareVideoDriver();

// From just after SDL_Init succeeds to just before SDL_Quit, the system's own
// requests to end a program started from a terminal (besides closing its
// window) reach the program as SDL_QUIT, which getkey meets like a closed
// window: shutdown, then exit status 0. Outside that span such a request
// finds no event queue to post to. On Linux SDL does this itself for SIGINT
// and SIGTERM; on Windows they are the console's control events.
void startQuitRequests();
void stopQuitRequests();

// One attempt to put bytes on standard error, exactly as given (no line-end
// translation), retried when a signal interrupts it. Returns how many bytes
// were written, or 0 or less when the stream takes no more. A stream whose
// reader has gone is a failure here, never a signal that ends the process.
std::ptrdiff_t writeStandardError(const char* bytes, std::size_t length);

// Sleeps for at least that many whole milliseconds.
void sleepMilliseconds(unsigned milliseconds);

// The C heap under the system memory functions. A block comes from
// heapAllocate with its size and alignment (a power of two), is given back
// to heapRelease, and only a block allocated with at most the fundamental
// alignment goes to heapResize, which keeps that alignment. Each returns
// null when the heap has no room.
void* heapAllocate(std::size_t size, std::size_t alignment);
void* heapResize(void* block, std::size_t size);
void heapRelease(void* block);

// The host allocator's lock, as std::mutex's lock() and unlock(). Ready from
// constant initialisation on and never destroyed, so that it holds from the
// process's first allocation to its last whatever the order of static
// teardown (a constinit std::mutex is not available on every system).
void lockHeap();
void unlockHeap();

}  // namespace view
