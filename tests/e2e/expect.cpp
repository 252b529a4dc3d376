/*
 * Waits for a window to show an expected text screen, checks how the program ends, and plays a
 * board until a mine turns up. The two screen checks retry until a timeout and, on failure, draw
 * the expected and last-read screens in frames. One leaves the waiting to waitForScreen, while the
 * other takes its own captures and tries several scales and offsets on each. The digging helper
 * builds on the same wait and finishes with the clean-exit check, which uses up the process.
 */
#include "expect.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

namespace e2e {

// Each newline in the text closes one framed row and opens the next, so "ab\ncd" becomes |ab|
// above |cd|. Rows are not padded, so a short one shows by its right bar standing further left.
// The faults follow below the frame.
std::string describe(const ScreenRead& read) {
    std::string text = "+" + std::string(kColumns, '-') + "+\n|";
    for (char c : read.text) {
        text += c == '\n' ? std::string("|\n|") : std::string(1, c);
    }
    text += "|\n+" + std::string(kColumns, '-') + "+\n";
    for (const std::string& fault : read.faults) {
        text += "  " + fault + "\n";
    }
    return text;
}

// Succeeds on index 0, the only screen in the list; a timeout gives -1. If the process has already
// ended, its status and stderr come before the two screens, since they usually explain the missing
// one.
testing::AssertionResult shows(const ViewProcess& view, const ScreenText& expected,
                               std::chrono::milliseconds timeout) {
    ScreenRead last;
    if (waitForScreen(view, {expected}, &last, timeout) == 0) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    if (const std::optional<Ending>& ending = view.ending()) {
        failure << "the program had ended with status " << ending->code << ", stderr \""
                << ending->err << "\"\n";
    }
    return failure << "the window never showed\n"
                   << describe({expected, {}}) << "it showed\n"
                   << describe(last);
}

testing::AssertionResult showsAtScale(const ViewProcess& view, const ScreenText& expected,
                                      double scale, std::chrono::milliseconds timeout) {
    // A whole scale is read as at 100 %. At a fractional one the canvas is
    // drawn at the scale itself (SDL 3), or it fills the window's buffer,
    // the window's size times the scale rounded either way (192.5 pixels
    // wide at 125 %), at the tighter of its two ratios (SDL 2), from the
    // corner; or the window was made a few units larger there so that the
    // canvas shows whole (view::fitWindowSize), and the canvas fills the
    // window at the tighter ratio, centred on whole pixels as SDL 2 centres
    // it.
    struct Canvas {
        double scale;  // 0: a whole scale
        double left = 0, top = 0;
    };
    // The canvas size comes from the expected text: its first line gives the columns, and newlines
    // plus one give the rows. Text without a newline makes find return npos, which min cuts to the
    // length. 19 columns and 3 rows give 154 by 50 units.
    const int columns = static_cast<int>(std::min(expected.find('\n'), expected.size()));
    const int rows = static_cast<int>(std::ranges::count(expected, '\n')) + 1;
    const double width = columns * 8 + 2, height = rows * 16 + 2;
    const auto canvasesIn = [&](const Capture& shot) {
        std::vector<Canvas> canvases;
        if (scale == std::floor(scale)) {
            canvases.push_back({0});
            return canvases;
        }
        canvases.push_back({scale});
        // At 1.25 a width of 154 units is 192.5 pixels, so both 192 and 193 are tried, giving
        // ratios of about 1.247 and 1.253. Where the product is whole, the same canvas is tried
        // twice, which only costs time.
        for (const double w : {std::floor(width * scale), std::ceil(width * scale)}) {
            for (const double h : {std::floor(height * scale), std::ceil(height * scale)}) {
                canvases.push_back({std::min(w / width, h / height)});
            }
        }
        // With 154 by 50 units in a 200 by 70 window the ratios are about 1.299 and 1.4. The width
        // binds, the canvas is 64 pixels high, and it starts 3 pixels down.
        const double w = shot.width, h = shot.height;
        const bool widthBound = w / width <= h / height;
        const double fitted = widthBound ? w / width : h / height;
        const double across = std::floor(width * fitted), down = std::floor(height * fitted);
        canvases.push_back({fitted, std::floor((w - across) / 2), std::floor((h - down) / 2)});
        return canvases;
    };
    ScreenRead last;
    Capture shot;
    const auto deadline = std::chrono::steady_clock::now() + patient(timeout);
    // Stops early once the program has ended. The failure then shows the last candidate tried on
    // the last capture, not the closest one.
    while (view.running() && std::chrono::steady_clock::now() < deadline) {
        shot = view.capture();
        for (const Canvas& canvas : canvasesIn(shot)) {
            last = canvas.scale > 0
                       ? readScreen(shot, columns, rows, canvas.scale, canvas.left, canvas.top)
                       : readScreen(shot, columns, rows);
            if (last.faults.empty() && last.text == expected) {
                // A fractional size rounded either way, or up to the few
                // units more that fitWindowSize adds.
                const double wider = shot.width - width * scale;
                const double taller = shot.height - height * scale;
                const double most = scale == std::floor(scale) ? 1 : kMostFittedUnits * scale + 1;
                // The text matched, so a wrong window size fails at once instead of being retried.
                if (wider < -1 || wider > most || taller < -1 || taller > most) {
                    return testing::AssertionFailure()
                           << strf("the %gx%g canvas at scale %g is shown %dx%d", width, height,
                                   scale, shot.width, shot.height);
                }
                return testing::AssertionSuccess();
            }
        }
        std::this_thread::sleep_for(15ms);
    }
    return testing::AssertionFailure()
           << strf("at scale %g (%dx%d) the window never showed\n", scale, shot.width, shot.height)
           << describe({expected, {}}) << "it showed\n"
           << describe(last);
}

testing::AssertionResult endsCleanly(ViewProcess& view, std::chrono::milliseconds timeout) {
    std::optional<Ending> ending = view.waitForExit(timeout);
    if (!ending) {
        return testing::AssertionFailure()
               << "the program was still running after " << timeout.count() << " ms (killed)";
    }
    // For a process that did not exit by itself, code holds the signal number, so this comes
    // before code is read as a status.
    if (!ending->exited) {
        return testing::AssertionFailure() << "the program was killed by signal " << ending->code;
    }
    if (ending->code != 0 || !ending->out.empty() || !ending->err.empty()) {
        return testing::AssertionFailure() << "the program exited with status " << ending->code
                                           << ", stdout \"" << ending->out << "\", stderr \""
                                           << ending->err << "\"";
    }
    return testing::AssertionSuccess();
}

void digUntilAMine(ViewProcess& view, Board& board, std::chrono::milliseconds timeout) {
    for (int y = 1; y <= kBoardSide; ++y) {
        // Odd rows run left to right and even rows back, so each row starts right below the cell
        // just dug: (9, 1) is followed by (9, 2).
        for (int i = 0; i < kBoardSide; ++i) {
            const int x = y % 2 == 1 ? 1 + i : kBoardSide - i;
            moveCursor(view, board, x, y);
            view.type(" ");
            Board safe = board, lost = board;
            safe.cell(x, y) = ' ';
            lost.cell(x, y) = '*';
            lost.lost = true;
            ScreenRead last;
            // The result is an index into this list: 0 is the safe screen, 1 the lost one.
            const int shown = waitForScreen(view, {safe.screen(), lost.screen()}, &last, timeout);
            ASSERT_NE(shown, -1) << strf("digging (%d, %d) should show\n", x, y)
                                 << describe({safe.screen(), {}}) << "or\n"
                                 << describe({lost.screen(), {}}) << "it showed\n"
                                 << describe(last);
            if (shown == 1) {
                // Any key leaves the losing screen and ends the game.
                view.type("x");
                EXPECT_TRUE(endsCleanly(view, timeout));
                return;
            }
            // The dug cell carries over into the next expected screens, and into the caller's
            // board.
            board = safe;
        }
    }
    view.press("Escape");
    EXPECT_TRUE(endsCleanly(view, timeout));
    GTEST_SKIP() << "no mine among all 81 cells (one deal in 10^10)";
}

}  // namespace e2e
