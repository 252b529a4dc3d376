// The VM's allocation function over the host allocator: Luau's allocation
// contract, a failed grow, and the alignment and lifetime of the VM's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "allocator_fixture.h"
#include "faults.h"
#include "view/host_allocator.h"
#include "view/lifecycle.h"
#include "view/vm_alloc.h"
#include "view/vm_host.h"

namespace {

using view::allocatorUsage;
using view::hostAllocator;

class VmAlloc : public test::Allocator {
protected:
    view::VmAllocContext context{hostAllocator()};
    void* call(void* block, std::size_t oldSize, std::size_t newSize) {
        return view::vmAlloc(&context, block, oldSize, newSize);
    }
};

TEST_F(VmAlloc, FollowsTheLuaAllocContract) {
    // null block, new size 0: nothing asked of the allocator
    EXPECT_EQ(call(nullptr, 0, 0), nullptr);
    EXPECT_EQ(call(nullptr, 77, 0), nullptr);
    EXPECT_EQ(test::record.heapRequests, 0u);

    // null block: a fresh, 16-byte aligned block (the old size is a type tag)
    void* block = call(nullptr, 5, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    fillPattern(block, 32);

    // a block with old size 0 and new size 0 is neither released nor kept
    EXPECT_EQ(call(block, 0, 0), nullptr);
    EXPECT_EQ(test::record.heapReleases, 0u);

    // old size 0: a new block; the old address is left alone
    void* other = call(block, 0, 48);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, block);
    EXPECT_EQ(test::record.heapReleases, 0u);
    EXPECT_TRUE(hasPattern(block, 32));
    EXPECT_EQ(call(other, 48, 0), nullptr);
    EXPECT_EQ(test::record.heapReleases, 1u);

    // grow and shrink keep the leading bytes
    block = call(block, 32, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    EXPECT_TRUE(hasPattern(block, 32));
    fillPattern(block, 64);
    block = call(block, 64, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(hasPattern(block, 32));

    // releasing
    EXPECT_EQ(call(block, 32, 0), nullptr);
    EXPECT_EQ(test::record.heapReleases, 2u);
}

TEST_F(VmAlloc, AFailedGrowLeavesTheOldBlockWithTheVm) {
    void* block = call(nullptr, 0, 32);
    fillPattern(block, 32);
    test::faults.failRequest = test::record.heapRequests + 1;
    test::faults.failFromThenOn = true;
    EXPECT_EQ(call(block, 32, 64), nullptr);
    EXPECT_TRUE(hasPattern(block, 32));
    EXPECT_EQ(call(nullptr, 0, 16), nullptr);
    test::faults = {};
    EXPECT_EQ(call(block, 32, 0), nullptr);
}

TEST_F(VmAlloc, TheVmAsksForSixteenByteAlignmentAndClosingItReturnsEveryBlock) {
    view::TextDisplay display;
    display.columns = 21;
    display.rows = 7;
    ASSERT_TRUE(view::createVm(display, nullptr).has_value());
    EXPECT_GT(allocatorUsage(hostAllocator()).liveBlocks, before + 10);
    // What a script leaves behind belongs to the VM and goes with it.
    ASSERT_TRUE(view::runScript("keep = {} for i = 1, 5000 do keep[i] = tostring(i) end").has_value());
    view::releaseVm();
    view::lifecycle = {};
    // The system heap gives 16 bytes of alignment to every block anyway, so
    // what each request asked for is what shows the rule: 8 for the one
    // allocator context, 16 for everything the VM obtains.
    const std::vector<std::size_t>& asked = test::record.alignments;
    ASSERT_GT(asked.size(), 10u);
    EXPECT_EQ(asked.front(), 8u);
    EXPECT_EQ(std::count(asked.begin() + 1, asked.end(), 16u), std::ptrdiff_t(asked.size() - 1));
}

}  // namespace
