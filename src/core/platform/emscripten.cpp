// The browser (built with Emscripten, twice: with JSPI, and with ASYNCIFY for
// engines without it; cmake/Web.cmake): the page (src/app/web/shell.html)
// picks the build, and gives the canvas, the console and the box.
#include <emscripten.h>
#include <unistd.h>

#include <SDL.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "view/platform.h"

namespace view {

namespace {

// Gives control back to the browser until it next draws: the page then shows
// the frame just presented and takes the key events that came. Nothing runs
// while the page is hidden: some browsers still give a hidden page a frame
// now and then (Firefox, once a second), so a frame that comes while hidden
// waits on until the page is shown. Each frame shown, the page reads the
// pads (Module.viewWaiting, when the page has one), which send their keys
// as the keyboard does. The program's stack stays as it is until the
// promise settles: the engine suspends it (JSPI), or ASYNCIFY unwinds it
// here and winds it back.
EM_ASYNC_JS(void, waitForNextFrame, (), {
    for (;;) {
        await new Promise(resolve => requestAnimationFrame(() => resolve()));
        if (!document.hidden) {
            const waiting = Module["viewWaiting"];
            if (waiting) {
                waiting();
            }
            return;
        }
        await new Promise(resolve => document.addEventListener("visibilitychange", resolve, {once: true}));
    }
});

// Hands the page the cells just presented (Module.viewCells, when the page
// has one): a view of the program's memory, read at once.
EM_JS(void, showCells, (const std::uint8_t* cells, std::uint32_t columns, std::uint32_t rows), {
    const take = Module["viewCells"];
    if (take) {
        take(HEAPU8.subarray(cells, cells + columns * rows), columns, rows);
    }
});

}  // namespace

void prepareVideoDriver() {
    // Keys reach the program only while the canvas has the focus (the page
    // makes it focusable), not from anywhere on the page.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    // SDL would otherwise yield to the browser inside each present as well:
    // the key wait does that itself, once a frame.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
}

std::uint32_t rendererWindowFlags() {
    // SDL's window is the page's canvas itself, the same one however often
    // SDL makes the window again.
    return 0;
}

// The page sizes the canvas's pixels to the screen's itself.
void prepareHighDpi() {}

std::uint32_t highDpiWindowFlags() {
    return 0;
}

int windowScale() {
    return 1;
}

// The canvas's size on the page is the page's to set: the size stays.
void fitWindowSize(SDL_Window*, int*, int*) {}

// A page has no terminal to ask it to end, and closing its tab ends it with
// no event that could still run the shutdown: there is nothing to post.
void startQuitRequests() {}

void stopQuitRequests() {}

// The page reads the pads (the Gamepad API) and sends the program their
// keys, as its keys on screen do: SDL's own game controllers stay out of the
// build.
bool startGameControllers() {
    return false;
}

void stopGameControllers() {}

void openGameController(int) {}

void closeGameController(std::int32_t) {}

void openStandardStreams() {
    // A page's streams are the C library's own, always open.
}

void quietStandardError() {
    // The box is the page's own.
}

void restoreStandardError() {}

std::ptrdiff_t writeStandardError(const char* bytes, std::size_t length) {
    // Emscripten's standard error hands each finished line to the page
    // (Module.printErr). A page has no signals, but the C library's write
    // keeps POSIX's contract, EINTR included, and so does this.
    ssize_t written = 0;
    do {
        written = ::write(STDERR_FILENO, bytes, length);
    } while (written < 0 && errno == EINTR);
    return written;
}

void sleepMilliseconds(unsigned milliseconds) {
    // The key wait sleeps only while SDL has a joystick, which it never has
    // here (the page reads the pads itself). A sleep is frames of the
    // display, as many as it needs: one is the shortest pause that lets the
    // page draw and take input.
    const double until = emscripten_get_now() + milliseconds;
    do {
        waitForNextFrame();
    } while (emscripten_get_now() < until);
}

bool waitForEvent(SDL_Event& event, unsigned) {
    // The page's events reach SDL's queue only while the program gives
    // control back to the browser: one frame's wait, which, while the page is
    // hidden, lasts until it is shown again (waitForNextFrame). SDL's own
    // wait would never give control back.
    waitForNextFrame();
    return SDL_PollEvent(&event) != 0;
}

void framePresented(const std::uint8_t* cells, std::uint32_t columns, std::uint32_t rows) {
    showCells(cells, columns, rows);
}

// The page reads its own copy of the rows (framePresented) to screen
// readers, and its mirror follows the page's own focus.
void startScreenReading(SDL_Window*) {}

void stopScreenReading() {}

void windowEventSeen(const SDL_Event&) {}

void stopScreenReader() {}

[[noreturn]] void endProcess(int status) {
    // A page has no process to end: exit() hands the status to the page
    // (Module.onExit), which then says that the program ended. Returning from
    // main would not under ASYNCIFY, where main returns asynchronously.
    std::exit(status);
}

}  // namespace view
