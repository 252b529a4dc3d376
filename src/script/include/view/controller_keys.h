// Game controllers (pads) as the keys the game already reads: the D-pad and
// the left stick are W, A, S and D by position, the south button (A, Cross)
// and Start are Space, Back (Select, View) is Escape. Every pad SDL
// announces drives the one game.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>

#include "view/key_wait.h"

namespace view {

// Called after each frame the key wait presents: the first call starts the
// pads (the platform's game controllers), once per process, so that the
// first frame does not wait while SDL looks for them. A start that fails is
// not tried again: the game plays on with the keyboard.
void startControllers();

// What the key wait makes of an event from a pad: the key of a button press
// or of a push of the left stick, or none (a release, another button or
// axis, any other event). A pad SDL announces is opened here, and closed
// when it is taken away; each joystick announced or taken away is counted. A held button or stick gives its key once, with no
// repeat.
std::optional<KeyPress> controllerKey(const SDL_Event& event);

// The left stick of one pad: which way it is pushed on each axis, -1, 0 or
// 1. A push is past half way; the stick is back once under a quarter of the
// way, so that a stick held at the threshold does not chatter.
struct Stick {
    SDL_JoystickID pad = -1;  // -1: a free slot
    std::int8_t x = 0;
    std::int8_t y = 0;
};

// The pads' state: whether the start was tried, how many joysticks SDL has
// announced and not yet taken away (pads or not, as SDL counts them when
// it decides whether its wait may sleep), and the sticks of up to eight
// pads at once (a ninth pad's stick is not read; its buttons are).
struct Controllers {
    bool startTried = false;
    int plugged = 0;
    std::array<Stick, 8> sticks{};
};

extern Controllers controllers;

}  // namespace view
