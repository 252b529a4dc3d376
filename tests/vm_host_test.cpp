// How a script run ends: success, the error box and the error names.
#include <gtest/gtest.h>

#include <lua.h>

#include <string>
#include <vector>

#include "faults.h"
#include "program.h"
#include "view/program.h"
#include "view/vm_host.h"

namespace {

using RunOutcome = test::ProgramTest;

TEST_F(RunOutcome, AScriptThatReturnsSucceedsWithoutABox) {
    EXPECT_TRUE(test::runLuau("local x = 1 return x").has_value());
    EXPECT_TRUE(test::record.messageBoxes.empty());
}

// The message is a prefix the box text must start with; except for the stack overflow row, it must
// also be the whole text.
struct ErrorCase {
    const char* source;
    const char* message;
};

TEST_F(RunOutcome, ARuntimeErrorShowsItsTextInTheBox) {
    const std::vector<ErrorCase> cases = {
        {"local a = 1\nlocal b = 2\nerror('boom')", "[string \"...\"]:3: boom"},
        {"\n\n\n\nlocal t = nil\nlocal x = t.field", "[string \"...\"]:6: attempt to index nil with 'field'"},
        {"error('no position', 0)", "no position"},
        {"error(42)", "[string \"...\"]:1: 42"},
        {"error(0.5, 2)", "0.5"},
        {"error({})", ""},
        {"error(nil)", ""},
        {"error(true)", ""},
        {"error('a\\0b')", "[string \"...\"]:1: a"},
        {"local function f() return 1 + f() end f()", "[string \"...\"]:1: stack overflow"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.source);
        // Boxes accumulate across runs, and the checks below expect this case's box alone, at
        // index 0.
        test::record.messageBoxes.clear();
        EXPECT_EQ(test::runLuau(c.source), std::unexpected(view::HostError::LuaRuntime));
        ASSERT_EQ(test::record.messageBoxes.size(), 1u);
        const test::MessageBox& box = test::record.messageBoxes[0];
        EXPECT_EQ(box.flags, static_cast<Uint32>(SDL_MESSAGEBOX_ERROR));
        EXPECT_EQ(box.title, "Runtime Error");
        EXPECT_EQ(box.message.substr(0, std::string(c.message).size()), c.message);
        // An empty expected message is a prefix of anything, so only this exact comparison proves
        // those boxes are empty.
        if (std::string(c.message).find("stack overflow") == std::string::npos) {
            EXPECT_EQ(box.message, c.message);
        }
        EXPECT_EQ(box.parent, view::processDisplay.window);
        EXPECT_EQ(lua_gettop(view::vmState), 0) << "the error value is removed after the box";
    }
}

TEST_F(RunOutcome, ASyntaxErrorIsALoadFailureWithNoBox) {
    for (const char* source : {"local = 1", "x = = 2", "end", "\"unfinished"}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(test::runLuau(source), std::unexpected(view::HostError::LuaError));
        EXPECT_TRUE(test::record.messageBoxes.empty());
    }
}

TEST_F(RunOutcome, RunningOutOfMemoryShowsTheVmsText) {
    // The limit is relative to the bytes already live, leaving 4 MiB for the script. Appending #t
    // makes each string distinct, so interning cannot share them, and t keeps them from being
    // collected: about 4,000 strings of 1,000 bytes reach the limit.
    test::faults.liveByteLimit = test::heapLiveBytes() + (4 << 20);
    EXPECT_EQ(test::runLuau("local t = {} while true do t[#t + 1] = string.rep('x', 1000) .. #t end"),
              std::unexpected(view::HostError::OutOfMemory));
    ASSERT_EQ(test::record.messageBoxes.size(), 1u);
    EXPECT_EQ(test::record.messageBoxes[0].message, "not enough memory");
}

TEST_F(RunOutcome, ABoxThatCannotBeShownGivesSdlErrorAndLeavesTheValue) {
    test::faults.messageBoxResult = -1;
    EXPECT_EQ(test::runLuau("error('hidden')"), std::unexpected(view::HostError::SdlError));
    EXPECT_EQ(test::record.messageBoxes.size(), 1u);
    // The error value is still on the stack here, where a box that was shown leaves the top at 0.
    EXPECT_EQ(lua_gettop(view::vmState), 1);
}

TEST(RunStatus, EveryProtectedCallStatusHasAnOutcome) {
    EXPECT_EQ(view::errorForStatus(LUA_ERRRUN), view::HostError::LuaRuntime);
    EXPECT_EQ(view::errorForStatus(LUA_ERRMEM), view::HostError::OutOfMemory);
    EXPECT_EQ(view::errorForStatus(LUA_ERRERR), view::HostError::LuaMsgHandler);
    // Statuses without an outcome of their own fall back to LuaRuntime. That includes
    // LUA_ERRSYNTAX, so the LuaError of a script that does not load cannot come from this mapping.
    for (int status : {int{LUA_YIELD}, int{LUA_ERRSYNTAX}, 6, 99, -1}) {
        EXPECT_EQ(view::errorForStatus(status), view::HostError::LuaRuntime) << status;
    }
}

TEST(ProgramOutcome, EachOutcomeEndsWithItsLineAndStatus) {
    struct Case {
        const char* source;
        int status;
        const char* line;
        std::size_t boxes;
        int boxResult;
    };
    // The second and last rows run the same script; only the box's result turns LuaRuntime into
    // SdlError.
    const std::vector<Case> cases = {
        {"locate(1, 1, 'fine')", 0, "", 0, 0},
        {"error('boom')", 1, "error: LuaRuntime\n", 1, 0},
        {"local = 1", 1, "error: LuaError\n", 0, 0},
        {"error('boom')", 1, "error: SdlError\n", 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The reset comes before this row's box result is set, so that it cannot undo it.
        test::resetFaults();
        test::faults.messageBoxResult = c.boxResult;
        EXPECT_EQ(view::runProgram(c.source), c.status);
        EXPECT_EQ(test::record.stderrBytes, c.line);
        EXPECT_EQ(test::record.messageBoxes.size(), c.boxes);
        if (c.boxes != 0) {
            // The line comes after the box, and the window is still there.
            EXPECT_EQ(test::record.calls.back(), "stderr");
            EXPECT_EQ(std::count(test::record.calls.begin(), test::record.calls.end(), "SDL_DestroyWindow"), 0);
        }
        test::endProgram(c.status == 0);
    }
}

}  // namespace
