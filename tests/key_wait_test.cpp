// Waiting for keys: which events return, when frames are drawn, and the quit path.
#include <gtest/gtest.h>

#include <lua.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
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

TEST_F(KeyWait, AnEmptyQueueDrawsAFrameBeforeEachPoll) {
    // The user presses a key after watching three frames.
    test::faults.onIdle = [] {
        if (test::record.frames == 3) {
            push({keyDown(SDL_SCANCODE_W, SDLK_w)});
        }
    };
    run("locate(1, 1, 'wait') local s = getkey() assert(s == 26)");
    EXPECT_EQ(test::record.frames, 3u);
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

using KeyWaitDeathTest = KeyWait;

TEST_F(KeyWaitDeathTest, ClosingTheWindowShutsDownAndExitsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            test::faults.captureStderr = false;
            push({ofType(SDL_QUIT)});
            (void)test::runLuau("getkey() locate(1, 1, 'resumed') error('the script went on')");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST_F(KeyWaitDeathTest, AQuitRequestWithNoShutdownFunctionExitsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            test::faults.captureStderr = false;
            push({keyDown(SDL_SCANCODE_A, SDLK_a), ofType(SDL_QUIT)});
            const view::KeyPress first = view::waitForKey(view::processDisplay, nullptr);
            if (first.scancode != SDL_SCANCODE_A) {
                std::_Exit(4);
            }
            (void)view::waitForKey(view::processDisplay, nullptr);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "^$");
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
