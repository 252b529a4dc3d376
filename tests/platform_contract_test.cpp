// What view/platform.h promises, checked against whichever platform file the
// build picked: the same cases on every system. Sleeping is checked as a
// behaviour with generous bounds, not timed; how the key wait paces itself
// is the benchmarks' business.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "faults.h"
#include "view/platform.h"
#include "view/system_memory.h"

// Under AddressSanitizer a request the heap cannot meet ends the process
// unless the allocator is told to give null, as the C heap does; these tests
// ask for such requests on purpose. (Options in ASAN_OPTIONS still apply.)
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kFundamental = alignof(std::max_align_t);

// ---------------------------------------------------------------- sleeping

TEST(Sleep, LastsAtLeastTheTimeAskedAndNotGrosslyMore) {
    // The upper bound only tells a sleep of the asked milliseconds from one
    // of as many seconds; the best of a few tries is taken against it, so
    // that a busy machine's delays do not count.
    using std::chrono::microseconds;
    constexpr long long kSlackUs = 400'000;
    for (unsigned asked : {0u, 1u, 2u, 15u, 60u}) {
        SCOPED_TRACE(testing::Message() << asked << " ms");
        const long long askedUs = 1000LL * asked;
        long long shortestUs = std::numeric_limits<long long>::max();
        for (int attempt = 0; attempt < 3; ++attempt) {
            const Clock::time_point start = Clock::now();
            view::sleepMilliseconds(asked);
            const long long sleptUs = std::chrono::duration_cast<microseconds>(Clock::now() - start).count();
            EXPECT_GE(sleptUs, askedUs) << "woke early (microseconds)";
            shortestUs = std::min(shortestUs, sleptUs);
        }
        EXPECT_LT(shortestUs, askedUs + kSlackUs) << "slept far too long (microseconds)";
    }
}

// ------------------------------------------------------- the error stream

class StandardError : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetFaults();
    }
    void TearDown() override {
        test::resetFaults();
    }
};

TEST_F(StandardError, AnInterruptedWriteIsRetriedAndNoOtherFailureIs) {
    struct Row {
        const char* name;
        std::vector<int> failures;  // errno of each failing attempt, in turn
        std::ptrdiff_t result;      // -1: failed; else the bytes written
        std::size_t attempts;
    };
    const std::string line = "error: SdlError\n";
    const auto whole = static_cast<std::ptrdiff_t>(line.size());
    const std::vector<Row> rows = {
        {"no failure", {}, whole, 1},
        {"interrupted once", {EINTR}, whole, 2},
        {"interrupted three times", {EINTR, EINTR, EINTR}, whole, 4},
        {"would block", {EAGAIN}, -1, 1},
        {"reader gone", {EPIPE}, -1, 1},
        {"input/output error", {EIO}, -1, 1},
        {"no room", {ENOSPC}, -1, 1},
        {"interrupted, then would block", {EINTR, EAGAIN}, -1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::resetFaults();
        test::faults.stderrErrors = row.failures;
        const std::ptrdiff_t written = view::writeStandardError(line.data(), line.size());
        if (row.result < 0) {
            EXPECT_LE(written, 0);
            EXPECT_EQ(test::record.stderrBytes, "");
        } else {
            EXPECT_EQ(written, row.result);
            EXPECT_EQ(test::record.stderrBytes, line);
        }
        EXPECT_EQ(test::record.calls.size(), row.attempts) << "attempts at the write";
        EXPECT_TRUE(test::faults.stderrErrors.empty()) << "every failure was met";
    }
}

TEST_F(StandardError, AShortWriteIsReportedAsSuchAndTheBytesGoAsGiven) {
    // Bytes go through untranslated: "\n" stays one byte, "\r\n" two.
    const std::string bytes = std::string("a\nb\r\nc\0d", 8);
    test::faults.stderrChunk = 3;
    EXPECT_EQ(view::writeStandardError(bytes.data(), bytes.size()), 3);
    EXPECT_EQ(test::record.stderrBytes, bytes.substr(0, 3));
    test::faults.stderrChunk = 0;
    EXPECT_EQ(view::writeStandardError(bytes.data() + 3, bytes.size() - 3), 5);
    EXPECT_EQ(test::record.stderrBytes, bytes);
}

// ---------------------------------------------------------------- the heap

void fillPattern(void* block, std::size_t size, std::uint8_t seed) {
    auto* bytes = static_cast<std::uint8_t*>(block);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 13 + seed);
    }
}

// The first byte that differs from the pattern, or `size` when none does.
std::size_t patternUpTo(const void* block, std::size_t size, std::uint8_t seed) {
    auto* bytes = static_cast<const std::uint8_t*>(block);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<std::uint8_t>(i * 13 + seed)) {
            return i;
        }
    }
    return size;
}

bool alignedTo(const void* block, std::size_t alignment) {
    return reinterpret_cast<std::uintptr_t>(block) % alignment == 0;
}

// Every test leaves the platform's heap with the blocks it found, and none
// given back twice.
class Heap : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetFaults();
        before = test::platformLiveBlocks();
    }
    void TearDown() override {
        EXPECT_EQ(test::platformLiveBlocks(), before) << "blocks left on the heap, or lost";
        EXPECT_EQ(test::record.strayReleases, 0u) << "a block released twice";
        test::resetFaults();
    }
    std::size_t live() const {
        return test::platformLiveBlocks() - before;
    }
    std::size_t before = 0;
};

TEST_F(Heap, HugeSizesAndAlignmentsGiveNullNeverAShortBlock) {
    struct Row {
        std::size_t size;
        std::size_t alignment;
    };
    // Each row asks, its size rounded up to its alignment, for half the
    // address space or more, whatever its width: a 32-bit heap (the
    // browser's) could rightly meet a request for a quarter of it.
    constexpr std::size_t kHalf = kMax / 2 + 1;  // the top bit alone
    const std::vector<Row> rows = {
        {kMax, 1},          {kMax, kFundamental},  {kMax - 7, 8},        {kMax, 32},
        {kMax, 64},         {kMax - 63, 64},       {kMax - 4095, 4096},  {kMax - 100, 4096},
        {kHalf, 1},         {kHalf, 64},           {kHalf + 1, 4096},    {kHalf - 64, 4096},
        {1, kHalf},         {kHalf, kHalf},        {kHalf + 1, kHalf / 2}, {kMax, kHalf},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "size " << row.size << ", alignment " << row.alignment);
        void* block = view::heapAllocate(row.size, row.alignment);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(live(), 0u);
        if (block != nullptr) {
            view::heapRelease(block);
        }
    }
}

TEST_F(Heap, ZeroBytesGiveABlockOfTheirOwnAndAZeroResizeKeepsOne) {
    for (std::size_t alignment : {std::size_t{1}, std::size_t{8}, kFundamental, std::size_t{64},
                                  std::size_t{4096}}) {
        SCOPED_TRACE(testing::Message() << "alignment " << alignment);
        void* first = view::heapAllocate(0, alignment);
        void* second = view::heapAllocate(0, alignment);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        EXPECT_TRUE(alignedTo(first, alignment));
        EXPECT_EQ(live(), 2u);
        view::heapRelease(second);
        view::heapRelease(first);
        EXPECT_EQ(live(), 0u);
    }
    // heapResize to 0 gives a block to release like any other: it never
    // releases the one it was given by itself.
    for (std::size_t size : {1, 16, 100, 5000}) {
        SCOPED_TRACE(testing::Message() << "resize of " << size << " bytes to 0");
        test::resetFaults();
        void* block = view::heapAllocate(size, kFundamental);
        ASSERT_NE(block, nullptr);
        void* resized = view::heapResize(block, 0);
        ASSERT_NE(resized, nullptr) << "the block was released by the resize";
        EXPECT_EQ(live(), 1u);
        EXPECT_EQ(test::record.platformReleases, 0u);
        view::heapRelease(resized);
        EXPECT_EQ(live(), 0u);
    }
}

// Resizes go through the system memory functions, which pick heapResize for
// the fundamental alignment and a new block (allocate, copy, release) beyond
// it; either way the platform heap holds one block for the one resized.
struct ResizeRow {
    std::size_t alignment;
    std::size_t from;
    std::size_t to;
};

std::vector<ResizeRow> resizeRows() {
    std::vector<ResizeRow> rows;
    const std::vector<std::pair<std::size_t, std::size_t>> sizes = {
        {1, 1},     {1, 2},     {2, 1},      {15, 16},     {16, 15},   {64, 64},  {64, 65},
        {100, 3},   {3, 100},   {1000, 1},   {24, 100000}, {100000, 24}, {5000, 5000 * 3},
        {4096, 4095}, {4095, 4097}, {32, 0},
    };
    for (std::size_t alignment : {std::size_t{1}, std::size_t{8}, kFundamental, std::size_t{32},
                                  std::size_t{64}, std::size_t{4096}}) {
        for (const auto& [from, to] : sizes) {
            rows.push_back({alignment, from, to});
        }
    }
    return rows;
}

TEST_F(Heap, EveryResizeKeepsTheLeadingBytesAndReleasesTheOldBlockOnceWhenItMoves) {
    for (const ResizeRow& row : resizeRows()) {
        SCOPED_TRACE(testing::Message() << "alignment " << row.alignment << ", " << row.from << " -> "
                                        << row.to);
        test::resetFaults();
        void* block = viewSystemAllocate(row.from, row.alignment);
        ASSERT_NE(block, nullptr);
        fillPattern(block, row.from, 5);
        void* resized = viewSystemResize(block, row.from, row.to, row.alignment);
        ASSERT_NE(resized, nullptr);
        const std::size_t kept = std::min(row.from, row.to);
        EXPECT_EQ(patternUpTo(resized, kept, 5), kept) << "bytes kept";
        EXPECT_TRUE(alignedTo(resized, row.alignment));
        EXPECT_EQ(live(), 1u) << "the old block left behind";
        if (row.alignment > kFundamental) {
            // A new block every time, and the old one given back once.
            EXPECT_EQ(test::record.platformReleases, 1u);
        } else {
            EXPECT_EQ(test::record.overAlignedResizes, 0u);
        }
        // The whole new size is usable.
        fillPattern(resized, row.to, 9);
        EXPECT_EQ(patternUpTo(resized, row.to, 9), row.to);
        viewSystemRelease(resized);
        EXPECT_EQ(live(), 0u);
    }
}

TEST_F(Heap, AFailedResizeLeavesTheBlockUntouched) {
    struct Row {
        const char* name;
        std::size_t alignment;
        std::size_t to;
        bool heapFails;  // the heap has no room for an ordinary size
    };
    const std::vector<Row> rows = {
        {"huge, fundamental alignment", kFundamental, kMax, false},
        {"huge, 8", 8, kMax - 8, false},
        {"huge, 64", 64, kMax, false},
        {"huge, 64, just past a wrap", 64, kMax - 62, false},
        {"huge, 4096", 4096, kMax - 4000, false},
        {"top bit, 4096", 4096, kMax / 2 + 1, false},
        {"no room, 64", 64, 200, true},
        {"no room, 4096", 4096, 10000, true},
    };
    constexpr std::size_t kSize = 96;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::resetFaults();
        void* block = viewSystemAllocate(kSize, row.alignment);
        ASSERT_NE(block, nullptr);
        fillPattern(block, kSize, 3);
        test::faults.heapAllocateFails = row.heapFails;
        EXPECT_EQ(viewSystemResize(block, kSize, row.to, row.alignment), nullptr);
        EXPECT_EQ(test::record.platformReleases, 0u) << "the block was released";
        EXPECT_EQ(live(), 1u);
        EXPECT_EQ(patternUpTo(block, kSize, 3), kSize) << "the block's bytes changed";
        viewSystemRelease(block);
        EXPECT_EQ(test::record.platformReleases, 1u);
    }
}

// ---------------------------------------------------------------- the lock

TEST(HeapLock, AHeldLockKeepsAnotherThreadOut) {
    std::atomic<bool> entered{false};
    view::lockHeap();
    std::thread other([&] {
        view::lockHeap();
        entered = true;
        view::unlockHeap();
    });
    // However long the other thread is given, it waits while this one holds
    // the lock.
    for (int i = 0; i < 20 && !entered; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(entered) << "the other thread took a held lock";
    view::unlockHeap();
    other.join();
    EXPECT_TRUE(entered);
}

TEST(HeapLock, NoUpdateIsLostBetweenTwoThreads) {
    // Read, give the other thread a chance, then write: without exclusion
    // the threads overwrite each other's updates.
    std::size_t count = 0;
    constexpr std::size_t kRounds = 20000;
    auto add = [&] {
        for (std::size_t i = 0; i < kRounds; ++i) {
            view::lockHeap();
            const std::size_t seen = count;
            if (i % 64 == 0) {
                std::this_thread::yield();
            }
            count = seen + 1;
            view::unlockHeap();
        }
    };
    std::thread a(add), b(add);
    a.join();
    b.join();
    EXPECT_EQ(count, 2 * kRounds);
}

}  // namespace
