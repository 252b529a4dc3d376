// Pads as keys, through the key wait: virtual game controllers of the test's
// own SDL (its virtual joystick driver; no /dev/uinput needed), plugged in,
// pressed, pushed and pulled out while the program waits for keys.
#include <gtest/gtest.h>

#include <lua.h>

#include <algorithm>
#include <string>
#include <vector>

#include "faults.h"
#include "post_event.h"
#include "program.h"
#include "view/controller_keys.h"
#include "view/lifecycle.h"
#include "view/program.h"
#include "view/vm_host.h"

namespace {

struct Key {
    int scancode;
    int keycode;
    bool operator==(const Key&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Key& key) {
    return out << "{" << key.scancode << ", " << key.keycode << "}";
}

using Keys = std::vector<Key>;

const Key kW{SDL_SCANCODE_W, SDLK_w};
const Key kA{SDL_SCANCODE_A, SDLK_a};
const Key kS{SDL_SCANCODE_S, SDLK_s};
const Key kD{SDL_SCANCODE_D, SDLK_d};
const Key kSpace{SDL_SCANCODE_SPACE, SDLK_SPACE};
const Key kEscape{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE};
// Pushed by the test after what it did: the script's keys end there.
const Key kEnd{SDL_SCANCODE_F12, SDLK_F12};

void pushKey(Key key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(key.scancode);
    event.key.keysym.sym = key.keycode;
    ASSERT_TRUE(test::postEvent(event)) << SDL_GetError();
}

// A pad of SDL's virtual joystick driver with a game controller's buttons and
// axes, which SDL maps in its own order: virtual button 11 is the D-pad's up.
// The test holds a joystick of its own to set them through.
class Pad {
public:
    Pad() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        id = SDL_JoystickGetDeviceInstanceID(index);
        joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
    }
    ~Pad() { pullOut(); }
    Pad(const Pad&) = delete;
    Pad& operator=(const Pad&) = delete;

    // Each change is turned into SDL's events at once, so that the events
    // queue in the order of the changes.
    void press(int button) { set(button, 1); }
    void release(int button) { set(button, 0); }
    void tap(int button) {
        press(button);
        release(button);
    }
    void push(SDL_GameControllerAxis axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(joystick, axis, value);
        SDL_PumpEvents();
    }
    void pullOut() {
        if (joystick == nullptr) {
            return;
        }
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == id) {
                SDL_JoystickDetachVirtual(index);
            }
        }
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        SDL_PumpEvents();
    }
    // Whether the program has the pad open.
    bool opened() const { return SDL_GameControllerFromInstanceID(id) != nullptr; }

    SDL_JoystickID id = -1;

private:
    void set(int button, Uint8 state) {
        SDL_JoystickSetVirtualButton(joystick, button, state);
        SDL_PumpEvents();
    }
    SDL_Joystick* joystick = nullptr;
};

class Pads : public test::ProgramTest {
protected:
    void SetUp() override {
        // The tests run beside others, each with its window on the one X
        // server, and SDL takes a pad's events only for the window with the
        // keyboard's focus, as the program leaves it: here, whichever window
        // has it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ProgramTest::SetUp();
        got.clear();
        lua_pushcclosurek(
            view::vmState,
            [](lua_State* L) {
                got.push_back({static_cast<int>(lua_tointeger(L, 1)), static_cast<int>(lua_tointeger(L, 2))});
                return 0;
            },
            "note", 0, nullptr);
        lua_setfield(view::vmState, LUA_GLOBALSINDEX, "note");
    }
    void TearDown() override {
        test::endProgram(shutdownRan);
        SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
    }

    // The keys the script gets for what is queued, up to the test's end key.
    static Keys keys() {
        pushKey(kEnd);
        got.clear();
        run(R"(
            while true do
                local s, k = getkey()
                if s == 69 then break end
                note(s, k)
            end
        )");
        return got;
    }

    // One wait through a frame, after which the program has started its pads.
    static void startPads() {
        test::faults.onIdle = [] {
            if (view::lifecycle.controllersStarted) {
                test::faults.onIdle = nullptr;
                pushKey(kEnd);
            } else if (test::record.idles > 10) {
                test::stopScript("the pads did not start");
            }
        };
        run("assert(getkey() == 69)");
        ASSERT_TRUE(view::lifecycle.controllersStarted);
    }

    // Two calls of getkey, each given `key` from the keyboard after its
    // frame and three looks at an empty queue.
    static void twoWaits(Key key) {
        static Key pressed;
        pressed = key;
        test::faults.onIdle = [] {
            if (test::record.idles == 3) {
                pushKey(pressed);
            }
        };
        const std::string script = "assert(getkey() == " + std::to_string(key.scancode) + ")";
        run(script);
        test::record.idles = 0;
        run(script);
    }

    static inline Keys got;
    bool shutdownRan = false;
};

TEST_F(Pads, EachButtonIsTheKeyItStandsForOncePerPress) {
    startPads();
    Pad pad;
    ASSERT_EQ(keys(), Keys{});
    ASSERT_TRUE(pad.opened()) << "the pad SDL announced was not opened";
    struct Row {
        SDL_GameControllerButton button;
        Keys expected;
    };
    const std::vector<Row> rows = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, {kW}},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {kA}},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {kS}},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {kD}},
        {SDL_CONTROLLER_BUTTON_A, {kSpace}},
        {SDL_CONTROLLER_BUTTON_START, {kSpace}},
        {SDL_CONTROLLER_BUTTON_BACK, {kEscape}},
        {SDL_CONTROLLER_BUTTON_B, {}},
        {SDL_CONTROLLER_BUTTON_X, {}},
        {SDL_CONTROLLER_BUTTON_Y, {}},
        {SDL_CONTROLLER_BUTTON_GUIDE, {}},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, {}},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(SDL_GameControllerGetStringForButton(row.button));
        pad.tap(row.button);
        EXPECT_EQ(keys(), row.expected);
    }
    // Held through looks at the pads: the press alone gives a key, the
    // release none.
    pad.press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    test::faults.onIdle = [] {
        if (test::record.idles == 5) {
            pushKey(kEnd);
        }
    };
    test::record.idles = 0;
    run("assert(getkey() == 7) assert(getkey() == 69)");
    pad.release(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_EQ(keys(), Keys{});
}

TEST_F(Pads, TheLeftStickPushedPastHalfWayIsOneKeyUntilItComesBackUnderAQuarter) {
    startPads();
    Pad pad;
    ASSERT_EQ(keys(), Keys{});
    using Moves = std::vector<std::pair<SDL_GameControllerAxis, Sint16>>;
    const auto x = SDL_CONTROLLER_AXIS_LEFTX;
    const auto y = SDL_CONTROLLER_AXIS_LEFTY;
    struct Row {
        const char* name;
        Moves moves;
        Keys expected;
    };
    const std::vector<Row> rows = {
        {"short of half way", {{x, 16383}, {x, -16383}, {y, 16383}, {y, -16383}}, {}},
        {"half way right, then on to the end and held", {{x, 16384}, {x, 32767}, {x, 20000}}, {kD}},
        {"back to a quarter and out again: still the one push", {{x, 20000}, {x, 8192}, {x, 16384}}, {kD}},
        {"back under a quarter and out again: two pushes", {{x, 20000}, {x, 8191}, {x, 16384}}, {kD, kD}},
        {"straight across", {{x, 32767}, {x, -32768}}, {kD, kA}},
        {"left, then jittering at the threshold", {{x, -16384}, {x, -16000}, {x, -16500}, {x, -12000}, {x, -17000}}, {kA}},
        {"up, then down", {{y, -20000}, {y, 0}, {y, 20000}}, {kW, kS}},
        {"up and right at once", {{x, 23170}, {y, -23170}}, {kD, kW}},
        {"the right stick and the triggers",
         {{SDL_CONTROLLER_AXIS_RIGHTX, 32767}, {SDL_CONTROLLER_AXIS_RIGHTY, -32768},
          {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767}},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& [axis, value] : row.moves) {
            pad.push(axis, value);
        }
        EXPECT_EQ(keys(), row.expected);
        for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis) {
            pad.push(static_cast<SDL_GameControllerAxis>(axis), 0);
        }
        ASSERT_EQ(keys(), Keys{}) << "coming back is no key";
    }
}

TEST_F(Pads, APadPluggedInWhileTheGameWaitsDrivesIt) {
    static Pad* plugged = nullptr;
    static bool pressed = false;
    plugged = nullptr;
    pressed = false;
    // The game waits; then a pad is plugged in, and once it is open its A
    // is pressed, all while the one getkey waits.
    test::faults.onIdle = [] {
        if (plugged == nullptr && view::lifecycle.controllersStarted && test::record.idles >= 2) {
            plugged = new Pad;
        } else if (plugged != nullptr && !pressed && plugged->opened()) {
            plugged->press(SDL_CONTROLLER_BUTTON_A);
            pressed = true;
        } else if (test::record.idles > 200) {
            test::stopScript(pressed ? "A gave no key" : "the pad was never opened");
        }
    };
    run("local s, k = getkey() assert(s == 44 and k == 32, s .. ' ' .. k)");
    EXPECT_TRUE(pressed);
    delete plugged;
}

TEST_F(Pads, APadThereBeforeThePadsStartIsOpenedWhenTheyStart) {
    // SDL's joysticks, started by the test before the program's pads, as
    // the program starts them on Windows: without XInput, whose DLL Wine's
    // own thread would crash in once SDL unloads it.
    SDL_SetHint(SDL_HINT_XINPUT_ENABLED, "0");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    {
        Pad pad;
        startPads();
        EXPECT_EQ(keys(), Keys{});
        ASSERT_TRUE(pad.opened());
        pad.tap(SDL_CONTROLLER_BUTTON_BACK);
        EXPECT_EQ(keys(), Keys{kEscape});
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST_F(Pads, EveryPadDrivesTheGameAndOnePulledOutChangesNothingElse) {
    startPads();
    Pad first;
    Pad second;
    EXPECT_EQ(keys(), Keys{});
    ASSERT_TRUE(first.opened() && second.opened());
    // Each pad's stick is its own: one held right does not hold the other's.
    first.push(SDL_CONTROLLER_AXIS_LEFTX, 30000);
    second.push(SDL_CONTROLLER_AXIS_LEFTX, 30000);
    first.tap(SDL_CONTROLLER_BUTTON_A);
    second.tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(keys(), (Keys{kD, kD, kSpace, kW}));

    first.pullOut();
    pushKey(kS);
    EXPECT_EQ(keys(), Keys{kS}) << "the keyboard after a pad was pulled out";
    EXPECT_FALSE(first.opened()) << "the program kept the pad that was pulled out open";
    ASSERT_TRUE(second.opened());
    second.push(SDL_CONTROLLER_AXIS_LEFTX, 0);
    second.push(SDL_CONTROLLER_AXIS_LEFTX, -30000);
    second.tap(SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(keys(), (Keys{kA, kSpace}));
}

TEST_F(Pads, PadsPluggedInAndOutOneAfterAnotherEachHaveTheirStick) {
    startPads();
    // More pads over time than there are sticks at once.
    const std::size_t many = view::controllers.sticks.size() * 2 + 1;
    for (std::size_t i = 0; i < many; ++i) {
        SCOPED_TRACE("pad " + std::to_string(i + 1));
        Pad pad;
        ASSERT_EQ(keys(), Keys{});
        pad.push(SDL_CONTROLLER_AXIS_LEFTY, 32767);
        EXPECT_EQ(keys(), Keys{kS});
    }
}

TEST_F(Pads, StartAfterTheFirstFrameOnceAndNotForAKeyAlreadyThere) {
    // A key that is there already returns with no frame, and no pads.
    pushKey(kD);
    run("assert(getkey() == 7)");
    EXPECT_FALSE(view::lifecycle.controllersStarted);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);

    static std::vector<Uint32> atEachPresent;
    atEachPresent.clear();
    test::record.onPresent = [](SDL_Renderer*) { atEachPresent.push_back(SDL_WasInit(SDL_INIT_GAMECONTROLLER)); };
    twoWaits(kEnd);
    ASSERT_EQ(atEachPresent.size(), 2u);
    EXPECT_EQ(atEachPresent[0], 0u) << "the first frame waited for the pads";
    EXPECT_NE(atEachPresent[1], 0u);
    EXPECT_TRUE(view::lifecycle.controllersStarted);
    EXPECT_EQ(std::count(test::record.calls.begin(), test::record.calls.end(), "SDL_InitSubSystem"), 1);
}

TEST_F(Pads, PadsThatCannotStartLeaveTheKeyboardAndSayNothing) {
    test::faults.failingCall = "SDL_InitSubSystem";
    twoWaits(kA);
    EXPECT_FALSE(view::lifecycle.controllersStarted);
    EXPECT_EQ(std::count(test::record.calls.begin(), test::record.calls.end(), "SDL_InitSubSystem"), 1)
        << "a start that failed was tried again";
    EXPECT_EQ(test::record.stderrBytes, "");
    test::record.calls.clear();
    view::shutdown();
    shutdownRan = true;
    EXPECT_EQ(std::count(test::record.calls.begin(), test::record.calls.end(), "SDL_QuitSubSystem"), 0);
}

}  // namespace
