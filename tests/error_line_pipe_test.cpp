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

// The descriptors open on `file`, and how many of them a program started
// now would inherit.
struct Openings {
    int open = 0;
    int inherited = 0;
};

Openings openingsOf(const struct stat& file) {
    Openings found;
    for (int descriptor = 0; descriptor < 1024; ++descriptor) {
        const int flags = fcntl(descriptor, F_GETFD);
        struct stat opened {};
        if (flags >= 0 && fstat(descriptor, &opened) == 0 && opened.st_dev == file.st_dev &&
            opened.st_ino == file.st_ino) {
            found.open += 1;
            found.inherited += (flags & FD_CLOEXEC) == 0 ? 1 : 0;
        }
    }
    return found;
}

TEST(ErrorLineDeathTest, WhileTheBoxIsUpOnlyTheProgramHoldsStandardErrorAndGivesItBack) {
    // SDL 3's box on Linux runs zenity, which writes GTK's and Mesa's
    // warnings to the standard error it inherits; a shell stands in for it
    // here. The stream is the death test's own file, so what reaches it is
    // what reached the real standard error, wherever descriptor 2 pointed.
    // While the box is up no descriptor a helper would inherit is on the
    // stream; afterwards one is (descriptor 2, or, when it could not come
    // back, the copy the line is written through), whatever failed.
    constexpr const char* kHelperLine = "Gtk-WARNING \\*\\*: the box helper speaks\n";
    struct Row {
        const char* name;
        int boxResult;
        std::vector<int> openErrors;
        std::vector<int> dup2Errors;
        bool quieted;   // the helper's line stays off the stream
        bool returned;  // descriptor 2 is on the stream again afterwards
        const char* line;
    };
    const std::vector<Row> rows = {
        {"the box shown", 0, {}, {}, true, true, "error: LuaRuntime\n"},
        {"the box cannot be shown", -1, {}, {}, true, true, "error: SdlError\n"},
        {"no null device to open", 0, {EMFILE}, {}, false, true, "error: LuaRuntime\n"},
        {"standard error cannot be pointed at it", 0, {}, {EBADF}, false, true, "error: LuaRuntime\n"},
        {"its return interrupted once", 0, {}, {0, EINTR}, true, true, "error: LuaRuntime\n"},
        {"standard error cannot come back", 0, {}, {0, EBADF}, true, false, "error: LuaRuntime\n"},
        {"cannot come back, and no box", -1, {}, {0, EBADF}, true, false, "error: SdlError\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                test::resetFaults();
                test::faults.captureStderr = false;
                test::faults.messageBoxResult = row.boxResult;
                static struct stat stream {};
                static Openings during;
                if (fstat(STDERR_FILENO, &stream) != 0) {
                    std::_Exit(2);
                }
                test::faults.duringMessageBox = [] {
                    during = openingsOf(stream);
                    (void)std::system("echo 'Gtk-WARNING **: the box helper speaks' >&2");
                };
                test::faults.openErrors = row.openErrors;
                test::faults.dup2Errors = row.dup2Errors;
                const int status = view::runProgram("error('boom')");
                if (test::record.messageBoxes.size() != 1 || during.inherited != (row.quieted ? 0 : 1)) {
                    std::_Exit(3);
                }
                struct stat last {};
                const bool returned = fstat(STDERR_FILENO, &last) == 0 && last.st_dev == stream.st_dev &&
                                      last.st_ino == stream.st_ino;
                std::_Exit(openingsOf(stream).open == 1 && returned == row.returned ? status : 4);
            },
            ::testing::ExitedWithCode(1), std::string("^") + (row.quieted ? "" : kHelperLine) + row.line + "$");
    }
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
    // its box, ends the process inside Xlib (the query of the display's
    // bounds here stands for it). A closed standard input would be the
    // connection too, inherited by the box's helper as its input.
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
