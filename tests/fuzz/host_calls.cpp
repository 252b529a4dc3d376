// The call driver behind the fuzzer and the replay test: see host_calls.h.
//
// Input format. The bytes are read front to back, and a byte past the end
// reads as 0, so every input is valid. Each call starts with a function byte,
// whose value modulo 8 picks what is called:
//
//   0 getkey   1 locate   2 resize   3 clear   4 clearLine   5 peek
//   6 a frame drawn directly (what getkey draws while it waits)
//   7 locate again (it takes the most varied arguments)
//
// Then, for the host functions, one byte whose value modulo 7 is the number
// of arguments pushed (0-6, so arguments go missing and extra ones come
// along), and each argument as a kind byte followed by what that kind reads
// (see pushArgument). getkey reads four more fields after its arguments:
// the scancode (2 bytes), the keycode (4 bytes) and one byte whose low two
// bits are the number of other events queued before the key-down and whose
// bit 2 asks for the key to arrive a few milliseconds late, from another
// thread, so that getkey draws frames and sleeps while it waits.
//
// The driver keeps its own picture of the grid, worked out from each call's
// arguments through Luau's own conversions (lua_tonumberx, lua_tolstring),
// and compares the display with it after every call.
#include "host_calls.h"

#include <SDL.h>
#include <lua.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cells_model.h"
#include "fuzz_input.h"
#include "interesting_integers.h"
#include "post_event.h"
#include "special_numbers.h"
#include "view/host_allocator.h"
#include "view/render_frame.h"
#include "view/text_display.h"
#include "view/vm_host.h"

namespace {

constexpr std::size_t kMaxCalls = 400;
constexpr int kMaxArguments = 6;
// Grid sizes an input may really get: a few thousand cells, and a grid with
// no columns may have this many rows (each is still visited by clearAll).
// A larger size that the grid would accept is brought down before the call;
// sizes the grid refuses (negative, too many pixels, 2^32 cells or more) cost
// nothing and are passed on as they are.
constexpr std::uint64_t kMaxCells = 4096;
constexpr std::uint64_t kMaxEmptyRows = 65536;
constexpr std::size_t kMaxLongString = 4096;
constexpr std::size_t kTraceShown = 24;

enum class Fn { getkey, locate, resize, clear, clearLine, peek, frame };
constexpr const char* kFnNames[] = {"getkey",    "locate", "resize", "clear",
                                    "clearLine", "peek",   "frame"};

const char* nameOf(Fn fn) {
    return kFnNames[static_cast<int>(fn)];
}

using fuzz::Input;

// What the grid must hold, worked out from the calls alone.
using Model = fuzz::CellsModel;

view::TextDisplay display;
Model model;
std::vector<std::string> trace;  // the calls of the current input, for the failure report
// VIEW_FUZZ_SHOW_CALLS=1 in the environment lists every call as it is made.
bool showCalls = false;

std::int32_t wrapIncrement(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u);
}

std::int32_t wrapDecrement(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) - 1u);
}

// A number as a 32-bit grid position or size: truncated toward zero; NaN,
// the infinities and values outside the signed 32-bit range stand for -2^31,
// a value that no grid accepts as a size and that lies outside every grid as
// a position.
std::int32_t truncated(double value) {
    double whole = std::trunc(value);
    if (whole >= -2147483648.0 && whole <= 2147483647.0) {
        return static_cast<std::int32_t>(whole);
    }
    return std::numeric_limits<std::int32_t>::min();
}

[[noreturn]] __attribute__((format(printf, 1, 2))) void broken(const char* format, ...) {
    std::fputs("host_calls: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputs("\n", stderr);
    std::size_t first = trace.size() > kTraceShown ? trace.size() - kTraceShown : 0;
    std::fprintf(stderr, "host_calls: calls of this input (%zu in all, the last one broke it):\n",
                 trace.size());
    for (std::size_t i = first; i < trace.size(); ++i) {
        std::fprintf(stderr, "  #%zu %s\n", i + 1, trace[i].c_str());
    }
    std::fflush(stderr);
    std::abort();
}

void shutdownThatAborts() {
    broken("getkey met a quit request and ran shutdown, though no quit request was queued");
}

std::string describeNumber(double value) {
    // NaN spelled here, not by the C library: the kept inputs' decodings
    // (kept_inputs.h) are the same on every system.
    if (std::isnan(value)) {
        return std::signbit(value) ? "-nan" : "nan";
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string describeString(std::string_view bytes) {
    std::string text = "\"";
    std::size_t shown = std::min<std::size_t>(bytes.size(), 24);
    for (std::size_t i = 0; i < shown; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 32 && byte < 127 && byte != '"' && byte != '\\') {
            text += static_cast<char>(byte);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            text += escape;
        }
    }
    text += "\"";
    if (shown < bytes.size()) {
        text += "...(" + std::to_string(bytes.size()) + " bytes)";
    }
    return text;
}

void pushString(lua_State* L, std::string_view bytes, std::string& description) {
    lua_pushlstring(L, bytes.data(), bytes.size());
    description += describeString(bytes);
}

void pushNumber(lua_State* L, double value, std::string& description) {
    lua_pushnumber(L, value);
    description += describeNumber(value);
}

// A whole number from the shared table, at the model's grid size.
std::int32_t interestingInteger(Input& in) {
    return fuzz::interestingInteger(in, model.columns, model.rows);
}

// A whole number written as a string that Luau's coercion may accept.
std::string integerText(Input& in, std::int32_t value) {
    char text[48];
    std::int64_t wide = value;
    switch (in.byte() % 9) {
        case 0:
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(wide));
            break;
        case 1:
            std::snprintf(text, sizeof text, " %lld ", static_cast<long long>(wide));
            break;
        case 2:
            std::snprintf(text, sizeof text, "\t%lld\r\n", static_cast<long long>(wide));
            break;
        case 3:
            std::snprintf(text, sizeof text, "%lld.0", static_cast<long long>(wide));
            break;
        case 4:
            std::snprintf(text, sizeof text, "%llde0", static_cast<long long>(wide));
            break;
        case 5:
            std::snprintf(text, sizeof text, "%s0x%llX", wide < 0 ? "-" : "",
                          static_cast<unsigned long long>(wide < 0 ? -wide : wide));
            break;
        case 6:
            std::snprintf(text, sizeof text, "%lld.75", static_cast<long long>(wide));
            break;
        case 7:
            std::snprintf(text, sizeof text, "%.6e", static_cast<double>(wide));
            break;
        default:
            std::snprintf(text, sizeof text, "%s", value == 0 ? "-0" : "+0");
            break;
    }
    return text;
}

using namespace std::string_view_literals;

constexpr std::string_view kNumberLikeTexts[] = {
    " 12 ",       "0x1F",        "1e5",        "-0",         "1e",         "0x",
    "",           " ",           "nan",        "inf",        "-inf",       "1e400",
    "-1e400",     "1e-400",      "0x7fffffff", "0x80000000", "0xFFFFFFFF", "0x100000000",
    "2147483648", "-2147483649", "4294967296", "3.99",       "-3.99",      "\t\n7\r\n",
    "1_000",      "0b101",       ".5",         "5.",         "+5",         "--5",
    "0x1p4",      "1e+2",        "  -2.5e1  ", "12abc",      "0 1",        "\0005"sv,
    "5\0x"sv};

// Bytes for the long strings: every byte value, line breaks and zero included.
std::string longText(Input& in) {
    std::size_t length = in.u16() % kMaxLongString + 1;
    std::string text(length, '\0');
    switch (in.byte() % 4) {
        case 0: {
            std::uint8_t start = in.byte();
            for (std::size_t i = 0; i < length; ++i) {
                text[i] = static_cast<char>(static_cast<std::uint8_t>(start + i));
            }
            break;
        }
        case 1:
            text.assign(length, static_cast<char>(in.byte()));
            break;
        case 2: {
            std::string_view chunk = in.bytes(in.byte() % 16 + 1);
            if (chunk.empty()) {
                chunk = "\n";
            }
            for (std::size_t i = 0; i < length; ++i) {
                text[i] = chunk[i % chunk.size()];
            }
            break;
        }
        default: {
            static constexpr char kBreaks[] = {'a', '\n', 'b', '\r', '\0', '\r', '\n', '\xff', ' '};
            std::uint8_t start = in.byte();
            for (std::size_t i = 0; i < length; ++i) {
                text[i] = kBreaks[(start + i) % sizeof kBreaks];
            }
            break;
        }
    }
    return text;
}

// Short text made mostly of line breaks and the bytes at the ends of the range.
std::string breakText(Input& in) {
    static constexpr char kAlphabet[] = {'\n', '\r', 'A',    'z', ' ',
                                         '\0', '\t', '\xff', '#', '\x80'};
    std::size_t length = in.byte() % 24;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += kAlphabet[in.byte() % sizeof kAlphabet];
    }
    return text;
}

int ignoredFunction(lua_State* L) {
    (void)L;
    return 0;
}

// Pushes one argument, of any kind a script could pass, and describes it.
void pushArgument(lua_State* L, Input& in, std::string& description) {
    switch (in.byte() % 18) {
        case 0:
            lua_pushnil(L);
            description += "nil";
            break;
        case 1: {
            bool value = in.byte() & 1;
            lua_pushboolean(L, value);
            description += value ? "true" : "false";
            break;
        }
        case 2:
            pushNumber(L, interestingInteger(in), description);
            break;
        case 3: {
            double fraction = (in.byte() + 1) / 257.0;
            double value = interestingInteger(in);
            pushNumber(L, (in.byte() & 1) ? value + fraction : value - fraction, description);
            break;
        }
        case 4: {
            std::int32_t value = interestingInteger(in);
            pushString(L, integerText(in, value), description);
            break;
        }
        case 5:
            pushNumber(L, fuzz::specialNumber(in), description);
            break;
        case 6:
            pushNumber(L, in.f64(), description);
            break;
        case 7:
            pushString(L, kNumberLikeTexts[in.byte() % std::size(kNumberLikeTexts)], description);
            break;
        case 8:
            pushString(L, in.bytes(in.byte() % 40), description);
            break;
        case 9:
            pushString(L, longText(in), description);
            break;
        case 10:
            pushString(L, breakText(in), description);
            break;
        case 11: {
            std::uint8_t shape = in.byte();
            lua_createtable(L, 0, 0);
            if (shape & 1) {
                lua_pushnumber(L, 5);
                lua_rawseti(L, -2, 1);
            }
            if (shape & 2) {
                lua_pushstring(L, "12");
                lua_setfield(L, -2, "x");
            }
            description += "{}";
            break;
        }
        case 12:
            if (in.byte() & 1) {
                lua_pushcfunction(L, ignoredFunction, "ignored");
                description += "function";
            } else {
                lua_getfield(L, LUA_GLOBALSINDEX, "peek");
                description += "peek";
            }
            break;
        case 13:
            if (in.byte() & 1) {
                std::memset(lua_newuserdata(L, 16), 0, 16);
                description += "userdata";
            } else {
                lua_pushlightuserdata(L, &model);
                description += "lightuserdata";
            }
            break;
        case 14:
            switch (in.byte() % 3) {
                case 0:
                    lua_pushvector(L, 1.0f, 2.0f, 3.0f);
                    description += "vector(1, 2, 3)";
                    break;
                case 1:
                    std::memset(lua_newbuffer(L, 8), '7', 8);
                    description += "buffer(8)";
                    break;
                default:
                    lua_newthread(L);
                    description += "thread";
                    break;
            }
            break;
        case 15: {
            double value = static_cast<std::int32_t>(in.u32());
            pushNumber(L, value, description);
            break;
        }
        case 16: {
            // A number that prints with a fraction or an exponent when it is text.
            double value = static_cast<double>(static_cast<std::int32_t>(in.u32())) / 1024.0;
            pushNumber(L, value, description);
            break;
        }
        default:
            pushNumber(L, interestingInteger(in), description);
            break;
    }
}

// What a host function's argument reader gets from argument i (1-based) of a
// call whose function sits at stack slot `function`.
struct Arguments {
    lua_State* L;
    int function;
    int count;

    int slot(int i) const {
        return function + i;
    }

    bool number(int i, double& value) const {
        if (i > count) {
            return false;
        }
        int isNumber = 0;
        value = lua_tonumberx(L, slot(i), &isNumber);
        return isNumber != 0;
    }

    double numberArg(int i) const {
        double value = 0;
        return number(i, value) ? value : 0.0;
    }

    std::int32_t integerArg(int i) const {
        double value = 0;
        return number(i, value) ? truncated(value) : 0;
    }

    // The text of argument i: a string's bytes, a number's tostring text.
    std::string stringArg(int i) const {
        if (i > count) {
            return {};
        }
        int type = lua_type(L, slot(i));
        if (type != LUA_TSTRING && type != LUA_TNUMBER) {
            return {};
        }
        lua_pushvalue(L, slot(i));  // a copy: the argument itself stays as it is
        std::size_t length = 0;
        const char* bytes = lua_tolstring(L, -1, &length);
        std::string text = bytes != nullptr ? std::string(bytes, length) : std::string();
        lua_settop(L, -2);
        return text;
    }

    void replaceWithNumber(int i, double value) const {
        lua_pushnumber(L, value);
        lua_replace(L, slot(i));
    }
};

// Whether a grid of that size can exist: not negative, its window (8 x 16
// pixels a cell and a one-pixel border) no larger than 2^31 - 1 pixels either
// way, and fewer than 2^32 cells.
bool gridAccepts(std::int32_t columns, std::int32_t rows) {
    if (columns < 0 || rows < 0) {
        return false;
    }
    std::uint64_t width = std::uint64_t(columns) * 8 + 2;
    std::uint64_t height = std::uint64_t(rows) * 16 + 2;
    return width <= 0x7FFFFFFF && height <= 0x7FFFFFFF &&
           std::uint64_t(columns) * std::uint64_t(rows) <= 0xFFFFFFFFu;
}

bool tooCostly(std::int32_t columns, std::int32_t rows) {
    std::uint64_t cells = std::uint64_t(columns) * std::uint64_t(rows);
    return gridAccepts(columns, rows) && (cells > kMaxCells || std::uint64_t(rows) > kMaxEmptyRows);
}

// The checks every call must pass, whatever it was.
void checkGrid(lua_State* L, const char* after) {
    const view::CellBuffer& cells = display.cells;
    if (cells.length != std::uint64_t{display.columns} * display.rows) {
        broken("after %s: the cell buffer holds %llu bytes for %u x %u cells", after,
               static_cast<unsigned long long>(cells.length), display.columns, display.rows);
    }
    if ((cells.length == 0) != (cells.data == nullptr)) {
        broken("after %s: a cell buffer of %llu bytes at %p", after,
               static_cast<unsigned long long>(cells.length), static_cast<void*>(cells.data));
    }
    if (cells.length != 0) {
        for (std::uint8_t lineBreak : {std::uint8_t{10}, std::uint8_t{13}}) {
            const void* found = std::memchr(cells.data, lineBreak, cells.length);
            if (found != nullptr) {
                broken("after %s: cell %td holds %u", after,
                       static_cast<const std::uint8_t*>(found) - cells.data, lineBreak);
            }
        }
    }
    const std::pair<const char*, std::uint32_t> globals[] = {{"dwidth", display.columns},
                                                             {"dheight", display.rows}};
    for (const auto& [name, expected] : globals) {
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        int type = lua_type(L, -1);
        double value = lua_tonumberx(L, -1, nullptr);
        lua_settop(L, -2);
        if (type != LUA_TNUMBER || value != static_cast<double>(expected)) {
            broken("after %s: %s is %s %s, the grid %u", after, name, lua_typename(L, type),
                   describeNumber(value).c_str(), expected);
        }
    }
    if (display.columns != model.columns || display.rows != model.rows) {
        broken("after %s: the grid is %u x %u, the calls asked for %u x %u", after, display.columns,
               display.rows, model.columns, model.rows);
    }
    if (cells.length != 0 && std::memcmp(cells.data, model.cells.data(), cells.length) != 0) {
        std::size_t i = 0;
        while (cells.data[i] == model.cells[i]) {
            ++i;
        }
        broken("after %s: cell %zu (column %zu, row %zu) holds %u, the calls left %u there", after,
               i, i % display.columns + 1, i / display.columns + 1, cells.data[i], model.cells[i]);
    }
}

struct KeyPlan {
    std::int32_t scancode = 0;
    std::int32_t keycode = 0;
    int eventsBefore = 0;
    bool late = false;
};

void queueOrDie(SDL_Event event) {
    if (!test::postEvent(event)) {
        broken("SDL_PushEvent of event type 0x%x failed: %s", event.type, SDL_GetError());
    }
}

SDL_Event keyDown(const KeyPlan& key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(key.scancode);
    event.key.keysym.sym = key.keycode;
    return event;
}

// The key as the SDL underneath hands it to a poll: SDL 2 keeps any pair of
// numbers, while sdl2-compat turns a keycode no SDL would post (such as -1)
// into one SDL 3 could. The queue must be empty.
KeyPlan asDelivered(KeyPlan key) {
    queueOrDie(keyDown(key));
    SDL_Event back{};
    if (SDL_PeepEvents(&back, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN) != 1) {
        broken("the key %d, %d queued did not come back: %s", key.scancode, key.keycode, SDL_GetError());
    }
    key.scancode = back.key.keysym.scancode;
    key.keycode = back.key.keysym.sym;
    return key;
}

// Events getkey must pass over: neither a key-down nor a quit request.
void queueIgnoredEvent(int which) {
    constexpr Uint32 kTypes[] = {SDL_KEYUP,       SDL_TEXTINPUT,      SDL_MOUSEMOTION,
                                 SDL_WINDOWEVENT, SDL_USEREVENT,      SDL_KEYMAPCHANGED,
                                 SDL_TEXTEDITING, SDL_MOUSEBUTTONDOWN};
    SDL_Event event{};
    event.type = kTypes[which % std::size(kTypes)];
    if (event.type == SDL_TEXTINPUT) {
        std::memcpy(event.text.text, "q", 2);
    }
    queueOrDie(event);
}

// One host function called as a script calls it, from the input's bytes.
void hostCall(lua_State* L, Fn fn, Input& in, bool& lateKeyUsed) {
    std::string description = std::string(nameOf(fn)) + "(";
    int base = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, nameOf(fn));
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        broken("the global %s is a %s, not a function", nameOf(fn),
               lua_typename(L, lua_type(L, -1)));
    }
    int count = in.byte() % (kMaxArguments + 1);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            description += ", ";
        }
        pushArgument(L, in, description);
    }
    description += ")";
    Arguments arguments{L, base + 1, count};

    KeyPlan key;
    if (fn == Fn::getkey) {
        key.scancode = in.u16() % SDL_NUM_SCANCODES;
        key.keycode = static_cast<std::int32_t>(in.u32());
        std::uint8_t shape = in.byte();
        key.eventsBefore = shape & 3;
        key.late = (shape & 4) != 0 && !lateKeyUsed;
        lateKeyUsed = lateKeyUsed || key.late;
        description +=
            " with key " + std::to_string(key.scancode) + "/" + std::to_string(key.keycode);
        if (key.eventsBefore > 0) {
            description += ", after " + std::to_string(key.eventsBefore) + " other events";
        }
        if (key.late) {
            description += ", late";
        }
    }

    if (fn == Fn::resize && tooCostly(arguments.integerArg(1), arguments.integerArg(2))) {
        std::int32_t columns = arguments.integerArg(1) % 64;
        std::int32_t rows = arguments.integerArg(2) % 64;
        for (int i = 1; i <= std::min(count, 2); ++i) {
            arguments.replaceWithNumber(i, i == 1 ? columns : rows);
        }
        description +=
            " [brought down to " + std::to_string(columns) + " x " + std::to_string(rows) + "]";
    }
    trace.push_back(description);
    if (showCalls) {
        std::fprintf(stderr, "host_calls: %s\n", description.c_str());
    }

    // What the call must do to the grid, worked out before it runs.
    std::uint8_t expectedPeek = 0;
    switch (fn) {
        case Fn::locate: {
            std::int32_t column = wrapDecrement(truncated(arguments.numberArg(1)));
            std::int32_t row = wrapDecrement(truncated(arguments.numberArg(2)));
            for (char c : arguments.stringArg(3)) {
                auto byte = static_cast<std::uint8_t>(c);
                if (byte == 10) {
                    column = 0;
                    row = wrapIncrement(row);
                } else if (byte == 13) {
                    column = 0;
                } else {
                    if (model.inside(column, row)) {
                        model.at(column, row) = byte;
                    }
                    column = wrapIncrement(column);
                }
            }
            break;
        }
        case Fn::resize: {
            std::int32_t columns = arguments.integerArg(1);
            std::int32_t rows = arguments.integerArg(2);
            if (gridAccepts(columns, rows)) {
                model.reset(static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(rows));
            }
            break;
        }
        case Fn::clear:
            model.reset(model.columns, model.rows);
            break;
        case Fn::clearLine: {
            std::int64_t row = std::int64_t{arguments.integerArg(1)} - 1;
            if (row >= 0 && row < std::int64_t{model.rows} && model.columns != 0) {
                std::memset(model.cells.data() + row * model.columns, view::kBlankCell,
                            model.columns);
            }
            break;
        }
        case Fn::peek: {
            std::int32_t x = arguments.integerArg(1);
            std::int32_t y = arguments.integerArg(2);
            if (x > 0 && y > 0 && model.inside(x - 1, y - 1)) {
                expectedPeek = model.at(x - 1, y - 1);
            }
            break;
        }
        case Fn::getkey:
        case Fn::frame:
            break;
    }

    std::thread lateKey;
    KeyPlan delivered = key;
    if (fn == Fn::getkey) {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        delivered = asDelivered(key);
        for (int i = 0; i < key.eventsBefore; ++i) {
            queueIgnoredEvent(in.byte());
        }
        if (key.late) {
            lateKey = std::thread([key] {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                queueOrDie(keyDown(key));
            });
        } else {
            queueOrDie(keyDown(key));
        }
    }

    int status = lua_pcall(L, count, LUA_MULTRET, 0);
    if (lateKey.joinable()) {
        lateKey.join();
    }
    if (status != LUA_OK) {
        const char* message = lua_tolstring(L, -1, nullptr);
        broken("%s raised an error (status %d): %s", nameOf(fn), status,
               message != nullptr ? message : "(not a string)");
    }
    int results = lua_gettop(L) - base;
    switch (fn) {
        case Fn::getkey: {
            if (results != 2 || lua_type(L, base + 1) != LUA_TNUMBER ||
                lua_type(L, base + 2) != LUA_TNUMBER) {
                broken("getkey gave %d results, not two numbers", results);
            }
            double scancode = lua_tonumberx(L, base + 1, nullptr);
            double keycode = lua_tonumberx(L, base + 2, nullptr);
            if (scancode != delivered.scancode || keycode != delivered.keycode) {
                broken("getkey gave %s, %s for the key %d, %d", describeNumber(scancode).c_str(),
                       describeNumber(keycode).c_str(), delivered.scancode, delivered.keycode);
            }
            break;
        }
        case Fn::peek: {
            std::size_t length = 0;
            const char* bytes = results == 1 && lua_type(L, base + 1) == LUA_TSTRING
                                    ? lua_tolstring(L, base + 1, &length)
                                    : nullptr;
            if (bytes == nullptr || length != 1) {
                broken(
                    "peek gave %d results, the first a %s of %zu bytes, not one string of one byte",
                    results, results > 0 ? lua_typename(L, lua_type(L, base + 1)) : "none", length);
            }
            if (static_cast<std::uint8_t>(bytes[0]) != expectedPeek) {
                broken("peek gave the byte %u, the cell holds %u",
                       static_cast<std::uint8_t>(bytes[0]), expectedPeek);
            }
            break;
        }
        default:
            if (results != 0) {
                broken("%s gave %d results, not none", nameOf(fn), results);
            }
            break;
    }
    lua_settop(L, base);
    checkGrid(L, description.c_str());
}

void setUpOnce() {
    static bool ready = false;
    if (ready) {
        return;
    }
    // A fuzzer stopped with ^C must not see SDL turn the signal into a quit request.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        broken("SDL_Init(SDL_INIT_EVENTS) failed: %s", SDL_GetError());
    }
    view::Result<view::TextDisplay> made =
        view::createDisplay(view::hostAllocator(), nullptr, nullptr, nullptr, 128, 256);
    if (!made.has_value()) {
        broken("createDisplay failed");
    }
    display = *made;
    if (!view::createVm(display, shutdownThatAborts).has_value()) {
        broken("createVm failed");
    }
    model.reset(display.columns, display.rows);
    const char* show = std::getenv("VIEW_FUZZ_SHOW_CALLS");
    showCalls = show != nullptr && std::strcmp(show, "1") == 0;
    ready = true;
}

}  // namespace

std::uint64_t runHostCalls(const std::uint8_t* data, std::size_t size) {
    setUpOnce();
    lua_State* L = view::vmState;
    lua_settop(L, 0);
    trace.clear();
    bool lateKeyUsed = false;

    // Back to the start-up grid, through the host function: resize with two
    // arguments, 21 and 7, each a whole number from the small ones.
    constexpr std::uint8_t kReset[] = {2, 2, 25, 21, 2, 25, 7};
    Input reset(kReset, sizeof kReset);
    hostCall(L, Fn::resize, reset, lateKeyUsed);
    if (display.columns != view::kStartColumns || display.rows != view::kStartRows) {
        broken("resize(21, 7) left a %u x %u grid", display.columns, display.rows);
    }

    Input in(data, size);
    for (std::size_t calls = 0; calls < kMaxCalls && !in.done(); ++calls) {
        std::uint8_t pick = in.byte() % 8;
        if (pick == 6) {
            trace.emplace_back("frame");
            if (showCalls) {
                std::fprintf(stderr, "host_calls: frame\n");
            }
            view::renderFrame(display);
            checkGrid(L, "frame");
            continue;
        }
        hostCall(L, pick == 7 ? Fn::locate : static_cast<Fn>(pick), in, lateKeyUsed);
    }
    fuzz::Decoding decoding;
    for (const std::string& call : trace) {
        decoding.add(call);
    }
    return decoding.digest();
}
