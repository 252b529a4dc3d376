// What differs between the systems view runs on. Each system has one source
// file under src/core/platform/ implementing all of this; CMake picks it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace view {

// Called once, before SDL_Init: steers SDL's choice of video driver away from
// ones that cannot work on this machine, where the system alone can tell
// (SDL_VIDEODRIVER in the environment still decides when it names drivers,
// whatever their case; an empty one is taken as unset, as SDL itself takes
// it).
void prepareVideoDriver();

// The graphics interface flag (an SDL_WindowFlags value, or 0) of the
// renderer SDL makes first here, given to the window when it is made: SDL
// makes a window again, destroying the first, when the renderer needs an
// interface the window was not made with, and the desktop would then map two
// windows one after the other.
std::uint32_t rendererWindowFlags();

// From just after SDL_Init succeeds to just before SDL_Quit, the system's own
// requests to end a program started from a terminal (besides closing its
// window) reach the program as SDL_QUIT, which getkey meets like a closed
// window: shutdown, then exit status 0. Outside that span such a request
// finds no event queue to post to. On Linux SDL does this itself for SIGINT
// and SIGTERM; on Windows they are the console's control events.
void startQuitRequests();
void stopQuitRequests();

// While SDL shows a message box. SDL 3's box on Linux runs zenity first,
// whose own warnings (GTK's, Mesa's) would otherwise land on the program's
// standard error, where only the program's line belongs: from the first call
// to the second the process's standard error goes nowhere, for SDL's helper
// programs too. Where no box runs another program, both do nothing.
void quietStandardError();
void restoreStandardError();

// One attempt to put bytes on standard error, exactly as given (no line-end
// translation), retried when a signal interrupts it (EINTR) and on no other
// failure. Returns how many bytes were written, or 0 or less when the stream
// takes no more. A stream whose reader has gone is a failure here, never a
// signal that ends the process.
std::ptrdiff_t writeStandardError(const char* bytes, std::size_t length);

// Sleeps for at least that many whole milliseconds (and, the system's timer
// granularity aside, not much longer).
void sleepMilliseconds(unsigned milliseconds);

// Called after each frame is presented with the grid's cells as drawn,
// columns x rows bytes row by row, valid only during the call. Where the
// system shows more than the window (the browser's page, which copies the
// rows as text for screen readers) it takes them; elsewhere it does nothing.
void framePresented(const std::uint8_t* cells, std::uint32_t columns, std::uint32_t rows);

// Ends the process with the program's exit status, as returning it from
// main does. (Where the program is not a process of its own, this is where
// whatever runs it learns the status.)
[[noreturn]] void endProcess(int status);

// The C heap under the system memory functions. A block comes from
// heapAllocate with its size and alignment (a power of two), is given back
// to heapRelease, and only a block allocated with at most the fundamental
// alignment goes to heapResize, which keeps that alignment and the leading
// min(old, new) bytes. Each returns null when the heap has no room, and for a
// size or alignment too large for the address space: never a shorter block.
// A resize that fails leaves the block as it was. A size of 0 is taken as 1:
// heapAllocate still gives a block of its own, and heapResize(block, 0)
// gives a block that must be released like any other (it never releases
// `block` by itself, as realloc may).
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
