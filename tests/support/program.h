// Running the program, or parts of it, more than once in one test process.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "view/host_error.h"

namespace test {

// Start-up and the VM, as the program makes them; failures are test failures.
void startProgram();

// Releases whatever a run left behind (unless `shutdownRan`), then clears the
// process-wide state and the fault record so that the next run starts fresh.
void endProgram(bool shutdownRan = false);

// A script run through the program's VM, with its outcome.
view::Status runLuau(std::string_view source);

// Ends the script waiting in getkey with a run-time error carrying `why`. For
// test "users" that have no key left for the screen they see: the test then
// fails at once instead of waiting for a key that never comes.
[[noreturn]] void stopScript(const std::string& why);

// A test with the program started (events SDL queued while the window opened
// dropped, and the window events the desktop sends it later too) and ended
// afterwards.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a script that must succeed; a failure shows the text of its box.
    static void run(std::string_view source);
};

}  // namespace test
