#include "expect.h"

#include <optional>

namespace e2e {

std::string describe(const ScreenRead& read) {
    std::string text = "+" + std::string(kColumns, '-') + "+\n|";
    for (char c : read.text) {
        text += c == '\n' ? std::string("|\n|") : std::string(1, c);
    }
    text += "|\n+" + std::string(kColumns, '-') + "+\n";
    for (const std::string& fault : read.faults) {
        text += "  " + fault + "\n";
    }
    return text;
}

testing::AssertionResult shows(const ViewSession& view, const ScreenText& expected,
                               std::chrono::milliseconds timeout) {
    ScreenRead last;
    if (waitForScreen(view, {expected}, &last, timeout) == 0) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    if (const std::optional<Ending>& ending = view.ending()) {
        failure << "the program had ended with status " << ending->code << ", stderr \""
                << ending->err << "\"\n";
    }
    return failure << "the window never showed\n"
                   << describe({expected, {}}) << "it showed\n"
                   << describe(last);
}

testing::AssertionResult endsCleanly(ViewSession& view, std::chrono::milliseconds timeout) {
    std::optional<Ending> ending = view.waitForExit(timeout);
    if (!ending) {
        return testing::AssertionFailure()
               << "the program was still running after " << timeout.count() << " ms (killed)";
    }
    if (!ending->exited) {
        return testing::AssertionFailure() << "the program was killed by signal " << ending->code;
    }
    if (ending->code != 0 || !ending->out.empty() || !ending->err.empty()) {
        return testing::AssertionFailure() << "the program exited with status " << ending->code
                                           << ", stdout \"" << ending->out << "\", stderr \""
                                           << ending->err << "\"";
    }
    return testing::AssertionSuccess();
}

void digUntilAMine(ViewSession& view, Board& board, std::chrono::milliseconds timeout) {
    for (int y = 1; y <= kBoardSide; ++y) {
        for (int i = 0; i < kBoardSide; ++i) {
            const int x = y % 2 == 1 ? 1 + i : kBoardSide - i;
            moveCursor(view, board, x, y);
            view.type(" ");
            Board safe = board, lost = board;
            safe.cell(x, y) = ' ';
            lost.cell(x, y) = '*';
            lost.lost = true;
            ScreenRead last;
            const int shown = waitForScreen(view, {safe.screen(), lost.screen()}, &last, timeout);
            ASSERT_NE(shown, -1) << strf("digging (%d, %d) should show\n", x, y)
                                 << describe({safe.screen(), {}}) << "or\n"
                                 << describe({lost.screen(), {}}) << "it showed\n"
                                 << describe(last);
            if (shown == 1) {
                // Any key leaves the losing screen and ends the game.
                view.type("x");
                EXPECT_TRUE(endsCleanly(view, timeout));
                return;
            }
            board = safe;
        }
    }
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view, timeout));
    GTEST_SKIP() << "no mine among all 81 cells (one deal in 10^10)";
}

}  // namespace e2e
