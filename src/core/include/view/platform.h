// What differs between the systems view runs on. Each system has one source
// file under src/core/platform/ implementing all of this; CMake picks it.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Window;
union SDL_Event;

namespace view {

// Called first, before anything opens a descriptor: a program started with
// standard input, output or error closed would otherwise find that number
// taken by the first file or socket it opens (SDL's display connection, for
// one), and what it then does to that stream, such as pointing standard
// error elsewhere while a box is up, would be done to the connection. Where
// descriptors are numbered that way, each of the three that is closed is
// opened on the system's null device; elsewhere this does nothing.
void openStandardStreams();

// Called once, before SDL_Init: steers SDL's choice of video driver away from
// ones that cannot work on this machine, where the system alone can tell
// (SDL_VIDEODRIVER in the environment still decides when it names drivers,
// whatever their case and however long the list, and so does SDL 3's own
// SDL_VIDEO_DRIVER when SDL_VIDEODRIVER names none, where SDL 3 runs (under
// sdl2-compat): SDL 2's own library ignores it, and so does this; an empty
// one is taken as unset, as SDL itself takes it).
void prepareVideoDriver();

// The graphics interface flag (an SDL_WindowFlags value, or 0) of the
// renderer SDL makes first here, given to the window when it is made: SDL
// makes a window again, destroying the first, when the renderer needs an
// interface the window was not made with, and the desktop would then map two
// windows one after the other.
std::uint32_t rendererWindowFlags();

// Called once, before SDL_Init, after prepareVideoDriver: on a screen that
// scales its windows (125 %, 200 %...), the window keeps the size it would
// have at 100 % and is drawn at the screen's own pixels, not at 100 % and
// then enlarged (smoothed) by the system. The logical-size presentation
// scales the canvas to whatever the renderer's output is. Sets the hints
// this needs here; highDpiWindowFlags is what the window is made with.
void prepareHighDpi();
std::uint32_t highDpiWindowFlags();

// Called after SDL_Init, wherever a size for the window is chosen: how many
// times the program's own size (1 or more, a whole number) the window is
// made, for a desktop that scales by asking each program to draw its windows
// larger in the screen's pixels rather than by enlarging them itself. A whole
// number keeps the logical-size presentation nearest-pixel and sharp: at a
// scale of 150 % the window stays at 1. Elsewhere, and wherever SDL cannot
// tell the desktop's scale, 1.
int windowScale();

// Called wherever the window is sized, after windowScale: start-up, before
// the window exists, with null, and resizeGrid with the window. Takes the
// size in SDL's units for a window that shows a canvas of that many pixels
// of the program's (times windowScale), and gives the size to ask SDL for.
// Where the system makes each of SDL's units a fractional number of its
// pixels (Windows at 125 %: 1.25), the window's pixels cannot hold the
// canvas at that scale exactly (192.5 x 202.5 for 154 x 162), and the
// logical-size presentation, which fits the canvas to whole pixels on one
// side only, would leave its last row or column of pixels, the border's,
// off the window. There a side is made a unit or two larger, the fewest
// that let every pixel of the canvas show, nearest-pixel, with a bar of a
// pixel or two beside it. Elsewhere the size stays.
void fitWindowSize(SDL_Window* window, int* width, int* height);

// From just after SDL_Init succeeds to just before SDL_Quit, the system's own
// requests to end a program started from a terminal (besides closing its
// window) reach the program as SDL_QUIT, which getkey meets like a closed
// window: shutdown, then exit status 0. Outside that span such a request
// finds no event queue to post to. On Linux SDL does this itself for SIGINT
// and SIGTERM; on Windows they are the console's control events.
void startQuitRequests();
void stopQuitRequests();

// Game controllers (pads), where the program reads them through SDL's game
// controller subsystem: Linux and Windows. startGameControllers starts the
// subsystem, with SDL's own mapping database, and is true once it runs;
// where it cannot (no device access, a sandbox) it is false, and nothing is
// said. SDL then announces each pad it knows, those already there first, as
// an SDL_CONTROLLERDEVICEADDED event, whose device index openGameController
// opens; closeGameController closes the pad of an
// SDL_CONTROLLERDEVICEREMOVED event's instance id (a pad never opened, or
// closed already, is passed over). stopGameControllers ends the subsystem,
// closing every pad still open. In the browser the page reads the pads
// itself (the Gamepad API) and hands them to the program as keys: there
// startGameControllers is false and the others do nothing.
bool startGameControllers();
void stopGameControllers();
void openGameController(int deviceIndex);
void closeGameController(std::int32_t instanceId);

// While SDL shows a message box. SDL 3's box on Linux runs zenity first,
// whose own warnings (GTK's, Mesa's) would otherwise land on the program's
// standard error, where only the program's line belongs: from the first call
// to the second the process's standard error goes nowhere, for SDL's helper
// programs too. Should standard error fail to come back, the stream as it was
// stays held, and writeStandardError writes there. Where no box runs another
// program, both do nothing.
void quietStandardError();
void restoreStandardError();

// One attempt to put bytes on standard error (as it was before
// quietStandardError, should restoreStandardError have failed), exactly as given (no line-end
// translation), retried when a signal interrupts it (EINTR) and on no other
// failure. Returns how many bytes were written, or 0 or less when the stream
// takes no more. A stream whose reader has gone is a failure here, never a
// signal that ends the process.
std::ptrdiff_t writeStandardError(const char* bytes, std::size_t length);

// Sleeps for at least that many whole milliseconds (and, the system's timer
// granularity aside, not much longer).
void sleepMilliseconds(unsigned milliseconds);

// Waits for SDL's next event, for a program that has nothing to draw: takes
// it into `event` and returns true, or returns false once up to
// `milliseconds` have passed without one. The system may end the wait
// sooner, and does where a request to end the program could otherwise go
// unseen while it waits. A quit request (startQuitRequests) ends it at
// once.
bool waitForEvent(SDL_Event& event, unsigned milliseconds);

// Called after each frame is presented with the grid's cells as drawn,
// columns x rows bytes row by row, valid only during the call. Where the
// system shows more than the window (the browser's page, which copies the
// rows as text for screen readers) or reads the window to screen readers
// itself (below) it takes them; elsewhere it does nothing.
void framePresented(const std::uint8_t* cells, std::uint32_t columns, std::uint32_t rows);

// Where the system asks the program itself (UI Automation on Windows): the
// window's grid for screen readers, from startScreenReading, called once the
// display exists, to stopScreenReading, called before its window is
// destroyed (lifecycle.screenReadingStarted). A client that asks finds the
// window as a document named "view" holding the rows framePresented was last
// given, each as screenRowText (view/screen_text.h) gives it, and after each frame that changes them it
// is told the rows that changed (those left blank passed over). Until a
// client asks nothing is loaded or made but a copy of the last frame's
// cells. Elsewhere both do nothing.
void startScreenReading(SDL_Window* window);
void stopScreenReading();

// Where screen readers read the window through the desktop's accessibility
// bus (AT-SPI on Linux): the first framePresented starts the watch of that
// bus (lifecycle.screenReaderStarted), and, while a reader runs, each call
// gives it the rows, with a removal and an insertion for each row that
// changed since the last. windowEventSeen is called with each event the key
// wait takes: the window's focus events say which window has the keyboard
// focus. stopScreenReader is called by shutdown when
// lifecycle.screenReaderStarted, after the pads (started after it) and
// before the VM: the grid taken off the bus and the watch ended. Elsewhere
// both do nothing.
void windowEventSeen(const SDL_Event& event);
void stopScreenReader();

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
