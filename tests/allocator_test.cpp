// The host allocator and the VM's allocation function over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "faults.h"
#include "view/host_allocator.h"
#include "view/lifecycle.h"
#include "view/vm_alloc.h"
#include "view/vm_host.h"

namespace {

using view::allocatorUsage;
using view::hostAllocator;

class Allocator : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetFaults();
        before = allocatorUsage(hostAllocator()).liveBlocks;
    }
    void TearDown() override {
        EXPECT_EQ(allocatorUsage(hostAllocator()).liveBlocks, before);
        test::resetFaults();
    }

    static void fillPattern(void* block, std::size_t size) {
        auto* bytes = static_cast<std::uint8_t*>(block);
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
    }
    static bool hasPattern(const void* block, std::size_t size) {
        auto* bytes = static_cast<const std::uint8_t*>(block);
        for (std::size_t i = 0; i < size; ++i) {
            if (bytes[i] != static_cast<std::uint8_t>(i * 7 + 1)) {
                return false;
            }
        }
        return true;
    }

    std::size_t before = 0;
};

TEST_F(Allocator, BlocksHonourTheirAlignmentAndAreCounted) {
    for (std::size_t alignment : {1, 8, 16, 64, 4096}) {
        for (std::size_t size : {1, 3, 16, 100, 5000}) {
            void* block = view::allocateBlock(hostAllocator(), size, alignment);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u) << alignment;
            EXPECT_EQ(allocatorUsage(hostAllocator()).liveBlocks, before + 1);
            EXPECT_EQ(allocatorUsage(hostAllocator()).liveBytes, size);
            view::releaseBlock(hostAllocator(), block, size, alignment);
        }
    }
}

TEST_F(Allocator, ZeroBytesObtainNothing) {
    EXPECT_EQ(view::allocateBlock(hostAllocator(), 0, 16), nullptr);
    EXPECT_EQ(test::record.heapRequests, 0u);
}

TEST_F(Allocator, ResizeKeepsTheLeadingBytesAtEveryAlignment) {
    for (std::size_t alignment : {1, 16, 64, 4096}) {
        SCOPED_TRACE(testing::Message() << "alignment " << alignment);
        const std::size_t releasesBefore = test::record.platformReleases;
        void* block = view::allocateBlock(hostAllocator(), 32, alignment);
        fillPattern(block, 32);
        block = view::resizeBlock(hostAllocator(), block, 32, 4096, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
        EXPECT_TRUE(hasPattern(block, 32));
        fillPattern(block, 4096);
        block = view::resizeBlock(hostAllocator(), block, 4096, 8, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(hasPattern(block, 8));
        EXPECT_EQ(allocatorUsage(hostAllocator()).liveBytes, 8u);
        // realloc may hand back a 64-aligned block by chance, so the
        // alignment of the result alone does not show the rule: a block
        // allocated over-aligned never goes to the heap's resize, and each
        // of its two resizes released the block it replaced.
        EXPECT_EQ(test::record.overAlignedResizes, 0u);
        if (alignment > alignof(std::max_align_t)) {
            EXPECT_EQ(test::record.platformReleases - releasesBefore, 2u);
        }
        view::releaseBlock(hostAllocator(), block, 8, alignment);
    }
}

TEST_F(Allocator, AFailedResizeLeavesTheBlockUntouched) {
    void* block = view::allocateBlock(hostAllocator(), 64, 16);
    fillPattern(block, 64);
    test::faults.failRequest = test::record.heapRequests + 1;
    test::faults.failFromThenOn = true;
    EXPECT_EQ(view::resizeBlock(hostAllocator(), block, 64, 1 << 20, 16), nullptr);
    EXPECT_TRUE(hasPattern(block, 64));
    EXPECT_EQ(allocatorUsage(hostAllocator()).liveBytes, 64u);
    view::releaseBlock(hostAllocator(), block, 64, 16);
}

TEST_F(Allocator, EachOperationHoldsItsLock) {
    auto churn = [] {
        for (int i = 0; i < 20000; ++i) {
            void* block = view::allocateBlock(hostAllocator(), 24, 16);
            block = view::resizeBlock(hostAllocator(), block, 24, 48, 16);
            view::releaseBlock(hostAllocator(), block, 48, 16);
        }
    };
    std::thread a(churn), b(churn), c(churn);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(allocatorUsage(hostAllocator()).liveBytes, 0u);
}

class VmAlloc : public Allocator {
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
