// view.exe under Wine, on the test run's X server, used the way a Windows
// user uses it: the title screen read back from the window's client area, a
// game played until a mine ends it, Escape, the window's close button and
// Ctrl+C, a start-up failure's error line, and the "Runtime Error" box
// dismissed with Return. Wine draws the window's frame itself here (no window
// manager), so the screens are read from the client area inside it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "expect.h"
#include "screen.h"
#include "process.h"

// Last: Xlib defines macros (None, Status, among others) that clash with the above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Wine is slower to start a program, show a frame and end it than Linux,
// and far slower on a busy machine of two cores. Only a program that never
// gets there waits this long: every wait ends at the event it waits for.
constexpr std::chrono::milliseconds kWine = 60s;

// A Windows program run to its end under Wine without a window to drive:
// its exit status and everything it wrote. `whileRunning` is called every
// 100 ms until the program ends (killed after kWine).
struct Finished {
    int status = -1;  // -1: killed after the timeout
    std::string out;
    std::string err;
};

// With `readerGone`, standard error is a pipe whose reading end is closed.
template <typename Poll>
Finished runToEnd(const char* exe, const std::vector<std::string>& environment, Poll whileRunning,
                  bool readerGone = false) {
    Finished run;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        ADD_FAILURE() << "cannot create files for the program's output";
        return run;
    }
    std::vector<std::string> variables = environment;
    for (char** v = environ; *v != nullptr; ++v) {
        variables.emplace_back(*v);  // the first of a name wins
    }
    std::vector<char*> envp;
    for (std::string& v : variables) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(VIEW_WINE_RUN), const_cast<char*>(exe), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    int pipeEnds[2] = {-1, -1};
    if (readerGone) {
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "cannot make a pipe";
            return run;
        }
        close(pipeEnds[0]);
    }
    posix_spawn_file_actions_adddup2(&actions, readerGone ? pipeEnds[1] : fileno(err), 2);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, VIEW_WINE_RUN, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (readerGone) {
        close(pipeEnds[1]);
    }
    if (failed != 0) {
        ADD_FAILURE() << "cannot start " << VIEW_WINE_RUN;
        return run;
    }
    const auto deadline = Clock::now() + patient(kWine);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        whileRunning();
        std::this_thread::sleep_for(100ms);
    }
    run.out = readAll(out);
    run.err = readAll(err);
    std::fclose(out);
    std::fclose(err);
    return run;
}

TEST(WineView, TheTitleScreenThenEscapeEndsCleanly) {
    ViewProcess view({VIEW_EXE});
    ASSERT_TRUE(shows(view, titleScreen(), kWine));
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view, kWine));
}

// The title screen and, when playing, a game begun with its first dig: the
// program then waits in getkey either way.
::testing::AssertionResult reachesTheKeyWait(ViewProcess& view, bool playing) {
    if (auto title = shows(view, titleScreen(), kWine); !title || !playing) {
        return title;
    }
    view.type(" d ");
    Board board;
    board.px = 6;
    board.cell(6, 5) = ' ';
    return shows(view, board.screen(), kWine);
}

// The close request reaches the program on the title screen and while it
// waits for a key during a game.
TEST(WineView, ClosingTheWindowEndsCleanly) {
    for (bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "while playing" : "on the title screen");
        ViewProcess view({VIEW_EXE});
        ASSERT_TRUE(reachesTheKeyWait(view, playing));
        view.requestClose();
        EXPECT_TRUE(endsCleanly(view, kWine));
    }
}

// Ctrl+C in the console, on the title screen and while a game waits for a
// key, ends the program as closing the window does. Wine hands a SIGINT of
// its process to the program as it hands it a console's Ctrl+C: as
// CTRL_C_EVENT to the console control handlers, on a thread of its own.
// (GenerateConsoleCtrlEvent needs a console, which Wine 8 gives a program
// only when it is started on a terminal; there it raises Ctrl+C but fails
// for Ctrl+Break. Ctrl+Break and a console closed are the unit tests'.) SDL's own SIGINT handler, reached
// through the C runtime's, would post a quit request too; with it switched
// off the program's console handler must do it alone. An event no handler
// takes goes to Wine's default handler, whose "Terminating process" line
// (channel console) would then be on standard error.
TEST(WineView, CtrlCEndsCleanly) {
    for (bool sdlSignals : {true, false}) {
        for (bool playing : {false, true}) {
            SCOPED_TRACE(std::string(playing ? "while playing" : "on the title screen") +
                         (sdlSignals ? "" : ", SDL's signal handlers off"));
            Environment environment{{"VIEW_WINEDEBUG", "-all,fixme+console"}};
            if (!sdlSignals) {
                environment.push_back({"SDL_NO_SIGNAL_HANDLERS", "1"});
            }
            ViewProcess view({VIEW_EXE}, environment);
            ASSERT_TRUE(reachesTheKeyWait(view, playing));
            view.sendSignal(SIGINT);
            EXPECT_TRUE(endsCleanly(view, kWine));
        }
    }
}

// Digs cell after cell until a mine turns up; the next key ends the game.
TEST(WineView, AGameIsPlayedToTheLosingScreen) {
    ViewProcess view({VIEW_EXE});
    ASSERT_TRUE(shows(view, titleScreen(), kWine));
    view.type(" ");
    Board board;
    ASSERT_TRUE(shows(view, board.screen(), kWine));
    digUntilAMine(view, board, kWine);
}

// The exact bytes: no "\r\n" from the C runtime's text mode.
TEST(WineView, AVideoDriverThatDoesNotExistIsOneErrorLine) {
    const Finished run = runToEnd(VIEW_EXE, {"SDL_VIDEODRIVER=nosuch"}, [] {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: SdlError\n");
    EXPECT_EQ(run.out, "");
}

// The error line is lost, and the exit status stays: no signal, no crash.
TEST(WineView, AnErrorLineNobodyReadsStillEndsWithStatusOne) {
    const Finished run = runToEnd(VIEW_EXE, {"SDL_VIDEODRIVER=nosuch"}, [] {}, true);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
}

// The screen's DPI as Windows' display settings set it (Wine's LogPixels:
// 120 is 125 %, 192 is 200 %), for the programs started while this lives;
// then 96 (100 %) again.
class ScreenDpi {
public:
    explicit ScreenDpi(int dpi) : ok_(set(dpi)) {}
    ~ScreenDpi() {
        set(96);
    }
    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;
    bool ok() const {
        return ok_;
    }

private:
    static bool set(int dpi) {
        const std::string command = strf(
            "'%s' reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d %d /f "
            ">/dev/null 2>&1",
            VIEW_WINE_RUN, dpi);
        return std::system(command.c_str()) == 0;
    }
    bool ok_;
};

// At each scale the window opens at its size at 100 % times the scale, in
// pixels, and is drawn at those pixels: the process declares itself DPI
// aware (Windows stretches the window of one that does not, and smooths
// it). (Wine 8 reports per-monitor awareness for the window, declared or
// not: the declaration itself cannot be told apart here.)
class Dpi : public testing::TestWithParam<int> {};

TEST_P(Dpi, TheWindowIsItsSizeTimesTheScaleDrawnAtItsPixels) {
    const int dpi = GetParam();
    ScreenDpi screen(dpi);
    ASSERT_TRUE(screen.ok()) << "wine reg could not set LogPixels";
    ViewProcess view({VIEW_EXE});
    EXPECT_TRUE(showsAtScale(view, titleScreen(), dpi / 96.0, kWine));
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view, kWine));
}

INSTANTIATE_TEST_SUITE_P(WineView, Dpi, testing::Values(96, 120, 144, 192),
                         [](const auto& info) { return strf("Dpi%d", info.param); });

// The top-level window titled `name` (WM_NAME as stored, ASCII sought), or 0.
Window findTitled(Display* display, const char* name) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XTextProperty title{};
        if (XGetWMName(display, children[i], &title) != 0 && title.value != nullptr) {
            if (title.nitems == std::strlen(name) &&
                std::memcmp(title.value, name, title.nitems) == 0) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable) {
                    found = children[i];
                }
            }
            XFree(title.value);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// The box is a window of its own; Return, pressed until it is gone, is the
// user reading it and pressing OK.
TEST(WineView, AFailingScriptShowsItsBoxUntilReturnIsPressed) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display (run the tests under xvfb-run)";
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const KeyCode enter = XKeysymToKeycode(display, XK_Return);
    bool seen = false;
    const Finished run = runToEnd(VIEW_FAILING_SCRIPT_EXE, {}, [&] {
        const Window box = findTitled(display, "Runtime Error");
        if (box == 0) {
            return;
        }
        seen = true;
        XSetInputFocus(display, box, RevertToParent, CurrentTime);
        XTestFakeKeyEvent(display, enter, True, 0);
        XTestFakeKeyEvent(display, enter, False, 0);
        XSync(display, False);
    });
    XCloseDisplay(display);
    EXPECT_TRUE(seen) << "the box never appeared";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: LuaRuntime\n");
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace e2e
