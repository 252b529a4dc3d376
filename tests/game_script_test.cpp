// The built-in game played through the program's own key wait loop: a test
// "user" looks at the grid each time the game waits, then presses a key.
// math.random is replaced before the game runs, so the deal is known.
#include <gtest/gtest.h>

#include <lua.h>

#include <functional>
#include <string>
#include <vector>

#include "faults.h"
#include "program.h"
#include "view/assets.h"
#include "view/program.h"
#include "view/vm_host.h"

namespace {

constexpr int kSpace = 44, kEscape = 41, kA = 4, kD = 7, kW = 26, kS = 22, kB = 5, kReturn = 40;

// The screen as 10 rows of 19 characters.
using Screen = std::vector<std::string>;

Screen screen() {
    const view::TextDisplay& d = view::processDisplay;
    Screen rows;
    for (std::uint32_t row = 0; row < d.rows; ++row) {
        rows.emplace_back(reinterpret_cast<const char*>(d.cells.data) + row * d.columns, d.columns);
    }
    return rows;
}

const Screen kTitle = {
    "                   ", "                   ", "       mines       ", "      by  zub      ",
    "                   ", "                   ", "                   ", "                   ",
    "    press space    ", "                   ",
};

// The board as the game draws it: `cells` gives the 9 x 9 characters shown,
// row by row, and the cursor sits at (px, py).
Screen board(const std::vector<std::string>& cells, int px, int py, const std::string& last = "") {
    Screen rows;
    for (int y = 1; y <= 9; ++y) {
        std::string row(19, ' ');
        for (int x = 1; x <= 9; ++x) {
            row[2 * x - 1] = cells[y - 1][x - 1];
        }
        if (y == py) {
            row[2 * px - 2] = '[';
            row[2 * px] = ']';
        }
        rows.push_back(row);
    }
    rows.push_back(last.empty() ? std::string(19, ' ') : last);
    return rows;
}

const std::vector<std::string> kHidden(9, ".........");

struct Step {
    std::function<void()> check;  // what the user sees while the game waits
    int key;                      // then presses this
};

class Game : public test::ProgramTest {
protected:
    // `draws` are the values math.random gives, in turn, from the first call.
    // Plays the steps and returns how the script ended.
    view::Status play(const std::vector<int>& draws, std::vector<Step> steps) {
        std::string prelude = "local draws = {";
        for (int draw : draws) {
            prelude += std::to_string(draw) + ",";
        }
        prelude += R"(}
            drawsMade = 0
            math.random = function(low, high)
                assert(low == 1 and high == 4, 'math.random(1, 4) expected')
                drawsMade += 1
                return draws[(drawsMade - 1) % #draws + 1]
            end)";
        EXPECT_TRUE(test::runLuau(prelude).has_value());

        std::size_t next = 0;
        waits = 0;
        test::faults.onIdle = [&] {
            ++waits;
            if (next == steps.size()) {
                std::string shown;
                for (const std::string& row : screen()) {
                    shown += "\n|" + row + "|";
                }
                ADD_FAILURE() << "the game still waits after the last step, showing:" << shown;
                test::stopScript("no key left for this screen");
            }
            SCOPED_TRACE(testing::Message() << "step " << next);
            steps[next].check();
            const int key = steps[next].key;
            ++next;
            SDL_Event event{};
            event.type = SDL_KEYDOWN;
            event.key.keysym.scancode = static_cast<SDL_Scancode>(key);
            SDL_PushEvent(&event);
        };
        view::Status status = view::runBuiltinScript();
        test::faults.onIdle = nullptr;
        EXPECT_EQ(next, steps.size()) << "the game ended before the last step";
        return status;
    }

    static int drawsMade() {
        lua_getfield(view::vmState, LUA_GLOBALSINDEX, "drawsMade");
        int made = lua_tointeger(view::vmState, -1);
        lua_settop(view::vmState, -2);
        return made;
    }

    static Step expect(const Screen& shown, int key) {
        return {[shown] { EXPECT_EQ(screen(), shown); }, key};
    }

    int waits = 0;
};

TEST_F(Game, TheScriptIsPlainAsciiAndResizesBeforeAnyFrame) {
    for (std::size_t i = 0; i < view::builtinScriptSize; ++i) {
        ASSERT_LT(static_cast<unsigned char>(view::builtinScript[i]), 0x80) << "byte " << i;
    }
    EXPECT_TRUE(play({1}, {{[] {
                               EXPECT_EQ(view::processDisplay.columns, 19u);
                               EXPECT_EQ(view::processDisplay.rows, 10u);
                               EXPECT_EQ(test::record.windowSizes,
                                         (std::vector<std::pair<int, int>>{{154, 162}}));
                               EXPECT_EQ(test::record.frames, 0u);
                           },
                           kEscape}})
                    .has_value());
}

TEST_F(Game, TheTitleWaitsForSpaceAndEscapeEndsIt) {
    EXPECT_TRUE(play({1}, {expect(kTitle, kA), expect(kTitle, kB), expect(kTitle, kReturn),
                           expect(kTitle, kW), expect(kTitle, kEscape)})
                    .has_value());
}

TEST_F(Game, SpaceShowsTheHiddenBoardWithTheCursorInTheMiddle) {
    Screen first = board(kHidden, 5, 5);
    EXPECT_EQ(first[4], " . . . .[.]. . . . ");
    EXPECT_TRUE(play({1}, {expect(kTitle, kSpace), expect(first, kB), expect(first, kEscape)})
                    .has_value());
    EXPECT_EQ(drawsMade(), 0) << "no board before the first dig";
}

TEST_F(Game, TheCursorMovesAndStopsAtEveryEdge) {
    std::vector<Step> steps = {expect(kTitle, kSpace)};
    int px = 5, py = 5;
    auto move = [&](int key, int dx, int dy, int times) {
        for (int i = 0; i < times; ++i) {
            steps.push_back(expect(board(kHidden, px, py), key));
            px = std::max(1, std::min(px + dx, 9));
            py = std::max(1, std::min(py + dy, 9));
        }
    };
    move(kA, -1, 0, 6);  // two presses past the left edge
    move(kW, 0, -1, 6);  // and past the top
    move(kD, 1, 0, 10);  // to the right edge and past it
    move(kS, 0, 1, 10);  // to the bottom and past it
    steps.push_back(expect(board(kHidden, 9, 9), kEscape));
    EXPECT_TRUE(play({1}, steps).has_value());
    EXPECT_EQ(board(kHidden, 1, 1)[0], "[.]. . . . . . . . ");
    EXPECT_EQ(board(kHidden, 9, 9)[8], " . . . . . . . .[.]");
}

TEST_F(Game, TheFirstDigDealsRowByRowAndIsAlwaysBlank) {
    // Every draw is the mine: the first dig still comes up blank.
    std::vector<std::string> dug = kHidden;
    dug[2][6] = ' ';
    EXPECT_TRUE(play({4}, {expect(kTitle, kSpace),
                           expect(board(kHidden, 5, 5), kD),
                           expect(board(kHidden, 6, 5), kD),
                           expect(board(kHidden, 7, 5), kW),
                           expect(board(kHidden, 7, 4), kW),
                           expect(board(kHidden, 7, 3), kSpace),
                           {[&] {
                                EXPECT_EQ(screen(), board(dug, 7, 3));
                                EXPECT_EQ(drawsMade(), 81);
                            },
                            kSpace},
                           {[&] {
                                EXPECT_EQ(screen(), board(dug, 7, 3)) << "digging a dug cell again";
                                EXPECT_EQ(drawsMade(), 81) << "only the first dig deals";
                            },
                            kEscape}})
                    .has_value());
}

TEST_F(Game, DiggingASafeCellBlanksItAndAMineLoses) {
    // Draws by row: row 1 is ". * . . . . . . ." and everything else safe.
    std::vector<int> deal(81, 1);
    deal[1] = 4;
    deal[40] = 4;  // the centre: the first dig there is blank all the same
    std::vector<std::string> afterFirst = kHidden;
    afterFirst[4][4] = ' ';
    std::vector<std::string> afterSecond = afterFirst;
    afterSecond[3][4] = ' ';
    std::vector<std::string> lost = afterSecond;
    lost[0][1] = '*';
    // The losing screen keeps the brackets and writes over the board.
    Screen losing = board(lost, 2, 1, "     you  lose     ");
    EXPECT_TRUE(play(deal, {expect(kTitle, kSpace),
                            expect(board(kHidden, 5, 5), kSpace),
                            expect(board(afterFirst, 5, 5), kW),
                            expect(board(afterFirst, 5, 4), kSpace),
                            expect(board(afterSecond, 5, 4), kW),
                            expect(board(afterSecond, 5, 3), kW),
                            expect(board(afterSecond, 5, 2), kW),
                            expect(board(afterSecond, 5, 1), kA),
                            expect(board(afterSecond, 4, 1), kA),
                            expect(board(afterSecond, 3, 1), kA),
                            expect(board(afterSecond, 2, 1), kSpace),
                            expect(losing, kB)})
                    .has_value());
    EXPECT_EQ(losing[0], " .[*]. . . . . . . ");
}

TEST_F(Game, OtherMinesStayHiddenWhenOneIsDug) {
    const std::vector<int> deal(81, 4);  // every cell a mine but the first one dug
    std::vector<std::string> afterFirst = kHidden;
    afterFirst[4][4] = ' ';
    std::vector<std::string> lost = afterFirst;
    lost[4][5] = '*';
    EXPECT_TRUE(play(deal, {expect(kTitle, kSpace), expect(board(kHidden, 5, 5), kSpace),
                            expect(board(afterFirst, 5, 5), kD),
                            expect(board(afterFirst, 6, 5), kSpace),
                            expect(board(lost, 6, 5, "     you  lose     "), kEscape)})
                    .has_value());
}

TEST_F(Game, OneDrawInFourDealsAMine) {
    // Draws 1, 2, 3, 4 in turn: cell i of the deal (row by row, from 0)
    // takes draw i % 4 + 1, so each of the deck's entries is read. Row 5's
    // cells 5..9 are cells 40..44: draws 1 (the first dig), 2, 3, 4, 1.
    std::vector<std::string> dug = kHidden;
    dug[4][4] = ' ';
    std::vector<Step> steps = {expect(kTitle, kSpace), expect(board(kHidden, 5, 5), kSpace)};
    for (int x : {6, 7, 9}) {  // draws 2, 3 and 1: safe
        for (int from = x == 9 ? 7 : x - 1; from < x; ++from) {
            steps.push_back(expect(board(dug, from, 5), kD));
        }
        steps.push_back(expect(board(dug, x, 5), kSpace));
        dug[4][x - 1] = ' ';
    }
    steps.push_back(expect(board(dug, 9, 5), kA));
    steps.push_back(expect(board(dug, 8, 5), kSpace));  // draw 4: the mine
    std::vector<std::string> lost = dug;
    lost[4][7] = '*';
    steps.push_back(expect(board(lost, 8, 5, "     you  lose     "), kEscape));
    EXPECT_TRUE(play({1, 2, 3, 4}, steps).has_value());
    EXPECT_EQ(drawsMade(), 81);
}

TEST_F(Game, EscapeEndsTheGameInEveryState) {
    std::vector<int> deal(81, 1);
    deal[41] = 4;
    const std::vector<std::pair<const char*, std::vector<int>>> routes = {
        {"title", {}},
        {"board not dealt", {kSpace, kD}},
        {"board dealt", {kSpace, kSpace, kA}},
        {"lost", {kSpace, kSpace, kD, kSpace}},
    };
    for (const auto& [state, keys] : routes) {
        SCOPED_TRACE(state);
        std::vector<Step> steps;
        for (int key : keys) {
            steps.push_back({[] {}, key});
        }
        steps.push_back({[] {}, kEscape});
        EXPECT_TRUE(play(deal, steps).has_value());
        test::endProgram();
        test::startProgram();
    }
}

}  // namespace
