// The grid-operation driver behind the fast fuzzer and its replay test: see
// grid_ops.h.
//
// Input format. The bytes are read front to back, and a byte past the end
// reads as 0, so every input is valid. Two bytes make the display: the first
// picks the atlas texture's size (kTextureSizes), the second refuses the
// cell buffer's memory when its low four bits are all set. Then each
// operation starts with a byte whose value modulo 10 picks it:
//
//   0 writeText      1 clearAll     2 clearRow      3 readCell
//   4 resizeGrid     5 canvasSize and gridSizeFits
//   6 truncateToInt32 and toZeroBased
//   7 a value pushed onto the Luau stack (nil, booleans, numbers, numeric and
//     other strings, tables, functions, userdata, vectors, buffers)
//   8 a stack slot, or one past the top, read with numberArg, integerArg and
//     stringArg in an order the input picks
//   9 writeText from three stack slots, read the way a script's locate reads
//     its arguments
//
// followed by what that operation reads (see each one below). resizeGrid
// reads a fault byte as well: bit 0 refuses resizing the block, bit 1 a fresh
// block, bit 2 makes SDL_RenderSetLogicalSize fail.
//
// A model of the grid, the cursor, the window's requested size, the memory
// the grid holds and the stack, written from the rules of the grid and of the
// argument readers, is compared in full with the real state after every
// operation.
#include "grid_ops.h"

#include <lua.h>
#include <lualib.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "cells_model.h"
#include "fuzz_input.h"
#include "grid_seam.h"
#include "interesting_integers.h"
#include "special_numbers.h"
#include "view/arguments.h"
#include "view/host_allocator.h"
#include "view/text_display.h"

namespace {

constexpr std::size_t kMaxOperations = 256;
// Grids the input really gets: a few thousand cells, and as many rows without
// columns (clearAll still visits each). A larger size the grid would accept
// is brought down before the call, unless the call is to fail for want of
// memory, which costs nothing; sizes the grid refuses are passed on as they are.
constexpr std::uint64_t kMaxCells = 4096;
constexpr std::uint64_t kMaxEmptyRows = 4096;
constexpr std::size_t kMaxLongText = 256;
constexpr int kMaxSlots = 12;
// Readers are given slots up to this index; Luau reads any slot past the top
// within the stack's minimum size as nil.
constexpr int kMaxIndex = 16;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

using fuzz::Input;

// ---- The model, from the rules ------------------------------------------

// Signed 32-bit steps with wrap-around: 2^31 - 1 + 1 is -2^31.
std::int32_t modelIncrement(std::int32_t value) {
    return value == kMax ? kMin : value + 1;
}

std::int32_t modelDecrement(std::int32_t value) {
    return value == kMin ? kMax : value - 1;
}

// Truncation toward zero worked out from the bits of the double: NaN, the
// infinities and whole parts outside the signed 32-bit range give -2^31.
std::int32_t modelTruncate(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bool negative = (bits >> 63) != 0;
    int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (exponent == 0x7FF) {
        return kMin;
    }
    int power = exponent - 1023;
    if (power < 0) {
        return 0;  // less than 1 in size, zeros and subnormals included
    }
    if (power > 31) {
        return kMin;
    }
    std::uint64_t whole = (fraction | (std::uint64_t{1} << 52)) >> (52 - power);
    if (negative) {
        return whole <= 2147483648u ? static_cast<std::int32_t>(-static_cast<std::int64_t>(whole))
                                    : kMin;
    }
    return whole <= 2147483647u ? static_cast<std::int32_t>(whole) : kMin;
}

// Luau's string-to-number coercion: the text up to its first zero byte read
// by strtod, a hexadecimal integer when strtod stops at an x, and nothing but
// white space after the number.
bool modelCoerce(std::string_view bytes, double& value) {
    static std::string text;  // kept: its storage is reused
    text.assign(bytes.substr(0, std::min(bytes.find('\0'), bytes.size())));
    const char* start = text.c_str();
    char* end = nullptr;
    value = std::strtod(start, &end);
    if (end == start) {
        return false;
    }
    if (*end == 'x' || *end == 'X') {
        value = static_cast<double>(std::strtoul(start, &end, 16));
    }
    while (std::isspace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    return *end == '\0';
}

// The size in pixels of a grid: a glyph per cell and a one-pixel border each
// side, in 32-bit arithmetic.
std::int32_t modelPixels(std::uint32_t cells, std::uint32_t glyph) {
    auto low = static_cast<std::uint32_t>((std::uint64_t{cells} * glyph + 2) & 0xFFFFFFFFu);
    return static_cast<std::int32_t>(low);
}

bool modelFits(std::uint32_t columns, std::uint32_t rows, std::uint32_t glyphWidth,
               std::uint32_t glyphHeight) {
    return std::uint64_t{columns} * glyphWidth + 2 <= 2147483647u &&
           std::uint64_t{rows} * glyphHeight + 2 <= 2147483647u &&
           std::uint64_t{columns} * rows < (std::uint64_t{1} << 32);
}

struct GridModel : fuzz::CellsModel {
    std::int32_t cursorX = 0;
    std::int32_t cursorY = 0;
    std::uint32_t atlasColumns = 0;
    std::uint32_t atlasRows = 0;
    // What the window and the logical size were last asked for, and how often.
    int windowCalls = 0;
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;
    int logicalCalls = 0;
    std::int32_t logicalWidth = 0;
    std::int32_t logicalHeight = 0;

    void write(std::int32_t column, std::int32_t row, std::string_view text) {
        cursorX = column;
        cursorY = row;
        for (char c : text) {
            auto byte = static_cast<std::uint8_t>(c);
            if (byte == 10) {
                cursorX = 0;
                cursorY = modelIncrement(cursorY);
                continue;
            }
            if (byte == 13) {
                cursorX = 0;
                continue;
            }
            if (inside(cursorX, cursorY)) {
                at(cursorX, cursorY) = byte;
            }
            cursorX = modelIncrement(cursorX);
        }
    }
};

// A Luau stack slot as the readers must see it.
struct SlotModel {
    int type = LUA_TNIL;
    bool converts = false;  // to a number, by the number readers
    double value = 0.0;     // that number
    std::string text;       // a string's bytes
};

// The stack. The slots keep their text's storage from input to input, so
// that a run allocates little.
struct StackModel {
    SlotModel slots[kMaxSlots];
    int top = 0;

    void push(int type, bool converts, double value, std::string_view text = {}) {
        SlotModel& slot = slots[top++];
        slot.type = type;
        slot.converts = converts;
        slot.value = value;
        slot.text.assign(text);
    }

    // A pushed slot, or one past the top, which reads as nil.
    const SlotModel& at(int index) const {
        static const SlotModel kNil;
        return index <= top ? slots[index - 1] : kNil;
    }
};

// ---- State of the process and of the current input ------------------------

char windowTag;
char rendererTag;
char textureTag;
SDL_Window* const kWindow = reinterpret_cast<SDL_Window*>(&windowTag);
SDL_Renderer* const kRenderer = reinterpret_cast<SDL_Renderer*>(&rendererTag);
SDL_Texture* const kTexture = reinterpret_cast<SDL_Texture*>(&textureTag);

view::TextDisplay display;
GridModel model;
StackModel stack;
// Values that need no fresh allocation to push: kept in the registry.
int tableRef = 0;
int functionRef = 0;
int userdataRef = 0;
int bufferRef = 0;
std::string scratch;  // the text of the current writeText
lua_State* L = nullptr;
view::AllocatorUsage usageBefore{0, 0};

// The operations of the current input, for the failure report.
struct TraceEntry {
    const char* name;
    std::size_t offset;  // where its bytes start in the input
    long long a, b;
    unsigned long long c;
};
TraceEntry trace[kMaxOperations + 2];
std::size_t traced = 0;
// Every whole number the current input drew (the first of them, and how
// many), for lastGridOpsDecoding.
std::int32_t drawn[4 * kMaxOperations];
std::size_t drawnCount = 0;

void note(const char* name, std::size_t offset, long long a = 0, long long b = 0,
          unsigned long long c = 0) {
    if (traced < std::size(trace)) {
        trace[traced++] = {name, offset, a, b, c};
    }
}

[[noreturn]] __attribute__((format(printf, 1, 2))) void broken(const char* format, ...) {
    std::fputs("grid_ops: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "\ngrid_ops: operations of this input (the last one broke it):\n");
    std::size_t first = traced > 24 ? traced - 24 : 0;
    for (std::size_t i = first; i < traced; ++i) {
        const TraceEntry& t = trace[i];
        std::fprintf(stderr, "  #%zu at byte %zu: %s %lld %lld %llu\n", i + 1, t.offset, t.name,
                     t.a, t.b, t.c);
    }
    std::fflush(stderr);
    std::abort();
}

bool sameNumber(double a, double b) {
    if (a != a || b != b) {
        return a != a && b != b;
    }
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- Checks ----------------------------------------------------------------

void checkGrid(const char* after) {
    const view::CellBuffer& cells = display.cells;
    if (display.allocator != view::hostAllocator() || display.window != kWindow ||
        display.renderer != kRenderer || display.atlas.texture != kTexture ||
        display.atlas.renderer != kRenderer) {
        broken("after %s: the display's allocator or SDL handles changed", after);
    }
    if (display.atlas.glyphWidth != 8 || display.atlas.glyphHeight != 16 ||
        display.atlas.atlasColumns != model.atlasColumns ||
        display.atlas.atlasRows != model.atlasRows) {
        broken("after %s: the atlas is %u x %u glyphs of %u x %u, not %u x %u of 8 x 16", after,
               display.atlas.atlasColumns, display.atlas.atlasRows, display.atlas.glyphWidth,
               display.atlas.glyphHeight, model.atlasColumns, model.atlasRows);
    }
    if (display.columns != model.columns || display.rows != model.rows) {
        broken("after %s: the grid is %u x %u, the model %u x %u", after, display.columns,
               display.rows, model.columns, model.rows);
    }
    if (cells.length != model.cells.size() || (cells.length == 0) != (cells.data == nullptr)) {
        broken("after %s: a cell buffer of %llu bytes at %p for %u x %u cells", after,
               static_cast<unsigned long long>(cells.length), static_cast<void*>(cells.data),
               model.columns, model.rows);
    }
    if (cells.length != 0 && std::memcmp(cells.data, model.cells.data(), cells.length) != 0) {
        std::size_t i = 0;
        while (cells.data[i] == model.cells[i]) {
            ++i;
        }
        broken("after %s: cell %zu (column %zu, row %zu) holds %u, the model %u", after, i,
               i % model.columns, i / model.columns, cells.data[i], model.cells[i]);
    }
    if (display.cursorX != model.cursorX || display.cursorY != model.cursorY) {
        broken("after %s: the cursor is at (%d, %d), the model at (%d, %d)", after, display.cursorX,
               display.cursorY, model.cursorX, model.cursorY);
    }
    const fuzz::SeamRecord& seen = fuzz::seamRecord;
    if (seen.windowSizeCalls != model.windowCalls || seen.logicalSizeCalls != model.logicalCalls) {
        broken("after %s: %d window and %d logical size requests, the model %d and %d", after,
               seen.windowSizeCalls, seen.logicalSizeCalls, model.windowCalls, model.logicalCalls);
    }
    if (model.windowCalls != 0 &&
        (seen.window != kWindow || seen.windowWidth != model.windowWidth ||
         seen.windowHeight != model.windowHeight)) {
        broken("after %s: the window was asked for %d x %d, the model %d x %d", after,
               seen.windowWidth, seen.windowHeight, model.windowWidth, model.windowHeight);
    }
    if (model.logicalCalls != 0 &&
        (seen.renderer != kRenderer || seen.logicalWidth != model.logicalWidth ||
         seen.logicalHeight != model.logicalHeight)) {
        broken("after %s: the logical size was set to %d x %d, the model %d x %d", after,
               seen.logicalWidth, seen.logicalHeight, model.logicalWidth, model.logicalHeight);
    }
    if (seen.destroyCalls != 0) {
        broken("after %s: an SDL object was destroyed while the display lives", after);
    }
    view::AllocatorUsage usage = view::allocatorUsage(view::hostAllocator());
    std::size_t blocks = usageBefore.liveBlocks + (model.cells.empty() ? 0 : 1);
    std::size_t bytes = usageBefore.liveBytes + model.cells.size();
    if (usage.liveBlocks != blocks || usage.liveBytes != bytes) {
        broken("after %s: the allocator holds %zu blocks of %zu bytes, the model %zu of %zu", after,
               usage.liveBlocks, usage.liveBytes, blocks, bytes);
    }
}

// The stack's height and the type of the slot an operation touched.
void checkStack(const char* after, int index) {
    if (lua_gettop(L) != stack.top) {
        broken("after %s: %d values on the stack, the model %d", after, lua_gettop(L), stack.top);
    }
    if (index <= stack.top && lua_type(L, index) != stack.at(index).type) {
        broken("after %s: slot %d is a %s, the model a %s", after, index,
               lua_typename(L, lua_type(L, index)), lua_typename(L, stack.at(index).type));
    }
}

// ---- Values the input asks for ---------------------------------------------

// A whole number from the shared table, at the model's grid size.
std::int32_t interestingInteger(Input& in) {
    std::int32_t value = fuzz::interestingInteger(in, model.columns, model.rows);
    if (drawnCount < std::size(drawn)) {
        drawn[drawnCount] = value;
    }
    ++drawnCount;
    return value;
}

std::int64_t interestingRow(Input& in) {
    switch (in.byte() % 4) {
        case 0:
            return static_cast<std::int64_t>(in.u64());
        case 1:  // a row of the grid, give or take 2^32
            return std::int64_t{model.rows} - 1 +
                   (std::int64_t{in.byte() % 3} - 1) * (std::int64_t{1} << 32);
        default:
            return interestingInteger(in);
    }
}

using fuzz::kInfinity;
using fuzz::kNaN;

double interestingNumber(Input& in) {
    switch (in.byte() % 5) {
        case 0:
            return fuzz::specialNumber(in);
        case 1: {
            std::uint64_t bits = in.u64();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        case 2: {
            double fraction = (in.byte() + 1) / 257.0;
            double whole = interestingInteger(in);
            return (in.byte() & 1) ? whole + fraction : whole - fraction;
        }
        case 3:
            return static_cast<double>(static_cast<std::int32_t>(in.u32())) / 1024.0;
        default:
            return interestingInteger(in);
    }
}

// A text for writeText, in `text` (whose storage is kept between calls).
void textFor(Input& in, std::string& text) {
    switch (in.byte() % 3) {
        case 0:
            text.assign(in.bytes(in.byte() % 48));
            break;
        case 1: {
            // Mostly line breaks and the bytes at the ends of the range.
            static constexpr char kAlphabet[] = {'\n', '\r', 'A',    'z', ' ',
                                                 '\0', '\t', '\xff', '#'};
            text.assign(in.byte() % 32, ' ');
            for (char& c : text) {
                c = kAlphabet[in.byte() % sizeof kAlphabet];
            }
            break;
        }
        default: {
            // A long run of a short pattern: past the right edge, past the last row.
            std::size_t length = in.u16() % kMaxLongText + 1;
            std::string_view pattern = in.bytes(in.byte() % 8 + 1);
            if (pattern.empty()) {
                pattern = "a\n";
            }
            text.assign(length, ' ');
            for (std::size_t i = 0; i < length; ++i) {
                text[i] = pattern[i % pattern.size()];
            }
            break;
        }
    }
}

// ---- The operations ----------------------------------------------------------

void opWriteText(Input& in) {
    std::size_t offset = in.position();
    std::int32_t column = interestingInteger(in);
    std::int32_t row = interestingInteger(in);
    textFor(in, scratch);
    note("writeText", offset, column, row, scratch.size());
    model.write(column, row, scratch);
    view::writeText(display, column, row, scratch);
    checkGrid("writeText");
}

void opClearAll(Input& in) {
    note("clearAll", in.position());
    std::fill(model.cells.begin(), model.cells.end(), view::kBlankCell);
    view::clearAll(display);
    checkGrid("clearAll");
}

void opClearRow(Input& in) {
    std::size_t offset = in.position();
    std::int64_t row = interestingRow(in);
    note("clearRow", offset, row);
    if (row >= 0 && row < std::int64_t{model.rows}) {
        for (std::uint32_t column = 0; column < model.columns; ++column) {
            model.at(static_cast<std::int32_t>(column), static_cast<std::int32_t>(row)) =
                view::kBlankCell;
        }
    }
    view::clearRow(display, row);
    checkGrid("clearRow");
}

void opReadCell(Input& in) {
    std::size_t offset = in.position();
    std::int32_t column = interestingInteger(in);
    std::int32_t row = interestingInteger(in);
    note("readCell", offset, column, row);
    std::uint8_t expected = model.inside(column, row) ? model.at(column, row) : 0;
    std::uint8_t got = view::readCell(display, column, row);
    if (got != expected) {
        broken("readCell(%d, %d) gave %u, the model %u", column, row, got, expected);
    }
    checkGrid("readCell");
}

void opResizeGrid(Input& in) {
    std::size_t offset = in.position();
    auto columns = static_cast<std::uint32_t>(interestingInteger(in));
    auto rows = static_cast<std::uint32_t>(interestingInteger(in));
    std::uint8_t faults = in.byte();
    bool failResize = (faults & 1) != 0;
    bool failAllocate = (faults & 2) != 0;
    bool logicalSizeFails = (faults & 4) != 0;

    // Whether the new size needs memory that is not there: a fresh block for
    // an empty buffer, or a resized one (the allocator moves a block itself
    // when it cannot resize it in place, so a refused resize is the end).
    auto outOfMemory = [&](std::uint32_t c, std::uint32_t r) {
        if (!modelFits(c, r, 8, 16)) {
            return true;
        }
        std::uint64_t n = std::uint64_t{c} * r;
        if (n == 0 || n == model.cells.size()) {
            return false;
        }
        return model.cells.empty() ? failAllocate : failResize;
    };
    std::uint64_t cells = std::uint64_t{columns} * rows;
    if (!outOfMemory(columns, rows) &&
        (cells > kMaxCells || (columns == 0 && rows > kMaxEmptyRows))) {
        columns %= 64;
        rows %= 64;
    }
    note("resizeGrid", offset, columns, rows, faults & 7);
    bool fails = outOfMemory(columns, rows);
    if (!fails) {
        model.reset(columns, rows);
        model.windowCalls += 1;
        model.windowWidth = modelPixels(columns, 8);
        model.windowHeight = modelPixels(rows, 16);
        model.logicalCalls += 1;
        model.logicalWidth = model.windowWidth;
        model.logicalHeight = model.windowHeight;
    }

    fuzz::heapFaults = {failAllocate, failResize};
    fuzz::logicalSizeResult = logicalSizeFails ? -1 : 0;
    view::Status status = view::resizeGrid(display, columns, rows);
    fuzz::heapFaults = {};
    fuzz::logicalSizeResult = 0;
    if (fails && (status.has_value() || status.error() != view::HostError::OutOfMemory)) {
        broken("resizeGrid(%u, %u) with faults %u did not give OutOfMemory", columns, rows,
               faults & 7);
    }
    if (!fails && !status.has_value()) {
        broken("resizeGrid(%u, %u) with faults %u failed with error %d", columns, rows, faults & 7,
               static_cast<int>(status.error()));
    }
    checkGrid("resizeGrid");
}

void opSizes(Input& in) {
    std::size_t offset = in.position();
    view::GlyphAtlas atlas = display.atlas;
    if (in.byte() & 1) {
        atlas.glyphWidth = static_cast<std::uint32_t>(interestingInteger(in));
        atlas.glyphHeight = static_cast<std::uint32_t>(interestingInteger(in));
    }
    auto size = [&in] {
        return (in.byte() & 1) ? in.u32() : static_cast<std::uint32_t>(interestingInteger(in));
    };
    std::uint32_t columns = size();
    std::uint32_t rows = size();
    note("sizes", offset, columns, rows,
         (std::uint64_t{atlas.glyphWidth} << 32) | atlas.glyphHeight);
    view::PixelSize pixels = view::canvasSize(atlas, columns, rows);
    std::int32_t width = modelPixels(columns, atlas.glyphWidth);
    std::int32_t height = modelPixels(rows, atlas.glyphHeight);
    if (pixels.width != width || pixels.height != height) {
        broken("canvasSize(%u x %u cells of %u x %u) gave %d x %d, the model %d x %d", columns,
               rows, atlas.glyphWidth, atlas.glyphHeight, pixels.width, pixels.height, width,
               height);
    }
    bool fits = modelFits(columns, rows, atlas.glyphWidth, atlas.glyphHeight);
    if (view::gridSizeFits(atlas, columns, rows) != fits) {
        broken("gridSizeFits(%u x %u cells of %u x %u) is %d, the model %d", columns, rows,
               atlas.glyphWidth, atlas.glyphHeight, !fits, fits);
    }
}

void opConversions(Input& in) {
    std::size_t offset = in.position();
    double number = interestingNumber(in);
    std::int32_t whole = interestingInteger(in);
    std::uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    note("truncateToInt32+toZeroBased", offset, whole, 0, bits);
    std::int32_t truncated = view::truncateToInt32(number);
    if (truncated != modelTruncate(number)) {
        broken("truncateToInt32(%.17g) gave %d, the model %d", number, truncated,
               modelTruncate(number));
    }
    if (view::toZeroBased(whole) != modelDecrement(whole)) {
        broken("toZeroBased(%d) gave %d, the model %d", whole, view::toZeroBased(whole),
               modelDecrement(whole));
    }
    if (view::toZeroBased(truncated) != modelDecrement(modelTruncate(number))) {
        broken("toZeroBased(truncateToInt32(%.17g)) gave %d", number, view::toZeroBased(truncated));
    }
}

int ignoredFunction(lua_State*) {
    return 0;
}

struct KnownText {
    std::string_view text;
    bool converts;
    double value;
};

using namespace std::string_view_literals;

// Strings and what the coercion makes of them.
// clang-format off
const KnownText kKnownTexts[] = {
    {" 12 ", true, 12}, {"0x1F", true, 31}, {"-0x10", true, -16}, {"1e5", true, 1e5},
    {"-0", true, -0.0}, {"1e", false, 0}, {"0x", false, 0}, {"", false, 0}, {" ", false, 0},
    {"nan", true, kNaN}, {"inf", true, kInfinity}, {"-inf", true, -kInfinity},
    {"infinity", true, kInfinity}, {"1e400", true, kInfinity}, {"-1e400", true, -kInfinity},
    {"1e-400", true, 0.0}, {"0x7fffffff", true, 2147483647.0}, {"0x100000000", true, 4294967296.0},
    {"2147483648", true, 2147483648.0}, {"-2147483649", true, -2147483649.0}, {"3.99", true, 3.99},
    {"-3.99", true, -3.99}, {".5", true, 0.5}, {"5.", true, 5}, {"+5", true, 5}, {"--5", false, 0},
    {"0x1p4", true, 16}, {"0x1.8p1", true, 3}, {"1e+2", true, 100}, {"  -2.5e1  ", true, -25},
    {"\t\n7\r\n", true, 7}, {"5\v\f", true, 5}, {"12abc", false, 0}, {"0 1", false, 0},
    {"1_000", false, 0}, {"0b101", false, 0}, {"\0005"sv, false, 0}, {"5\0x"sv, true, 5},
    {"0x1g", false, 0}, {"1x", false, 0}};
// clang-format on

// A whole number written in a form the coercion accepts, and its value.
std::string numberText(Input& in, double& value) {
    std::int32_t whole = interestingInteger(in);
    long long wide = whole;
    unsigned long long size = wide < 0 ? static_cast<unsigned long long>(-wide)
                                       : static_cast<unsigned long long>(wide);
    char text[48];
    value = whole;
    switch (in.byte() % 7) {
        case 0:
            std::snprintf(text, sizeof text, "%lld", wide);
            break;
        case 1:
            std::snprintf(text, sizeof text, " %lld ", wide);
            break;
        case 2:
            std::snprintf(text, sizeof text, "\t%lld\r\n", wide);
            break;
        case 3:
            std::snprintf(text, sizeof text, "%lld.0", wide);
            break;
        case 4:
            std::snprintf(text, sizeof text, "%llde0", wide);
            break;
        case 5:
            std::snprintf(text, sizeof text, "%s0x%llX", wide < 0 ? "-" : "", size);
            break;
        default:
            std::snprintf(text, sizeof text, "%s%llu.75", wide < 0 ? "-" : "", size);
            value = wide < 0 ? value - 0.75 : value + 0.75;
            break;
    }
    return text;
}

void pushString(std::string_view bytes, bool converts, double value) {
    lua_pushlstring(L, bytes.data(), bytes.size());
    stack.push(LUA_TSTRING, converts, value, bytes);
}

void pushOther(int type) {
    stack.push(type, false, 0.0);
}

void pushKept(int ref, int type) {
    lua_getref(L, ref);
    pushOther(type);
}

void opPush(Input& in) {
    std::size_t offset = in.position();
    if (stack.top >= kMaxSlots) {
        lua_settop(L, 0);
        stack.top = 0;
    }
    int kind = in.byte() % 12;
    note("push", offset, kind);
    switch (kind) {
        case 0:
            lua_pushnil(L);
            pushOther(LUA_TNIL);
            break;
        case 1:
            lua_pushboolean(L, in.byte() & 1);
            pushOther(LUA_TBOOLEAN);
            break;
        case 2: {
            double value = interestingNumber(in);
            lua_pushnumber(L, value);
            stack.push(LUA_TNUMBER, true, value);
            break;
        }
        case 3: {
            double value = 0;
            std::string text = numberText(in, value);
            pushString(text, true, value);
            break;
        }
        case 4: {
            const KnownText& known = kKnownTexts[in.byte() % std::size(kKnownTexts)];
            pushString(known.text, known.converts, known.value);
            break;
        }
        case 5: {
            std::string_view bytes = in.bytes(in.byte() % 24);
            double value = 0;
            bool converts = modelCoerce(bytes, value);
            pushString(bytes, converts, converts ? value : 0.0);
            break;
        }
        case 6: {
            // Any number as "%.17g" text, which reads back as that number.
            double value = interestingNumber(in);
            char text[48];
            std::snprintf(text, sizeof text, "%.17g", value);
            pushString(text, true, value);
            break;
        }
        case 7:
            pushKept(tableRef, LUA_TTABLE);
            break;
        case 8:
            pushKept(functionRef, LUA_TFUNCTION);
            break;
        case 9:
            lua_pushlightuserdata(L, &model);
            pushOther(LUA_TLIGHTUSERDATA);
            break;
        case 10:
            lua_pushvector(L, 1.0f, 2.0f, 3.0f);
            pushOther(LUA_TVECTOR);
            break;
        default:
            if (in.byte() & 1) {
                pushKept(bufferRef, LUA_TBUFFER);
            } else {
                pushKept(userdataRef, LUA_TUSERDATA);
            }
            break;
    }
    checkStack("push", stack.top);
}

double expectedNumber(int index) {
    const SlotModel& slot = stack.at(index);
    return slot.converts ? slot.value : 0.0;
}

// What stringArg must give for a slot, and the slot's new model when it
// held a number, which becomes its text in place.
std::string_view expectedText(int index) {
    const SlotModel& slot = stack.at(index);
    if (slot.type == LUA_TSTRING) {
        return slot.text;
    }
    if (slot.type != LUA_TNUMBER) {
        return {};
    }
    // tostring's text, from the auxiliary library's own conversion of a copy.
    lua_pushnumber(L, slot.value);
    std::size_t length = 0;
    const char* bytes = luaL_tolstring(L, -1, &length);
    SlotModel& changed = stack.slots[index - 1];
    changed.type = LUA_TSTRING;
    changed.text.assign(bytes, length);
    lua_settop(L, -3);
    double back = 0;
    if (!modelCoerce(changed.text, back) || !sameNumber(back, slot.value)) {
        broken("the number %.17g has the text \"%s\", which does not read back as it", slot.value,
               changed.text.c_str());
    }
    return changed.text;
}

void readNumber(int index) {
    double expected = expectedNumber(index);
    double got = view::numberArg(L, index);
    if (!sameNumber(got, expected)) {
        broken("numberArg(%d) gave %.17g, the model %.17g", index, got, expected);
    }
}

void readInteger(int index) {
    std::int32_t expected = modelTruncate(expectedNumber(index));
    std::int32_t got = view::integerArg(L, index);
    if (got != expected) {
        broken("integerArg(%d) gave %d, the model %d", index, got, expected);
    }
}

void readString(int index) {
    std::string_view expected = expectedText(index);
    std::string_view got = view::stringArg(L, index);
    if (got != expected) {
        broken("stringArg(%d) gave %zu bytes \"%.*s\", the model %zu bytes \"%.*s\"", index,
               got.size(), static_cast<int>(std::min<std::size_t>(got.size(), 40)),
               got.empty() ? "" : got.data(), expected.size(),
               static_cast<int>(std::min<std::size_t>(expected.size(), 40)),
               expected.empty() ? "" : expected.data());
    }
}

int indexFor(Input& in) {
    int reachable = std::min(stack.top + 3, kMaxIndex);
    return 1 + in.byte() % reachable;
}

void opRead(Input& in) {
    std::size_t offset = in.position();
    int index = indexFor(in);
    std::uint8_t order = in.byte();
    note("read", offset, index, order);
    for (int step = 0; step < 3; ++step) {
        switch ((order >> (2 * step)) & 3) {
            case 0:
                readNumber(index);
                break;
            case 1:
                readInteger(index);
                break;
            case 2:
                readString(index);
                break;
            default:
                break;
        }
        checkStack("read", index);
    }
}

// x, y and s read the way locate reads them, then the text written there.
void opLocate(Input& in) {
    std::size_t offset = in.position();
    int x = indexFor(in);
    int y = indexFor(in);
    int s = indexFor(in);
    note("locate", offset, x * 100 + y, s);
    std::int32_t column = modelDecrement(modelTruncate(expectedNumber(x)));
    std::int32_t row = modelDecrement(modelTruncate(expectedNumber(y)));
    model.write(column, row, expectedText(s));

    double xNumber = view::numberArg(L, x);
    double yNumber = view::numberArg(L, y);
    std::string_view bytes = view::stringArg(L, s);
    view::writeText(display, view::toZeroBased(view::truncateToInt32(xNumber)),
                    view::toZeroBased(view::truncateToInt32(yNumber)), bytes);
    checkStack("locate", s);
    checkGrid("locate");
}

// ---- Set-up and teardown ---------------------------------------------------------

struct TextureSize {
    int width;
    int height;
};
constexpr TextureSize kTextureSizes[] = {{128, 256},  {0, 0},    {7, 15},
                                         {8, 16},     {129, 271}, {1024, 16},
                                         {8, 4096},   {2147483647, 2147483647}};

bool makeDisplay(Input& in) {
    std::size_t offset = in.position();
    TextureSize texture = kTextureSizes[in.byte() % std::size(kTextureSizes)];
    bool noMemory = (in.byte() & 0x0F) == 0x0F;
    note("createDisplay", offset, texture.width, texture.height, noMemory);
    fuzz::heapFaults.failAllocate = noMemory;
    view::Result<view::TextDisplay> made = view::createDisplay(
        view::hostAllocator(), kWindow, kRenderer, kTexture, texture.width, texture.height);
    fuzz::heapFaults = {};
    view::AllocatorUsage usage = view::allocatorUsage(view::hostAllocator());
    if (noMemory) {
        if (made.has_value() || made.error() != view::HostError::OutOfMemory) {
            broken("createDisplay without memory did not give OutOfMemory");
        }
        if (usage.liveBlocks != usageBefore.liveBlocks || fuzz::seamRecord.destroyCalls != 0) {
            broken("createDisplay that failed kept memory or destroyed an SDL object");
        }
        return false;
    }
    if (!made.has_value()) {
        broken("createDisplay failed with error %d", static_cast<int>(made.error()));
    }
    display = *made;
    // Field by field, so that the cells keep their storage from the last input.
    model.reset(view::kStartColumns, view::kStartRows);
    model.cursorX = 0;
    model.cursorY = 0;
    model.atlasColumns = static_cast<std::uint32_t>(texture.width) / 8;
    model.atlasRows = static_cast<std::uint32_t>(texture.height) / 16;
    model.windowCalls = 0;
    model.logicalCalls = 0;
    checkGrid("createDisplay");
    return true;
}

void releaseAndCheck() {
    note("releaseDisplay", 0);
    view::releaseDisplay(display);
    const fuzz::SeamRecord& seen = fuzz::seamRecord;
    if (seen.destroyCalls != 3 || std::memcmp(seen.destroyed, "trw", 3) != 0 ||
        seen.destroyedHandles[0] != kTexture || seen.destroyedHandles[1] != kRenderer ||
        seen.destroyedHandles[2] != kWindow) {
        broken("releaseDisplay made %d destroy calls (%.3s), not the texture, renderer, window",
               seen.destroyCalls, seen.destroyed);
    }
    view::AllocatorUsage usage = view::allocatorUsage(view::hostAllocator());
    if (usage.liveBlocks != usageBefore.liveBlocks || usage.liveBytes != usageBefore.liveBytes) {
        broken("releaseDisplay left %zu blocks of %zu bytes, %zu of %zu before the display",
               usage.liveBlocks, usage.liveBytes, usageBefore.liveBlocks, usageBefore.liveBytes);
    }
}

}  // namespace

GridOpsRun runGridOps(const std::uint8_t* data, std::size_t size) {
    if (L == nullptr) {
        // A bare state: no libraries, no host functions.
        L = luaL_newstate();
        if (L == nullptr) {
            broken("luaL_newstate failed");
        }
        lua_createtable(L, 0, 0);
        lua_pushnumber(L, 5);
        lua_rawseti(L, -2, 1);
        tableRef = lua_ref(L, -1);
        lua_pushcfunction(L, ignoredFunction, "ignored");
        functionRef = lua_ref(L, -1);
        std::memset(lua_newuserdata(L, 16), 0, 16);
        userdataRef = lua_ref(L, -1);
        std::memset(lua_newbuffer(L, 8), '7', 8);
        bufferRef = lua_ref(L, -1);
    }
    lua_settop(L, 0);
    stack.top = 0;
    traced = 0;
    drawnCount = 0;
    fuzz::resetSeam();
    usageBefore = view::allocatorUsage(view::hostAllocator());

    GridOpsRun run;
    Input in(data, size);
    if (!makeDisplay(in)) {
        return run;
    }
    run.displayMade = true;
    for (; run.operations < kMaxOperations && !in.done(); ++run.operations) {
        switch (in.byte() % 10) {
            case 0:
                opWriteText(in);
                break;
            case 1:
                opClearAll(in);
                break;
            case 2:
                opClearRow(in);
                break;
            case 3:
                opReadCell(in);
                break;
            case 4:
                opResizeGrid(in);
                break;
            case 5:
                opSizes(in);
                break;
            case 6:
                opConversions(in);
                break;
            case 7:
                opPush(in);
                break;
            case 8:
                opRead(in);
                break;
            default:
                opLocate(in);
                break;
        }
    }
    releaseAndCheck();
    // The driver's own storage is kept from input to input, and the values
    // pushed stay in Luau's pages until its collector runs (a full collection
    // after each input would cost most of the run).
    stack.top = 0;
    lua_settop(L, 0);
    return run;
}

std::uint64_t lastGridOpsDecoding() {
    fuzz::Decoding decoding;
    for (std::size_t i = 0; i < traced; ++i) {
        const TraceEntry& t = trace[i];
        decoding.add(t.name);
        decoding.add(std::uint64_t{t.offset});
        decoding.add(static_cast<std::uint64_t>(t.a));
        decoding.add(static_cast<std::uint64_t>(t.b));
        decoding.add(std::uint64_t{t.c});
    }
    for (std::size_t i = 0; i < std::min(drawnCount, std::size(drawn)); ++i) {
        decoding.add(static_cast<std::uint64_t>(std::int64_t{drawn[i]}));
    }
    decoding.add(std::uint64_t{drawnCount});
    return decoding.digest();
}
