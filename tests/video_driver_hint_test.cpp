// The video driver hint the Linux platform file leaves for SDL, and the
// driver SDL then takes, for every combination of the variables that decide
// it, each unset, empty or set.
#include <SDL.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "view/platform.h"

namespace {

enum class State { Unset, Empty, Set };

const char* stateName(State state) {
    return state == State::Unset ? "unset" : state == State::Empty ? "empty" : "set";
}

struct Variable {
    const char* name;
    const char* value;  // when set
};

// Values that lead nowhere, so that SDL's probe of Wayland fails at once: no
// such socket, no such folder, no such descriptor. The driver list is in
// mixed case: SDL is given it in lower case.
constexpr std::array<Variable, 4> kVariables = {{
    {"WAYLAND_DISPLAY", "wayland-7"},
    {"WAYLAND_SOCKET", "999"},
    {"XDG_RUNTIME_DIR", "/run/user/4242"},
    {"SDL_VIDEODRIVER", "Wayland,OffScreen"},
}};

void put(const Variable& variable, State state) {
    if (state == State::Unset) {
        unsetenv(variable.name);
    } else {
        setenv(variable.name, state == State::Empty ? "" : variable.value, 1);
    }
}

// SDL 3's own name for SDL_VIDEODRIVER. sdl2-compat copies SDL_VIDEODRIVER
// to it as it is loaded, so a suite started with SDL_VIDEODRIVER set hands
// it on to every row's process: it is unset for them all.
constexpr const char* kSdl3Name = "SDL_VIDEO_DRIVER";

class VideoDriverHint : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            if (const char* value = getenv(kVariables[i].name)) {
                saved[i] = value;
            }
        }
        if (const char* value = getenv(kSdl3Name)) {
            saved.back() = value;
        }
        unsetenv(kSdl3Name);
    }
    void TearDown() override {
        for (std::size_t i = 0; i <= kVariables.size(); ++i) {
            const char* name = i < kVariables.size() ? kVariables[i].name : kSdl3Name;
            saved[i] ? (void)setenv(name, saved[i]->c_str(), 1) : (void)unsetenv(name);
        }
    }
    std::array<std::optional<std::string>, kVariables.size() + 1> saved;
};

TEST_F(VideoDriverHint, EveryCombinationLeavesTheHintItsRuleGivesAndSdlTakesItsDriver) {
    // The rule: SDL_VIDEODRIVER decides when it names drivers, and SDL is
    // given its list in lower case. Otherwise, when no Wayland variable
    // holds a value (an empty one counts as unset) SDL is asked for
    // "x11,kmsdrm", whatever an empty SDL_VIDEODRIVER says; with a Wayland
    // variable SDL is left to choose, and sees the variable as it is.
    //
    // Each row runs in a process started with its environment, as the
    // program is: sdl2-compat copies SDL_VIDEODRIVER for SDL 3 when it is
    // loaded, and SDL 3 reads the environment as it was at its first look.
    // The process reports the hint SDL reads and the driver SDL_Init takes,
    // on the suite's X server: with the variable set, the list's Wayland
    // cannot be reached and offscreen is taken; otherwise SDL takes X11.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr State kStates[] = {State::Unset, State::Empty, State::Set};
    for (State display : kStates) {
        for (State socket : kStates) {
            for (State runtime : kStates) {
                for (State driver : kStates) {
                    const std::array<State, 4> states = {display, socket, runtime, driver};
                    std::string name;
                    for (std::size_t i = 0; i < kVariables.size(); ++i) {
                        put(kVariables[i], states[i]);
                        name += std::string(kVariables[i].name) + " " + stateName(states[i]) + "; ";
                    }
                    SCOPED_TRACE(name);

                    const bool wayland =
                        display == State::Set || socket == State::Set || runtime == State::Set;
                    std::string hint = "unset";
                    if (driver == State::Set) {
                        hint = "wayland,offscreen";
                    } else if (!wayland) {
                        hint = "x11,kmsdrm";
                    } else if (driver == State::Empty) {
                        hint = "";
                    }
                    const std::string taken = driver == State::Set ? "offscreen" : "x11";
                    EXPECT_EXIT(
                        {
                            view::prepareVideoDriver();
                            const char* left = SDL_GetHint(SDL_HINT_VIDEODRIVER);
                            const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
                            const char* current = started ? SDL_GetCurrentVideoDriver() : nullptr;
                            std::fprintf(stderr, "hint %s; driver %s\n", left != nullptr ? left : "unset",
                                         current != nullptr ? current : "none");
                            std::fflush(stderr);
                            std::_Exit(0);
                        },
                        ::testing::ExitedWithCode(0), "hint " + hint + "; driver " + taken + "\n$");
                }
            }
        }
    }
}

}  // namespace
