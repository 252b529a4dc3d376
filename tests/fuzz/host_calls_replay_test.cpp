// Every kept fuzzer input, the seeds and the inputs that once broke
// something, replayed through the call driver. The driver aborts the process
// on a broken rule, so each replay is a test by itself; the grid is checked
// here once more afterwards.
#include <gtest/gtest.h>
#include <lua.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "host_calls.h"
#include "view/text_display.h"
#include "view/vm_host.h"

namespace {

namespace fs = std::filesystem;

struct KeptInput {
    std::string kind;  // "corpus" or "regressions"
    fs::path path;
};

// What a failing test names: the file, not the bytes of the struct.
void PrintTo(const KeptInput& input, std::ostream* out) {
    *out << input.path.string();
}

// The inputs of one directory in name order; notes (*.md) are not inputs.
std::vector<KeptInput> keptInputs(const std::string& kind) {
    std::vector<KeptInput> inputs;
    fs::path directory = fs::path(VIEW_FUZZ_INPUTS) / kind;
    if (!fs::is_directory(directory)) {
        return inputs;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        if (entry.is_regular_file() && entry.path().extension() != ".md") {
            inputs.push_back({kind, entry.path()});
        }
    }
    std::sort(inputs.begin(), inputs.end(),
              [](const KeptInput& a, const KeptInput& b) { return a.path < b.path; });
    return inputs;
}

std::vector<KeptInput> allKeptInputs() {
    std::vector<KeptInput> inputs = keptInputs("corpus");
    std::vector<KeptInput> regressions = keptInputs("regressions");
    inputs.insert(inputs.end(), regressions.begin(), regressions.end());
    return inputs;
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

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

    runHostCalls(bytes.data(), bytes.size());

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

std::string testName(const ::testing::TestParamInfo<KeptInput>& info) {
    std::string name = info.param.kind + "_" + info.param.path.filename().string();
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(KeptInputs, Replay, ::testing::ValuesIn(allKeptInputs()), testName);

// The seeds are what the fuzzer starts from: an empty corpus directory would
// leave it starting from nothing and this test replaying nothing.
TEST(KeptInputs, SeedCorpusIsThere) {
    EXPECT_GE(keptInputs("corpus").size(), 3u);
}

}  // namespace
