// Frames read back as pixels: every cell from its atlas glyph, the border
// ring, the colours, and the canvas after a resize.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "atlas_pixels.h"
#include "faults.h"
#include "program.h"
#include "view/program.h"
#include "view/render_frame.h"

namespace {

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kInk{255, 255, 255};
constexpr Rgb kBorder{46, 46, 46};

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

// How a frame is drawn: the normal look, or the look after a failed call.
struct Look {
    Rgb background = kBlack;  // the clear colour, under every cell
    bool glyphs = true;       // whether the cells' glyphs are copied
    std::int64_t missingCell = -1;  // a cell whose copy failed
    Rgb ring = kBorder;
};

// The picture a display must give: the background, glyph ink in white, the ring.
Frame expectedFrame(const view::TextDisplay& d, const Look& look = {}) {
    Frame frame;
    frame.width = static_cast<int>(d.columns * 8 + 2);
    frame.height = static_cast<int>(d.rows * 16 + 2);
    frame.pixels.assign(static_cast<std::size_t>(frame.width) * frame.height, look.background);
    for (std::uint32_t row = 0; row < d.rows && look.glyphs; ++row) {
        for (std::uint32_t column = 0; column < d.columns; ++column) {
            if (std::int64_t{row} * d.columns + column == look.missingCell) {
                continue;
            }
            std::uint8_t glyph = d.cells.data[row * d.columns + column];
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 8; ++x) {
                    if (test::glyphInk(glyph, x, y)) {
                        frame.pixels[(row * 16 + 1 + y) * frame.width + column * 8 + 1 + x] = kInk;
                    }
                }
            }
        }
    }
    for (int x = 0; x < frame.width; ++x) {
        frame.pixels[x] = frame.pixels[(frame.height - 1) * frame.width + x] = look.ring;
    }
    for (int y = 0; y < frame.height; ++y) {
        frame.pixels[y * frame.width] = frame.pixels[y * frame.width + frame.width - 1] = look.ring;
    }
    return frame;
}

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
            int result = SDL_RenderReadPixels(renderer, &all, SDL_PIXELFORMAT_ABGR8888, rgba.data(), width * 4);
            view::PixelSize canvas = view::canvasSize(view::processDisplay.atlas, view::processDisplay.columns,
                                                      view::processDisplay.rows);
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
        view::renderFrame(view::processDisplay);
        for (int i = 0; i < 20; ++i) {
            Frame previous = captured;
            view::renderFrame(view::processDisplay);
            if (captured.pixels == previous.pixels) {
                break;
            }
        }
    }

    // Compares every pixel, or only those for which `compared` holds.
    void expectFrame(const Frame& expected, const std::function<bool(int, int)>& compared = {}) {
        ASSERT_EQ(captured.width, expected.width);
        ASSERT_EQ(captured.height, expected.height);
        int wrong = 0;
        for (int y = 0; y < expected.height; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                if (compared && !compared(x, y)) {
                    continue;
                }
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
    EXPECT_EQ(captured.at(169, 113), kBorder);
    EXPECT_EQ(captured.at(1, 1), kBlack);
    EXPECT_EQ(captured.at(168, 112), kBlack);
}

TEST_F(Frames, TheNextFrameAfterAResizeMatchesTheNewCanvas) {
    view::TextDisplay& d = view::processDisplay;
    ASSERT_TRUE(view::resizeGrid(d, 19, 10).has_value());
    view::writeText(d, 7, 2, "mines");
    // A closed box of line glyphs, and 0 (a vertical line) at its sides.
    using namespace std::string_view_literals;
    view::writeText(d, 0, 7, "\x05\x01\x06\n\x00 \x00\n\x04\x01\x03"sv);
    draw();
    expectFrame(expectedFrame(d));
}

TEST_F(Frames, AnEmptyGridDrawsOnlyItsBorder) {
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
    view::writeText(d, 10, 5, "");
    draw();
    EXPECT_EQ(captured.pixels, before.pixels);
}

// The draw calls of one frame of `cells` cells, in their order.
std::vector<std::string> frameCalls(std::size_t cells) {
    std::vector<std::string> calls = {"SDL_SetRenderDrawColor", "SDL_RenderClear"};
    calls.insert(calls.end(), cells, "SDL_RenderCopy");
    calls.insert(calls.end(), {"SDL_SetRenderDrawColor", "SDL_RenderDrawRect", "SDL_RenderPresent"});
    return calls;
}

TEST_F(Frames, AFailedDrawCallChangesOnlyItsOwnPixelsAndTheFrameGoesOnToThePresent) {
    view::TextDisplay& d = view::processDisplay;
    view::writeText(d, 0, 0, "mines\nAB");
    const std::size_t cells = d.cells.length;
    const std::size_t secondColour = 2 + cells;
    const Frame whole = expectedFrame(d);
    // Where the copies and the ring put their colour on a normal frame.
    auto inkOrRing = [&](int x, int y) { return !(whole.at(x, y) == kBlack); };

    struct Row {
        const char* failing;
        std::function<bool(std::string_view, std::size_t)> fails;
        Look look;
        bool onlyInkAndRing = false;  // the rest of the frame is left undefined
    };
    const std::vector<Row> rows = {
        // The clear takes the colour last set: the ring's grey of the frame before.
        {"the first colour", [](auto, std::size_t place) { return place == 0; },
         {.background = kBorder}},
        {"the clear", [](std::string_view call, auto) { return call == "SDL_RenderClear"; }, {}, true},
        {"every copy", [](std::string_view call, auto) { return call == "SDL_RenderCopy"; },
         {.glyphs = false}},
        {"the copy of the first cell", [](auto, std::size_t place) { return place == 2; },
         {.missingCell = 0}},
        {"the copy of the first cell of row 2", [](auto, std::size_t place) { return place == 2 + 21; },
         {.missingCell = 21}},
        // The ring is then drawn in the clear's black.
        {"the ring's colour", [=](auto, std::size_t place) { return place == secondColour; },
         {.ring = kBlack}},
        {"the ring", [](std::string_view call, auto) { return call == "SDL_RenderDrawRect"; },
         {.ring = kBlack}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failing);
        test::faults.drawCallFails = row.fails;
        draw();
        test::faults.drawCallFails = nullptr;
        EXPECT_EQ(test::record.lastFrame, frameCalls(cells));
        if (row.onlyInkAndRing) {
            expectFrame(whole, inkOrRing);
        } else {
            expectFrame(expectedFrame(d, row.look));
        }
    }

    // Everything failing at once still ends in the present.
    test::faults.drawCallFails = [](auto, auto) { return true; };
    const std::size_t frames = test::record.frames;
    view::renderFrame(d);
    EXPECT_EQ(test::record.frames, frames + 1);
    EXPECT_EQ(test::record.lastFrame, frameCalls(cells));
}

}  // namespace
