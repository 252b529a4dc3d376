// The window on screens that scale: a Wayland output at a scale, set before
// the program starts and changed while it runs, and an X server whose
// desktop asks its programs for larger windows through Xft.dpi. The window
// keeps its apparent size and is drawn at the screen's own pixels, sharp.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "expect.h"
#include "screen.h"
#include "process.h"
#include "window_driver.h"

namespace e2e {
namespace {

// The output at a scale (125 %, 200 %...) for as long as this lives
// (WindowDriver::scaleOutput: 1920 x 1440 pixels, whose size in the
// compositor's units is whole at every scale below, the compositor set to
// smooth whatever it must enlarge, as a desktop's may), then the session's
// own output again.
class ScaledOutput {
public:
    explicit ScaledOutput(double scale)
        : driver_(connectWindowDriver()), ok_(driver_->scaleOutput(scale)) {}
    ~ScaledOutput() {
        driver_->restoreOutput();
    }
    ScaledOutput(const ScaledOutput&) = delete;
    ScaledOutput& operator=(const ScaledOutput&) = delete;
    bool ok() const {
        return ok_;
    }
    // Another scale, the windows left where they are.
    bool set(double scale) {
        return driver_->scaleOutput(scale);
    }

private:
    std::unique_ptr<WindowDriver> driver_;
    bool ok_ = false;
};

const std::pair<int, int> kGame(154, 162);

// Waits until the window has this size in the display system's units.
testing::AssertionResult sized(const ViewProcess& view, std::pair<int, int> wanted) {
    const auto deadline = std::chrono::steady_clock::now() + patient(5s);
    while (view.size() != wanted && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    if (view.size() != wanted) {
        return testing::AssertionFailure()
               << strf("the window is %dx%d, not %dx%d", view.size().first, view.size().second,
                       wanted.first, wanted.second);
    }
    return testing::AssertionSuccess();
}

// Waits until the window has the game's size in the compositor's units (at
// a fractional scale, or up to kMostFittedUnits more on a side, a whole
// number of the output's pixels, where the program fits it so that the
// canvas shows whole), then puts it where a capture at the output's pixels
// sees it unresampled: a floating window is centred, which at a fractional
// scale may put its corner between two output pixels, where the compositor
// resamples it; (100, 100) is on a pixel at every scale here.
testing::AssertionResult placed(ViewProcess& view, double scale) {
    const auto fitted = [&](std::pair<int, int> size) {
        const auto fits = [&](int units, int game) {
            const double pixels = units * scale;
            return units >= game && units <= game + kMostFittedUnits &&
                   pixels == std::floor(pixels);
        };
        return scale != std::floor(scale) && fits(size.first, kGame.first) &&
               fits(size.second, kGame.second);
    };
    const auto deadline = std::chrono::steady_clock::now() + patient(5s);
    while (view.size() != kGame && !fitted(view.size()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    if (view.size() != kGame && !fitted(view.size())) {
        return testing::AssertionFailure()
               << strf("the window is %dx%d in the compositor's units, not %dx%d",
                       view.size().first, view.size().second, kGame.first, kGame.second);
    }
    if (!view.moveTo(100, 100)) {
        return testing::AssertionFailure() << "the window could not be moved";
    }
    return testing::AssertionSuccess();
}

bool scalableOutput() {
    return connectWindowDriver()->abilities().scalableOutput;
}

// At each output scale the window keeps its size in the compositor's units
// (the game's 154 x 162) and its frame is drawn at the output's own pixels:
// a capture at those pixels reads cell by cell, in the canvas's colours
// alone (nothing enlarged by the compositor, which would smooth it here).
class OutputScale : public testing::TestWithParam<double> {};

TEST_P(OutputScale, KeepsTheWindowsSizeAndDrawsAtTheOutputsPixels) {
    if (!scalableOutput()) {
        GTEST_SKIP() << "this display system has no scale of the output to set";
    }
    const double scale = GetParam();
    ScaledOutput output(scale);
    ASSERT_TRUE(output.ok()) << "the output's scale could not be set";
    ViewProcess view;
    ASSERT_TRUE(placed(view, scale));
    EXPECT_TRUE(showsAtScale(view, titleScreen(), scale));
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view));
}

INSTANTIATE_TEST_SUITE_P(Window, OutputScale, testing::Values(1.0, 1.25, 1.5, 2.0, 3.0),
                         [](const auto& info) {
                             return strf("Percent%d", static_cast<int>(info.param * 100));
                         });

// The output's scale changes while the program runs, to a whole scale, to a
// fractional one and back: each time the window keeps its size in the
// compositor's units and is drawn again at the output's new pixels (until
// it is, the compositor shows the old frame resampled, smoothed here).
TEST(Window, FollowsAChangeOfTheOutputsScaleWhileRunning) {
    if (!scalableOutput()) {
        GTEST_SKIP() << "this display system has no scale of the output to set";
    }
    ScaledOutput output(1);
    ASSERT_TRUE(output.ok()) << "the output's scale could not be set";
    ViewProcess view;
    ASSERT_TRUE(placed(view, 1));
    ASSERT_TRUE(showsAtScale(view, titleScreen(), 1));
    for (const double scale : {2.0, 1.5, 1.0}) {
        ASSERT_TRUE(output.set(scale)) << "the output's scale could not be set";
        ASSERT_TRUE(placed(view, scale)) << "at scale " << scale;
        EXPECT_TRUE(showsAtScale(view, titleScreen(), scale)) << "after the change to " << scale;
    }
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view));
}

// Once a row's scale is over, the output is the session's again (which the
// session alone sets up, at scale 1), for every row after it.
TEST(Window, LeavesTheOutputAsTheSessionSetItUp) {
    if (!scalableOutput()) {
        GTEST_SKIP() << "this display system has no scale of the output to set";
    }
    {
        ScaledOutput output(2);
        ASSERT_TRUE(output.ok()) << "the output's scale could not be set";
    }
    ViewProcess view;
    EXPECT_TRUE(showsAtScale(view, titleScreen(), 1)) << "after a row at scale 2";
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view));
}

// Xft.dpi in the X server's resources, as a desktop at 150 % or 200 % sets
// it (WindowDriver::setDesktopDpi), for as long as this lives; then the
// resources as they were. Its driver's connection holds the server up
// meanwhile.
class DesktopDpi {
public:
    explicit DesktopDpi(int dpi)
        : driver_(connectWindowDriver()), ok_(driver_->setDesktopDpi(dpi)) {}
    ~DesktopDpi() {
        driver_->restoreDesktopDpi();
    }
    DesktopDpi(const DesktopDpi&) = delete;
    DesktopDpi& operator=(const DesktopDpi&) = delete;
    bool ok() const {
        return ok_;
    }

private:
    std::unique_ptr<WindowDriver> driver_;
    bool ok_ = false;
};

// With Xft.dpi at N times 96 (X11 does not scale windows; the desktop asks
// for larger ones), the window is the game's size times the whole scale at
// or below N, and the canvas fills it nearest-pixel: at 150 % it stays as at
// 100 %. That is SDL 3's doing (under sdl2-compat, numbered 2.x.50 and up),
// which reads Xft.dpi; SDL 2's own library never reads it, and there the
// window stays the game's size at every DPI.
class XftDpiScale : public testing::TestWithParam<int> {};

TEST_P(XftDpiScale, MakesTheWindowAWholeMultipleOfTheGamesSize) {
    if (!connectWindowDriver()->abilities().desktopDpi) {
        GTEST_SKIP() << "Xft.dpi scales an X desktop";
    }
    const int dpi = GetParam();
    DesktopDpi desktop(dpi);
    ASSERT_TRUE(desktop.ok()) << "Xft.dpi could not be set";
    SDL_version version{};
    SDL_GetVersion(&version);
    const int scale = version.patch >= 50 ? dpi / 96 : 1;
    const std::pair<int, int> window(kGame.first * scale, kGame.second * scale);
    ViewProcess view;
    ASSERT_TRUE(sized(view, window)) << strf("at Xft.dpi %d, SDL %d.%d.%d", dpi, version.major,
                                           version.minor, version.patch);
    EXPECT_TRUE(showsAtScale(view, titleScreen(), scale));
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view));
}

INSTANTIATE_TEST_SUITE_P(Window, XftDpiScale, testing::Values(96, 144, 192, 288),
                         [](const auto& info) { return strf("Dpi%d", info.param); });

// A dense screen (a laptop's panel of 192 dots per inch) on a desktop at
// 100 %: Xft.dpi 96, or no Xft.dpi at all, as a bare window manager leaves
// it. SDL 2's own library reports the panel's density as the display's DPI
// (where Xft.dpi is unset), which says how small its pixels are, not how
// large the desktop draws; SDL 3 reports Xft.dpi's scale. On either the
// window is the game's size. The rows run on an X server of their own whose
// screen is that dense (x11/session --dpi 192, tests/e2e/CMakeLists.txt).
// That server has no RandR, whose one output on Xvfb tells no size in
// millimetres (a real panel's does), so that SDL 2 reads the screen's; Xlib
// says so on standard error when SDL 2 asks for RandR, and that line alone
// may be there.
class DenseScreen : public testing::TestWithParam<int> {};

TEST_P(DenseScreen, KeepsTheGamesSizeAt100Percent) {
    std::unique_ptr<WindowDriver> driver = connectWindowDriver();
    if (driver->screenDpi() < 192) {
        GTEST_SKIP() << "the screen is " << driver->screenDpi()
                     << " DPI: these rows run on a server of 192 (x11/session --dpi 192)";
    }
    std::optional<DesktopDpi> desktop;
    if (GetParam() > 0) {
        desktop.emplace(GetParam());
        ASSERT_TRUE(desktop->ok()) << "Xft.dpi could not be set";
    }
    ViewProcess view;
    ASSERT_TRUE(sized(view, kGame)) << "on a screen of " << driver->screenDpi() << " DPI";
    EXPECT_TRUE(showsAtScale(view, titleScreen(), 1));
    view.press("Escape");
    const std::optional<Ending> ending = view.waitForExit(patient(10s));
    ASSERT_TRUE(ending) << "still running (killed)";
    EXPECT_TRUE(ending->exited);
    EXPECT_EQ(ending->code, 0);
    EXPECT_EQ(ending->out, "");
    const std::string xlib = "Xlib:  extension \"RANDR\" missing on display \"" +
                             std::string(std::getenv("DISPLAY")) + "\".\n";
    EXPECT_TRUE(ending->err.empty() || ending->err == xlib) << ending->err;
}

INSTANTIATE_TEST_SUITE_P(Window, DenseScreen, testing::Values(0, 96), [](const auto& info) {
    return info.param > 0 ? strf("XftDpi%d", info.param) : std::string("XftDpiUnset");
});

}  // namespace
}  // namespace e2e
