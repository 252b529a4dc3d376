// The host allocator: alignment, counting, resizing that keeps the leading
// bytes, failures that leave a block as it was, and its lock.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <thread>

#include "allocator_fixture.h"
#include "faults.h"
#include "view/host_allocator.h"

namespace {

using view::allocatorUsage;
using view::hostAllocator;
using Allocator = test::Allocator;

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

}  // namespace
