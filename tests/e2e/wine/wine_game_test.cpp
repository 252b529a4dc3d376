// view.exe under Wine, on the test run's X server, used the way a Windows
// user uses it: the title screen read back from the window's client area, a
// game played until a mine ends it, Escape, the window's close button and
// Ctrl+C, a start-up failure's error line, and the "Runtime Error" box
// dismissed with Return. Wine draws the window's frame itself here (no window
// manager), so the screens are read from the client area inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "expect.h"
#include "leaving.h"
#include "process.h"
#include "screen.h"

namespace e2e {
namespace {

// Wine is slower to start a program, show a frame and end it than Linux,
// and far slower on a busy machine of two cores. Only a program that never
// gets there waits this long: every wait ends at the event it waits for.
constexpr std::chrono::milliseconds kWine = 60s;

// Escape, the window's close button and Ctrl+C (leaving.h), on the title
// screen and while a game waits for a key. Wine hands a SIGINT of its
// process to the program as it hands it a console's Ctrl+C: as CTRL_C_EVENT
// to the console control handlers, on a thread of its own.
// (GenerateConsoleCtrlEvent needs a console, which Wine 8 gives a program
// only when it is started on a terminal; there it raises Ctrl+C but fails
// for Ctrl+Break. Ctrl+Break and a console closed are the unit tests'.) An
// event no handler takes goes to Wine's default handler, whose "Terminating
// process" line (channel console) would then be on standard error. A
// Windows program gets no SIGTERM: that row is Linux's alone.
class WineLeaving : public testing::TestWithParam<std::tuple<Where, How>> {};

TEST_P(WineLeaving, IsCleanWhileWaiting) {
    const auto [where, how] = GetParam();
    ViewProcess view({VIEW_EXE}, {{"VIEW_WINEDEBUG", "-all,fixme+console"}});
    ASSERT_TRUE(reachesTheKeyWait(view, where, kWine));
    leave(view, how);
    EXPECT_TRUE(endsCleanly(view, kWine));
}

INSTANTIATE_TEST_SUITE_P(
    WineView, WineLeaving,
    testing::Combine(testing::Values(Where::Title, Where::Playing),
                     testing::Values(How::Escape, How::CloseRequest, How::Sigint)),
    [](const auto& info) {
        return leavingName(std::get<0>(info.param), std::get<1>(info.param));
    });

// SDL's own SIGINT handler, reached through the C runtime's, would post a
// quit request too; with it switched off the program's console handler must
// do it alone.
class WineCtrlC : public testing::TestWithParam<Where> {};

TEST_P(WineCtrlC, EndsCleanlyWithoutSdlsSignalHandlers) {
    ViewProcess view({VIEW_EXE}, {{"VIEW_WINEDEBUG", "-all,fixme+console"},
                                  {"SDL_NO_SIGNAL_HANDLERS", "1"}});
    ASSERT_TRUE(reachesTheKeyWait(view, GetParam(), kWine));
    leave(view, How::Sigint);
    EXPECT_TRUE(endsCleanly(view, kWine));
}

INSTANTIATE_TEST_SUITE_P(WineView, WineCtrlC, testing::Values(Where::Title, Where::Playing),
                         [](const auto& info) {
                             return leavingName(info.param, How::Sigint);
                         });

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
    ViewProcess view({VIEW_EXE}, {{"SDL_VIDEODRIVER", "nosuch"}}, Expect::NoWindow);
    const std::optional<Ending> ending = view.waitForExit(kWine);
    ASSERT_TRUE(ending) << "still running after " << kWine.count() << " ms (killed)";
    EXPECT_TRUE(ending->exited);
    EXPECT_EQ(ending->code, 1);
    EXPECT_EQ(ending->err, "error: SdlError\n");
    EXPECT_EQ(ending->out, "");
}

// The error line is lost, and the exit status stays: no signal, no crash.
TEST(WineView, AnErrorLineNobodyReadsStillEndsWithStatusOne) {
    ViewProcess view({VIEW_EXE}, {{"SDL_VIDEODRIVER", "nosuch"}}, Expect::NoWindow,
                     programUnderTest(), ErrorOutput::ReaderGone);
    const std::optional<Ending> ending = view.waitForExit(kWine);
    ASSERT_TRUE(ending) << "still running after " << kWine.count() << " ms (killed)";
    EXPECT_TRUE(ending->exited);
    EXPECT_EQ(ending->code, 1);
    EXPECT_EQ(ending->out, "");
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

// A screen reader's view of the window, through Windows' UI Automation: a
// client (screen_reader_client.exe) run beside the program, as NVDA runs
// beside it, says what it is given, a line each. Wine 8's UI Automation
// carries a client's requests for the window's element and its properties
// to the program's provider, but has no text pattern for a client
// (UiaGetPatternProvider and the TextPattern and TextRange functions are
// not implemented, and CUIAutomation is not registered) and no events
// (UiaAddEvent answers E_NOTIMPL; UiaRaiseNotificationEvent is not
// there): what the client says it cannot do is skipped, saying so. The
// provider's text and ranges are checked in the program's own process too
// (windows_screen_reader_test).
struct ReaderSays {
    std::vector<std::string> lines;
    std::string unsupported;  // the client's "unsupported: ..." lines

    explicit ReaderSays(const std::string& out) {
        for (std::size_t start = 0; start < out.size();) {
            std::size_t end = out.find('\n', start);
            end = end == std::string::npos ? out.size() : end;
            lines.push_back(out.substr(start, end - start));
            if (lines.back().starts_with("unsupported: ")) {
                unsupported += lines.back() + "; ";
            }
            start = end + 1;
        }
    }
    bool has(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The "row: " lines, joined as the screens are.
    ScreenText rows() const {
        ScreenText text;
        for (const std::string& line : lines) {
            if (line.starts_with("row: ")) {
                text += (text.empty() ? "" : "\n") + line.substr(5);
            }
        }
        return text;
    }
};

ReaderSays readerReads() {
    ViewProcess client({VIEW_SCREEN_READER_CLIENT_EXE, "read"}, {}, Expect::NoWindow);
    const std::optional<Ending> ending = client.waitForExit(kWine);
    if (!ending || !ending->exited || ending->code != 0) {
        ADD_FAILURE() << "the client failed: "
                      << (ending ? ending->err : std::string("still running (killed)"));
        return ReaderSays("");
    }
    return ReaderSays(ending->out);
}

TEST(WineScreenReader, FindsTheWindowAsAFocusedDocumentNamedView) {
    ViewProcess view({VIEW_EXE});
    ASSERT_TRUE(shows(view, titleScreen(), kWine));
    const ReaderSays reader = readerReads();
    EXPECT_TRUE(reader.has("name: view")) << reader.unsupported;
    EXPECT_TRUE(reader.has("control type: 50030")) << "a document";
    EXPECT_TRUE(reader.has("keyboard focusable: true"));
    EXPECT_TRUE(reader.has("keyboard focus: true")) << "the window has the focus";
    // A client that has read it changes nothing of the way out.
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view, kWine));
}

TEST(WineScreenReader, ReadsTheTitleAndThenTheBoardWithItsCursor) {
    ViewProcess view({VIEW_EXE});
    ASSERT_TRUE(shows(view, titleScreen(), kWine));
    const ReaderSays title = readerReads();
    if (title.rows().empty() && !title.unsupported.empty()) {
        GTEST_SKIP() << "this UI Automation gives a client no text: " << title.unsupported;
    }
    EXPECT_EQ(title.rows(), titleScreen());
    view.type(" ");
    Board board;
    ASSERT_TRUE(shows(view, board.screen(), kWine));
    EXPECT_EQ(readerReads().rows(), board.screen());
}

TEST(WineScreenReader, HearsAChangeAfterAKeyDuringPlay) {
    ViewProcess view({VIEW_EXE});
    ASSERT_TRUE(shows(view, titleScreen(), kWine));
    view.type(" ");
    Board board;
    ASSERT_TRUE(shows(view, board.screen(), kWine));
    ViewProcess client({VIEW_SCREEN_READER_CLIENT_EXE, "watch"}, {}, Expect::NoWindow);
    const auto deadline = std::chrono::steady_clock::now() + patient(kWine);
    while (client.running() && client.output().find("listening\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    if (!client.running()) {
        const ReaderSays reader(client.ending()->out);
        if (!reader.has("listening")) {
            GTEST_SKIP() << "this UI Automation sends a client no events: " << reader.unsupported;
        }
    }
    ASSERT_NE(client.output().find("listening\n"), std::string::npos)
        << "the client never listened";
    view.type("d");
    board.px += 1;
    ASSERT_TRUE(shows(view, board.screen(), kWine));
    const std::optional<Ending> ending = client.waitForExit(kWine);
    ASSERT_TRUE(ending) << "no event within " << kWine.count() << " ms (killed)";
    EXPECT_TRUE(ReaderSays(ending->out).has("event: 20015")) << "the text changed: " << ending->out;
}

// The box is a window of its own; Return, pressed while it is there, is the
// user reading it and pressing OK (WindowDriver::dismissBox).
TEST(WineView, AFailingScriptShowsItsBoxUntilReturnIsPressed) {
    ViewProcess view({VIEW_FAILING_SCRIPT_EXE}, {}, Expect::NoWindow);
    const bool seen = view.driver().dismissBox([&] { return view.running(); }, patient(kWine));
    const std::optional<Ending> ending = view.waitForExit(kWine);
    ASSERT_TRUE(ending) << "still running after the box (killed)";
    EXPECT_TRUE(seen) << "the box never appeared";
    EXPECT_TRUE(ending->exited);
    EXPECT_EQ(ending->code, 1);
    EXPECT_EQ(ending->err, "error: LuaRuntime\n");
    EXPECT_EQ(ending->out, "");
}

}  // namespace
}  // namespace e2e
