// The shipped program in a real window of the test display, played the way a new
// user plays it: start it, read the screen, press keys, resize and close it.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

#include "expect.h"
#include "leaving.h"
#include "process.h"
#include "screen.h"

namespace e2e {
namespace {

TEST(Window, IsTitledViewAndSizedToTheGameGrid) {
    ViewProcess view;
    ASSERT_TRUE(shows(view, titleScreen()));
    for (const std::string& name : view.names()) {
        EXPECT_EQ(name, "view");
    }
    EXPECT_EQ(view.names().size(), 2u);
    EXPECT_EQ(view.size(), std::make_pair(154, 162));
    // (Wayland's compositors do not tell: there the scaling test below
    // resizes it.)
    EXPECT_NE(view.resizable(), std::optional(false));
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view));
}

// Arguments are ignored: the same title screen as without them (see
// Leaving), and Escape ends the program cleanly.
class Arguments : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Arguments, ChangeNothing) {
    ViewProcess view(GetParam());
    ASSERT_TRUE(shows(view, titleScreen()));
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view));
}

INSTANTIATE_TEST_SUITE_P(Game, Arguments,
                         testing::Values(std::vector<std::string>{"--help", "-x", "junk", ""},
                                         std::vector<std::string>{"/etc/passwd", "--", "42"}),
                         [](const auto& info) { return strf("Junk%zu", info.index); });

TEST(Game, TitleWaitsForSpaceThenTheCursorMovesAndClamps) {
    ViewProcess view;
    ASSERT_TRUE(shows(view, titleScreen()));
    // Keys other than Space and Escape leave the title screen waiting; if one
    // of them started the game, the Space below would dig instead.
    view.type("adwsx1");
    view.press("Return");
    view.type(" ");
    Board board;
    ASSERT_TRUE(shows(view, board.screen())) << "after Space on the title screen";

    // Each step that cannot move the cursor is followed by one that does, so
    // a cursor that ran off the board would show.
    const struct {
        const char* keys;
        int px, py;
    } steps[] = {
        {"a", 4, 5},           {"d", 5, 5}, {"w", 5, 4}, {"s", 5, 5},
        {"aaaaaa", 1, 5},      {"d", 2, 5},  // stops at the left edge
        {"ddddddddddd", 9, 5}, {"a", 8, 5},  // at the right edge
        {"wwwwwwwwwww", 8, 1}, {"s", 8, 2},  // on the top row
        {"sssssssssss", 8, 9}, {"w", 8, 8},  // on the bottom row
        {"x1q", 8, 8},         {"a", 7, 8},  // other keys change nothing
    };
    for (const auto& step : steps) {
        view.type(step.keys);
        board.px = step.px;
        board.py = step.py;
        ASSERT_TRUE(shows(view, board.screen())) << "after keys \"" << step.keys << "\"";
    }
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view));
}

// Digs cell after cell until a mine turns up, checking every dug cell.
TEST(Game, DiggingRevealsCellsUntilAMineEndsTheGame) {
    ViewProcess view;
    ASSERT_TRUE(shows(view, titleScreen()));
    view.type(" ");
    Board board;
    ASSERT_TRUE(shows(view, board.screen()));

    // The first dig, away from the centre, always finds a blank: the board
    // is dealt around it.
    moveCursor(view, board, 3, 7);
    view.type(" ");
    board.cell(3, 7) = ' ';
    ASSERT_TRUE(shows(view, board.screen())) << "after the first dig";

    // Every cell, row by row in a zigzag; (3, 7) again changes nothing.
    digUntilAMine(view, board);
}

// Every way of ending the program while it waits for a key, on the title
// screen and during a game (leaving.h): exit status 0 and no output.
class Leaving : public testing::TestWithParam<std::tuple<Where, How>> {};

TEST_P(Leaving, IsCleanWhileWaiting) {
    const auto [where, how] = GetParam();
    ViewProcess view;
    ASSERT_TRUE(reachesTheKeyWait(view, where));
    leave(view, how);
    EXPECT_TRUE(endsCleanly(view));
}

INSTANTIATE_TEST_SUITE_P(
    Game, Leaving,
    testing::Combine(testing::Values(Where::Title, Where::Playing),
                     testing::Values(How::Escape, How::CloseRequest, How::Sigterm, How::Sigint)),
    [](const auto& info) {
        return leavingName(std::get<0>(info.param), std::get<1>(info.param));
    });

// How many times the program's main thread waited over one second.
unsigned long waitsInASecond(const ViewProcess& view) {
    const unsigned long before = view.waits();
    std::this_thread::sleep_for(1s);
    return view.waits() - before;
}

// Whether the program settles into a wait that draws nothing: a second in
// which its main thread waited at most a few times (a frame a refresh would
// be 60 and more), looked for up to 10 s.
bool drawsNothing(const ViewProcess& view) {
    const auto deadline = std::chrono::steady_clock::now() + patient(10s);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitsInASecond(view) <= 10) {
            return true;
        }
    }
    return false;
}

// Hidden (X11: unmapped, as a minimised window is; sway: in the
// scratchpad), the program draws no frame, and where the display system
// gives a hidden window keys, a key still reaches the game; shown again, the
// screen is there at once, exact. Hidden once more, a quit request still
// ends it at once.
TEST(Window, HiddenItDrawsNothingTakesItsKeysAndShowsAtOnceWhenShownAgain) {
    const bool keysWhileHidden = connectWindowDriver()->abilities().keysWhileHidden;
    ViewProcess view;
    ASSERT_TRUE(shows(view, titleScreen()));
    // (A program that has drawn its title screen has waited: a count that
    // stays 0 would be /proc's failing, and prove nothing.)
    ASSERT_GT(view.waits(), 0u) << "no count of the program's waits in /proc";
    view.hide();
    ASSERT_TRUE(drawsNothing(view)) << "frames went on while hidden";
    Board board;
    if (keysWhileHidden) {
        view.type(" ");
        EXPECT_TRUE(drawsNothing(view)) << "frames went on after a key while hidden";
    }
    view.show();
    if (keysWhileHidden) {
        EXPECT_TRUE(shows(view, board.screen())) << "shown again";
    } else {
        EXPECT_TRUE(shows(view, titleScreen())) << "shown again";
        view.type(" ");
        EXPECT_TRUE(shows(view, board.screen())) << "a key once shown again";
    }
    view.hide();
    ASSERT_TRUE(drawsNothing(view));
    view.sendSignal(SIGTERM);
    EXPECT_TRUE(endsCleanly(view, 2s));
}

// A larger window shows the same canvas at a whole scale, centred between
// black bars, every logical pixel a flat block of exactly its colour.
TEST(Window, ScalesTheCanvasKeepingItsAspectRatio) {
    ViewProcess view;
    ASSERT_TRUE(shows(view, titleScreen()));
    const std::pair<int, int> sizes[] = {
        {462, 324},  // 3x, fills the window
        {600, 324},  // 2x, bars left and right
        {308, 500},  // 2x, bars above and below
        {154, 162},  // back to 1x
    };
    for (const auto& [width, height] : sizes) {
        view.resize(width, height);
        for (int i = 0; i < 500 && view.size() != std::make_pair(width, height); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(view.size(), std::make_pair(width, height));
        EXPECT_TRUE(shows(view, titleScreen())) << strf("at %dx%d", width, height);
    }
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view));
}

// A script that fails at once shows its message in the "Runtime Error" box
// until the user presses Return, then ends with its one error line and
// status 1. Where SDL draws the box with zenity (Wayland, and SDL 3 on
// X11), zenity's standard error is the program's: it must add nothing.
// Without zenity, SDL's X11 box draws itself; on Wayland no box can be
// shown, and the program ends with the line of that failure instead.
struct FailingScript {
    const char* name;
    bool zenity;  // zenity on the program's PATH (else PATH holds nothing)
};

void PrintTo(const FailingScript& run, std::ostream* out) {
    *out << run.name;
}

class RuntimeError : public testing::TestWithParam<FailingScript> {};

TEST_P(RuntimeError, TheBoxWaitsForReturnThenTheErrorLineAndStatusOne) {
    const char* program = std::getenv("VIEW_E2E_FAILING_PROGRAM");
    ASSERT_NE(program, nullptr) << "VIEW_E2E_FAILING_PROGRAM is not set";
    const bool zenity = std::system("command -v zenity >/dev/null") == 0;
    const bool selfDrawn = connectWindowDriver()->abilities().selfDrawnMessageBox;
    if (GetParam().zenity && !selfDrawn) {
        ASSERT_TRUE(zenity) << "zenity is not installed (scripts/setup wayland installs it)";
    }
    char emptyName[] = "/tmp/view-path-XXXXXX";
    const std::string empty = mkdtemp(emptyName) != nullptr ? emptyName : "/nonexistent";
    Environment environment;
    if (!GetParam().zenity) {
        environment.emplace_back("PATH", empty);
    }
    ViewProcess view({}, environment, Expect::NoWindow, program);
    const bool seen = view.driver().dismissBox([&] { return view.running(); }, patient(20s));
    rmdir(empty.c_str());
    std::optional<Ending> ending = view.waitForExit(1s);
    ASSERT_TRUE(ending) << "still running 20 s after it started (killed)";
    const bool boxShown = GetParam().zenity || selfDrawn;
    EXPECT_EQ(seen, boxShown) << "whether the box was shown";
    EXPECT_TRUE(ending->exited);
    EXPECT_EQ(ending->code, 1);
    EXPECT_EQ(ending->err, boxShown ? "error: LuaRuntime\n" : "error: SdlError\n")
        << "the program's line alone";
    EXPECT_EQ(ending->out, "");
}

INSTANTIATE_TEST_SUITE_P(Script, RuntimeError,
                         testing::Values(FailingScript{"WithZenity", true},
                                         FailingScript{"WithoutZenity", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A screen reader on a session bus of the row's own, as a desktop has one:
// dbus-daemon, which starts the accessibility launcher (at-spi2-core) when
// it is first asked for, and tests/e2e/screen_reader.py reading the AT-SPI
// bus, asked one command a line.
class ScreenReader {
public:
    ScreenReader() {
        int address[2];
        if (pipe(address) != 0) {
            throw std::runtime_error("no pipe");
        }
        bus_ = fork();
        if (bus_ == 0) {
            dup2(address[1], STDOUT_FILENO);
            // The launcher keeps the setting in GSettings: in memory, never
            // in the user's.
            setenv("GSETTINGS_BACKEND", "memory", 1);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr);
            _exit(127);
        }
        close(address[1]);
        address_ = readLine(address[0]);
        close(address[0]);
        if (address_.empty()) {
            throw std::runtime_error("dbus-daemon gave no address");
        }
        int ask[2];
        int answer[2];
        if (pipe(ask) != 0 || pipe(answer) != 0) {
            throw std::runtime_error("no pipe");
        }
        reader_ = fork();
        if (reader_ == 0) {
            dup2(ask[0], STDIN_FILENO);
            dup2(answer[1], STDOUT_FILENO);
            close(ask[1]);
            close(answer[0]);
            setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
            const std::string timeout = strf("%lld", static_cast<long long>(patient(10s).count() / 1000));
            // Debian's own Python, which has its AT-SPI bindings.
            execl("/usr/bin/python3", "python3", VIEW_E2E_SCREEN_READER, timeout.c_str(), nullptr);
            _exit(127);
        }
        close(ask[0]);
        close(answer[1]);
        ask_ = ask[1];
        answer_ = answer[0];
    }
    ~ScreenReader() {
        close(ask_);  // the reader ends at the end of its input
        close(answer_);
        for (pid_t child : {reader_, bus_}) {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
        }
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // What the program is started with: this bus.
    Environment environment() const {
        return {{"DBUS_SESSION_BUS_ADDRESS", address_}};
    }

    std::string ask(const std::string& command) {
        const std::string line = command + "\n";
        if (write(ask_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return "";
        }
        return readLine(answer_);
    }

    // The screen's text, and the text inserted next; "null" when none
    // came (the reader's JSON strings, their escapes undone).
    std::string text() {
        return unquoted(ask("text"));
    }
    std::string heard() {
        return unquoted(ask("heard"));
    }

private:
    static std::string readLine(int from) {
        std::string line;
        char c = 0;
        while (read(from, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    static std::string unquoted(const std::string& json) {
        if (json.size() < 2 || json.front() != '"') {
            return json;
        }
        std::string text;
        for (std::size_t i = 1; i + 1 < json.size(); ++i) {
            if (json[i] == '\\' && i + 2 < json.size()) {
                const char escaped = json[++i];
                text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            } else {
                text += json[i];
            }
        }
        return text;
    }

    std::string address_;
    pid_t bus_ = -1;
    pid_t reader_ = -1;
    int ask_ = -1;
    int answer_ = -1;
};

// Whether the process has a file whose path holds `name` mapped.
bool maps(pid_t pid, const std::string& name) {
    std::FILE* file = std::fopen(strf("/proc/%d/maps", static_cast<int>(pid)).c_str(), "r");
    if (file == nullptr) {
        return false;
    }
    const std::string all = readAll(file);
    std::fclose(file);
    return all.find(name) != std::string::npos;
}

// With a reader running when the program starts, the reader finds the
// application "view" and reads the screen's rows; after each key, the rows
// that changed are sent to it as they now read.
TEST(ScreenReader, ReadsTheTitleThenTheBoardAndHearsEachMove) {
    ScreenReader reader;
    ASSERT_EQ(reader.ask("on"), "ok");
    ViewProcess view({}, reader.environment());
    ASSERT_TRUE(shows(view, titleScreen()));
    EXPECT_EQ(reader.text(), titleScreen());
    // The window has the keyboard focus (the keys go to it): so has the
    // screen, for the reader.
    EXPECT_EQ(reader.ask("focused"), "true");
    view.type(" ");
    Board board;
    ASSERT_TRUE(shows(view, board.screen()));
    EXPECT_EQ(reader.text(), board.screen());
    // The cursor's row, the one row that changes, is heard as it now reads
    // (after the rows the board brought, which may still be on their way).
    view.type("d");
    ++board.px;
    ASSERT_TRUE(shows(view, board.screen()));
    const std::string row = board.screen().substr((board.py - 1) * (kColumns + 1), kColumns);
    std::string heard;
    do {
        heard = reader.heard();
    } while (heard != row && heard != "null");
    EXPECT_EQ(heard, row);
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view));
}

// With none running, the program puts nothing on the bus and loads none of
// it; switched on while the program runs (a desktop's setting), the reader
// finds it, with the screen as it is.
TEST(ScreenReader, NoneRunningMakesNoAccessibleUntilOneIsSwitchedOn) {
    ScreenReader reader;
    ViewProcess view({}, reader.environment());
    ASSERT_TRUE(shows(view, titleScreen()));
    // A key taken: the program's first frames, and its question to the
    // bus, are behind it.
    view.type(" ");
    Board board;
    ASSERT_TRUE(shows(view, board.screen()));
    EXPECT_EQ(reader.ask("apps"), "0");
    EXPECT_FALSE(maps(view.pid(), "view-screen-reader.so"));
    EXPECT_FALSE(maps(view.pid(), "libatk"));
    ASSERT_EQ(reader.ask("on"), "ok");
    EXPECT_EQ(reader.text(), board.screen());
    EXPECT_EQ(reader.ask("apps"), "1");
    EXPECT_TRUE(maps(view.pid(), "view-screen-reader.so"));
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view));
}

}  // namespace
}  // namespace e2e
