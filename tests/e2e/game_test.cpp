// The shipped program in a real window on the X server, played the way a new
// user plays it: start it, read the screen, press keys, resize and close it.
#include <signal.h>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <thread>
#include <tuple>

#include "expect.h"
#include "screen.h"
#include "x11_driver.h"

namespace e2e {
namespace {

TEST(Window, IsTitledViewAndSizedToTheGameGrid) {
    ViewSession view;
    ASSERT_TRUE(shows(view, titleScreen()));
    EXPECT_EQ(view.netWmName(), "view");
    EXPECT_EQ(view.wmName(), "view");
    EXPECT_EQ(view.size(), std::make_pair(154, 162));
    EXPECT_TRUE(view.resizable());
    view.pressKeysym(XK_Escape);
    EXPECT_TRUE(endsCleanly(view));
}

// Arguments are ignored: the same title screen as without them (see
// Leaving), and Escape ends the program cleanly.
class Arguments : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Arguments, ChangeNothing) {
    ViewSession view(GetParam());
    ASSERT_TRUE(shows(view, titleScreen()));
    view.pressKeysym(XK_Escape);
    EXPECT_TRUE(endsCleanly(view));
}

INSTANTIATE_TEST_SUITE_P(Game, Arguments,
                         testing::Values(std::vector<std::string>{"--help", "-x", "junk", ""},
                                         std::vector<std::string>{"/etc/passwd", "--", "42"}),
                         [](const auto& info) { return strf("Junk%zu", info.index); });

TEST(Game, TitleWaitsForSpaceThenTheCursorMovesAndClamps) {
    ViewSession view;
    ASSERT_TRUE(shows(view, titleScreen()));
    // Keys other than Space and Escape leave the title screen waiting; if one
    // of them started the game, the Space below would dig instead.
    view.type("adwsx1");
    view.pressKeysym(XK_Return);
    view.type(" ");
    Board board;
    ASSERT_TRUE(shows(view, board.screen())) << "after Space on the title screen";

    // Each step that cannot move the cursor is followed by one that does, so
    // a cursor that ran off the board would show.
    const struct {
        const char* keys;
        int px, py;
    } steps[] = {
        {"a", 4, 5},           {"d", 5, 5}, {"w", 5, 4}, {"s", 5, 5},
        {"aaaaaa", 1, 5},      {"d", 2, 5},  // stops at the left edge
        {"ddddddddddd", 9, 5}, {"a", 8, 5},  // at the right edge
        {"wwwwwwwwwww", 8, 1}, {"s", 8, 2},  // on the top row
        {"sssssssssss", 8, 9}, {"w", 8, 8},  // on the bottom row
        {"x1q", 8, 8},         {"a", 7, 8},  // other keys change nothing
    };
    for (const auto& step : steps) {
        view.type(step.keys);
        board.px = step.px;
        board.py = step.py;
        ASSERT_TRUE(shows(view, board.screen())) << "after keys \"" << step.keys << "\"";
    }
    view.pressKeysym(XK_Escape);
    EXPECT_TRUE(endsCleanly(view));
}

// Digs cell after cell until a mine turns up, checking every dug cell.
TEST(Game, DiggingRevealsCellsUntilAMineEndsTheGame) {
    ViewSession view;
    ASSERT_TRUE(shows(view, titleScreen()));
    view.type(" ");
    Board board;
    ASSERT_TRUE(shows(view, board.screen()));

    // The first dig, away from the centre, always finds a blank: the board
    // is dealt around it.
    moveCursor(view, board, 3, 7);
    view.type(" ");
    board.cell(3, 7) = ' ';
    ASSERT_TRUE(shows(view, board.screen())) << "after the first dig";

    // Every cell, row by row in a zigzag; (3, 7) again changes nothing.
    digUntilAMine(view, board);
}

// Every way of ending the program while it waits for a key, on the title
// screen and during a game: exit status 0 and no output.
enum class Where { Title, Playing };
enum class How { Escape, CloseRequest, Sigterm, Sigint };

class Leaving : public testing::TestWithParam<std::tuple<Where, How>> {};

TEST_P(Leaving, IsCleanWhileWaiting) {
    const auto [where, how] = GetParam();
    ViewSession view;
    ASSERT_TRUE(shows(view, titleScreen()));
    if (where == Where::Playing) {
        view.type(" d ");
        Board board;
        board.px = 6;
        board.cell(6, 5) = ' ';
        ASSERT_TRUE(shows(view, board.screen()));
    }
    switch (how) {
    case How::Escape:
        view.pressKeysym(XK_Escape);
        break;
    case How::CloseRequest:
        view.requestClose();
        break;
    case How::Sigterm:
        view.sendSignal(SIGTERM);
        break;
    case How::Sigint:
        view.sendSignal(SIGINT);
        break;
    }
    EXPECT_TRUE(endsCleanly(view));
}

std::string leavingName(const testing::TestParamInfo<std::tuple<Where, How>>& info) {
    static const char* const where[] = {"OnTitle", "WhilePlaying"};
    static const char* const how[] = {"Escape", "CloseRequest", "Sigterm", "Sigint"};
    return std::string(how[static_cast<int>(std::get<1>(info.param))]) +
           where[static_cast<int>(std::get<0>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Game, Leaving,
    testing::Combine(testing::Values(Where::Title, Where::Playing),
                     testing::Values(How::Escape, How::CloseRequest, How::Sigterm, How::Sigint)),
    leavingName);

// A larger window shows the same canvas at a whole scale, centred between
// black bars, every logical pixel a flat block of exactly its colour.
TEST(Window, ScalesTheCanvasKeepingItsAspectRatio) {
    ViewSession view;
    ASSERT_TRUE(shows(view, titleScreen()));
    const std::pair<int, int> sizes[] = {
        {462, 324},  // 3x, fills the window
        {600, 324},  // 2x, bars left and right
        {308, 500},  // 2x, bars above and below
        {154, 162},  // back to 1x
    };
    for (const auto& [width, height] : sizes) {
        view.resize(width, height);
        for (int i = 0; i < 500 && view.size() != std::make_pair(width, height); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(view.size(), std::make_pair(width, height));
        EXPECT_TRUE(shows(view, titleScreen())) << strf("at %dx%d", width, height);
    }
    view.pressKeysym(XK_Escape);
    EXPECT_TRUE(endsCleanly(view));
}

}  // namespace
}  // namespace e2e
