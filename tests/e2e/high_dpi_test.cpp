// The window on screens that scale: a Wayland output at a scale, set before
// the program starts and changed while it runs, and an X server whose
// desktop asks its programs for larger windows through Xft.dpi. The window
// keeps its apparent size and is drawn at the screen's own pixels, sharp.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "expect.h"
#include "screen.h"
#include "session.h"

// After GoogleTest's headers, whose names Xlib's macros (Bool) would take.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace e2e {
namespace {

// A Wayland output at a scale (125 %, 200 %...), set with swaymsg for as long
// as this lives, on a 1920 x 1440 output, whose size in the compositor's
// units is whole at every scale below; the compositor set to smooth
// whatever it must enlarge, as a desktop's may. Then back to the session's
// own output.
class ScaledOutput {
public:
    explicit ScaledOutput(double scale) {
        ok_ = set(scale);
    }
    ~ScaledOutput() {
        std::system("swaymsg -q 'output * resolution 1280x1024 scale 1 scale_filter smart'");
    }
    ScaledOutput(const ScaledOutput&) = delete;
    ScaledOutput& operator=(const ScaledOutput&) = delete;
    bool ok() const {
        return ok_;
    }
    // Another scale, the windows left where they are.
    bool set(double scale) {
        const std::string command = strf(
            "swaymsg -q 'output * resolution 1920x1440 scale %g scale_filter linear'", scale);
        return std::system(command.c_str()) == 0;
    }

private:
    bool ok_ = false;
};

const std::pair<int, int> kGame(154, 162);

// Waits until the window has the game's size in the compositor's units, then
// puts it where a capture at the output's pixels sees it unresampled: a
// floating window is centred, which at a fractional scale may put its corner
// between two output pixels, where the compositor resamples it; (100, 100)
// is on a pixel at every scale here.
testing::AssertionResult placed(const ViewSession& view) {
    for (int i = 0; i < 500 && view.size() != kGame; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    if (view.size() != kGame) {
        return testing::AssertionFailure()
               << strf("the window is %dx%d in the compositor's units", view.size().first,
                       view.size().second);
    }
    const std::string move = strf("swaymsg -q '[pid=%d] move position 100 100'", view.pid());
    if (std::system(move.c_str()) != 0) {
        return testing::AssertionFailure() << "swaymsg could not move the window";
    }
    return testing::AssertionSuccess();
}

// At each output scale the window keeps its size in the compositor's units
// (the game's 154 x 162) and its frame is drawn at the output's own pixels:
// a capture at those pixels reads cell by cell, in the canvas's colours
// alone (nothing enlarged by the compositor, which would smooth it here).
class OutputScale : public testing::TestWithParam<double> {};

TEST_P(OutputScale, KeepsTheWindowsSizeAndDrawsAtTheOutputsPixels) {
    if (displaySystem() != "wayland") {
        GTEST_SKIP() << "a scale of the output is a Wayland compositor's";
    }
    const double scale = GetParam();
    ScaledOutput output(scale);
    ASSERT_TRUE(output.ok()) << "swaymsg could not set the output's scale";
    ViewSession view;
    ASSERT_TRUE(placed(view));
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
    if (displaySystem() != "wayland") {
        GTEST_SKIP() << "a scale of the output is a Wayland compositor's";
    }
    ScaledOutput output(1);
    ASSERT_TRUE(output.ok()) << "swaymsg could not set the output's scale";
    ViewSession view;
    ASSERT_TRUE(placed(view));
    ASSERT_TRUE(showsAtScale(view, titleScreen(), 1));
    for (const double scale : {2.0, 1.5, 1.0}) {
        ASSERT_TRUE(output.set(scale)) << "swaymsg could not set the output's scale";
        ASSERT_TRUE(placed(view)) << "at scale " << scale;
        EXPECT_TRUE(showsAtScale(view, titleScreen(), scale)) << "after the change to " << scale;
    }
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view));
}

// The X server's resources (RESOURCE_MANAGER on the root window, which xrdb
// sets and Xlib reads when a program connects) with Xft.dpi added, as a
// desktop at 150 % or 200 % sets it, for as long as this lives; then the
// resources as they were. Its connection holds the server up meanwhile.
class XftDpi {
public:
    explicit XftDpi(int dpi) : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) {
            return;
        }
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, 0,
                               1 << 20, False, XA_STRING, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr && format == 8) {
            before_ = std::string(reinterpret_cast<char*>(data), items);
        }
        if (data != nullptr) {
            XFree(data);
        }
        // A later line of the same resource wins.
        store(before_.value_or("") + strf("\nXft.dpi:\t%d\n", dpi));
    }
    ~XftDpi() {
        if (display_ == nullptr) {
            return;
        }
        if (before_) {
            store(*before_);
        } else {
            XDeleteProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER);
            XSync(display_, False);
        }
        XCloseDisplay(display_);
    }
    XftDpi(const XftDpi&) = delete;
    XftDpi& operator=(const XftDpi&) = delete;
    bool ok() const {
        return display_ != nullptr;
    }

private:
    void store(const std::string& resources) {
        XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
        XSync(display_, False);
    }

    Display* display_;
    std::optional<std::string> before_;
};

// With Xft.dpi at N times 96 (X11 does not scale windows; the desktop asks
// for larger ones), the window is the game's size times the whole scale at
// or below N, and the canvas fills it nearest-pixel: at 150 % it stays as at
// 100 %. That is SDL 3's doing (under sdl2-compat, numbered 2.x.50 and up),
// which reads Xft.dpi; SDL 2's own library never reads it, and there the
// window stays the game's size at every DPI.
class XftDpiScale : public testing::TestWithParam<int> {};

TEST_P(XftDpiScale, MakesTheWindowAWholeMultipleOfTheGamesSize) {
    if (displaySystem() != "x11") {
        GTEST_SKIP() << "Xft.dpi scales an X desktop";
    }
    const int dpi = GetParam();
    XftDpi desktop(dpi);
    ASSERT_TRUE(desktop.ok()) << "cannot open the X display";
    SDL_version version{};
    SDL_GetVersion(&version);
    const int scale = version.patch >= 50 ? dpi / 96 : 1;
    const std::pair<int, int> window(kGame.first * scale, kGame.second * scale);
    ViewSession view;
    for (int i = 0; i < 500 && view.size() != window; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(view.size(), window) << strf("at Xft.dpi %d, SDL %d.%d.%d", dpi, version.major,
                                           version.minor, version.patch);
    EXPECT_TRUE(showsAtScale(view, titleScreen(), scale));
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view));
}

INSTANTIATE_TEST_SUITE_P(Window, XftDpiScale, testing::Values(96, 144, 192, 288),
                         [](const auto& info) { return strf("Dpi%d", info.param); });

}  // namespace
}  // namespace e2e
