// Frames read back as pixels: every cell from its atlas glyph, the border
// ring, the colours, and the canvas after a resize.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "atlas_pixels.h"
#include "faults.h"
#include "program.h"
#include "view/program.h"
#include "view/render_frame.h"

namespace {

// Alpha is left out, so two pixels are equal when their three colour bytes are; the defaulted
// comparison also lets whole pixel vectors be compared with ==.
struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kInk{255, 255, 255};
constexpr Rgb kBorder{46, 46, 46};

// Pixels lie row by row from the top left, width * height of them. at() does not check its
// arguments, so compare the sizes of two frames before walking both.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

// The picture a display must give: black, glyph ink in white, the grey ring.
Frame expectedFrame(const view::TextDisplay& d) {
    Frame frame;
    // The size is worked out from literal numbers, not from view::canvasSize, so an error there
    // shows up as a size mismatch. The starting grid of 21 x 7 cells gives 21 * 8 + 2 = 170 by 7 *
    // 16 + 2 = 114 pixels.
    frame.width = static_cast<int>(d.columns * 8 + 2);
    frame.height = static_cast<int>(d.rows * 16 + 2);
    frame.pixels.assign(static_cast<std::size_t>(frame.width) * frame.height, kBlack);
    for (std::uint32_t row = 0; row < d.rows; ++row) {
        for (std::uint32_t column = 0; column < d.columns; ++column) {
            std::uint8_t glyph = d.cells.data[row * d.columns + column];
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 8; ++x) {
                    if (test::glyphInk(glyph, x, y)) {
                        // The 1 in each direction steps over the border: glyph pixel (3, 4) of the
                        // cell at column 2, row 1 lands at x = 16 + 1 + 3 = 20, y = 16 + 1 + 4 =
                        // 21.
                        frame.pixels[(row * 16 + 1 + y) * frame.width + column * 8 + 1 + x] = kInk;
                    }
                }
            }
        }
    }
    for (int x = 0; x < frame.width; ++x) {
        frame.pixels[x] = frame.pixels[(frame.height - 1) * frame.width + x] = kBorder;
    }
    for (int y = 0; y < frame.height; ++y) {
        frame.pixels[y * frame.width] = frame.pixels[y * frame.width + frame.width - 1] = kBorder;
    }
    return frame;
}

// Each view::renderFrame presents, the hook set here copies that frame into `captured`, and
// expectFrame compares the copy with a computed one. A test changes the display, calls draw(),
// then checks.
class Frames : public test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // Read each frame back while it is still in the back buffer.
        test::record.onPresent = [this](SDL_Renderer* renderer) {
            int width = 0;
            int height = 0;
            SDL_GetRendererOutputSize(renderer, &width, &height);
            captured.width = width;
            captured.height = height;
            std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
            SDL_Rect all{0, 0, width, height};
            SDL_RenderSetLogicalSize(renderer, 0, 0);  // read in window pixels
            // In ABGR8888 the bytes lie in memory as R, G, B, A on a little-endian machine, which
            // is the order the loop below relies on.
            int result = SDL_RenderReadPixels(renderer, &all, SDL_PIXELFORMAT_ABGR8888, rgba.data(), width * 4);
            view::PixelSize canvas = view::canvasSize(view::processDisplay.atlas, view::processDisplay.columns,
                                                      view::processDisplay.rows);
            // Put back before the assertion, which leaves only this lambda when it fails: the next
            // frame is then still drawn at the canvas's logical size.
            SDL_RenderSetLogicalSize(renderer, canvas.width, canvas.height);
            ASSERT_EQ(result, 0) << SDL_GetError();
            captured.pixels.clear();
            for (std::size_t i = 0; i < rgba.size(); i += 4) {
                captured.pixels.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
            }
        };
    }
    // Draws frames once the window has taken the canvas size, until two in a
    // row agree: the GL driver under Xvfb takes up a new window size only at
    // some present after the resize.
    void draw() {
        view::PixelSize canvas = view::canvasSize(view::processDisplay.atlas, view::processDisplay.columns,
                                                  view::processDisplay.rows);
        // Waits about two seconds at most. On running out it draws anyway, and the size check in
        // expectFrame reports the mismatch.
        for (int i = 0; i < 200; ++i) {
            int width = 0;
            int height = 0;
            SDL_PumpEvents();
            SDL_GetRendererOutputSize(view::processDisplay.renderer, &width, &height);
            if (width == canvas.width && height == canvas.height) {
                break;
            }
            SDL_Delay(10);
        }
        // This first frame gives the loop below something to compare with; at most 20 more follow,
        // and the last one drawn is the one kept.
        view::renderFrame(view::processDisplay);
        for (int i = 0; i < 20; ++i) {
            Frame previous = captured;
            view::renderFrame(view::processDisplay);
            if (captured.pixels == previous.pixels) {
                break;
            }
        }
    }

    void expectFrame(const Frame& expected) {
        // A fatal failure here returns before the pixel loop, which would otherwise index past the
        // end of a smaller captured frame.
        ASSERT_EQ(captured.width, expected.width);
        ASSERT_EQ(captured.height, expected.height);
        int wrong = 0;
        for (int y = 0; y < expected.height; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                // `wrong` goes up only for a differing pixel and counts them all, but just the
                // first five are printed.
                if (!(captured.at(x, y) == expected.at(x, y)) && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel " << x << ", " << y << " is " << int(captured.at(x, y).r)
                                  << "," << int(captured.at(x, y).g) << "," << int(captured.at(x, y).b);
                }
            }
        }
        EXPECT_EQ(wrong, 0);

    }

    Frame captured;
};

TEST_F(Frames, EveryByteValueIsDrawnFromItsGlyph) {
    view::TextDisplay& d = view::processDisplay;
    // Cells set directly, so that 10 and 13 are drawn too; 147 cells a frame.
    for (int first : {0, 147}) {
        for (std::uint32_t i = 0; i < d.cells.length; ++i) {
            // The first frame holds bytes 0 to 146, the second 147 to 255 and then 0 to 37, so
            // together they cover all 256 values.
            d.cells.data[i] = static_cast<std::uint8_t>((first + i) % 256);
        }
        draw();
        expectFrame(expectedFrame(d));
    }
}

TEST_F(Frames, ABlankGridIsBlackInsideTheRing) {
    draw();
    Frame expected = expectedFrame(view::processDisplay);
    expectFrame(expected);
    EXPECT_EQ(captured.at(0, 0), kBorder);
    // The last pixel of the 170 x 114 canvas; (168, 112) below is the last one inside the ring.
    EXPECT_EQ(captured.at(169, 113), kBorder);
    EXPECT_EQ(captured.at(1, 1), kBlack);
    EXPECT_EQ(captured.at(168, 112), kBlack);
}

TEST_F(Frames, TheNextFrameAfterAResizeMatchesTheNewCanvas) {
    view::TextDisplay& d = view::processDisplay;
    // Narrower and taller than the starting grid: the canvas goes from 170 x 114 to 154 x 162.
    ASSERT_TRUE(view::resizeGrid(d, 19, 10).has_value());
    view::writeText(d, 7, 2, "mines");
    // A closed box of line glyphs, and 0 (a vertical line) at its sides.
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero bytes, where a plain C string would end at the first. The box
    // stands at column 0 because a line break returns the cursor there, not to the column the text
    // began at.
    view::writeText(d, 0, 7, "\x05\x01\x06\n\x00 \x00\n\x04\x01\x03"sv);
    draw();
    expectFrame(expectedFrame(d));
}

TEST_F(Frames, AnEmptyGridDrawsOnlyItsBorder) {
    // The canvases are 2 x 50, 34 x 2 and 2 x 2 pixels.
    for (auto [columns, rows] : {std::pair{0u, 3u}, std::pair{4u, 0u}, std::pair{0u, 0u}}) {
        SCOPED_TRACE(testing::Message() << columns << " x " << rows);
        ASSERT_TRUE(view::resizeGrid(view::processDisplay, columns, rows).has_value());
        draw();
        Frame expected = expectedFrame(view::processDisplay);
        expectFrame(expected);
        for (const Rgb& pixel : captured.pixels) {
            EXPECT_EQ(pixel, kBorder) << "a ring 2 pixels wide or high is all border";
            break;
        }
    }
}

TEST_F(Frames, TheCursorIsNeverShown) {
    view::TextDisplay& d = view::processDisplay;
    view::writeText(d, 3, 3, "x");
    draw();
    Frame before = captured;
    // Empty text changes no cell but moves the cursor from (4, 3) to (10, 5), so a drawn cursor
    // would make the two frames differ.
    view::writeText(d, 10, 5, "");
    draw();
    EXPECT_EQ(captured.pixels, before.pixels);
}

}  // namespace
