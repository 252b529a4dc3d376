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
#include <vector>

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

// In a row's own process: the hint the Linux file leaves, and the driver
// SDL then starts, on standard error ("hint H; driver D").
[[noreturn]] void reportHintAndDriver() {
    view::prepareVideoDriver();
    const char* left = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
    const char* current = started ? SDL_GetCurrentVideoDriver() : nullptr;
    std::fprintf(stderr, "hint %s; driver %s\n", left != nullptr ? left : "unset",
                 current != nullptr ? current : "none");
    std::fflush(stderr);
    std::_Exit(0);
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
                        reportHintAndDriver(),
                        ::testing::ExitedWithCode(0), "hint " + hint + "; driver " + taken + "\n$");
                }
            }
        }
    }
}

// A list of `length` bytes that names drivers SDL does not have, then
// "OffScreen" last.
std::string longList(std::size_t length) {
    const std::string last = "OffScreen";
    std::string list;
    while (list.size() + last.size() < length) {
        list += "NoSuchDriver,";
    }
    list.resize(length - last.size() - 1);
    return list + "," + last;
}

std::string lowered(std::string text) {
    for (char& c : text) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

// What a row leads to: the hint SDL reads and the driver SDL_Init takes
// ("none" when it fails).
struct Outcome {
    std::string hint;
    const char* taken;
};

// Whether SDL 3 runs here, under sdl2-compat (numbered 2.x.50 and up).
bool sdl3Runs() {
    SDL_version version{};
    SDL_GetVersion(&version);
    return version.patch >= 50;
}

TEST_F(VideoDriverHint, TheUsersListDecidesWholeAndFromTheVariablesTheRunningSdlReads) {
    // With no Wayland variable set: a list of any length is handed on whole
    // and in lower case, its last driver with it. SDL 3's own variable is
    // the user's list too where SDL 3 runs and SDL_VIDEODRIVER names none;
    // SDL 2's own library never reads it, and there it is no list of the
    // user's: the drivers that can show a window are asked for, as with no
    // variable at all. The suite's X server is reachable, so SDL takes the
    // first driver of the list that works: offscreen, where it is the first
    // SDL has. Each row says what it leads to on each SDL, and is checked
    // against the one that runs: SDL 2's own on the host and Debian 13,
    // SDL 3 in Debian 14 (testing)'s root (tests/distro/run forky).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        std::string name;
        const char* sdl2Variable;  // SDL_VIDEODRIVER, or null for unset
        const char* sdl3Variable;  // SDL_VIDEO_DRIVER, or null for unset
        Outcome onSdl2;            // SDL 2's own library
        Outcome onSdl3;            // SDL 3, under sdl2-compat
    };
    const Outcome ignored = {"x11,kmsdrm", "x11"};
    std::vector<std::string> lists;
    for (std::size_t length : {254u, 255u, 256u, 257u, 1000u}) {
        lists.push_back(longList(length));
    }
    std::vector<Row> rows;
    for (const std::string& list : lists) {
        const Outcome taken = {lowered(list), "offscreen"};
        const std::string name = "a list of " + std::to_string(list.size()) + " bytes";
        rows.push_back({name, list.c_str(), nullptr, taken, taken});
    }
    rows.push_back(
        {"SDL 3's variable alone", nullptr, "X11,OffScreen", ignored, {"x11,offscreen", "x11"}});
    rows.push_back({"SDL 3's variable alone, offscreen first", nullptr, "OffScreen,X11", ignored,
                    {"offscreen,x11", "offscreen"}});
    rows.push_back({"SDL 3's variable, long", nullptr, lists.back().c_str(), ignored,
                    {lowered(lists.back()), "offscreen"}});
    // A desktop with X11 and no Wayland: SDL 2's own library runs on X11,
    // SDL 3 fails as the user asked (libwayland may say why first).
    rows.push_back({"SDL 3's variable names Wayland, which is not there", nullptr, "Wayland",
                    ignored, {"wayland", "none"}});
    rows.push_back({"both variables", "X11", "OffScreen", {"x11", "x11"}, {"x11", "x11"}});
    const bool sdl3 = sdl3Runs();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name + (sdl3 ? ", on SDL 3" : ", on SDL 2's own library"));
        for (const Variable& variable : kVariables) {
            unsetenv(variable.name);
        }
        row.sdl2Variable != nullptr ? (void)setenv("SDL_VIDEODRIVER", row.sdl2Variable, 1)
                                    : (void)unsetenv("SDL_VIDEODRIVER");
        row.sdl3Variable != nullptr ? (void)setenv(kSdl3Name, row.sdl3Variable, 1) : (void)unsetenv(kSdl3Name);
        const Outcome& due = sdl3 ? row.onSdl3 : row.onSdl2;
        const std::string line = "hint " + due.hint + "; driver " + due.taken + "\n$";
        EXPECT_EXIT(reportHintAndDriver(), ::testing::ExitedWithCode(0),
                    std::string(due.taken) == "none" ? "(^|\n)" + line : "^" + line);
    }
}

}  // namespace
