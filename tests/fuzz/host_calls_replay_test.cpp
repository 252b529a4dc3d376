// Every kept fuzzer input, the seeds and the inputs that once broke
// something, replayed through the call driver. The driver aborts the process
// on a broken rule, so each replay is a test by itself; the grid is checked
// here once more afterwards, and the calls the input made against those it
// made when it was kept.
#include <gtest/gtest.h>
#include <lua.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_calls.h"
#include "kept_inputs.h"
#include "view/text_display.h"
#include "view/vm_host.h"

namespace {

using kept::KeptInput;
using kept::keptInputs;
using kept::readBytes;
using kept::testName;

std::vector<KeptInput> allKeptInputs() {
    return kept::allKeptInputs("corpus", "regressions");
}

const kept::Decodings kDecodings = {
    {"corpus/clear_lines", 0x991ad9b8f34055ef},
    {"corpus/getkey_keys", 0xd296c5d61d622d29},
    {"corpus/locate_text", 0x761b8cd0bf7b9d99},
    {"corpus/odd_arguments", 0x055d2d5d3405d962},
    {"corpus/resize_sizes", 0x700c7b61a5be3cba},
    {"regressions/integer_arg_out_of_int_range", 0x2513f69f0dbec3ba},
    {"regressions/resize_no_columns_some_rows", 0x2e6e03c266fa2018},
};

double globalNumber(lua_State* L, const char* name, int& type) {
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    type = lua_type(L, -1);
    double value = lua_tonumberx(L, -1, nullptr);
    lua_settop(L, -2);
    return value;
}

class Replay : public ::testing::TestWithParam<KeptInput> {};

TEST_P(Replay, KeepsTheGridWhole) {
    std::vector<std::uint8_t> bytes = readBytes(GetParam().path);
    ASSERT_FALSE(bytes.empty()) << GetParam().path;

    std::uint64_t decoding = runHostCalls(bytes.data(), bytes.size());
    kept::expectKeptDecoding(kDecodings, GetParam(), decoding);

    ASSERT_NE(view::scriptHost.display, nullptr);
    ASSERT_NE(view::vmState, nullptr);
    const view::TextDisplay& display = *view::scriptHost.display;
    const view::CellBuffer& cells = display.cells;
    EXPECT_EQ(cells.length, std::uint64_t{display.columns} * display.rows);
    EXPECT_EQ(cells.length == 0, cells.data == nullptr);
    for (std::uint64_t i = 0; i < cells.length; ++i) {
        ASSERT_NE(cells.data[i], 10) << "cell " << i;
        ASSERT_NE(cells.data[i], 13) << "cell " << i;
    }
    int type = LUA_TNIL;
    EXPECT_EQ(globalNumber(view::vmState, "dwidth", type), display.columns);
    EXPECT_EQ(type, LUA_TNUMBER);
    EXPECT_EQ(globalNumber(view::vmState, "dheight", type), display.rows);
    EXPECT_EQ(type, LUA_TNUMBER);
    EXPECT_EQ(lua_gettop(view::vmState), 0);
}

INSTANTIATE_TEST_SUITE_P(KeptInputs, Replay, ::testing::ValuesIn(allKeptInputs()), testName);

// The seeds are what the fuzzer starts from: an empty corpus directory would
// leave it starting from nothing and this test replaying nothing.
TEST(KeptInputs, SeedCorpusIsThere) {
    EXPECT_GE(keptInputs("corpus").size(), 3u);
}

}  // namespace
