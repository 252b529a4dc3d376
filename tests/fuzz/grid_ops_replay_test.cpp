// Every kept input of the grid-operation fuzzer, the seeds and the inputs
// that once broke something, replayed through its driver. The driver checks
// the grid against its model after each operation and aborts the process on
// a broken rule, so each replay is a test by itself; here the display must
// also have been made and released, with every block returned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "grid_ops.h"
#include "view/host_allocator.h"

namespace {

namespace fs = std::filesystem;

struct KeptInput {
    std::string kind;  // the directory: grid_ops_corpus or grid_ops_regressions
    fs::path path;
};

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
    std::vector<KeptInput> inputs = keptInputs("grid_ops_corpus");
    std::vector<KeptInput> regressions = keptInputs("grid_ops_regressions");
    inputs.insert(inputs.end(), regressions.begin(), regressions.end());
    return inputs;
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class GridOpsReplay : public ::testing::TestWithParam<KeptInput> {};

TEST_P(GridOpsReplay, MatchesTheModel) {
    std::vector<std::uint8_t> bytes = readBytes(GetParam().path);
    ASSERT_FALSE(bytes.empty()) << GetParam().path;
    view::AllocatorUsage before = view::allocatorUsage(view::hostAllocator());

    GridOpsRun run = runGridOps(bytes.data(), bytes.size());

    view::AllocatorUsage after = view::allocatorUsage(view::hostAllocator());
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
    // A seed that refuses the display's memory or runs no operation would
    // leave the fuzzer starting from nothing.
    if (GetParam().kind == "grid_ops_corpus") {
        EXPECT_TRUE(run.displayMade);
        EXPECT_GT(run.operations, 0u);
    }
}

std::string testName(const ::testing::TestParamInfo<KeptInput>& info) {
    std::string name = info.param.kind + "_" + info.param.path.filename().string();
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(GridOpsKeptInputs, GridOpsReplay, ::testing::ValuesIn(allKeptInputs()),
                         testName);

TEST(GridOpsKeptInputs, SeedCorpusIsThere) {
    EXPECT_GE(keptInputs("grid_ops_corpus").size(), 3u);
}

}  // namespace
