// The text grid on its own: cells, cursor, clearing and resizing.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "faults.h"
#include "view/screen_text.h"
#include "view/text_display.h"

namespace {

using view::TextDisplay;

// One expected cell of the grid. The value is an unsigned byte so that glyph 255 can be listed as
// it is.
struct Cell {
    std::int32_t column;
    std::int32_t row;
    std::uint8_t value;
};

// Gives each test its own blank grid and checks afterwards that the host allocator holds no live
// block, so a test that loses a block fails even if its own expectations hold.
class TextGrid : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetFaults();
        // No window or renderer: the grid needs neither until a frame is drawn.
        auto created = view::createDisplay(view::hostAllocator(), nullptr, nullptr, nullptr, 128, 256);
        ASSERT_TRUE(created.has_value());
        display = *created;
    }
    // The release has to come before the count of live blocks. A test that releases the display
    // itself must leave an empty one behind, since it is released again here.
    void TearDown() override {
        view::releaseDisplay(display);
        EXPECT_EQ(view::allocatorUsage(view::hostAllocator()).liveBlocks, 0u);
        test::resetFaults();
    }

    // Every cell blank except the ones listed.
    void expectCells(const std::vector<Cell>& marked) const {
        // Whole grids are compared, so a write that lands in a cell nobody listed fails the test
        // just as a missing one does.
        std::string expected(display.cells.length, ' ');
        for (const Cell& cell : marked) {
            // Cells are stored row after row: with 21 columns, column 0 of row 1 is index 21.
            expected[cell.row * display.columns + cell.column] = static_cast<char>(cell.value);
        }
        std::string actual(reinterpret_cast<const char*>(display.cells.data), display.cells.length);
        EXPECT_EQ(actual, expected);
    }

    // Overwrites every cell, one full row a call. The value must not be a line feed or a carriage
    // return, which move the cursor and store nothing. The cursor ends past the last column of the
    // last row, so tests that check it must place it again.
    void fill(char value) {
        for (std::int32_t row = 0; row < static_cast<std::int32_t>(display.rows); ++row) {
            view::writeText(display, 0, row, std::string(display.columns, value));
        }
    }

    TextDisplay display;
};

TEST_F(TextGrid, StartsAs21By7BlankCellsWithTheCursorHome) {
    EXPECT_EQ(display.columns, 21u);
    EXPECT_EQ(display.rows, 7u);
    EXPECT_EQ(display.cells.length, 147u);
    expectCells({});
    EXPECT_EQ(display.cursorX, 0);
    EXPECT_EQ(display.cursorY, 0);
    // The 128 by 256 given to createDisplay holds 16 by 16 glyphs of 8 by 16 pixels, one for each
    // value a cell's byte can have.
    EXPECT_EQ(display.atlas.glyphWidth, 8u);
    EXPECT_EQ(display.atlas.glyphHeight, 16u);
    EXPECT_EQ(display.atlas.atlasColumns, 16u);
    EXPECT_EQ(display.atlas.atlasRows, 16u);
}

// A call of writeText on a blank grid, with the cells it must store and the place the cursor must
// reach, which may lie outside the grid.
struct WriteCase {
    const char* name;
    std::int32_t column;
    std::int32_t row;
    std::string text;
    std::vector<Cell> stored;
    std::int32_t cursorX;
    std::int32_t cursorY;
};

// The cursor moves on for each glyph whether or not the glyph is stored. From column 20, "xy"
// stores x in the last column, drops y at column 21 and leaves the cursor at 22; nothing wraps to
// the next row.
TEST_F(TextGrid, WriteTextStoresOnlyInsideTheGridAndMovesTheCursor) {
    // Cursor arithmetic wraps in 32 bits: from INT32_MAX, "ab" has a at INT32_MAX and b at
    // INT32_MIN, and ends at INT32_MIN + 1. The case with byte 0 gives its length of 3, as the
    // string would otherwise end at that byte.
    const std::vector<WriteCase> cases = {
        {"left of the grid", -1, 0, "ab", {{0, 0, 'b'}}, 1, 0},
        {"past the last column", 20, 0, "xy", {{20, 0, 'x'}}, 22, 0},
        {"line feed returns to column 0", 2, 0, "a\nb", {{2, 0, 'a'}, {0, 1, 'b'}}, 1, 1},
        {"above the grid", 0, -1, "ab\ncd", {{0, 0, 'c'}, {1, 0, 'd'}}, 2, 0},
        {"carriage return", 0, 0, "a\rb", {{0, 0, 'b'}}, 1, 0},
        {"carriage return and line feed", 3, 2, "\r\nz", {{0, 3, 'z'}}, 1, 3},
        {"below the last row", 0, 6, "a\nb", {{0, 6, 'a'}}, 1, 7},
        {"largest column wraps, line feed comes back", INT32_MAX, 0, "ab\ncd",
         {{0, 1, 'c'}, {1, 1, 'd'}}, 2, 1},
        {"largest column never reaches the grid", INT32_MAX, 0, "ab", {}, INT32_MIN + 1, 0},
        {"largest row wraps to the most negative", 0, INT32_MAX, "a\nb", {}, 1, INT32_MIN},
        {"most negative column", INT32_MIN, 3, "xyz", {}, INT32_MIN + 3, 3},
        {"empty text only moves the cursor", 5, 5, "", {}, 5, 5},
        {"bytes 0, 9 and 255 are glyphs", 0, 0, std::string("\0\t\xff", 3),
         {{0, 0, 0}, {1, 0, 9}, {2, 0, 255}}, 3, 0},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one grid, so what the last one stored must go first. The cursor needs no
        // reset, because writeText starts from the column and row it is given.
        view::clearAll(display);
        view::writeText(display, c.column, c.row, c.text);
        expectCells(c.stored);
        EXPECT_EQ(display.cursorX, c.cursorX);
        EXPECT_EQ(display.cursorY, c.cursorY);
    }
}

// Zero is not the blank, which is a space. Column 21 of row 0 tells a real bounds check from a
// bare index: 0 * 21 + 21 is the first cell of row 1, which would read as a space.
TEST_F(TextGrid, ReadCellAnswersZeroOutsideTheGrid) {
    view::writeText(display, 20, 6, "q");
    view::writeText(display, 0, 0, "p");
    EXPECT_EQ(view::readCell(display, 20, 6), 'q');
    EXPECT_EQ(view::readCell(display, 0, 0), 'p');
    EXPECT_EQ(view::readCell(display, 1, 0), ' ');
    const std::vector<std::pair<std::int32_t, std::int32_t>> outside = {
        {21, 0}, {0, 7}, {-1, 0}, {0, -1}, {INT32_MIN, 0}, {INT32_MAX, INT32_MAX}};
    for (auto [column, row] : outside) {
        EXPECT_EQ(view::readCell(display, column, row), 0) << column << ", " << row;
    }
}

TEST_F(TextGrid, ClearRowBlanksExactlyOneRowInsideTheGrid) {
    // The row is a 64-bit number and must be checked before it is narrowed: the low 32 bits of
    // both 2^32 and INT64_MIN are zero, so a narrowed row would blank row 0.
    for (std::int64_t row : {std::int64_t{7}, std::int64_t{-1}, std::int64_t{INT64_MIN},
                             std::int64_t{INT64_MAX}, std::int64_t{1} << 32}) {
        fill('x');
        view::clearRow(display, row);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(display.cells.data), 147), std::string(147, 'x'))
            << "row " << row;
    }
    fill('x');
    view::clearRow(display, 6);
    // Row 6 starts at 6 * 21 = 126, so the six rows before it keep their x and the last 21 cells
    // turn blank.
    std::string expected = std::string(126, 'x') + std::string(21, ' ');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(display.cells.data), 147), expected);
}

// A grid size and the window size it must ask for, in pixels: 8 a column and 16 a row, plus 2 on
// each side length. For 19 by 10 that is 19 * 8 + 2 = 154 and 10 * 16 + 2 = 162.
struct ResizeCase {
    std::uint32_t columns;
    std::uint32_t rows;
    int width;
    int height;
};

TEST_F(TextGrid, ResizeGridBlanksEveryCellAndAsksForTheMatchingWindow) {
    // Each size is reached from the one before it, so the list covers shrinking, growing, and
    // going into and out of grids without cells.
    const std::vector<ResizeCase> cases = {
        {19, 10, 154, 162}, {21, 7, 170, 114}, {0, 0, 2, 2}, {5, 0, 42, 2},
        {0, 5, 2, 82},      {1, 1, 10, 18},    {3, 2, 26, 34}, {21, 7, 170, 114},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        // Marks the old cells so that any carried over into the new grid would show up as not
        // blank.
        if (display.cells.length != 0) {
            fill('x');
        }
        test::record.windowSizes.clear();
        ASSERT_TRUE(view::resizeGrid(display, c.columns, c.rows).has_value());
        EXPECT_EQ(display.columns, c.columns);
        EXPECT_EQ(display.rows, c.rows);
        EXPECT_EQ(display.cells.length, std::uint64_t{c.columns} * c.rows);
        // The data pointer is null exactly when there are no cells, also when only one of the two
        // sides is zero.
        EXPECT_EQ(display.cells.data == nullptr, display.cells.length == 0);
        expectCells({});
        EXPECT_EQ(test::record.windowSizes, (std::vector<std::pair<int, int>>{{c.width, c.height}}));
    }
}

// On a desktop that scales (view::windowScale, set here through the seam)
// the window is asked for that multiple of the canvas, both sides, and the
// logical size stays the canvas; a size too large to be multiplied in 32 bits
// on either side (a grid of no rows needs no cells) is asked for unscaled.
TEST_F(TextGrid, ResizeGridAsksForTheWindowAtTheDesktopsWholeScale) {
    // The 2 extra pixels are scaled too: 154 * 2 = 308. The limit is that of a signed int:
    // 200000000 columns make 1600000002 pixels, and twice that is above 2147483647, so the width
    // stays as it is and the height stays 2 as well, not 4.
    const struct {
        int scale;
        ResizeCase grid;
    } cases[] = {
        {2, {19, 10, 308, 324}},
        {3, {19, 10, 462, 486}},
        {2, {0, 0, 4, 4}},
        {2, {3, 2, 52, 68}},
        // 8 x 134217727 + 2 = 2^30 - 6: scales to 2^31 - 12.
        {2, {134217727, 0, 2147483636, 4}},
        {2, {0, 67108863, 4, 2147483620}},  // 16 x 67108863 + 2 = 2^30 - 14
        {2, {200000000, 0, 1600000002, 2}},
        {2, {0, 100000000, 2, 1600000002}},
        {3, {100000000, 0, 800000002, 2}},
        {16, {19, 10, 2464, 2592}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grid.columns << " x " << c.grid.rows << " at scale "
                                        << c.scale);
        test::faults.windowScale = c.scale;
        test::record.windowSizes.clear();
        ASSERT_TRUE(view::resizeGrid(display, c.grid.columns, c.grid.rows).has_value());
        EXPECT_EQ(test::record.windowSizes,
                  (std::vector<std::pair<int, int>>{{c.grid.width, c.grid.height}}));
    }
}

TEST_F(TextGrid, AnEmptyGridStoresAndReadsNothing) {
    for (auto [columns, rows] : {std::pair{0u, 0u}, std::pair{5u, 0u}, std::pair{0u, 5u}}) {
        ASSERT_TRUE(view::resizeGrid(display, columns, rows).has_value());
        // The text is dropped but the cursor still follows it: three columns along, back to column
        // 0 of row 1 by the line feed, then three more, which gives 3 and 1.
        view::writeText(display, 0, 0, "abc\ndef");
        view::clearAll(display);
        view::clearRow(display, 0);
        EXPECT_EQ(view::readCell(display, 0, 0), 0);
        EXPECT_EQ(display.cells.length, 0u);
        EXPECT_EQ(display.cursorX, 3);
        EXPECT_EQ(display.cursorY, 1);
    }
    // Leaving an empty grid takes a fresh block; releasing one returns nothing.
    std::size_t releases = test::record.heapReleases;
    ASSERT_TRUE(view::resizeGrid(display, 2, 2).has_value());
    // Going from 2 by 2 to a grid without cells gives back the one block held, the single release
    // counted below.
    ASSERT_TRUE(view::resizeGrid(display, 0, 3).has_value());
    EXPECT_EQ(test::record.heapReleases, releases + 1);
    view::releaseDisplay(display);
    EXPECT_EQ(test::record.heapReleases, releases + 1);
    // The display has been released already; an empty one leaves TearDown nothing to give back.
    display = {};
}

TEST_F(TextGrid, ResizeGridLeavesEverythingAsItWasWhenTheSizeCannotExist) {
    // The first two fail by one pixel size alone: 2^28 * 8 and 2^27 * 16 are both 2^31, one more
    // than a signed 32-bit int holds. The window for 65536 by 65536 would fit, so there it is the
    // number of cells that is refused.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> impossible = {
        {0x10000000, 1},           // 2^28 columns: the width overflows 32 bits
        {1, 0x08000000},           // 2^27 rows: the height overflows 32 bits
        {65536, 65536},            // 2^32 cells
        {0xFFFFFFFF, 0},           // no cells, but no window either
        {0, 0xFFFFFFFF},
    };
    fill('x');
    test::record.windowSizes.clear();
    std::size_t requests = test::record.heapRequests;
    for (auto [columns, rows] : impossible) {
        EXPECT_EQ(view::resizeGrid(display, columns, rows), std::unexpected(view::HostError::OutOfMemory))
            << columns << " x " << rows;
    }
    EXPECT_EQ(display.columns, 21u);
    EXPECT_EQ(display.rows, 7u);
    EXPECT_EQ(display.cells.length, 147u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(display.cells.data), 147), std::string(147, 'x'));
    EXPECT_TRUE(test::record.windowSizes.empty());
    // The sizes are refused before the heap is asked for anything, so the error does not depend on
    // how much memory there is.
    EXPECT_EQ(test::record.heapRequests, requests);
}

TEST_F(TextGrid, ResizeGridWithoutMemoryKeepsTheGridAndTheWindow) {
    fill('x');
    test::record.windowSizes.clear();
    // Requests are counted from the last reset and the index is 1-based, so one more than the
    // count is the next request. Failing all later ones too means a second attempt could not
    // succeed.
    test::faults.failRequest = test::record.heapRequests + 1;
    test::faults.failFromThenOn = true;
    EXPECT_EQ(view::resizeGrid(display, 200, 100), std::unexpected(view::HostError::OutOfMemory));
    EXPECT_EQ(display.columns, 21u);
    EXPECT_EQ(display.rows, 7u);
    EXPECT_EQ(display.cells.length, 147u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(display.cells.data), 147), std::string(147, 'x'));
    // The window must not be asked to change until the new cells are there, or its size would no
    // longer match the grid that was kept.
    EXPECT_TRUE(test::record.windowSizes.empty());

    // From an empty grid, a failed allocation leaves it empty.
    test::faults = {};
    // Only the faults were cleared, not the record, so the request count runs on and is read again
    // below for the next failure.
    ASSERT_TRUE(view::resizeGrid(display, 0, 0).has_value());
    test::faults.failRequest = test::record.heapRequests + 1;
    EXPECT_FALSE(view::resizeGrid(display, 4, 4).has_value());
    EXPECT_EQ(display.columns, 0u);
    EXPECT_EQ(display.rows, 0u);
    EXPECT_EQ(display.cells.length, 0u);
}

TEST(TextGridCreation, FailsWithoutMemoryForTheCells) {
    test::resetFaults();
    // The record has just been reset, so request 1 is the first that createDisplay makes. This
    // test has no fixture, so it must also clear the fault itself at the end.
    test::faults.failRequest = 1;
    auto created = view::createDisplay(view::hostAllocator(), nullptr, nullptr, nullptr, 128, 256);
    EXPECT_EQ(created, std::unexpected(view::HostError::OutOfMemory));
    test::resetFaults();
}

}  // namespace

// The grid as a screen reader is given it: each cell the character its glyph
// depicts, as the font's header lines name them.
TEST(ScreenText, EachCellIsTheOneCharacterItsGlyphDepicts) {
    const struct {
        std::uint8_t cell;
        const char* character;
    } named[] = {
        {0x00, "\u2502"},  // box drawing vertical line
        {0x0F, "\uFFFD"},  // the placeholder, no character
        {0x20, " "},       {0x22, "\""}, {0x41, "A"}, {0x5C, "\\"}, {0x7E, "~"},
        {0x7F, "\u2591"},  // the checkered patch
        {0x80, " "},       // the other blank
        {0xB0, "\u00C6"},  {0xFF, "\uFFFD"},
    };
    for (const auto& glyph : named) {
        EXPECT_EQ(view::codePageCharacter(glyph.cell), glyph.character) << "cell " << int{glyph.cell};
    }
    // Every one of the 256: one whole code point of UTF-8, none a control.
    for (int cell = 0; cell < 256; ++cell) {
        const std::string_view character = view::codePageCharacter(static_cast<std::uint8_t>(cell));
        ASSERT_FALSE(character.empty()) << cell;
        ASSERT_LE(character.size(), view::kMostCharacterBytes) << cell;
        const auto lead = static_cast<unsigned char>(character[0]);
        // The lead byte gives the length of a UTF-8 sequence: U+00C6 is C3 86, two bytes, and
        // U+2502 is E2 94 82, three.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        EXPECT_EQ(character.size(), length) << cell;
        EXPECT_GE(lead, 0x20u) << cell;
        for (std::size_t i = 1; i < character.size(); ++i) {
            // Bytes after the lead have 10 as their top two bits, so a second character starting
            // inside the cell's text would fail here.
            EXPECT_EQ(static_cast<unsigned char>(character[i]) & 0xC0, 0x80) << cell;
        }
    }
}

TEST(ScreenText, ARowIsItsCellsInOrderCutAtAWholeCharacter) {
    const std::uint8_t cells[] = {0x41, 0x00, 0x42,  // row 0
                                  0x20, 0x7F, 0x43};  // row 1
    // Room for three cells of the longest character. The text is read by the returned length, so
    // no terminator is counted on.
    char out[3 * view::kMostCharacterBytes];
    // The call that fills the buffer is itself the length argument, so it has run before the
    // string's constructor reads the buffer.
    EXPECT_EQ(std::string(out, view::screenRowText(cells, 3, 0, out, sizeof out)), "A\u2502B");
    EXPECT_EQ(std::string(out, view::screenRowText(cells, 3, 1, out, sizeof out)), " \u2591C");
    // Room for "A" and two bytes of the line's three: the line is left out.
    EXPECT_EQ(std::string(out, view::screenRowText(cells, 3, 0, out, 3)), "A");
    EXPECT_EQ(view::screenRowText(cells, 3, 0, out, 0), 0u);
}
