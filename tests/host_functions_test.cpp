// The host functions as scripts see them: snippets of Luau run through the
// program's own VM, then the grid and the results checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults.h"
#include "program.h"
#include "view/program.h"

namespace {

// Runs short Luau snippets against the live display and checks their effect from two sides: Luau
// asserts inside a snippet check what a script can see, and C++ checks after it read the cell
// bytes, the window size and the renderer. The table-driven tests compare the whole grid, not just
// the touched cells, so a stray write fails too. Expected grids are built from the display's
// current size, or written out for the 21 by 7 grid that a test starts with. State carries over
// between the rows of a table, so a loop that needs a known grid sets it up itself.
struct Cell {
    int column;  // 0-based
    int row;
    // Unsigned, so that values such as 255 and 0xC3 can stand in a braced initialiser; a signed
    // char would make them narrowing errors.
    std::uint8_t value;
};

class ScriptApi : public test::ProgramTest {
protected:
    static std::string cells() {
        const view::TextDisplay& d = view::processDisplay;
        // The explicit length keeps zero bytes in the copy. A script can store '\0' in a cell, and
        // a string built from the pointer alone would stop there.
        return {reinterpret_cast<const char*>(d.cells.data), d.cells.length};
    }

    // Every cell blank except the ones listed.
    static std::string blankWith(const std::vector<Cell>& marked) {
        const view::TextDisplay& d = view::processDisplay;
        std::string expected(d.cells.length, ' ');
        for (const Cell& cell : marked) {
            // Cells lie row after row: on 21 columns, {7, 2, 'm'} lands at 2 * 21 + 7 = 49.
            // Nothing checks the bounds here, so a listed cell must lie inside the grid.
            expected[cell.row * d.columns + cell.column] = static_cast<char>(cell.value);
        }
        return expected;
    }
};

struct WriteCase {
    const char* source;
    // The cells that must differ from a blank after the snippet; an empty list means that nothing
    // may be written.
    std::vector<Cell> stored;
};

// Text left of the grid is dropped but still moves the position: at column 0 'a' is lost and 'b'
// lands in the first cell. Text past the right edge is cut, not wrapped, so 100000 letters from
// column 20 fill two cells. A column that is NaN or out of range loses text only up to the next
// newline, which returns to the first column, while such a row loses everything. Row 2^31 - 1
// checks that a newline does not wrap round to a visible row.
TEST_F(ScriptApi, LocateWritesAtOneBasedTruncatedPositions) {
    // Backslashes are doubled so that Luau, not C++, reads the escapes.
    const std::vector<WriteCase> cases = {
        {"locate(1, 1, 'hi')", {{0, 0, 'h'}, {1, 0, 'i'}}},
        {"locate(0, 1, 'ab')", {{0, 0, 'b'}}},
        {"locate(8.5, 3, 'mines')", {{7, 2, 'm'}, {8, 2, 'i'}, {9, 2, 'n'}, {10, 2, 'e'}, {11, 2, 's'}}},
        {"locate(-0.5, 1, 'ab')", {{0, 0, 'b'}}},
        {"locate('3', '2', 'x')", {{2, 1, 'x'}}},
        {"locate('1e1', ' 2 ', 'x')", {{9, 1, 'x'}}},
        {"locate(1, 1, 42)", {{0, 0, '4'}, {1, 0, '2'}}},
        {"locate(1, 1, 0.5)", {{0, 0, '0'}, {1, 0, '.'}, {2, 0, '5'}}},
        {"locate(1, 1)", {}},
        {"locate(1, 1, nil)", {}},
        {"locate(1, 1, true)", {}},
        {"locate(1, 1, {})", {}},
        {"locate(1, 1, print)", {}},
        {"locate(nil, {}, 'ab')", {}},
        {"locate(nil, 1, 'ab')", {{0, 0, 'b'}}},
        {"locate(1, 1, 'x', 'ignored', 3)", {{0, 0, 'x'}}},
        {"locate(dwidth, 1, 'xy')", {{20, 0, 'x'}}},
        {"locate(3, 1, 'a\\nb')", {{2, 0, 'a'}, {0, 1, 'b'}}},
        {"locate(4, 2, 'a\\rb')", {{3, 1, 'a'}, {0, 1, 'b'}}},
        {"locate(1, 0, 'ab\\ncd')", {{0, 0, 'c'}, {1, 0, 'd'}}},
        {"locate(0/0, 1, 'ab\\ncd')", {{0, 1, 'c'}, {1, 1, 'd'}}},
        {"locate(-1e10, 1, 'ab\\ncd')", {{0, 1, 'c'}, {1, 1, 'd'}}},
        {"locate(2^31, 1, 'ab\\ncd')", {{0, 1, 'c'}, {1, 1, 'd'}}},
        {"locate(-math.huge, 1, 'ab\\ncd')", {{0, 1, 'c'}, {1, 1, 'd'}}},
        {"locate(1, 0/0, 'a\\nb')", {}},
        {"locate(1, math.huge, 'ab')", {}},
        {"locate(1, 2^31 - 1, 'a\\nb')", {}},
        {"locate(1, 1, '\\0\\255\\195\\169')", {{0, 0, 0}, {1, 0, 255}, {2, 0, 0xC3}, {3, 0, 0xA9}}},
        {"locate(20, 7, string.rep('z', 100000))", {{19, 6, 'z'}, {20, 6, 'z'}}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.source);
        // Without this, letters from the case before would remain and blankWith would not match.
        view::clearAll(view::processDisplay);
        run(c.source);
        EXPECT_EQ(cells(), blankWith(c.stored));
    }
}

// A position off the grid answers byte 0 and a blank cell answers 32, so a script can tell them
// apart. The closing loop shows that carriage returns and newlines only move the position and are
// never stored as cells.
TEST_F(ScriptApi, PeekAlwaysAnswersOneByte) {
    run(R"(
        local function is(value, byte)
            assert(type(value) == 'string' and #value == 1 and value:byte() == byte)
        end
        for _, p in { {0, 1}, {1, 0}, {dwidth + 1, 1}, {1, dheight + 1}, {-1, -1},
                      {2^40, 1}, {1, -2^40}, {0/0, 0/0}, {math.huge, 1} } do
            is(peek(p[1], p[2]), 0)
        end
        is(peek(), 0)
        is(peek(nil, true), 0)
        clear()
        is(peek(1, 1), 32)
        locate(2, 3, 'A')
        is(peek(2, 3), 65)
        is(peek('2', '3'), 65)
        is(peek(2.9, 3.9), 65)
        locate(dwidth, dheight, '\255')
        is(peek(dwidth, dheight), 255)
        assert(select('#', peek(1, 1)) == 1)
        assert(select('#', peek()) == 1)
        locate(1, 1, 'a\rb\nc\r\n\n')
        for y = 1, dheight do
            for x = 1, dwidth do
                local b = peek(x, y):byte()
                assert(b ~= 10 and b ~= 13)
            end
        end
    )");
}

TEST_F(ScriptApi, ClearAndClearLineBlankWhatTheyName) {
    // The trailing space keeps the final 'end' apart from the call that is appended to it.
    const std::string fill = "clear() for y = 1, dheight do locate(1, y, string.rep('x', dwidth)) end ";
    // 147 is 21 * 7 cells. One row is 21, so 126 is the other six rows, and 105 is what follows
    // the second row.
    const std::string full(147, 'x');
    const std::string topBlank = std::string(21, ' ') + std::string(126, 'x');
    const std::string bottomBlank = std::string(126, 'x') + std::string(21, ' ');
    const std::string secondBlank = std::string(21, 'x') + std::string(21, ' ') + std::string(105, 'x');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"clearLine(0)", full},
        {"clearLine(dheight + 1)", full},
        {"clearLine()", full},
        {"clearLine(-2^31)", full},
        {"clearLine(2^31)", full},
        {"clearLine(0/0)", full},
        {"clearLine(1)", topBlank},
        {"clearLine(dheight)", bottomBlank},
        {"clearLine('2')", secondBlank},
        {"clearLine(2.9)", secondBlank},
        {"clear()", std::string(147, ' ')},
        {"clear(1, 2, 3)", std::string(147, ' ')},
    };
    for (const auto& [source, expected] : cases) {
        SCOPED_TRACE(source);
        // The refill comes first each time, so a line number that names no row must leave all 147
        // letters in place.
        run(fill + source);
        EXPECT_EQ(cells(), expected);
    }
}

TEST_F(ScriptApi, ResizeSetsTheGridTheWindowAndTheGlobals) {
    struct Case {
        const char* source;
        std::uint32_t columns;
        std::uint32_t rows;
    };
    // The rows run in order on one display, so each resize starts from the size before it,
    // including growth from an empty grid.
    const std::vector<Case> cases = {
        {"resize(19, 10)", 19, 10},       {"resize(2.9, 3.9)", 2, 3},   {"resize('4', '5')", 4, 5},
        {"resize()", 0, 0},               {"resize(0, 0)", 0, 0},       {"resize(7, 0)", 7, 0},
        {"resize(0, 3)", 0, 3},           {"resize(1, 1)", 1, 1},       {"resize(240, 67)", 240, 67},
        {"resize(21, 7)", 21, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The 'x' is written before the resize, so the blank grid expected below also shows that
        // old contents are not carried over.
        run("locate(1, 1, 'x') " + std::string(c.source) +
            " assert(dwidth == " + std::to_string(c.columns) + " and dheight == " +
            std::to_string(c.rows) + ")");
        const view::TextDisplay& d = view::processDisplay;
        EXPECT_EQ(d.columns, c.columns);
        EXPECT_EQ(d.rows, c.rows);
        // Widening one factor first makes the product a size_t rather than a 32-bit value.
        EXPECT_EQ(cells(), std::string(std::size_t{c.columns} * c.rows, ' '));
        // A column is 8 pixels wide and a row 16 high, with 2 more in each direction: 19 by 10
        // gives 154 by 162, and an empty grid still gives 2 by 2.
        const int width = static_cast<int>(c.columns * 8 + 2);
        const int height = static_cast<int>(c.rows * 16 + 2);
        EXPECT_EQ(test::record.windowSizes.back(), (std::pair{width, height}));
        int logicalWidth = 0;
        int logicalHeight = 0;
        // The renderer's logical size has to follow the window's, or the grid would be drawn
        // scaled.
        SDL_RenderGetLogicalSize(d.renderer, &logicalWidth, &logicalHeight);
        EXPECT_EQ(logicalWidth, width);
        EXPECT_EQ(logicalHeight, height);
    }
    // With no cells at all, the other calls must do nothing and peek must answer byte 0; growing
    // again then yields blanks.
    run(R"(
        resize(0, 0)
        locate(1, 1, 'x')
        assert(peek(1, 1) == '\0')
        clear()
        clearLine(1)
        resize(3, 2)
        assert(peek(1, 1) == ' ' and peek(3, 2) == ' ' and peek(4, 2) == '\0')
    )");
}

// The host functions go by the display's own size, not by the globals: with dwidth set to 100, the
// 'y' at column 22 is still cut. A later resize overwrites whatever the script put in both
// globals.
TEST_F(ScriptApi, TheGlobalsAreTheScriptsOwnToChange) {
    run(R"(
        assert(dwidth == 21 and dheight == 7)
        dwidth = 100
        dheight = nil
        locate(21, 1, 'xy')
        assert(peek(21, 1) == 'x' and peek(22, 1) == '\0')
        resize(5, 4)
        assert(dwidth == 5 and dheight == 4)
    )");
    EXPECT_EQ(view::processDisplay.columns, 5u);
}

// Some requests fail only once multiplied: 65536 * 65536 is 2^32, which is 0 in 32 bits, and
// 300000000 columns of 8 pixels or 200000000 rows of 16 exceed the largest int.
TEST_F(ScriptApi, ResizeRefusesSizesTheGridCannotHave) {
    // The grid, its contents and the window stay; the globals tell the truth again.
    for (const char* request : {"resize(-1, 5)", "resize(5, -1)", "resize(0/0, 1)",
                                "resize(math.huge, 1)", "resize(-math.huge, 1)", "resize(2^31, 1)",
                                "resize(65536, 65536)", "resize(300000000, 1)", "resize(1, 200000000)",
                                "resize(-2^31, -2^31)"}) {
        SCOPED_TRACE(request);
        // Emptied so that the count below covers this request alone.
        test::record.windowSizes.clear();
        // The globals are spoilt on purpose before the request, so the assert passes only if a
        // refused resize writes them back.
        run(std::string("resize(3, 2) locate(1, 1, 'abc') dwidth, dheight = 'w', 'h' ") + request +
            " assert(dwidth == 3 and dheight == 2, tostring(dwidth) .. 'x' .. tostring(dheight))");
        EXPECT_EQ(cells(), "abc   ");
        EXPECT_EQ(test::record.windowSizes.size(), 1u) << "only the resize(3, 2)";
    }
}

TEST_F(ScriptApi, ResizeWithoutMemoryForTheCellsKeepsTheGrid) {
    // Leaves 1 MiB of headroom, enough for the small script but not for 2000 * 2000 = 4000000
    // one-byte cells. The size itself is acceptable, so only the memory stands in the way.
    test::faults.liveByteLimit = test::heapLiveBytes() + (1 << 20);
    run(R"(
        locate(1, 1, 'keep')
        resize(2000, 2000)
        assert(dwidth == 21 and dheight == 7)
        assert(peek(1, 1) == 'k' and peek(4, 1) == 'p')
    )");
    EXPECT_EQ(view::processDisplay.cells.length, 147u);
}

// select('#') counts returned values, so it tells a function that returns nothing from one that
// returns nil.
TEST_F(ScriptApi, HostFunctionsReturnWhatTheySay) {
    run(R"(
        assert(select('#', locate(1, 1, 'x')) == 0)
        assert(select('#', resize(4, 4)) == 0)
        assert(select('#', clear()) == 0)
        assert(select('#', clearLine(1)) == 0)
        assert(select('#', peek(1, 1)) == 1)
    )");
}

// debug.info reads the name attached to the function itself, which is the same for all six
// whatever global holds it.
TEST_F(ScriptApi, TheVmIsOpenAndItsHostFunctionsAreNamedHostFn) {
    run(R"(
        for _, name in {'getkey', 'locate', 'resize', 'clear', 'clearLine', 'peek'} do
            local f = _G[name]
            assert(type(f) == 'function', name)
            assert(debug.info(f, 'n') == 'HostFn', name)
            assert(debug.info(f, 's') == '[C]', name)
        end
        assert(math.random and table.insert and string.rep and coroutine.wrap and os.clock)
        assert(debug.traceback and utf8.char and bit32.band and buffer.create and vector.create)
        assert(type(dwidth) == 'number' and type(dheight) == 'number')
    )");
}

// The fields that touch bit 31 are the edge: 3 placed at bit 30 with width 2 gives 0xC0000000,
// while width 2 at bit 31 would need a bit 32 and must raise an error.
TEST_F(ScriptApi, Bit32FieldsWorkAtTheirEdges) {
    // A 32-bit wide field makes Luau shift an all-ones mask held in an int,
    // which only a language standard of C++20 or later defines.
    run(R"(
        assert(bit32.replace(0x12345678, 0xCAFEBABE, 0, 32) == 0xCAFEBABE)
        assert(bit32.replace(0, 0xFFFFFFFF, 0, 32) == 0xFFFFFFFF)
        assert(bit32.extract(0xCAFEBABE, 0, 32) == 0xCAFEBABE)
        assert(bit32.replace(0, 1, 31) == 0x80000000)
        assert(bit32.replace(0xFFFFFFFF, 0, 31, 1) == 0x7FFFFFFF)
        assert(bit32.replace(0, 3, 30, 2) == 0xC0000000)
        assert(bit32.extract(0x80000000, 31) == 1)
        assert(bit32.extract(0xC0000000, 30, 2) == 3)
        assert(bit32.lshift(1, 31) == 0x80000000)
        assert(bit32.arshift(0x80000000, 31) == 0xFFFFFFFF)
        assert(bit32.lrotate(0x80000000, 1) == 1)
        -- a width of 0 and bits past 31 are errors the script can catch
        assert(not pcall(bit32.replace, 0, 1, 0, 0))
        assert(not pcall(bit32.extract, 0, 5, 0))
        assert(not pcall(bit32.extract, 0, 31, 2))
        assert(not pcall(bit32.replace, 0, 1, 1, 32))
    )");
}

TEST_F(ScriptApi, ScriptsMayReplaceOrRemoveHostFunctions) {
    run(R"(
        getkey = nil
        local original = locate
        function locate() end
        locate(1, 1, 'x')
        assert(peek(1, 1) == ' ')
        original(1, 1, 'y')
        newGlobal = 1
        peek = function() return 'fake' end
        assert(peek(1, 1) == 'fake')
    )");
    // Read from C++ because the script has replaced peek by now. The 'y' came through the saved
    // local, which still reaches the host function after its global was replaced.
    EXPECT_EQ(view::processDisplay.cells.data[0], 'y');
}

TEST_F(ScriptApi, NothingAScriptPassesRaisesAnError) {
    // Every host function, with every kind of value in every position.
    run(R"(
        local values = { nil, true, false, 0, -0, 1, -1, 0.5, -0.5, 1e300, -1e300, 0/0,
                         math.huge, -math.huge, 2^31, -2^31, 2^53, '', '12', ' 7 ', '0x10',
                         'abc', string.rep('\255', 300), {}, print, coroutine.create(print),
                         buffer.create(4), vector.create(1, 2, 3) }
        local n = 28
        for i = 1, n do
            for j = 1, n do
                local a, b = values[i], values[j]
                locate(a, b, a)
                locate(b, a, b)
                peek(a, b)
                clearLine(a)
                clear(a, b)
                if type(a) ~= 'number' or (a >= 0 and a < 50) then
                    if type(b) ~= 'number' or (b >= 0 and b < 50) then
                        resize(a, b)
                    end
                end
                assert(dwidth * dheight == #(function()
                    local s = {}
                    for y = 1, dheight do for x = 1, dwidth do s[#s + 1] = peek(x, y) end end
                    return table.concat(s)
                end)())
            end
        end
    )");
    const view::TextDisplay& d = view::processDisplay;
    EXPECT_EQ(d.cells.length, std::uint64_t{d.columns} * d.rows);
}

}  // namespace
