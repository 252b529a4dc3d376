// The error line: "error: " and the error's name, written whole in one
// write where the stream takes it, and what a short or failed write leaves.
// (On a pipe whose reader has gone, and with the standard streams closed:
// error_line_pipe_test.cpp.)
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "faults.h"
#include "program.h"
#include "view/program.h"

namespace {

using Calls = std::vector<std::string>;

class ErrorLine : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetFaults();
    }
    void TearDown() override {
        test::endProgram();
    }
};

TEST_F(ErrorLine, CarriesTheNameAlone) {
    const std::vector<std::pair<view::HostError, std::string>> names = {
        {view::HostError::EmptyInitFlags, "EmptyInitFlags"}, {view::HostError::SdlError, "SdlError"},
        {view::HostError::OutOfMemory, "OutOfMemory"},       {view::HostError::LuaError, "LuaError"},
        {view::HostError::LuaRuntime, "LuaRuntime"},         {view::HostError::LuaMsgHandler, "LuaMsgHandler"},
    };
    for (const auto& [error, name] : names) {
        test::record = {};
        view::writeErrorLine(error);
        EXPECT_EQ(test::record.stderrBytes, "error: " + name + "\n");
        EXPECT_EQ(test::record.calls, Calls{"stderr"}) << "one write for the whole line";
    }
}

TEST_F(ErrorLine, AShortWriteGoesOnWhereItStoppedAndAFailedOneDropsTheRest) {
    struct Row {
        std::size_t chunk;
        std::size_t capacity;
        const char* written;
        std::size_t writes;  // attempts, the failing one included
    };
    const std::vector<Row> rows = {
        {1, SIZE_MAX, "error: LuaMsgHandler\n", 21},
        {5, SIZE_MAX, "error: LuaMsgHandler\n", 5},
        {20, SIZE_MAX, "error: LuaMsgHandler\n", 2},
        {5, 12, "error: LuaMs", 4},
        {0, 0, "", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "chunk " << row.chunk << ", room " << row.capacity);
        test::resetFaults();
        test::faults.stderrChunk = row.chunk;
        test::faults.stderrCapacity = row.capacity;
        view::writeErrorLine(view::HostError::LuaMsgHandler);
        EXPECT_EQ(test::record.stderrBytes, row.written);
        EXPECT_EQ(test::record.calls.size(), row.writes);
    }
}

}  // namespace
