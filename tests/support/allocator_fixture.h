// A fixture for the tests of the host allocator and of the VM's allocation
// function over it: every block a test obtains is given back by its end, and
// a pattern shows which bytes a resize kept.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "faults.h"
#include "view/host_allocator.h"

namespace test {

class Allocator : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetFaults();
        before = view::allocatorUsage(view::hostAllocator()).liveBlocks;
    }
    void TearDown() override {
        EXPECT_EQ(view::allocatorUsage(view::hostAllocator()).liveBlocks, before);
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

}  // namespace test
