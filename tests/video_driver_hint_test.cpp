// The video driver hint the Linux platform file leaves for SDL, for every
// combination of the variables that decide it, each unset, empty or set.
#include <SDL.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <array>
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

// The values do not need to lead anywhere: only the hint is looked at.
constexpr std::array<Variable, 4> kVariables = {{
    {"WAYLAND_DISPLAY", "wayland-7"},
    {"WAYLAND_SOCKET", "9"},
    {"XDG_RUNTIME_DIR", "/run/user/4242"},
    {"SDL_VIDEODRIVER", "wayland,offscreen"},
}};

void put(const Variable& variable, State state) {
    if (state == State::Unset) {
        unsetenv(variable.name);
    } else {
        setenv(variable.name, state == State::Empty ? "" : variable.value, 1);
    }
}

// What SDL reads for the driver: the hint as SDL_GetHint gives it.
std::optional<std::string> hintLeft() {
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return hint != nullptr ? std::optional<std::string>(hint) : std::nullopt;
}

class VideoDriverHint : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Variable& variable : kVariables) {
            if (const char* value = getenv(variable.name)) {
                saved[&variable - kVariables.data()] = value;
            }
        }
    }
    void TearDown() override {
        for (const Variable& variable : kVariables) {
            const auto& value = saved[&variable - kVariables.data()];
            value ? (void)setenv(variable.name, value->c_str(), 1) : (void)unsetenv(variable.name);
        }
        SDL_ClearHints();
    }
    std::array<std::optional<std::string>, 4> saved;
};

TEST_F(VideoDriverHint, EveryCombinationLeavesTheHintItsRuleGives) {
    // The rule: SDL_VIDEODRIVER decides when it names drivers. Otherwise,
    // when no Wayland variable holds a value (an empty one counts as unset)
    // SDL is asked for "x11,kmsdrm", whatever an empty SDL_VIDEODRIVER says;
    // with a Wayland variable SDL is left to choose, and sees the variable
    // as it is.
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
                    SDL_ClearHints();
                    view::prepareVideoDriver();

                    const bool wayland =
                        display == State::Set || socket == State::Set || runtime == State::Set;
                    std::optional<std::string> expected;
                    if (driver == State::Set) {
                        expected = kVariables[3].value;
                    } else if (!wayland) {
                        expected = "x11,kmsdrm";
                    } else if (driver == State::Empty) {
                        expected = "";
                    }
                    EXPECT_EQ(hintLeft(), expected);
                }
            }
        }
    }
}

}  // namespace
