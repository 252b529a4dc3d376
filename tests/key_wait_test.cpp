// Waiting for keys: which events return, when frames are drawn, and the quit path.
#include <gtest/gtest.h>

#include <lua.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "faults.h"
#include "post_event.h"
#include "program.h"
#include "view/host_allocator.h"
#include "view/key_wait.h"
#include "view/program.h"
#include "view/vm_host.h"

namespace {

SDL_Event keyDown(SDL_Scancode scancode, SDL_Keycode keycode, Uint16 mod = KMOD_NONE,
                  Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = keycode;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event ofType(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    return event;
}

// A button of a pad that stands for no key.
SDL_Event padButton(SDL_GameControllerButton button) {
    SDL_Event event = ofType(SDL_CONTROLLERBUTTONDOWN);
    event.cbutton.button = static_cast<Uint8>(button);
    event.cbutton.state = SDL_PRESSED;
    return event;
}

void push(const std::vector<SDL_Event>& events) {
    for (const SDL_Event& event : events) {
        ASSERT_TRUE(test::postEvent(event)) << "event type 0x" << std::hex << event.type << ": "
                                            << SDL_GetError();
    }
}

using KeyWait = test::ProgramTest;

TEST_F(KeyWait, AQueuedKeyReturnsAtOnceWithoutAFrame) {
    push({keyDown(SDL_SCANCODE_D, SDLK_d)});
    run("local s, k = getkey() assert(s == 7 and k == 100, s .. ' ' .. k)");
    EXPECT_EQ(test::record.frames, 0u);
}

TEST_F(KeyWait, OnlyKeyDownsReturnInTheOrderTheyCame) {
    SDL_Event up = keyDown(SDL_SCANCODE_A, SDLK_a);
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    SDL_Event text = ofType(SDL_TEXTINPUT);
    SDL_strlcpy(text.text.text, "a", sizeof(text.text.text));
    SDL_Event editing = ofType(SDL_TEXTEDITING);
    SDL_strlcpy(editing.edit.text, "a", sizeof(editing.edit.text));
    editing.edit.length = 1;
    // A file dropped on the window, as SDL posts it.
    SDL_Event dropped = ofType(SDL_DROPFILE);
    dropped.drop.file = const_cast<char*>("/home/player/notes.txt");
    SDL_Event droppedText = ofType(SDL_DROPTEXT);
    droppedText.drop.file = const_cast<char*>("some text");
    SDL_Event resized = ofType(SDL_WINDOWEVENT);
    resized.window.event = SDL_WINDOWEVENT_RESIZED;
    SDL_Event close = ofType(SDL_WINDOWEVENT);
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // The window events that hide and show it again.
    std::vector<SDL_Event> shownOrNot;
    for (const Uint8 change : {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_SHOWN,
                               SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_FOCUS_LOST}) {
        shownOrNot.push_back(ofType(SDL_WINDOWEVENT));
        shownOrNot.back().window.event = change;
    }
    push(shownOrNot);
    push({up, text, editing, ofType(SDL_KEYMAPCHANGED), resized, close,
          ofType(SDL_MOUSEMOTION), ofType(SDL_MOUSEBUTTONDOWN), ofType(SDL_MOUSEWHEEL),
          ofType(SDL_JOYAXISMOTION), padButton(SDL_CONTROLLER_BUTTON_B), ofType(SDL_FINGERDOWN),
          ofType(SDL_DROPBEGIN), dropped, droppedText, ofType(SDL_DROPCOMPLETE),
          ofType(SDL_CLIPBOARDUPDATE), ofType(SDL_AUDIODEVICEADDED),
          ofType(SDL_RENDER_TARGETS_RESET), ofType(SDL_APP_WILLENTERBACKGROUND),
          ofType(SDL_USEREVENT), ofType(SDL_USEREVENT + 77),
          keyDown(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
          keyDown(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT | KMOD_CAPS, 1),
          keyDown(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 1), up,
          keyDown(SDL_SCANCODE_RIGHT, SDLK_RIGHT), keyDown(SDL_SCANCODE_SPACE, SDLK_SPACE)});
    run(R"(
        local expected = { {225, 1073742049}, {4, 97}, {4, 97}, {79, 1073741903}, {44, 32} }
        for i, key in expected do
            local s, k = getkey()
            assert(s == key[1] and k == key[2], i .. ': ' .. s .. ' ' .. k)
        end
    )");
    EXPECT_EQ(test::record.frames, 0u) << "no frame while events were pending";
}

// SDL's memory functions, wrapped while a test runs, to see whether SDL is
// asked to free a block holding `watchedText`. Only blocks allocated while
// wrapped are looked into, by the size they were allocated with.
class FreedText {
public:
    explicit FreedText(const char* text) {
        watchedText = text;
        freed = false;
        SDL_GetMemoryFunctions(&real.malloc, &real.calloc, &real.realloc, &real.free);
        SDL_SetMemoryFunctions(watchMalloc, watchCalloc, watchRealloc, watchFree);
    }
    ~FreedText() {
        SDL_SetMemoryFunctions(real.malloc, real.calloc, real.realloc, real.free);
        std::lock_guard lock(mutex);
        sizes.clear();
    }
    bool seen() const {
        std::lock_guard lock(mutex);
        return freed;
    }

private:
    static void note(void* block, std::size_t size) {
        if (block != nullptr) {
            std::lock_guard lock(mutex);
            sizes[block] = size;
        }
    }
    static void* watchMalloc(std::size_t size) {
        void* block = real.malloc(size);
        note(block, size);
        return block;
    }
    static void* watchCalloc(std::size_t count, std::size_t size) {
        void* block = real.calloc(count, size);
        note(block, count * size);
        return block;
    }
    static void* watchRealloc(void* block, std::size_t size) {
        {
            std::lock_guard lock(mutex);
            sizes.erase(block);
        }
        void* moved = real.realloc(block, size);
        note(moved, size);
        return moved;
    }
    static void watchFree(void* block) {
        {
            std::lock_guard lock(mutex);
            const auto found = sizes.find(block);
            if (found != sizes.end()) {
                const std::size_t length = std::strlen(watchedText) + 1;
                freed = freed || (found->second == length && std::memcmp(block, watchedText, length) == 0);
                sizes.erase(found);
            }
        }
        real.free(block);
    }

    struct Functions {
        SDL_malloc_func malloc;
        SDL_calloc_func calloc;
        SDL_realloc_func realloc;
        SDL_free_func free;
    };
    static inline Functions real{};
    static inline std::mutex mutex;
    static inline std::unordered_map<void*, std::size_t> sizes;
    static inline const char* watchedText = "";
    static inline bool freed = false;
};

TEST_F(KeyWait, TheTextsSdlCopiesForThePollerAreFreed) {
    // SDL hands the poller a copy of a dropped file's name, of dropped text,
    // and of text being composed that is too long for the event when
    // SDL_IME_SUPPORT_EXTENDED_TEXT is set, as real input does: getkey
    // passes over the event and gives the copy back.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    struct Row {
        const char* name;
        Uint32 type;
        const char* text;
    };
    const std::vector<Row> rows = {
        {"dropped file", SDL_DROPFILE, "/home/player/dropped-on-view.txt"},
        {"dropped text", SDL_DROPTEXT, "a line of text dropped on the window"},
        {"long composition", SDL_TEXTEDITING_EXT, "a composition longer than 32 bytes, from an input method"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FreedText watch(row.text);
        SDL_Event event = ofType(row.type);
        if (row.type == SDL_TEXTEDITING_EXT) {
            event.editExt.text = const_cast<char*>(row.text);
            event.editExt.length = 0;
            push({event, keyDown(SDL_SCANCODE_D, SDLK_d)});
        } else {
            event.drop.file = const_cast<char*>(row.text);
            push({ofType(SDL_DROPBEGIN), event, ofType(SDL_DROPCOMPLETE), keyDown(SDL_SCANCODE_D, SDLK_d)});
        }
        run("assert(getkey() == 7)");
        EXPECT_TRUE(watch.seen()) << "the copy was never freed";
    }
    SDL_ResetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT);
}

TEST_F(KeyWait, AWaitDrawsTheGridOnceThenAgainOnlyAfterAnEventThatMaySpoilThePicture) {
    // What comes while the script waits, one event at a time, and the frames
    // then drawn: one when the wait begins, and three after each event that
    // may have spoilt the picture (the first after a resize can be lost).
    SDL_Event exposed = ofType(SDL_WINDOWEVENT);
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_Event resized = ofType(SDL_WINDOWEVENT);
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    SDL_Event restored = ofType(SDL_WINDOWEVENT);
    restored.window.event = SDL_WINDOWEVENT_RESTORED;
    SDL_Event focused = ofType(SDL_WINDOWEVENT);
    focused.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_Event up = keyDown(SDL_SCANCODE_A, SDLK_a);
    up.type = SDL_KEYUP;
    struct Row {
        const char* name;
        std::vector<SDL_Event> events;
        std::size_t frames;
    };
    static const std::vector<Row> rows = {
        {"nothing", {}, 1},
        {"input, which changes nothing on screen",
         {up, ofType(SDL_TEXTINPUT), ofType(SDL_MOUSEMOTION), ofType(SDL_MOUSEBUTTONDOWN), ofType(SDL_MOUSEWHEEL),
          ofType(SDL_JOYAXISMOTION), padButton(SDL_CONTROLLER_BUTTON_B), ofType(SDL_FINGERDOWN),
          ofType(SDL_KEYMAPCHANGED), ofType(SDL_CLIPBOARDUPDATE), ofType(SDL_USEREVENT)},
         1},
        {"an exposure", {exposed}, 4},
        {"a resize, a restore and the focus", {resized, restored, focused}, 10},
        {"a display changed, the renderer's textures and device lost",
         {ofType(SDL_DISPLAYEVENT), ofType(SDL_RENDER_TARGETS_RESET), ofType(SDL_RENDER_DEVICE_RESET)}, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::record = {};
        // Each event comes a millisecond into a wait for one, 10 ms after the
        // last, on a display whose frames may begin each millisecond.
        test::faults.testClock = true;
        test::faults.refreshRate = 1000;
        static const Row* current;
        static std::size_t next, lastWait;
        static Uint64 lastEvent;
        current = &row;
        next = 0;
        lastWait = 0;
        lastEvent = 0;
        test::faults.onIdle = [] {
            if (test::record.frames > 20) {
                test::stopScript("frames with nothing to show");
            }
            if (test::record.waits == lastWait) {
                return;
            }
            lastWait = test::record.waits;
            test::record.clock += 1000;
            if (test::record.clock < lastEvent + 10000) {
                return;
            }
            lastEvent = test::record.clock;
            if (next < current->events.size()) {
                push({current->events[next++]});
            } else if (next++ == current->events.size()) {
                push({keyDown(SDL_SCANCODE_W, SDLK_w)});
            }
        };
        run("locate(1, 1, 'wait') assert(getkey() == 26)");
        EXPECT_EQ(test::record.frames, row.frames);
        EXPECT_TRUE(test::record.sleeps.empty()) << "slept in place of waiting for the event";
    }
}

TEST_F(KeyWait, AKeyThatCameWhileTheScriptWorkedReturnsWithoutAFrame) {
    lua_pushcclosurek(
        view::vmState,
        [](lua_State*) {
            push({keyDown(SDL_SCANCODE_S, SDLK_s)});
            return 0;
        },
        "pressS", 0, nullptr);
    lua_setfield(view::vmState, LUA_GLOBALSINDEX, "pressS");
    push({keyDown(SDL_SCANCODE_W, SDLK_w)});
    run(R"(
        assert(getkey() == 26)
        for i = 1, 3 do
            pressS()
            assert(getkey() == 22)
        end
    )");
    EXPECT_EQ(test::record.frames, 0u);
}

TEST_F(KeyWait, ArgumentsToGetkeyAreIgnored) {
    push({keyDown(SDL_SCANCODE_S, SDLK_s), keyDown(SDL_SCANCODE_S, SDLK_s)});
    run(R"(
        assert(select('#', getkey(1, 'x', {})) == 2)
        local s, k = getkey(nil, nil)
        assert(s == 22 and k == 115)
    )");
}

TEST_F(KeyWait, ThousandsOfEventsAreDrainedInOrderWithoutFrames) {
    std::vector<SDL_Event> burst;
    for (int i = 0; i < 3000; ++i) {
        burst.push_back(ofType(i % 2 ? SDL_MOUSEMOTION : SDL_KEYUP));
        if (i % 100 == 0) {
            burst.push_back(keyDown(static_cast<SDL_Scancode>(4 + i / 100), SDLK_a + i / 100));
        }
    }
    push(burst);
    run(R"(
        for i = 0, 29 do
            local s, k = getkey()
            assert(s == 4 + i and k == 97 + i, i)
        end
    )");
    EXPECT_EQ(test::record.frames, 0u);
}

// Exposures that keep coming on the test's clock while one getkey waits,
// each a millisecond into a wait for an event; a key comes once `seconds`
// have passed. More than `mostFrames` end the script at once.
void exposedOverAndOver(double seconds, std::size_t mostFrames = 1000) {
    test::faults.testClock = true;
    static std::size_t lastWait;
    lastWait = 0;
    test::faults.onIdle = [seconds, mostFrames] {
        if (test::record.frames > mostFrames) {
            test::stopScript("far too many frames");
        }
        if (test::record.waits == lastWait) {
            return;
        }
        lastWait = test::record.waits;
        test::record.clock += 1000;
        if (double(test::record.clock) >= seconds * 1e6) {
            push({keyDown(SDL_SCANCODE_W, SDLK_w)});
        } else {
            SDL_Event exposed = ofType(SDL_WINDOWEVENT);
            exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
            push({exposed});
        }
    };
    const view::Status status = test::runLuau("assert(getkey() == 26)");
    ASSERT_TRUE(status.has_value());
}

TEST_F(KeyWait, FramesBeginAtMostOnceARefreshPeriodAndFollowTheRefresh) {
    // What SDL says the display refreshes at, how long a present takes, and
    // the frames that a quarter of a second of exposures then draws. A rate
    // SDL does not know (0) or that no display has is taken as 60 Hz.
    struct Row {
        const char* name;
        int refreshRate;
        Uint64 presentMicroseconds;  // 0: the present does not wait at all
        Uint64 vsyncMicroseconds;    // a present that waits for this display
        std::size_t frames;
    };
    const std::vector<Row> rows = {
        {"60 Hz, a present that does not wait", 60, 0, 0, 15},
        {"60 Hz, a present that draws for 3 ms", 60, 3000, 0, 15},
        {"144 Hz", 144, 0, 0, 36},
        {"75 Hz", 75, 0, 0, 19},
        {"unknown", 0, 0, 0, 15},
        {"negative", -60, 0, 0, 15},
        {"1 Hz", 1, 0, 0, 15},
        {"a million Hz", 1000000, 0, 0, 15},
        // The display paces the present: nothing is added to it, and a frame
        // follows each refresh (which may be a little slower than SDL's
        // whole hertz say) with no wait in between.
        {"vsync at 59.94 Hz", 60, 0, 16683, 15},
        {"vsync at 144 Hz", 144, 500, 6944, 36},
        {"vsync at 60 Hz where SDL says 144", 144, 0, 16667, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::record = {};
        test::faults.refreshRate = row.refreshRate;
        test::faults.presentMicroseconds = row.presentMicroseconds;
        test::faults.vsyncMicroseconds = row.vsyncMicroseconds;
        exposedOverAndOver(0.25);
        EXPECT_GE(test::record.frames, row.frames - 1);
        EXPECT_LE(test::record.frames, row.frames + 1) << "more than one frame a refresh period";
        EXPECT_TRUE(test::record.sleeps.empty()) << "slept in place of waiting for the event";
    }
}

TEST_F(KeyWait, AHiddenOrMinimisedWindowGetsNoFrameAndWaitsForTheNextEvent) {
    for (const Uint32 flag : {Uint32(SDL_WINDOW_HIDDEN), Uint32(SDL_WINDOW_MINIMIZED)}) {
        SCOPED_TRACE(flag == SDL_WINDOW_HIDDEN ? "hidden" : "minimised");
        test::record = {};
        test::faults.testClock = true;
        test::faults.windowFlags = flag;
        // Keys typed while nothing shows are every one of them the script's,
        // in order, and an exposure draws nothing; then the window is shown
        // again: its frame comes at once, before the next key.
        static int step;
        step = 0;
        test::faults.onIdle = [] {
            if (step < 2 && test::record.frames > 0) {
                test::stopScript("a frame was drawn while the window showed nothing");
            }
            if (step == 0 && test::record.waits == 3) {
                SDL_Event exposed = ofType(SDL_WINDOWEVENT);
                exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
                push({exposed, keyDown(SDL_SCANCODE_A, SDLK_a), keyDown(SDL_SCANCODE_S, SDLK_s)});
                step = 1;
            } else if (step == 1 && test::record.waits == 5) {
                test::faults.windowFlags = 0;
                SDL_Event shown = ofType(SDL_WINDOWEVENT);
                shown.window.event = SDL_WINDOWEVENT_SHOWN;
                push({shown});
                step = 2;
            } else if (step == 2 && test::record.frames == 1) {
                push({keyDown(SDL_SCANCODE_D, SDLK_d)});
                step = 3;
            }
        };
        run(R"(
            assert(getkey() == 4)
            assert(getkey() == 22)
            locate(1, 1, 'shown')
            assert(getkey() == 7)
        )");
        EXPECT_EQ(test::record.frames, 1u);
        EXPECT_EQ(test::record.waits, 5u);
        EXPECT_TRUE(test::record.sleeps.empty());
    }
}

TEST_F(KeyWait, WhileAPadIsPluggedInTheWaitSleepsBetweenLooksOfItsOwn) {
    // SDL's own wait would look at the pads every millisecond. A joystick
    // announced (pad or not), on a 60 Hz display: a look each refresh
    // period while the window shows, each 125 ms while it is hidden; taken
    // away, SDL's wait again.
    test::faults.testClock = true;
    test::faults.refreshRate = 60;
    static int step;
    step = 0;
    test::faults.onIdle = [] {
        const std::size_t looks = test::record.sleeps.size();
        if (looks > 6 || test::record.frames > 1) {
            test::stopScript("looked too often, or drew with nothing to show");
        }
        if (step == 0 && looks == 3) {
            test::faults.windowFlags = SDL_WINDOW_HIDDEN;
            step = 1;
        } else if (step == 1 && looks == 6) {
            test::faults.windowFlags = 0;
            push({ofType(SDL_JOYDEVICEREMOVED)});
            step = 2;
        } else if (step == 2 && test::record.waits == 2) {
            push({keyDown(SDL_SCANCODE_W, SDLK_w)});
        }
    };
    push({ofType(SDL_JOYDEVICEADDED)});
    run("assert(getkey() == 26)");
    EXPECT_EQ(test::record.sleeps, (std::vector<unsigned>{17, 17, 17, 125, 125, 125}));
    EXPECT_EQ(test::record.waits, 2u);
    EXPECT_EQ(test::record.frames, 1u);
}

using KeyWaitDeathTest = KeyWait;

// A hidden window's wait on SDL's own clock and its own wait, and a quit
// request that comes while it waits: posted from another thread, as the
// Windows console's handler posts one, or SIGTERM, which SDL's handler
// turns into one. The process ends with 0, the script never resumes.
[[noreturn]] void waitHiddenForAQuit(bool signal) {
    test::faults.captureStderr = false;
    test::faults.windowFlags = SDL_WINDOW_HIDDEN;
    test::faults.onIdle = [signal] {
        if (test::record.frames > 0) {
            std::_Exit(4);  // drawn while hidden
        }
        if (test::record.waits != 1) {
            return;
        }
        if (signal) {
            std::raise(SIGTERM);
        } else {
            std::thread([] { push({ofType(SDL_QUIT)}); }).detach();
        }
    };
    (void)test::runLuau("getkey() error('the script went on')");
    std::_Exit(3);
}

TEST_F(KeyWaitDeathTest, AQuitRequestEndsTheWaitOfAHiddenWindowAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(waitHiddenForAQuit(false), ::testing::ExitedWithCode(0), "^$") << "posted";
    EXPECT_EXIT(waitHiddenForAQuit(true), ::testing::ExitedWithCode(0), "^$") << "SIGTERM";
}

// Keys that came before the close request are the script's; the request then
// runs shutdown, which closes the VM and returns every block.
void shutdownAndReport() {
    view::shutdown();
    std::string report = "blocks " + std::to_string(view::allocatorUsage(view::hostAllocator()).liveBlocks) +
                         " sdl " + std::to_string(SDL_WasInit(0)) + "\n";
    ::write(STDERR_FILENO, report.data(), report.size());
}

TEST_F(KeyWaitDeathTest, KeysBeforeTheCloseRequestComeFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            test::endProgram();
            test::faults.captureStderr = false;
            ASSERT_TRUE(view::startUp().has_value());
            ASSERT_TRUE(view::createVm(view::processDisplay, shutdownAndReport).has_value());
            SDL_PumpEvents();
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            push({keyDown(SDL_SCANCODE_A, SDLK_a), ofType(SDL_QUIT), keyDown(SDL_SCANCODE_B, SDLK_b)});
            (void)test::runLuau(R"(
                local s = getkey()
                if s ~= 4 then error('wrong key') end
                getkey()
                error('the script went on')
            )");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "^blocks 0 sdl 0\n$");
}

}  // namespace
