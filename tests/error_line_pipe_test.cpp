// The error line on a pipe whose reader has gone (POSIX: on Linux the write
// would raise SIGPIPE; Windows has no such signal, and the Wine end-to-end
// suite checks the exit status there).
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "faults.h"
#include "view/program.h"

namespace {

TEST(ErrorLineDeathTest, AStreamWhoseReaderHasGoneIsAFailedWriteNotTheEnd) {
    // Without care the write raises SIGPIPE, and the process dies of it
    // instead of going on to exit with status 1.
    EXPECT_EXIT(
        {
            test::resetFaults();
            test::faults.captureStderr = false;
            int ends[2];
            if (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], STDERR_FILENO) < 0) {
                std::_Exit(2);
            }
            view::writeErrorLine(view::HostError::SdlError);
            struct sigaction after {};
            sigaction(SIGPIPE, nullptr, &after);
            std::_Exit(after.sa_handler == SIG_DFL ? 1 : 3);  // SIGPIPE as it was
        },
        testing::ExitedWithCode(1), "");
}

}  // namespace
