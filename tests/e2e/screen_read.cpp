#include "screen_read.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>

#include "atlas_pixels.h"

namespace e2e {

std::string strf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[256];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

namespace {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
constexpr std::uint32_t kInk = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kBorder = 0x2E2E2E;  // 46, 46, 46
constexpr std::size_t kFaultsShown = 8;

// A glyph as 16 row bytes, the most significant bit being its left column.
using Glyph = std::array<std::uint8_t, kGlyphHeight>;

// Every distinct glyph picture of the embedded atlas with the byte it shows.
// A picture shared by several bytes (the two blanks, the placeholder) reads
// as the first of them counting up from 0x20, so the blank reads as ' '.
const std::map<Glyph, char>& glyphs() {
    static const std::map<Glyph, char> table = [] {
        std::map<Glyph, char> byPicture;
        for (int i = 0; i < 256; ++i) {
            const int b = (0x20 + i) % 256;
            Glyph glyph{};
            for (int y = 0; y < kGlyphHeight; ++y) {
                for (int x = 0; x < kGlyphWidth; ++x) {
                    if (test::glyphInk(static_cast<std::uint8_t>(b), x, y)) {
                        glyph[y] |= static_cast<std::uint8_t>(0x80 >> x);
                    }
                }
            }
            byPicture.emplace(glyph, static_cast<char>(b));
        }
        return byPicture;
    }();
    return table;
}

// How far off its exact place a glyph's copy is looked for at a fractional
// scale, in output pixels.
constexpr double kOffsets[] = {0, -0.25, 0.25, -0.5, 0.5};

class Reader {
public:
    Reader(const Capture& capture, int columns, int rows, double fractional = 0,
           double originX = 0, double originY = 0)
        : shot_(capture),
          fractional_(fractional),
          originX_(originX),
          originY_(originY),
          columns_(columns),
          rows_(rows),
          width_(columns * kGlyphWidth + 2),
          height_(rows * kGlyphHeight + 2) {}

    ScreenRead read() {
        ScreenRead result;
        if (fractional_ > 0) {
            checkColours();
        } else if (!placeCanvas()) {
            result.faults = std::move(faults_);
            return result;
        } else {
            checkBars();
        }
        for (int x = 0; x < width_; ++x) {
            expectBorder(x, 0);
            expectBorder(x, height_ - 1);
        }
        for (int y = 1; y < height_ - 1; ++y) {
            expectBorder(0, y);
            expectBorder(width_ - 1, y);
        }
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                result.text += readCell(column, row);
            }
            if (row + 1 < rows_) {
                result.text += '\n';
            }
        }
        if (faults_.size() > kFaultsShown) {
            std::size_t more = faults_.size() - kFaultsShown;
            faults_.resize(kFaultsShown);
            faults_.push_back(strf("... and %zu more", more));
        }
        result.faults = std::move(faults_);
        return result;
    }

private:
    // The canvas keeps its aspect ratio: it fills the window's width or its
    // height, whichever is the tighter, and is centred along the other.
    bool placeCanvas() {
        const int w = shot_.width, h = shot_.height;
        if (w == 0 || h == 0) {
            fault("the window could not be read");
            return false;
        }
        const bool widthBound = static_cast<long>(w) * height_ <= static_cast<long>(h) * width_;
        const int limit = widthBound ? w : h, canvas = widthBound ? width_ : height_;
        if (limit % canvas != 0) {
            fault(strf("a %dx%d window shows the %dx%d canvas at no whole scale", w, h, width_,
                       height_));
            return false;
        }
        scale_ = limit / canvas;
        left_ = (w - width_ * scale_) / 2;
        top_ = (h - height_ * scale_) / 2;
        return true;
    }

    void fault(std::string text) {
        faults_.push_back(std::move(text));
    }

    void checkBars() {
        for (int y = 0; y < shot_.height; ++y) {
            for (int x = 0; x < shot_.width; ++x) {
                const bool inside = x >= left_ && x < left_ + width_ * scale_ && y >= top_ &&
                              y < top_ + height_ * scale_;
                if (!inside && shot_.at(x, y) != kBlack) {
                    fault(strf("bar pixel (%d, %d) is %06X, not black", x, y, shot_.at(x, y)));
                }
            }
        }
    }

    void checkColours() {
        if (shot_.width == 0 || shot_.height == 0) {
            fault("the window could not be read");
            return;
        }
        for (int y = 0; y < shot_.height; ++y) {
            for (int x = 0; x < shot_.width; ++x) {
                const std::uint32_t colour = shot_.at(x, y);
                if (colour != kBlack && colour != kInk && colour != kBorder) {
                    fault(strf("pixel (%d, %d) is %06X, none of the canvas's colours", x, y,
                               colour));
                }
            }
        }
    }

    // The colour of logical pixel (x, y), which must cover its whole block.
    std::uint32_t logical(int x, int y) {
        const int x0 = left_ + x * scale_, y0 = top_ + y * scale_;
        const std::uint32_t colour = shot_.at(x0, y0);
        for (int dy = 0; dy < scale_; ++dy) {
            for (int dx = 0; dx < scale_; ++dx) {
                if (shot_.at(x0 + dx, y0 + dy) != colour) {
                    fault(strf("logical pixel (%d, %d) is not one flat %dx%d block", x, y, scale_,
                               scale_));
                    return colour;
                }
            }
        }
        return colour;
    }

    void expectBorder(int x, int y) {
        if (fractional_ > 0) {
            // Read as a cell's texels are: from its exact place or a quarter
            // or half pixel off. Every one is there, the last row and column
            // too: a canvas whose size at the scale is fractional (192.5
            // pixels wide at 125 %) must still be drawn whole.
            for (const double dx : kOffsets) {
                for (const double dy : kOffsets) {
                    const int px = static_cast<int>(originX_ + (x + 0.5) * fractional_ + dx);
                    const int py = static_cast<int>(originY_ + (y + 0.5) * fractional_ + dy);
                    if (px >= 0 && py >= 0 && px < shot_.width && py < shot_.height &&
                        shot_.at(px, py) == kBorder) {
                        return;
                    }
                }
            }
            fault(strf("border pixel (%d, %d) is not 2E2E2E", x, y));
            return;
        }
        if (std::uint32_t colour = logical(x, y); colour != kBorder) {
            fault(strf("border pixel (%d, %d) is %06X, not 2E2E2E", x, y, colour));
        }
    }

    char readCell(int column, int row) {
        if (fractional_ > 0) {
            return readCellAtFractionalScale(column, row);
        }
        Glyph glyph{};
        bool clean = true;
        for (int y = 0; y < kGlyphHeight; ++y) {
            for (int x = 0; x < kGlyphWidth; ++x) {
                const std::uint32_t colour =
                    logical(1 + column * kGlyphWidth + x, 1 + row * kGlyphHeight + y);
                if (colour == kInk) {
                    glyph[y] |= static_cast<std::uint8_t>(0x80 >> x);
                } else if (colour != kBlack) {
                    clean = false;
                }
            }
        }
        return glyphOf(glyph, clean, column, row);
    }

    // A glyph's copy may land up to half an output pixel off its exact
    // place (SDL 3 draws the whole canvas a quarter of a pixel off at 125 %),
    // and an output pixel whose centre lies on the edge between two texels
    // may be given to either: the cell's texels are read at their centres
    // from the exact place and from places a quarter and a half pixel off
    // along either axis, and the cell is the first of those that gives a
    // glyph. Every reading is of flat texels: nothing smoothed passes.
    char readCellAtFractionalScale(int column, int row) {
        const double left = originX_ + (1 + column * kGlyphWidth) * fractional_;
        const double top = originY_ + (1 + row * kGlyphHeight) * fractional_;
        Glyph glyph{};
        bool clean = true;
        for (const double dx : kOffsets) {
            for (const double dy : kOffsets) {
                const double x0 = left + dx, y0 = top + dy;
                glyph = {};
                clean = true;
                for (int y = 0; y < kGlyphHeight; ++y) {
                    for (int x = 0; x < kGlyphWidth; ++x) {
                        const int px = static_cast<int>(x0 + (x + 0.5) * fractional_);
                        const int py = static_cast<int>(y0 + (y + 0.5) * fractional_);
                        const std::uint32_t colour =
                            px < shot_.width && py < shot_.height ? shot_.at(px, py) : kBorder;
                        if (colour == kInk) {
                            glyph[y] |= static_cast<std::uint8_t>(0x80 >> x);
                        } else if (colour != kBlack) {
                            clean = false;
                        }
                    }
                }
                if (clean && glyphs().contains(glyph)) {
                    return glyphOf(glyph, clean, column, row);
                }
            }
        }
        return glyphOf(glyph, clean, column, row);
    }

    char glyphOf(const Glyph& glyph, bool clean, int column, int row) {
        auto found = glyphs().find(glyph);
        if (!clean || found == glyphs().end()) {
            fault(strf("cell (%d, %d) (1-based) %s", column + 1, row + 1,
                       clean ? "matches no glyph" : "holds colours other than ink and black"));
            return '?';
        }
        return found->second;
    }

    const Capture& shot_;
    const double fractional_;  // the canvas's scale when given, else 0
    const double originX_, originY_;  // with it, the canvas's top-left corner
    const int columns_, rows_;
    const int width_, height_;  // the canvas, in logical pixels
    int scale_ = 1, left_ = 0, top_ = 0;
    std::vector<std::string> faults_;
};

}  // namespace

ScreenRead readScreen(const Capture& capture, int columns, int rows) {
    return Reader(capture, columns, rows).read();
}

ScreenRead readScreen(const Capture& capture, int columns, int rows, double scale, double left,
                      double top) {
    return Reader(capture, columns, rows, scale, left, top).read();
}

}  // namespace e2e
