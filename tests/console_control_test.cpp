// Windows console control events (Ctrl+C, Ctrl+Break, closing the console,
// log-off, shutdown): what each one posts, and that one arriving while the
// script waits in getkey ends the program as a closed window does, with
// shutdown and exit status 0. The handler is called as Windows calls it, on a
// thread of its own; the e2e suite raises a real Ctrl+C under Wine.
#include <windows.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "faults.h"
#include "program.h"
#include "view/host_allocator.h"
#include "view/platform.h"
#include "view/program.h"
#include "view/vm_host.h"
#include "windows_console.h"

namespace {

// Takes the quit requests out of SDL's queue and counts them.
int takeQuitRequests() {
    SDL_Event events[8];
    return SDL_PeepEvents(events, 8, SDL_GETEVENT, SDL_QUIT, SDL_QUIT);
}

struct EventRow {
    const char* name;
    DWORD event;
    bool answered;  // the handler keeps it from the next handler
    int quits;      // quit requests posted
};

const std::vector<EventRow> kEvents = {
    {"Ctrl+C", CTRL_C_EVENT, true, 1},
    {"Ctrl+Break", CTRL_BREAK_EVENT, true, 1},
    {"console closed", CTRL_CLOSE_EVENT, true, 1},
    {"log-off", CTRL_LOGOFF_EVENT, true, 1},
    {"shutdown", CTRL_SHUTDOWN_EVENT, true, 1},
    // Values Windows does not use (3 and 4 lie between close and log-off).
    {"event 3", 3, false, 0},
    {"event 4", 4, false, 0},
    {"event 7", 7, false, 0},
};

using ConsoleControl = test::ProgramTest;

TEST_F(ConsoleControl, EachEventPostsWhatItsRowSays) {
    for (const EventRow& row : kEvents) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(view::answerConsoleControl(row.event, 0), row.answered);
        EXPECT_EQ(takeQuitRequests(), row.quits);
    }
}

// From stopQuitRequests on (shutdown, just before SDL_Quit) nothing is
// posted, and the events are still answered, so that none of them can cut
// the orderly end short; startQuitRequests opens the way again.
TEST_F(ConsoleControl, AfterStopQuitRequestsNothingIsPostedButEventsAreAnswered) {
    view::stopQuitRequests();
    for (const EventRow& row : kEvents) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(view::answerConsoleControl(row.event, 0), row.answered);
        EXPECT_EQ(takeQuitRequests(), 0);
    }
    view::startQuitRequests();
    EXPECT_TRUE(view::answerConsoleControl(CTRL_C_EVENT, 0));
    EXPECT_EQ(takeQuitRequests(), 1);
}

// The one quit request per event, however many events come.
TEST_F(ConsoleControl, RepeatedCtrlCPostsOneRequestEach) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(view::answerConsoleControl(CTRL_C_EVENT, 0));
    }
    EXPECT_EQ(takeQuitRequests(), 3);
}

void reportOnStderr(const std::string& line) {
    ::write(STDERR_FILENO, line.data(), line.size());
}

void shutdownAndReport() {
    view::shutdown();
    reportOnStderr("blocks " + std::to_string(view::allocatorUsage(view::hostAllocator()).liveBlocks) +
                   " sdl " + std::to_string(SDL_WasInit(0)) + "\n");
}

struct EndingRow {
    const char* name;
    DWORD event;
    bool waits;  // for the process to end, after posting
};

using ConsoleControlDeathTest = ConsoleControl;

// The handler's thread posts while getkey waits. Ctrl+C and Ctrl+Break return
// at once; a close, log-off or shutdown must still be waiting when shutdown
// has run and exit(0) ends the process, since Windows ends the process as
// soon as the handler returns. A thread that outlives its wait (or a quit
// request getkey never meets) ends the process with a line that fails the
// expectation.
TEST_F(ConsoleControlDeathTest, AnEventWhileGetkeyWaitsShutsDownAndExitsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<EndingRow> rows = {
        {"Ctrl+C", CTRL_C_EVENT, false},
        {"Ctrl+Break", CTRL_BREAK_EVENT, false},
        {"console closed", CTRL_CLOSE_EVENT, true},
        {"log-off", CTRL_LOGOFF_EVENT, true},
        {"shutdown", CTRL_SHUTDOWN_EVENT, true},
    };
    for (const EndingRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                test::endProgram();
                test::faults.captureStderr = false;
                ASSERT_TRUE(view::startUp().has_value());
                ASSERT_TRUE(view::createVm(view::processDisplay, shutdownAndReport).has_value());
                std::thread([row] {
                    Sleep(100);  // getkey is most likely drawing frames by now
                    view::answerConsoleControl(row.event, 120000);
                    if (row.waits) {
                        reportOnStderr("the handler returned before the process ended\n");
                        std::_Exit(4);
                    }
                    Sleep(60000);
                    reportOnStderr("getkey never met the quit request\n");
                    std::_Exit(5);
                }).detach();
                (void)test::runLuau("getkey() locate(1, 1, 'resumed') error('the script went on')");
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(0), "^blocks 0 sdl 0\n$");
    }
}

}  // namespace
