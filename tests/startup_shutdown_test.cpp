// Start-up and shutdown: a failure injected at each step of start-up, what it
// releases and the error it names; the video drivers start-up goes on with;
// a clean run made in order and released in reverse, the pads started
// after the first frame among it. (The error line itself:
// error_line_test.cpp.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "faults.h"
#include "post_event.h"
#include "program.h"
#include "view/host_allocator.h"
#include "view/lifecycle.h"
#include "view/program.h"

namespace {

using Calls = std::vector<std::string>;

class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetFaults();
    }
    void TearDown() override {
        test::endProgram(shutdownRan);
    }
    bool shutdownRan = false;
};

struct FailureRow {
    const char* step;
    const char* failingCall;  // or empty, with failRequest
    std::size_t failRequest;  // the first heap request that fails, with all after it
    const char* line;
    Calls released;  // SDL teardown calls before the error line, in order
};

TEST_F(StartUp, EachFailingStepReleasesWhatItsRowSaysAndNamesTheError) {
    // SDL_FreeSurface at step 11 is the normal end of the decoded surface.
    const std::vector<FailureRow> rows = {
        {"SDL_Init", "SDL_Init", 0, "error: SdlError\n", {}},
        {"window", "SDL_CreateWindow", 0, "error: SdlError\n", {}},
        {"renderer", "SDL_CreateRenderer", 0, "error: SdlError\n", {"SDL_DestroyWindow"}},
        {"logical size", "SDL_RenderSetLogicalSize", 0, "error: SdlError\n",
         {"SDL_DestroyRenderer", "SDL_DestroyWindow"}},
        {"atlas decoding", "SDL_LoadBMP_RW", 0, "error: SdlError\n",
         {"SDL_DestroyRenderer", "SDL_DestroyWindow"}},
        {"atlas texture", "SDL_CreateTextureFromSurface", 0, "error: SdlError\n",
         {"SDL_FreeSurface", "SDL_DestroyRenderer", "SDL_DestroyWindow"}},
        {"texture size", "SDL_QueryTexture", 0, "error: SdlError\n",
         {"SDL_DestroyTexture", "SDL_FreeSurface", "SDL_DestroyRenderer", "SDL_DestroyWindow"}},
        {"cell buffer", "", 1, "error: OutOfMemory\n",
         {"SDL_FreeSurface", "SDL_DestroyTexture", "SDL_DestroyRenderer", "SDL_DestroyWindow"}},
        {"VM allocator block", "", 2, "error: OutOfMemory\n", {"SDL_FreeSurface"}},
        {"VM state", "", 3, "error: OutOfMemory\n", {"SDL_FreeSurface"}},
        {"standard libraries", "", 10, "error: OutOfMemory\n", {"SDL_FreeSurface"}},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.step);
        test::faults.failingCall = row.failingCall;
        test::faults.failRequest = row.failRequest;
        test::faults.failFromThenOn = true;

        EXPECT_EQ(view::runProgram("return"), 1);

        Calls expected = row.released;
        expected.push_back("stderr");
        EXPECT_EQ(test::record.calls, expected);
        EXPECT_EQ(test::record.stderrBytes, row.line);
        EXPECT_TRUE(test::record.messageBoxes.empty());
        // No failure path quits SDL: it stays up from step 2 on.
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO) != 0, std::string(row.failingCall) != "SDL_Init");
        test::endProgram();
    }
}

TEST_F(StartUp, AnEmptySubsystemSetFailsBeforeSdlIsTouched) {
    EXPECT_EQ(view::initSdl(0), std::unexpected(view::HostError::EmptyInitFlags));
    EXPECT_FALSE(view::lifecycle.sdlInitialized);
    EXPECT_EQ(SDL_WasInit(0), 0u);
    view::writeErrorLine(view::HostError::EmptyInitFlags);
    EXPECT_EQ(test::record.stderrBytes, "error: EmptyInitFlags\n");
}

TEST(StartUpDeathTest, AnInvisibleDriverTheUserNamesIsTakenInAnyCaseAndAnyPlace) {
    // With no display to reach, SDL takes the first driver of the list that
    // works: the invisible one, which the user asked for, so start-up goes
    // on, whatever case the user wrote it in (SDL 3 offers offscreen, dummy
    // and evdev only when the list names them in lower case). SDL 2 has no
    // evdev driver. (Each row in a process of its own: SDL reads the
    // variable once.)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* asked;
        const char* taken;
    };
    const bool sdl3 = test::sdl3Underneath();
    const Row rows[] = {
        {"offscreen", "offscreen"},
        {"OFFSCREEN", "offscreen"},
        {"OffScreen", "offscreen"},
        {"x11,offscreen", "offscreen"},
        {"X11,Offscreen", "offscreen"},
        {"nosuchdriver,offscreen,x11", "offscreen"},
        // (SDL 2 offers dummy only for the name in lower case; Linux's
        // platform file lowers the user's list, Windows' does not.)
        {"dummy", "dummy"},
        {"x11,Evdev", sdl3 ? "evdev" : "none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.asked);
        EXPECT_EXIT(
            {
                test::resetFaults();
                test::faults.captureStderr = false;
                SDL_setenv("DISPLAY", "", 1);
                SDL_setenv("SDL_VIDEODRIVER", row.asked, 1);
                const bool started = view::initSdl(SDL_INIT_VIDEO).has_value();
                const char* driver = SDL_GetCurrentVideoDriver();
                std::fprintf(stderr, "driver %s\n", driver != nullptr ? driver : "none");
                std::fflush(stderr);
                std::_Exit(started ? 0 : 1);
            },
            ::testing::ExitedWithCode(std::string(row.taken) == "none" ? 1 : 0),
            std::string("^driver ") + row.taken + "\n$");
    }
}

TEST_F(StartUp, ADriverThatShowsNothingIsRefusedUnlessTheUserAskedForIt) {
    // Whatever SDL takes, start-up goes on with it only if it can show a
    // window or the user's list names it: otherwise the game would wait for
    // keys that cannot come. SDL reports here the driver each row names;
    // the list asked for begins with the one SDL really takes, so that
    // SDL_Init works on it.
    ASSERT_TRUE(view::initSdl(SDL_INIT_VIDEO).has_value());
    const std::string real = SDL_GetCurrentVideoDriver();
    SDL_Quit();
    test::endProgram(true);
    const char* before = SDL_getenv("SDL_VIDEODRIVER");
    const std::string saved = before != nullptr ? before : "";
    struct Row {
        const char* reported;
        std::string asked;  // empty: nothing asked for
        bool goesOn;
    };
    const std::vector<Row> rows = {
        {"evdev", "", false},
        {"offscreen", "", false},
        {"dummy", "", false},
        {"evdev", real + ",offscreen,dummy", false},
        {"evdev", real + ",evdevx", false},
        {"evdev", real + ",evdev", true},
        {"evdev", real + ",EVDEV", true},
        {"dummy", real + ",Dummy", true},
        {"offscreen", real + ",offscreen", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.reported) + " taken, \"" + row.asked + "\" asked for");
        SDL_setenv("SDL_VIDEODRIVER", row.asked.c_str(), 1);
        test::faults.videoDriver = row.reported;
        const bool wentOn = view::initSdl(SDL_INIT_VIDEO).has_value();
        EXPECT_EQ(wentOn, row.goesOn);
        EXPECT_EQ(view::lifecycle.sdlInitialized, row.goesOn);
        SDL_Quit();
        test::endProgram(true);
    }
    SDL_setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    shutdownRan = true;
}

TEST_F(StartUp, ACleanRunCreatesInOrderAndShutdownReleasesEverything) {
    // Failed runs earlier in this process may have left blocks on purpose.
    const std::size_t before = view::allocatorUsage(view::hostAllocator()).liveBlocks;
    EXPECT_EQ(view::runProgram("assert(dwidth == 21 and dheight == 7)"), 0);
    shutdownRan = true;
    // The VM goes first: its memory, then the display, then SDL.
    EXPECT_EQ(test::record.calls,
              (Calls{"SDL_FreeSurface", "lua_close", "SDL_DestroyTexture", "SDL_DestroyRenderer",
                     "SDL_DestroyWindow", "SDL_Quit"}));
    EXPECT_TRUE(test::record.stderrBytes.empty());
    EXPECT_EQ(test::record.frames, 0u) << "a script that never waits draws nothing";
    EXPECT_EQ(view::allocatorUsage(view::hostAllocator()).liveBlocks, before);
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_TRUE(view::lifecycle.sdlInitialized && view::lifecycle.displayCreated &&
                view::lifecycle.vmCreated);
}

TEST_F(StartUp, ARunThatWaitedStartedThePadsAfterItsFirstFrameAndShutdownEndsThemFirst) {
    const std::size_t before = view::allocatorUsage(view::hostAllocator()).liveBlocks;
    // A key after the first frame and a few looks at an empty queue.
    test::faults.onIdle = [] {
        if (test::record.idles == 3) {
            SDL_Event key{};
            key.type = SDL_KEYDOWN;
            key.key.keysym.scancode = SDL_SCANCODE_SPACE;
            key.key.keysym.sym = SDLK_SPACE;
            ASSERT_TRUE(test::postEvent(key));
        }
    };
    EXPECT_EQ(view::runProgram("assert(getkey() == 44)"), 0);
    shutdownRan = true;
    EXPECT_EQ(test::record.calls,
              (Calls{"SDL_FreeSurface", "SDL_InitSubSystem", "SDL_QuitSubSystem", "lua_close",
                     "SDL_DestroyTexture", "SDL_DestroyRenderer", "SDL_DestroyWindow", "SDL_Quit"}));
    EXPECT_TRUE(view::lifecycle.controllersStarted);
    EXPECT_EQ(SDL_WasInit(0), 0u);
    EXPECT_TRUE(test::record.stderrBytes.empty());
    EXPECT_EQ(view::allocatorUsage(view::hostAllocator()).liveBlocks, before);
}

TEST_F(StartUp, TheWindowAndRendererMatchTheStartGrid) {
    test::startProgram();
    const view::TextDisplay& display = view::processDisplay;
    EXPECT_STREQ(SDL_GetWindowTitle(display.window), "view");
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(display.window, &width, &height);
    EXPECT_EQ(width, 170);
    EXPECT_EQ(height, 114);
    SDL_RenderGetLogicalSize(display.renderer, &width, &height);
    EXPECT_EQ(width, 170);
    EXPECT_EQ(height, 114);
    Uint32 flags = SDL_GetWindowFlags(display.window);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
    SDL_RendererInfo info;
    ASSERT_EQ(SDL_GetRendererInfo(display.renderer, &info), 0);
    EXPECT_TRUE(info.flags & SDL_RENDERER_ACCELERATED);
    EXPECT_TRUE(info.flags & SDL_RENDERER_PRESENTVSYNC);
    EXPECT_EQ(display.atlas.atlasColumns, 16u);
    EXPECT_EQ(display.atlas.atlasRows, 16u);
    EXPECT_EQ(display.atlas.renderer, display.renderer);
    SDL_BlendMode mode;
    ASSERT_EQ(SDL_GetTextureBlendMode(display.atlas.texture, &mode), 0);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_RENDER_SCALE_QUALITY), "0");
}

// On a desktop that scales (view::windowScale, set here through the seam)
// the window is made at that multiple of the start grid's size, and the
// canvas keeps the grid's own.
TEST_F(StartUp, TheWindowIsMadeAtTheDesktopsWholeScale) {
    test::faults.windowScale = 3;
    test::startProgram();
    EXPECT_EQ(test::record.createdWindows, (std::vector<std::pair<int, int>>{{510, 342}}));
    int width = 0;
    int height = 0;
    SDL_RenderGetLogicalSize(view::processDisplay.renderer, &width, &height);
    EXPECT_EQ(width, 170);
    EXPECT_EQ(height, 114);
}

}  // namespace
