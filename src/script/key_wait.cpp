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
// wrong, and a rate of 1 would hold a key for a second.
constexpr int kAssumedRefreshRate = 60;
constexpr int kSlowestRefreshRate = 20;
constexpr int kFastestRefreshRate = 1000;

// A present held three refresh periods or 45 ms, whichever is shorter, was
// not waiting for the display: nobody sees the window. (A Wayland compositor
// sends no frame callbacks to a surface it does not show, and SDL's present
// then gives up after a time of its own, 50 ms under SDL 3, ten periods
// under SDL 2; the compositor does not say when it shows the window again.)
constexpr Uint64 kHeldPresentPeriods = 3;
constexpr Uint64 kHeldPresentMilliseconds = 45;

// How long a window that shows nothing waits for an event before it looks
// again: once hidden, for its flags, which the window events that show it
// change first; after a held present, for whether the next present is held
// too, which is the one way to learn that the window shows again when no
// event says so.
constexpr unsigned kLookAgainMilliseconds = 1000;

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

// Whole milliseconds, rounded up, that `ticks` of SDL's clock last.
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

// What the wait does whenever the queue is empty, with what it needs to
// remember within one call of waitForKey.
class IdleStep {
public:
    explicit IdleStep(const TextDisplay& display) : display_(display) {}

    // A window that shows the grid gets one frame, then a sleep: 1 ms, or,
    // when the present came back before the refresh period in which the
    // frame began was over (a present that does not wait for the display),
    // the rest of that period. The periods are counted from the first frame
    // of the call, so that frames begin at most once a period however the
    // sleeps are rounded; a present that waits for the display comes back
    // in the next period, and only the 1 ms sleep follows it. A window that
    // shows nothing gets no frame: the wait goes on until the next event,
    // which lands in `event` (true), or for a while (false).
    bool run(SDL_Event& event) {
        if (showsNothing(display_.window)) {
            return waitForEvent(event, kLookAgainMilliseconds);
        }
        if (held_) {
            const Uint64 waited = now() - lastPresent_;
            const Uint64 lookAgain = SDL_GetPerformanceFrequency() * kLookAgainMilliseconds / 1000;
            if (waited < lookAgain) {
                return waitForEvent(event, millisecondsIn(lookAgain - waited));
            }
        }
        const Uint64 began = now();
        if (period_ == 0) {
            period_ = refreshPeriod(display_.window);
            firstFrame_ = began;
            heldAfter_ = std::min(kHeldPresentPeriods * period_,
                                  SDL_GetPerformanceFrequency() * kHeldPresentMilliseconds / 1000);
        }
        renderFrame(display_);  // the present may wait for the vertical refresh
        framePresented(display_.cells.data, display_.columns, display_.rows);
        startControllers();  // once, after the first frame
        lastPresent_ = now();
        held_ = lastPresent_ - began >= heldAfter_;
        const Uint64 periodOver = firstFrame_ + ((began - firstFrame_) / period_ + 1) * period_;
        sleepMilliseconds(periodOver > lastPresent_ ? millisecondsIn(periodOver - lastPresent_) : 1);
        return false;
    }

    // Whatever it is (a resize, an exposure, the focus), an event may want
    // the grid drawn: the next step draws at once, held present or not.
    void eventCame() {
        held_ = false;
    }

private:
    const TextDisplay& display_;
    Uint64 period_ = 0;       // found at the first frame
    Uint64 firstFrame_ = 0;   // when it began
    Uint64 heldAfter_ = 0;    // how long a held present takes
    Uint64 lastPresent_ = 0;  // when the last present came back
    bool held_ = false;       // whether it was held: nobody sees the window
};

}  // namespace

KeyPress waitForKey(const TextDisplay& display, void (*shutdown)()) {
    IdleStep idle(display);
    SDL_Event event;
    for (;;) {
        if (SDL_PollEvent(&event) == 0 && !idle.run(event)) {
            continue;
        }
        idle.eventCame();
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
