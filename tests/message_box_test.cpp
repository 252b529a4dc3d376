// The "Runtime Error" box shown for real on the test display, and dismissed
// the way a user does: with the Return key, through the window driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "faults.h"
#include "program.h"
#include "view/program.h"
#include "window_driver.h"

namespace {

TEST(ProgramOutcome, TheRealBoxIsShownAndDismissedByAKey) {
    test::resetFaults();
    test::faults.showRealMessageBox = true;
    // A user who reads the box and presses Return, on a connection of its
    // own, while the program runs (20 s at most).
    std::atomic<bool> running = true;
    bool seen = false;
    std::thread user([&] {
        try {
            seen = e2e::connectWindowDriver()->dismissBox([&] { return running.load(); },
                                                          std::chrono::seconds(20));
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    });
    EXPECT_EQ(view::runProgram("error('shown for real')"), 1);
    running = false;
    user.join();
    EXPECT_TRUE(seen) << "the box never appeared";
    EXPECT_EQ(test::record.stderrBytes, "error: LuaRuntime\n");
    ASSERT_EQ(test::record.messageBoxes.size(), 1u);
    EXPECT_EQ(test::record.messageBoxes[0].message, "[string \"...\"]:1: shown for real");
    test::endProgram();
}

}  // namespace
