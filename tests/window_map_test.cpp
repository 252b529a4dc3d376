// The window start-up makes, as the display system sees it: one top-level
// window, mapped once and kept. A desktop (and any tool that took the first
// window's id) must not see a window mapped, destroyed and replaced by
// another. Seen through the end-to-end tests' window driver, on a
// connection of its own to the test display.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "faults.h"
#include "program.h"
#include "view/program.h"
#include "window_driver.h"

namespace {

TEST(WindowMap, StartUpMapsOneWindowAndNeverMakesItAgain) {
    std::unique_ptr<e2e::WindowDriver> driver = e2e::connectWindowDriver();
    if (!driver->abilities().mapWatch) {
        GTEST_SKIP() << e2e::displaySystem() << " tells no client of other clients' windows mapped";
    }
    ASSERT_TRUE(driver->watchMaps());

    test::resetFaults();
    test::startProgram();
    // SDL waits for its window's MapNotify and flushes its requests; the
    // driver's round trip then sees everything the server did for it.
    SDL_PumpEvents();
    const e2e::MappedWindows seen = driver->mappedSinceWatch();

    ASSERT_EQ(seen.mapped.size(), 1u) << "top-level windows mapped during start-up";
    EXPECT_EQ(seen.destroyed, 0) << "mapped windows destroyed during start-up";
    const std::vector<std::string> names = driver->names(seen.mapped[0]);
    EXPECT_TRUE(std::ranges::all_of(names, [](const std::string& name) { return name == "view"; }))
        << "the window mapped is not the one titled \"view\"";

    test::endProgram();
}

}  // namespace
