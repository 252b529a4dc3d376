// The "Runtime Error" box shown for real on the X server, and dismissed the
// way a user does: with the Return key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "faults.h"
#include "program.h"
#include "view/program.h"

namespace {

TEST(ProgramOutcome, TheRealBoxIsShownAndDismissedByAKey) {
    test::resetFaults();
    test::faults.showRealMessageBox = true;
    // A user who reads the box and presses Return.
    std::thread user([] {
        std::system(
            "box() { xwininfo -root -tree | awk '/\"Runtime Error\"/ { print $1; exit }'; }; "
            "for i in $(seq 100); do [ -n \"$(box)\" ] && break; sleep 0.1; done; "
            "for i in $(seq 40); do w=$(box); [ -z \"$w\" ] && exit 0; "
            "xdotool windowfocus \"$w\" 2>/dev/null; sleep 0.2; xdotool key Return; sleep 0.3; done");
    });
    EXPECT_EQ(view::runProgram("error('shown for real')"), 1);
    user.join();
    EXPECT_EQ(test::record.stderrBytes, "error: LuaRuntime\n");
    ASSERT_EQ(test::record.messageBoxes.size(), 1u);
    EXPECT_EQ(test::record.messageBoxes[0].message, "[string \"...\"]:1: shown for real");
    test::endProgram();
}

}  // namespace
