// The error line on a pipe whose reader has gone (POSIX: on Linux the write
// would raise SIGPIPE; Windows has no such signal, and the Wine end-to-end
// suite checks the exit status there), the stream kept for that line alone
// while a box runs a helper program, and a program started with its standard
// streams closed (POSIX descriptors take the lowest free number).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "faults.h"
#include "view/program.h"

namespace {

// A caller's own handler: the write must not reach it either.
void onBrokenPipe(int) {
    std::_Exit(4);
}

TEST(ErrorLineDeathTest, AStreamWhoseReaderHasGoneIsAFailedWriteNotTheEnd) {
    // Without care the write raises SIGPIPE, and the process dies of it (or
    // runs its caller's handler) instead of going on to exit with status 1.
    // Whatever the action was before, it is the action afterwards: the
    // program may be started by a shell or runner that ignores SIGPIPE.
    struct Row {
        const char* name;
        void (*action)(int);
    };
    const std::vector<Row> rows = {
        {"default action", SIG_DFL},
        {"ignored", SIG_IGN},
        {"a handler", onBrokenPipe},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                test::resetFaults();
                test::faults.captureStderr = false;
                struct sigaction given {};
                given.sa_handler = row.action;
                sigemptyset(&given.sa_mask);
                sigaddset(&given.sa_mask, SIGUSR1);
                given.sa_flags = SA_RESTART;
                struct sigaction before {};  // as the system reports it back
                int ends[2];
                if (sigaction(SIGPIPE, &given, nullptr) != 0 || sigaction(SIGPIPE, nullptr, &before) != 0 ||
                    pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], STDERR_FILENO) < 0) {
                    std::_Exit(2);
                }
                view::writeErrorLine(view::HostError::SdlError);
                struct sigaction after {};
                sigaction(SIGPIPE, nullptr, &after);
                const bool same = after.sa_handler == before.sa_handler && after.sa_flags == before.sa_flags &&
                                  sigismember(&after.sa_mask, SIGUSR1) == 1;
                std::_Exit(same ? 1 : 3);
            },
            testing::ExitedWithCode(1), "");
    }
}

TEST(ErrorLineDeathTest, WhatTheBoxsHelperWritesStaysOffStandardError) {
    // SDL 3's box on Linux runs zenity, which writes GTK's and Mesa's
    // warnings to the standard error it inherits; a shell stands in for it
    // here. Only the program's line reaches the stream.
    EXPECT_EXIT(
        {
            test::resetFaults();
            test::faults.captureStderr = false;
            test::faults.duringMessageBox = [] {
                (void)std::system("echo 'Gtk-WARNING **: the box helper speaks' >&2");
            };
            const int status = view::runProgram("error('boom')");
            std::_Exit(test::record.messageBoxes.size() == 1 ? status : 3);
        },
        ::testing::ExitedWithCode(1), "^error: LuaRuntime\n$");
}

// Whether the descriptor is open on the null device.
bool onNullDevice(int descriptor) {
    struct stat null {};
    struct stat opened {};
    return stat("/dev/null", &null) == 0 && fstat(descriptor, &opened) == 0 && S_ISCHR(opened.st_mode) &&
           opened.st_rdev == null.st_rdev;
}

TEST(StandardStreamsDeathTest, AStreamClosedAtStartIsTheNullDeviceAndNeverTheDisplay) {
    // Started with standard error closed, the program's display connection
    // would be descriptor 2, and the box's quieting of standard error would
    // cut it: SDL's next round trip to the display, which SDL makes around
    // its box, ends the process inside Xlib (the query of the
    // display's bounds here stands for it). A closed standard input would be the connection too, inherited
    // by the box's helper as its input.
    struct Row {
        const char* name;
        std::vector<int> closed;
        const char* line;  // on standard error, when it is open
    };
    const std::vector<Row> rows = {
        {"standard error", {STDERR_FILENO}, ""},
        {"all three", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}, ""},
        {"standard input", {STDIN_FILENO}, "^error: LuaRuntime\n$"},
        {"standard output", {STDOUT_FILENO}, "^error: LuaRuntime\n$"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                test::resetFaults();
                test::faults.captureStderr = false;
                test::faults.duringMessageBox = [] {
                    SDL_Rect bounds;
                    (void)SDL_GetDisplayUsableBounds(0, &bounds);
                };
                // Exactly the row's streams closed, whatever the test was started with.
                for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
                    if (fcntl(descriptor, F_GETFD) < 0 &&
                        dup2(open("/dev/null", O_RDWR | O_CLOEXEC), descriptor) != descriptor) {
                        std::_Exit(5);
                    }
                }
                for (int descriptor : row.closed) {
                    close(descriptor);
                }
                const int status = view::runProgram("error('boom')");
                for (int descriptor : row.closed) {
                    if (!onNullDevice(descriptor)) {
                        std::_Exit(3);
                    }
                }
                std::_Exit(status == 1 && test::record.messageBoxes.size() == 1 ? 0 : 4);
            },
            ::testing::ExitedWithCode(0), row.line);
    }
}

}  // namespace
