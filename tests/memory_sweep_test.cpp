// Memory exhaustion at every allocation: the whole program, from start-up to
// a lost game, with the Nth heap request failing (alone, or with every later
// one). Every run must end normally or with OutOfMemory, never crash, and
// keep the grid consistent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults.h"
#include "program.h"
#include "view/assets.h"
#include "view/host_allocator.h"
#include "view/lifecycle.h"
#include "view/program.h"

namespace {

// Every draw a mine: the first dig is blank, the second one loses.
const std::string kGame = std::string(R"(
    math.random = function() return 4 end
)") + std::string(view::builtinScript, view::builtinScriptSize);

// Title, first dig, move, dig a mine, any key on the losing screen.
const std::vector<int> kKeys = {44, 44, 7, 44, 40};

struct Run {
    int status;
    std::string line;
    std::vector<std::string> boxes;
    std::size_t requests;  // heap requests made
    bool keysUsedUp;
};

Run runOnce(std::size_t failing, bool fromThenOn) {
    test::resetFaults();
    test::faults.failRequest = failing;
    test::faults.failFromThenOn = fromThenOn;
    std::size_t next = 0;
    test::faults.onIdle = [&next] {
        if (next > kKeys.size()) {
            ADD_FAILURE() << "the game still waits after its keys and Escape";
            test::stopScript("no key left");
        }
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode =
            static_cast<SDL_Scancode>(next < kKeys.size() ? kKeys[next] : 41);  // then Escape
        ++next;
        SDL_PushEvent(&event);
    };
    const std::size_t before = view::allocatorUsage(view::hostAllocator()).liveBlocks;
    Run run{view::runProgram(kGame), test::record.stderrBytes, {}, test::record.heapRequests,
            next == kKeys.size()};
    for (const test::MessageBox& box : test::record.messageBoxes) {
        run.boxes.push_back(box.message);
    }

    // The grid agrees with itself whatever happened.
    const view::TextDisplay& d = view::processDisplay;
    if (view::lifecycle.displayCreated) {
        EXPECT_EQ(d.cells.length, std::uint64_t{d.columns} * d.rows);
        EXPECT_EQ(d.cells.data == nullptr, d.cells.length == 0);
    }
    if (run.status == 0) {
        EXPECT_EQ(view::allocatorUsage(view::hostAllocator()).liveBlocks, before)
            << "shutdown returns every block";
    }
    test::faults.onIdle = nullptr;
    test::endProgram(run.status == 0);
    return run;
}

void sweep(bool fromThenOn) {
    std::size_t failing = 1;
    std::size_t normalEnds = 0;
    for (;; ++failing) {
        SCOPED_TRACE(testing::Message() << "heap request " << failing << " fails"
                                        << (fromThenOn ? ", and every later one" : ""));
        Run run = runOnce(failing, fromThenOn);
        if (run.status == 0) {
            EXPECT_TRUE(run.line.empty());
            EXPECT_TRUE(run.boxes.empty());
            EXPECT_TRUE(run.keysUsedUp) << "a normal end is the lost game";
            ++normalEnds;
            if (run.requests < failing) {
                break;  // no request failed: the sweep has covered the whole run
            }
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.line, "error: OutOfMemory\n");
        // A failure during the run shows the VM's text first; one before it shows nothing.
        if (!run.boxes.empty()) {
            EXPECT_EQ(run.boxes, std::vector<std::string>{"not enough memory"});
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    testing::Test::RecordProperty("requests_swept", static_cast<int>(failing));
    std::printf("swept %zu heap requests (%s), %zu runs ended normally\n", failing,
                fromThenOn ? "each failing with all after it" : "each failing alone", normalEnds);
    EXPECT_GT(failing, 20u) << "start-up, the VM and the game make dozens of requests";
}

TEST(MemorySweep, EachRequestFailingAlone) {
    sweep(false);
}

TEST(MemorySweep, EachRequestFailingWithAllAfterIt) {
    sweep(true);
}

TEST(MemorySweep, TheCellBufferOfEveryResize) {
    // A script that resizes over and over, with each of its heap requests
    // failing in turn: the globals keep telling the grid's real size.
    for (std::size_t failing = 1;; ++failing) {
        SCOPED_TRACE(testing::Message() << "request " << failing << " of the script fails");
        test::resetFaults();
        test::startProgram();
        const std::size_t start = test::record.heapRequests;
        test::faults.failRequest = start + failing;
        view::Status status = test::runLuau(R"(
            for i = 1, 20 do
                resize(i * 3, 21 - i)
                local w, h = dwidth, dheight
                assert(peek(w, h) == ' ' and peek(w + 1, h) == '\0' and peek(w, h + 1) == '\0')
            end
        )");
        const view::TextDisplay& d = view::processDisplay;
        EXPECT_EQ(d.cells.length, std::uint64_t{d.columns} * d.rows);
        if (!status) {
            EXPECT_EQ(status.error(), view::HostError::OutOfMemory);
        }
        const bool reachedTheEnd = test::record.heapRequests - start < failing;
        test::endProgram();
        if (reachedTheEnd) {
            EXPECT_TRUE(status.has_value());
            EXPECT_GT(failing, 20u) << "twenty resizes, each a request";
            break;
        }
    }
}

}  // namespace
