// How host functions read their arguments (view/arguments.h), on a Luau
// stack of its own: what each kind of value reads as, numbers at the edges of
// the 32-bit range, and the script's 1-based positions made 0-based. (The
// host functions' own use of them: host_functions_test.cpp; every reader
// against a model, over the fuzzer's kept inputs: fuzz/grid_ops.)
#include <gtest/gtest.h>
#include <lua.h>
#include <lualib.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "view/arguments.h"

namespace {

using namespace std::string_view_literals;

// These tables use kMin in two ways: as the exact value -2^31, and as the result for any number
// whose truncation fits no int32.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each test gets its own state with an empty stack, so the first value a test pushes is argument
// 1.
class Arguments : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override {
        lua_close(L);
    }
    lua_State* L = nullptr;
};

// The kinds of Lua value share no C++ type, so a row carries a function that pushes its value,
// plus a label for the failure trace.
struct Value {
    const char* shown;
    std::function<void(lua_State*)> push;
};

void pushNumber(lua_State* L, double value) {
    lua_pushnumber(L, value);
}

// Passing the length keeps an embedded zero byte: the "a\0b" row must read back as three bytes,
// not one.
void pushText(lua_State* L, std::string_view text) {
    lua_pushlstring(L, text.data(), text.size());
}

TEST_F(Arguments, EachKindOfValueReadsAsItsRuleSays) {
    struct Row {
        Value value;
        double number;
        std::int32_t integer;
        std::string_view text;
    };
    // A string counts as a number only when all of it parses: surrounding spaces and a hex prefix
    // are accepted, while "12abc" gives 0 rather than 12. A boolean gives 0 and no text, even when
    // true. 2^31 is one above kMax, so its integer is kMin while its number and text stay exact.
    const std::vector<Row> rows = {
        {{"3.75", [](lua_State* L) { pushNumber(L, 3.75); }}, 3.75, 3, "3.75"},
        {{"-3.75", [](lua_State* L) { pushNumber(L, -3.75); }}, -3.75, -3, "-3.75"},
        {{"2^31", [](lua_State* L) { pushNumber(L, 2147483648.0); }}, 2147483648.0, kMin,
         "2147483648"},
        {{"NaN", [](lua_State* L) { pushNumber(L, kNaN); }}, kNaN, kMin, "nan"},
        {{"'12'", [](lua_State* L) { pushText(L, "12"); }}, 12, 12, "12"},
        {{"' 7.9 '", [](lua_State* L) { pushText(L, " 7.9 "); }}, 7.9, 7, " 7.9 "},
        {{"'0x1F'", [](lua_State* L) { pushText(L, "0x1F"); }}, 31, 31, "0x1F"},
        {{"'12abc'", [](lua_State* L) { pushText(L, "12abc"); }}, 0, 0, "12abc"},
        {{"''", [](lua_State* L) { pushText(L, ""); }}, 0, 0, ""},
        {{"'a\\0b'", [](lua_State* L) { pushText(L, "a\0b"sv); }}, 0, 0, "a\0b"sv},
        {{"nil", [](lua_State* L) { lua_pushnil(L); }}, 0, 0, ""},
        {{"true", [](lua_State* L) { lua_pushboolean(L, 1); }}, 0, 0, ""},
        {{"{}", [](lua_State* L) { lua_createtable(L, 0, 0); }}, 0, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value.shown);
        row.value.push(L);
        // stringArg has to come last. It turns a number in the slot into a string, and the two
        // numeric readers are meant to see the value as it was pushed.
        const double number = view::numberArg(L, 1);
        // NaN compares unequal to itself, so its row can pass only through the isnan half.
        EXPECT_TRUE(number == row.number || (std::isnan(number) && std::isnan(row.number))) << number;
        EXPECT_EQ(view::integerArg(L, 1), row.integer);
        EXPECT_EQ(view::stringArg(L, 1), row.text);
        // Emptying the stack puts the next row's value at index 1 again.
        lua_settop(L, 0);
    }
}

TEST_F(Arguments, AMissingArgumentReadsAsZeroAndEmpty) {
    lua_pushnumber(L, 5);
    EXPECT_EQ(view::numberArg(L, 2), 0);
    EXPECT_EQ(view::integerArg(L, 2), 0);
    EXPECT_EQ(view::stringArg(L, 2), "");
    // Reading past the top must not push a placeholder or extend the stack.
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(Arguments, ANumberReadAsTextBecomesThatTextInItsSlot) {
    lua_pushnumber(L, 42);
    lua_pushnumber(L, 0.5);
    EXPECT_EQ(view::stringArg(L, 2), "0.5");
    EXPECT_EQ(lua_type(L, 2), LUA_TSTRING);
    EXPECT_EQ(lua_type(L, 1), LUA_TNUMBER) << "the other slots are left alone";
    EXPECT_EQ(view::numberArg(L, 2), 0.5) << "and the text still counts as the number";
}

TEST(ArgumentNumbers, TruncationTowardZeroGivesMinusTwoToThe31WhereNoInt32Is) {
    struct Row {
        double value;
        std::int32_t truncated;
    };
    // The fraction is dropped before the range counts: 2147483647.999 still gives kMax, and
    // -2147483648.999 gives a genuine -2^31. One whole step further, at 2147483648.0 or
    // -2147483649.0, nothing fits and kMin stands in.
    const std::vector<Row> rows = {
        {0.0, 0},
        {-0.999, 0},
        {2.9, 2},
        {-2.9, -2},
        {2147483647.0, kMax},
        {2147483647.999, kMax},
        {2147483648.0, kMin},
        {-2147483648.0, kMin},
        {-2147483648.999, kMin},
        {-2147483649.0, kMin},
        {4294967296.0, kMin},
        {1e300, kMin},
        {kInfinity, kMin},
        {-kInfinity, kMin},
        {kNaN, kMin},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(view::truncateToInt32(row.value), row.truncated) << std::to_string(row.value);
    }
}

TEST(ArgumentNumbers, OneBasedPositionsBecomeZeroBasedWithWrapAround) {
    EXPECT_EQ(view::toZeroBased(1), 0);
    EXPECT_EQ(view::toZeroBased(21), 20);
    // Position 0 is not clamped; it becomes -1, before the first column or row.
    EXPECT_EQ(view::toZeroBased(0), -1);
    EXPECT_EQ(view::toZeroBased(kMax), kMax - 1);
    // -2^31 (what no number truncates to) lands beyond every column and row.
    EXPECT_EQ(view::toZeroBased(kMin), kMax);
}

}  // namespace
