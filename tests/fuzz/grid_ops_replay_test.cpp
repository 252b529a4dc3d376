// Every kept input of the grid-operation fuzzer, the seeds and the inputs
// that once broke something, replayed through its driver. The driver checks
// the grid against its model after each operation and aborts the process on
// a broken rule, so each replay is a test by itself; here the display must
// also have been made and released, with every block returned.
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

INSTANTIATE_TEST_SUITE_P(GridOpsKeptInputs, GridOpsReplay, ::testing::ValuesIn(allKeptInputs()),
                         testName);

TEST(GridOpsKeptInputs, SeedCorpusIsThere) {
    EXPECT_GE(keptInputs("grid_ops_corpus").size(), 3u);
}

}  // namespace
