// Every kept input of the grid-operation fuzzer, the seeds and the inputs
// that once broke something, replayed through its driver. The driver checks
// the grid against its model after each operation and aborts the process on
// a broken rule, so each replay is a test by itself; here the display must
// also have been made and released, with every block returned, and the
// input must decode to the operations it decoded to when it was kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "grid_ops.h"
#include "kept_inputs.h"
#include "view/host_allocator.h"

namespace {

using kept::KeptInput;
using kept::keptInputs;
using kept::readBytes;
using kept::testName;

std::vector<KeptInput> allKeptInputs() {
    return kept::allKeptInputs("grid_ops_corpus", "grid_ops_regressions");
}

const kept::Decodings kDecodings = {
    {"grid_ops_corpus/clear_rows", 0x2529a87911c9e9ab},
    {"grid_ops_corpus/locate_arguments", 0xfad515538f64f589},
    {"grid_ops_corpus/lua_values", 0xe5ee736e53f8f47e},
    {"grid_ops_corpus/resize_and_faults", 0x864c59ba5ebc6878},
    {"grid_ops_corpus/sizes_and_conversions", 0xe23601869aaf2e5a},
    {"grid_ops_corpus/texture_sizes", 0x939777a0fd948483},
    {"grid_ops_corpus/write_edges", 0x971d0162d061e51b},
    {"grid_ops_corpus/write_long_runs", 0x8dc301367c3097e9},
};

class GridOpsReplay : public ::testing::TestWithParam<KeptInput> {};

TEST_P(GridOpsReplay, MatchesTheModel) {
    std::vector<std::uint8_t> bytes = readBytes(GetParam().path);
    ASSERT_FALSE(bytes.empty()) << GetParam().path;
    view::AllocatorUsage before = view::allocatorUsage(view::hostAllocator());

    GridOpsRun run = runGridOps(bytes.data(), bytes.size());
    kept::expectKeptDecoding(kDecodings, GetParam(), lastGridOpsDecoding());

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

INSTANTIATE_TEST_SUITE_P(GridOpsKeptInputs, GridOpsReplay, ::testing::ValuesIn(allKeptInputs()),
                         testName);

TEST(GridOpsKeptInputs, SeedCorpusIsThere) {
    EXPECT_GE(keptInputs("grid_ops_corpus").size(), 3u);
}

}  // namespace
