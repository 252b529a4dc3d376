#include "view/controller_keys.h"

#include "view/lifecycle.h"
#include "view/platform.h"

namespace view {

Controllers controllers;

namespace {

constexpr KeyPress kUp{SDL_SCANCODE_W, SDLK_w};
constexpr KeyPress kLeft{SDL_SCANCODE_A, SDLK_a};
constexpr KeyPress kDown{SDL_SCANCODE_S, SDLK_s};
constexpr KeyPress kRight{SDL_SCANCODE_D, SDLK_d};
constexpr KeyPress kSpace{SDL_SCANCODE_SPACE, SDLK_SPACE};
constexpr KeyPress kEscape{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE};

// Of SDL's axis range, -32768 to 32767.
constexpr int kPushed = 16384;
constexpr int kBack = 8192;

std::optional<KeyPress> buttonKey(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return kUp;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return kLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return kDown;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return kRight;
        case SDL_CONTROLLER_BUTTON_A:
        case SDL_CONTROLLER_BUTTON_START:
            return kSpace;
        case SDL_CONTROLLER_BUTTON_BACK:
            return kEscape;
        default:
            return std::nullopt;
    }
}

// One axis of a stick moved to `value`: the key of a new push, the way it
// is pushed kept in `way`. A push straight across to the other side is a new
// push at once.
std::optional<KeyPress> axisKey(std::int8_t& way, int value, KeyPress negative, KeyPress positive) {
    const std::int8_t pushed = value >= kPushed ? 1 : value <= -kPushed ? -1 : 0;
    if (pushed != 0 && pushed != way) {
        way = pushed;
        return pushed < 0 ? negative : positive;
    }
    if (way != 0 && way * value < kBack) {
        way = 0;
    }
    return std::nullopt;
}

// The stick of `pad`, taking a free slot for a pad not seen before; none
// when all are taken.
Stick* stickOf(SDL_JoystickID pad) {
    Stick* free = nullptr;
    for (Stick& stick : controllers.sticks) {
        if (stick.pad == pad) {
            return &stick;
        }
        if (stick.pad == -1 && free == nullptr) {
            free = &stick;
        }
    }
    if (free != nullptr) {
        *free = {pad, 0, 0};
    }
    return free;
}

std::optional<KeyPress> stickKey(const SDL_ControllerAxisEvent& motion) {
    if (motion.axis != SDL_CONTROLLER_AXIS_LEFTX && motion.axis != SDL_CONTROLLER_AXIS_LEFTY) {
        return std::nullopt;
    }
    Stick* stick = stickOf(motion.which);
    if (stick == nullptr) {
        return std::nullopt;
    }
    // SDL's y grows downwards: up is negative.
    return motion.axis == SDL_CONTROLLER_AXIS_LEFTX ? axisKey(stick->x, motion.value, kLeft, kRight)
                                                    : axisKey(stick->y, motion.value, kUp, kDown);
}

void forget(SDL_JoystickID pad) {
    for (Stick& stick : controllers.sticks) {
        if (stick.pad == pad) {
            stick = {};
        }
    }
}

}  // namespace

void startControllers() {
    if (controllers.startTried) {
        return;
    }
    controllers.startTried = true;
    lifecycle.controllersStarted = startGameControllers();
}

std::optional<KeyPress> controllerKey(const SDL_Event& event) {
    switch (event.type) {
        case SDL_CONTROLLERBUTTONDOWN:
            return buttonKey(event.cbutton.button);
        case SDL_CONTROLLERAXISMOTION:
            return stickKey(event.caxis);
        case SDL_CONTROLLERDEVICEADDED:
            openGameController(event.cdevice.which);
            return std::nullopt;
        case SDL_CONTROLLERDEVICEREMOVED:
            closeGameController(event.cdevice.which);
            forget(event.cdevice.which);
            return std::nullopt;
        case SDL_JOYDEVICEADDED:
            controllers.plugged += 1;
            return std::nullopt;
        case SDL_JOYDEVICEREMOVED:
            controllers.plugged -= controllers.plugged > 0 ? 1 : 0;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace view
