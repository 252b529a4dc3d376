#include "view/key_wait.h"

#include <lua.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "view/controller_keys.h"
#include "view/host_functions.h"
#include "view/platform.h"
#include "view/render_frame.h"
#include "view/vm_host.h"

namespace view {

namespace {

// The refresh rate taken where SDL does not know the display's (0) or gives
// one no display has: SDL reports whole hertz, from a driver that may be
// wrong, and a rate of 1 would hold a frame for a second.
constexpr int kAssumedRefreshRate = 60;
constexpr int kSlowestRefreshRate = 20;
constexpr int kFastestRefreshRate = 1000;

// The frames drawn after an event that may have spoilt the window's
// picture, one a refresh period: the first frame after a window is shown or
// resized can be lost (Mesa under X11 sizes its buffers for a new window
// size only after the frame that meets it), and the next one shows it.
constexpr int kFramesAfterAnEvent = 3;

// How long a wait with nothing to draw lasts before it looks again (the
// platform's may be shorter). A frame is due only after an event, which
// ends the wait at once.
constexpr unsigned kLookAgainMilliseconds = 1000;

// While a pad is plugged in, SDL's own wait cannot sleep: it looks at the
// pads every millisecond. The wait then sleeps this long between looks of
// its own while nobody sees the window, and a refresh period while
// somebody does, which is as soon as a frame could show a pad's move.
constexpr unsigned kHiddenPadLookMilliseconds = 125;

// What the waiting script makes of one event: the key it returns, or nothing
// (the event is passed over, and what SDL copied for it freed). A quit
// request never comes back: it runs `shutdown` and ends the process.
std::optional<KeyPress> keyOf(SDL_Event& event, void (*shutdown)()) {
    windowEventSeen(event);  // the focus, for screen readers
    switch (event.type) {
    case SDL_KEYDOWN:
        return KeyPress{event.key.keysym.scancode, event.key.keysym.sym};
    // A drop's file name or text, and the text being composed when it is
    // too long for the event (with SDL_IME_SUPPORT_EXTENDED_TEXT), are
    // copies SDL hands to whoever polls the event, to free.
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
        SDL_free(event.drop.file);
        return std::nullopt;
    case SDL_TEXTEDITING_EXT:
        SDL_free(event.editExt.text);
        return std::nullopt;
    case SDL_QUIT:
        // shutdown closes the VM this call runs in: never return into it.
        if (shutdown != nullptr) {
            shutdown();
        }
        std::exit(0);
    default:
        // A pad's button or stick as the key it stands for; a pad plugged
        // in or pulled out opened or closed.
        return controllerKey(event);
    }
}

// SDL's clock, in its ticks.
Uint64 now() {
    return SDL_GetPerformanceCounter();
}

// Whole milliseconds, rounded up, that `ticks` of SDL's clock last, at most
// the time a wait looks again after.
unsigned millisecondsIn(Uint64 ticks) {
    const Uint64 perSecond = SDL_GetPerformanceFrequency();
    const Uint64 milliseconds = (ticks * 1000 + perSecond - 1) / perSecond;
    return milliseconds < kLookAgainMilliseconds ? static_cast<unsigned>(milliseconds) : kLookAgainMilliseconds;
}

// One refresh period of the window's display, in ticks of SDL's clock.
Uint64 refreshPeriod(SDL_Window* window) {
    SDL_DisplayMode mode{};
    int rate = 0;
    if (SDL_GetWindowDisplayMode(window, &mode) == 0) {
        rate = mode.refresh_rate;
    }
    if (rate < kSlowestRefreshRate || rate > kFastestRefreshRate) {
        rate = kAssumedRefreshRate;
    }
    return SDL_GetPerformanceFrequency() / static_cast<Uint64>(rate);
}

// Hidden (unmapped, on another desktop) or minimised: drawn, its frames
// would be seen by nobody.
bool showsNothing(SDL_Window* window) {
    return (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

// Whether an event may leave the window showing something other than the
// grid: the window shown, restored, exposed, resized, moved to another
// display or its focus changed; a display changed; the renderer's textures
// or device lost. Input changes nothing on screen (a key returns, and the
// script's next wait draws what it wrote).
bool mayNeedAFrame(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
    case SDL_DISPLAYEVENT:
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        return true;
    default:
        return false;
    }
}

// What the wait does whenever the queue is empty, with what it needs to
// remember within one call of waitForKey.
class IdleStep {
public:
    explicit IdleStep(const TextDisplay& display) : display_(display) {}

    // The grid is drawn when the wait begins (the script may have written
    // to it), and kFramesAfterAnEvent times after an event that may have
    // spoilt the window's picture; otherwise the wait waits for the next
    // event, which lands in `event` (true), or for a while (false). A window that shows nothing gets no
    // frame until it shows again. Frames begin at most once a refresh
    // period, on the average, however fast such events come and whether or
    // not the present waits for the display; a present that does wait
    // holds them to the refresh by itself. A frame a quarter of a period
    // early is let through: the browser's frames, which the page's waits
    // last until, come at the display's refresh, a little before or after
    // a period of SDL's clock, and a frame put off by one would show a
    // canvas just resized blank.
    bool run(SDL_Event& event) {
        const bool hidden = showsNothing(display_.window);
        if (hidden || framesOwed_ == 0) {
            return waitForInput(event, kLookAgainMilliseconds, hidden);
        }
        const Uint64 began = now();
        if (period_ == 0) {
            period_ = refreshPeriod(display_.window);
            due_ = began;
        }
        if (began + period_ / 4 < due_) {
            return waitForInput(event, millisecondsIn(due_ - began), false);
        }
        due_ = std::max(due_, began) + period_;
        framesOwed_ -= 1;
        renderFrame(display_);  // the present may wait for the vertical refresh
        framePresented(display_.cells.data, display_.columns, display_.rows);
        startControllers();  // once, after the first frame
        return false;
    }

    void eventCame(const SDL_Event& event) {
        if (mayNeedAFrame(event)) {
            framesOwed_ = kFramesAfterAnEvent;
        }
    }

private:
    // Waits for an event as the platform does, or, while a pad is plugged
    // in, in sleeps of its own between looks (kHiddenPadLookMilliseconds).
    bool waitForInput(SDL_Event& event, unsigned milliseconds, bool hidden) {
        if (controllers.plugged == 0) {
            return waitForEvent(event, milliseconds);
        }
        if (period_ == 0) {
            period_ = refreshPeriod(display_.window);
        }
        sleepMilliseconds(std::min(milliseconds, hidden ? kHiddenPadLookMilliseconds : millisecondsIn(period_)));
        return SDL_PollEvent(&event) != 0;
    }

    const TextDisplay& display_;
    int framesOwed_ = 1;    // the frames still to draw: the grid may have changed
    Uint64 period_ = 0;     // found at the first frame or pad's wait
    Uint64 due_ = 0;        // when the next frame may begin
};

}  // namespace

KeyPress waitForKey(const TextDisplay& display, void (*shutdown)()) {
    IdleStep idle(display);
    SDL_Event event;
    for (;;) {
        if (SDL_PollEvent(&event) == 0 && !idle.run(event)) {
            continue;
        }
        idle.eventCame(event);
        if (const std::optional<KeyPress> key = keyOf(event, shutdown)) {
            return *key;
        }
    }
}

int getkey(lua_State* L) {
    KeyPress key = waitForKey(*scriptHost.display, scriptHost.shutdown);
    lua_pushinteger(L, key.scancode);
    lua_pushinteger(L, key.keycode);
    return 2;
}

}  // namespace view
