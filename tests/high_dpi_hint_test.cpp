// The Linux platform file on screens that scale. The Wayland scaling hint it
// leaves for SDL before SDL_Init: sdl2-compat sets its own default inside
// SDL_Init, at a normal priority, which must not replace the program's "0";
// a user's SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY, which SDL reads itself, is
// left to decide. And the window's scale it reads from SDL on X11, and the
// window's fit to a fractional Wayland scale, for every SDL and display this
// machine need not have (the fault seam gives the driver, SDL's version, the
// display's DPI and the window's size in units and pixels).
#include <SDL.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "faults.h"
#include "logical_size.h"
#include "view/platform.h"

namespace {

constexpr const char* kHint = "SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY";

class HighDpiHint : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* value = getenv(kHint)) {
            saved_ = value;
        }
    }
    void TearDown() override {
        if (saved_) {
            setenv(kHint, saved_->c_str(), 1);
        } else {
            unsetenv(kHint);
        }
        SDL_ResetHint(kHint);
    }

    // The hint as SDL reads it once the program has prepared it and a later
    // default, as sdl2-compat's, has been set over it.
    static std::string leftAfterADefault() {
        SDL_ResetHint(kHint);
        view::prepareHighDpi();
        SDL_SetHint(kHint, "1");
        const char* value = SDL_GetHint(kHint);
        return value != nullptr ? value : "unset";
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(HighDpiHint, IsZeroWhateverIsSetLaterUnlessTheUserSetTheVariable) {
    const struct {
        const char* variable;  // null: unset
        const char* left;
    } cases[] = {
        {nullptr, "0"},
        {"1", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable != nullptr ? c.variable : "unset");
        if (c.variable != nullptr) {
            setenv(kHint, c.variable, 1);
        } else {
            unsetenv(kHint);
        }
        EXPECT_EQ(leftAfterADefault(), c.left);
    }
}

// X11 under sdl2-compat (2.x.50 and up) takes the desktop's scale from
// Xft.dpi, which SDL 3 reports as the display's DPI: the window is the whole
// scale at or below it, at most 16. SDL 2's own library reports the
// monitor's physical density instead (a dense laptop screen at 100 % says
// 192), which is no scale at all, and so does any other driver.
TEST(WindowScale, IsTheDesktopsWholeScaleOnlyWhereSdl3TellsIt) {
    const struct {
        const char* driver;
        SDL_version version;
        float dpi;  // negative: SDL cannot tell
        int scale;
    } rows[] = {
        {"x11", {2, 32, 56}, 96, 1},    {"x11", {2, 32, 56}, 144, 1},
        {"x11", {2, 32, 56}, 192, 2},   {"x11", {2, 32, 56}, 288, 3},
        {"x11", {2, 30, 50}, 191.9f, 1}, {"x11", {2, 32, 56}, 1536, 16},
        {"x11", {2, 32, 56}, 96 * 40, 16}, {"x11", {2, 32, 56}, 72, 1},
        {"x11", {2, 32, 56}, -1, 1},
        // SDL 2's own library, as Debian 12 (2.26.5) and 13 (2.32.x) have it,
        // on a dense screen.
        {"x11", {2, 26, 5}, 192, 1},    {"x11", {2, 32, 10}, 192, 1},
        {"x11", {2, 32, 49}, 288, 1},
        {"wayland", {2, 32, 56}, 192, 1}, {"KMSDRM", {2, 32, 56}, 192, 1},
    };
    // The seam names the driver once SDL has one.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.driver << ", SDL " << int{row.version.major} << "."
                                        << int{row.version.minor} << "."
                                        << int{row.version.patch} << ", " << row.dpi << " DPI");
        test::resetFaults();
        test::faults.videoDriver = row.driver;
        test::faults.sdlVersion = row.version;
        test::faults.displayDpi = row.dpi;
        EXPECT_EQ(view::windowScale(), row.scale);
    }
    test::resetFaults();
    SDL_Quit();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

// What SDL 2's logical-size presentation draws whole: the canvas scaled by
// the tighter ratio, the other side's viewport rounded down.
TEST(LogicalSize, SdlTwoDrawsTheWholeCanvasOnlyWhereItsLastPixelsKeepAPixelCentre) {
    const struct {
        int pw, ph;
        bool whole;
    } rows[] = {
        {154, 162, true},  {308, 324, true},  {231, 243, true},
        {193, 203, false},  // 192.98 across, a viewport of 192: the last column lost
        {193, 204, true},  {195, 205, false}, {195, 210, true},
        {200, 210, true},  {270, 284, true},  {0, 162, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(view::presentsWhole(154, 162, row.pw, row.ph), row.whole)
            << "154x162 in " << row.pw << "x" << row.ph;
    }
}

// On Wayland, under either SDL, the window is grown to a whole number of the
// output's pixels in which SDL 2 draws the canvas whole, at the scale the
// window's buffer tells; elsewhere it keeps the size asked for.
TEST(WindowFit, OnlyAWaylandWindowGrowsAtAFractionalScale) {
    const struct {
        const char* driver;
        SDL_version version;
        std::pair<int, int> units, pixels;  // the window's now
        std::pair<int, int> fitted;         // for a 154 x 162 canvas
    } rows[] = {
        // (The version makes no difference: both SDLs leave the last row of
        // the buffer of a fractional size unshown.)
        {"wayland", {2, 32, 10}, {154, 162}, {193, 203}, {156, 168}},
        {"wayland", {2, 32, 10}, {170, 114}, {213, 143}, {156, 168}},  // the start grid
        {"wayland", {2, 32, 10}, {154, 162}, {231, 243}, {154, 162}},  // 150 %
        {"wayland", {2, 32, 10}, {154, 162}, {308, 324}, {154, 162}},
        {"wayland", {2, 32, 10}, {154, 162}, {154, 162}, {154, 162}},
        {"wayland", {2, 32, 56}, {154, 162}, {193, 203}, {156, 168}},  // SDL 3
        {"x11", {2, 32, 10}, {154, 162}, {193, 203}, {154, 162}},
    };
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("view", 0, 0, 154, 162, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.driver << ", SDL 2." << int{row.version.minor} << "."
                                        << int{row.version.patch} << ", " << row.units.first
                                        << "x" << row.units.second << " units, "
                                        << row.pixels.first << "x" << row.pixels.second
                                        << " pixels");
        test::resetFaults();
        test::faults.videoDriver = row.driver;
        test::faults.sdlVersion = row.version;
        test::faults.windowUnits = row.units;
        test::faults.windowPixels = row.pixels;
        std::pair<int, int> size{154, 162};
        view::fitWindowSize(window, &size.first, &size.second);
        EXPECT_EQ(size, row.fitted);
        // Before the window exists nothing tells the scale.
        size = {154, 162};
        view::fitWindowSize(nullptr, &size.first, &size.second);
        EXPECT_EQ(size, (std::pair{154, 162}));
    }
    test::resetFaults();
    SDL_DestroyWindow(window);
    SDL_Quit();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

}  // namespace
