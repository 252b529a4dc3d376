// The embedded glyph atlas: the BMP's header and pixel layout, the font's
// design rules checked over all 256 glyphs, and decoding through SDL2.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "atlas_pixels.h"
#include "view/assets.h"

namespace {

using Glyph = std::array<std::uint8_t, 16>;  // rows 0..15, MSB = column 0, set bit = ink

// The 14-byte file header and the 124-byte info header come first: 14 + 124 = 138. The header
// tests check both numbers against the file itself.
constexpr std::size_t kPixelOffset = 138;
constexpr int kImageWidth = 128;
constexpr int kImageHeight = 256;
// Alpha is the fourth byte, so the background is fully transparent and ink fully opaque.
// Comparisons cover all four bytes, alpha included.
constexpr std::uint8_t kBackground[4] = {0x1D, 0x1D, 0x1D, 0x00};  // file order: B G R A
constexpr std::uint8_t kInk[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// BMP fields are little-endian, so the loop starts at the highest byte and shifts it up. The two
// bytes 0x20 0x00 at offset 28 give 0, then 0 << 8 | 0x20 = 32. A size above 4 would push the
// leading bytes out of the result.
std::uint32_t readLe(std::size_t offset, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | view::atlasImage[offset + i];
    }
    return value;
}

const std::uint8_t* pixel(int x, int y) {  // image coordinates, y = 0 at the top
    return test::atlasPixel(x, y);
}

// Anything other than the exact ink bytes counts as blank here. OnlyBackgroundAndInkPixels is what
// rules out a third colour hiding behind that.
bool isInk(const std::uint8_t* p) {
    return std::memcmp(p, kInk, 4) == 0;
}

// Glyph n, read straight from the image bytes.
Glyph glyph(int n) {
    Glyph rows{};
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 8; ++column) {
            // The atlas holds 16 glyphs to a line, each 8 x 16 pixels. Glyph 0x41 is 65: 65 % 16 =
            // 1 puts its left edge at x = 8, and 65 / 16 = 4 puts its top at y = 64.
            if (isInk(pixel(n % 16 * 8 + column, n / 16 * 16 + row))) {
                rows[row] |= 0x80 >> column;
            }
        }
    }
    return rows;
}

bool inkInRow(const Glyph& g, int row) {
    return g[row] != 0;
}

// Both ends are included, so rows 13 to 15 are asked for as (13, 15).
bool inkInRows(const Glyph& g, int first, int last) {
    for (int row = first; row <= last; ++row) {
        if (inkInRow(g, row)) {
            return true;
        }
    }
    return false;
}

bool inkInColumn(const Glyph& g, int column) {
    for (std::uint8_t row : g) {
        if (row & (0x80 >> column)) {
            return true;
        }
    }
    return false;
}

// Returns -1 for a glyph without ink, which the blank-glyph test relies on to tell blank from
// inked.
int topRow(const Glyph& g) {
    for (int row = 0; row < 16; ++row) {
        if (inkInRow(g, row)) {
            return row;
        }
    }
    return -1;
}

int bottomRow(const Glyph& g) {
    for (int row = 15; row >= 0; --row) {
        if (inkInRow(g, row)) {
            return row;
        }
    }
    return -1;
}

std::string hex(int n) {
    // "0xFF" and its terminator need 5 bytes; snprintf would cut a longer number short instead of
    // writing past the array.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", n);
    return text;
}

// The glyph whose design is fixed exactly: an outline box with dotted cross-bars.
constexpr Glyph kPlaceholder = {0x00, 0xD6, 0xAA, 0xD6, 0x82, 0xD6, 0x82, 0xBA,
                                0xAA, 0xAA, 0xBA, 0x82, 0xD6, 0x82, 0x82, 0x82};

// The sizes add up to 3 + 12 + 29 + 9 = 53, the count BlankAndPlaceholderGlyphs asserts. A range
// edited so that it overlaps another would lower that sum.
std::set<int> placeholderIndices() {
    std::set<int> indices = {0x0F, 0xDF, 0xFF};
    for (int n = 0x14; n <= 0x1F; ++n) indices.insert(n);
    for (int n = 0x83; n <= 0x9F; ++n) indices.insert(n);
    for (int n = 0xB7; n <= 0xBF; ++n) indices.insert(n);
    return indices;
}

// The 2 x 2 checkerboard of the shade, inked at the top-left, over the given rectangle.
Glyph checkerboard(int firstRow, int lastRow, int firstColumn, int lastColumn) {
    Glyph rows{};
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            // The parity counts from the glyph's own corner, not from the rectangle's, so patches
            // with different bounds stay in phase. Row 0 over all columns gives 0xCC and row 2
            // gives 0x33; row 3 over columns 0 to 5 gives 0x30.
            if ((row / 2 + column / 2) % 2 == 0) {
                rows[row] |= 0x80 >> column;
            }
        }
    }
    return rows;
}

// ---------------------------------------------------------------------------
// The file

TEST(AtlasFile, SizeAndFileHeader) {
    // 138 header bytes plus 128 * 256 pixels of 4 bytes make 138 + 131072 = 131210. The file
    // header repeats this total at offset 2.
    EXPECT_EQ(view::atlasImageSize, 131210u);
    EXPECT_EQ(view::atlasImage[0], 'B');
    EXPECT_EQ(view::atlasImage[1], 'M');
    EXPECT_EQ(readLe(2, 4), 131210u);
    EXPECT_EQ(readLe(6, 2), 0u);
    EXPECT_EQ(readLe(8, 2), 0u);
    EXPECT_EQ(readLe(10, 4), kPixelOffset);
}

TEST(AtlasFile, InfoHeaderFields) {
    struct Field {
        std::size_t offset;
        int size;
        std::uint32_t value;
        const char* name;
    };
    // Offsets count from the start of the file, so the info header's first field is at 14. Each
    // row has its own size because planes and bits per pixel take 2 bytes where the others take 4;
    // reading 4 at offset 26 would mix the two.
    const Field fields[] = {
        {14, 4, 124, "header size"},
        {18, 4, 128, "width"},
        {22, 4, 256, "height (positive: bottom-up)"},
        {26, 2, 1, "planes"},
        {28, 2, 32, "bits per pixel"},
        {30, 4, 3, "compression BI_BITFIELDS"},
        {34, 4, 131072, "image size"},
        {38, 4, 2835, "horizontal resolution"},
        {42, 4, 2835, "vertical resolution"},
        {46, 4, 0, "colours used"},
        {50, 4, 0, "important colours"},
        {54, 4, 0x00FF0000, "red mask"},
        {58, 4, 0x0000FF00, "green mask"},
        {62, 4, 0x000000FF, "blue mask"},
        {66, 4, 0xFF000000, "alpha mask"},
        {70, 4, 0x73524742, "colour space LCS_sRGB"},
        {110, 4, 0, "red gamma"},
        {114, 4, 0, "green gamma"},
        {118, 4, 0, "blue gamma"},
        {122, 4, 2, "rendering intent LCS_GM_GRAPHICS"},
        {126, 4, 0, "profile data offset"},
        {130, 4, 0, "profile size"},
        {134, 4, 0, "reserved"},
    };
    for (const Field& field : fields) {
        EXPECT_EQ(readLe(field.offset, field.size), field.value) << field.name;
    }
    // These are the bytes of the colour space field in file order: 0x73524742 is stored as 42 47
    // 52 73. Comparing them directly does not depend on readLe.
    EXPECT_EQ(std::memcmp(view::atlasImage + 70, "BGRs", 4), 0);
    // Bytes 74 to 109 fill the gap the table leaves between the colour space field and the red
    // gamma.
    for (std::size_t offset = 74; offset < 110; ++offset) {
        EXPECT_EQ(view::atlasImage[offset], 0) << "colour space end points, byte " << offset;
    }
}

TEST(AtlasFile, OnlyBackgroundAndInkPixels) {
    int background = 0;
    int ink = 0;
    for (std::size_t offset = kPixelOffset; offset < view::atlasImageSize; offset += 4) {
        const std::uint8_t* p = view::atlasImage + offset;
        if (std::memcmp(p, kBackground, 4) == 0) {
            ++background;
        } else if (std::memcmp(p, kInk, 4) == 0) {
            ++ink;
        } else {
            ADD_FAILURE() << "pixel bytes at offset " << offset << " are neither value";
        }
    }
    // Every 4-byte step must land in one of the two counts, 128 * 256 = 32768 in total. The two
    // checks after it keep an image of a single colour from passing.
    EXPECT_EQ(background + ink, kImageWidth * kImageHeight);
    EXPECT_GT(background, 0);
    EXPECT_GT(ink, 0);
}

TEST(AtlasFile, PixelRowsAreStoredBottomUp) {
    // The last stored row is image row 0: the top rows of glyphs 0x00..0x0F. The
    // box-drawing glyphs with a stroke upwards and the upper blocks ink it.
    const std::uint8_t topRows[16] = {0x18, 0x00, 0x18, 0x18, 0x18, 0x00, 0x00, 0x00,
                                      0x18, 0x18, 0x18, 0xFF, 0xFF, 0x00, 0xCC, 0x00};
    // A stored row is 128 * 4 = 512 bytes, already a multiple of 4, so BMP adds no padding and row
    // 255 starts exactly 255 * 512 bytes into the pixels. The bytes are addressed directly here,
    // without pixel(), so that the storage order itself is under test.
    const std::uint8_t* lastStored = view::atlasImage + kPixelOffset + 255 * kImageWidth * 4;
    for (int x = 0; x < kImageWidth; ++x) {
        // x / 8 picks the glyph and x % 8 the bit. At x = 3 that is 0x18 & 0x10, which is ink; at
        // x = 0 it is 0x18 & 0x80, which is not.
        bool expected = topRows[x / 8] & (0x80 >> (x % 8));
        EXPECT_EQ(isInk(lastStored + x * 4), expected) << "image pixel (" << x << ", 0)";
    }
    // The first stored row is the bottom row of glyphs 0xF0..0xFF: blank for the
    // small letters without a descender (0xF0..0xF9), the placeholder's 0x82 at 0xFF.
    const std::uint8_t* firstStored = view::atlasImage + kPixelOffset;
    for (int x = 0; x < 10 * 8; ++x) {
        EXPECT_FALSE(isInk(firstStored + x * 4)) << "image pixel (" << x << ", 255)";
    }
    for (int x = 0; x < 8; ++x) {
        // The mask leaves 0x80, 0x02 or 0, so it is converted to bool before the comparison with
        // isInk. Glyph 0xFF starts at x = 15 * 8 = 120.
        EXPECT_EQ(isInk(firstStored + (15 * 8 + x) * 4), bool(0x82 & (0x80 >> x)))
            << "glyph 0xFF, row 15, column " << x;
    }
}

// ---------------------------------------------------------------------------
// The glyphs

TEST(AtlasGlyphs, TellingGlyphsExactly) {
    struct Telling {
        int index;
        Glyph rows;
    };
    // These rows are written out by hand, so they also anchor the computed patterns used further
    // down: 0x0E must agree with checkerboard, 0x14 with kPlaceholder, and 0x05 with the strokes
    // built for the box-drawing glyphs.
    const Telling telling[] = {
        {0x41, {0x00, 0x00, 0x00, 0x10, 0x38, 0x38, 0x6C, 0x6C, 0xC6, 0xFE, 0xFE, 0xC6, 0xC6, 0x00,
                0x00, 0x00}},
        {0x67, {0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x7E, 0xEE, 0xC6, 0xC6, 0xEE, 0x7E, 0x36, 0x0E,
                0x7C, 0x78}},
        {0xC9, {0x00, 0x6C, 0x6C, 0x00, 0xFE, 0xFE, 0xC0, 0xFC, 0xFC, 0xC0, 0xC0, 0xFE, 0xFE, 0x00,
                0x00, 0x00}},
        {0x05, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x1F, 0x18, 0x18, 0x18, 0x18, 0x18,
                0x18, 0x18}},
        {0x0E, {0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC,
                0x33, 0x33}},
        {0x14, {0x00, 0xD6, 0xAA, 0xD6, 0x82, 0xD6, 0x82, 0xBA, 0xAA, 0xAA, 0xBA, 0x82, 0xD6, 0x82,
                0x82, 0x82}},
    };
    for (const Telling& t : telling) {
        EXPECT_EQ(glyph(t.index), t.rows) << "glyph " << hex(t.index);
    }
}

TEST(AtlasGlyphs, OnlyJoiningGlyphsReachColumnSeven) {
    // Column 7 is the last of the cell, so ink there touches the glyph to the right. The set is
    // compared for all 256 glyphs, so a glyph that newly reaches the edge fails just like one that
    // stops reaching it.
    const std::set<int> joining = {0x01, 0x02, 0x04, 0x05, 0x07, 0x08,
                                   0x09, 0x0B, 0x0C, 0x0D, 0x0E, 0xB6};
    for (int n = 0; n < 256; ++n) {
        EXPECT_EQ(inkInColumn(glyph(n), 7), joining.contains(n)) << "glyph " << hex(n);
    }
}

TEST(AtlasGlyphs, BlankAndPlaceholderGlyphs) {
    const std::set<int> placeholders = placeholderIndices();
    // Guards the list itself: the loop below would otherwise report a wrong range only as a
    // mismatch of single glyphs.
    ASSERT_EQ(placeholders.size(), 53u);
    for (int n = 0; n < 256; ++n) {
        const Glyph g = glyph(n);
        EXPECT_EQ(topRow(g) == -1, n == 0x20 || n == 0x80) << "blank? glyph " << hex(n);
        EXPECT_EQ(g == kPlaceholder, placeholders.contains(n)) << "placeholder? glyph " << hex(n);
    }
}

TEST(AtlasGlyphs, BoxDrawingStrokesJoinAtTheEdges) {
    struct Box {
        int index;
        bool up, down, left, right;
    };
    const Box boxes[] = {
        {0x00, true, true, false, false},  {0x01, false, false, true, true},
        {0x02, true, true, true, true},    {0x03, true, false, true, false},
        {0x04, true, false, false, true},  {0x05, false, true, false, true},
        {0x06, false, true, true, false},  {0x07, false, true, true, true},
        {0x08, true, false, true, true},   {0x09, true, true, false, true},
        {0x0A, true, true, true, false},
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE("glyph " + hex(box.index));
        // Strokes: columns 3-4 above and below the centre, rows 7-8 left and right
        // of it, the 2 x 2 centre always inked.
        Glyph expected{};
        // Glyph 0x05 (down and right) shows the construction: rows 7 and 8 start as 0x18 and
        // become 0x1F with the right arm, the bend then takes 0x10 from row 7, leaving 0x0F, and
        // rows 9 to 15 stay 0x18.
        for (int row = 0; row < 16; ++row) {
            if ((row < 7 && box.up) || (row > 8 && box.down) || row == 7 || row == 8) {
                expected[row] |= 0x18;
            }
        }
        // 0xE0 is columns 0 to 2 and 0x07 columns 5 to 7; with the centre's 0x18 a full horizontal
        // stroke is 0xFF.
        for (int row : {7, 8}) {
            expected[row] |= (box.left ? 0xE0 : 0) | (box.right ? 0x07 : 0);
        }
        // A corner misses the outer pixel of its bend.
        if (box.up != box.down && box.left != box.right) {
            // Only a glyph with exactly one vertical and one horizontal arm gets here, which is
            // 0x03 to 0x06. The outer pixel lies opposite both arms: with arms down and right it
            // is the centre's upper left, row 7 and column 3.
            int row = box.down ? 7 : 8;
            int column = box.right ? 3 : 4;
            expected[row] &= ~(0x80 >> column);
        }
        const Glyph g = glyph(box.index);
        EXPECT_EQ(g, expected);
        // The edge checks follow from the rows only if the expected pattern was built properly, so
        // they test the construction above as well as the glyph.
        EXPECT_EQ(inkInRow(g, 0), box.up);
        EXPECT_EQ(inkInRow(g, 15), box.down);
        EXPECT_EQ(inkInColumn(g, 0), box.left);
        EXPECT_EQ(inkInColumn(g, 7), box.right);
    }
}

TEST(AtlasGlyphs, BlocksShadeAndCheckeredPatch) {
    struct Block {
        int index;
        Glyph rows;
    };
    Glyph full;
    // full has no initialiser, so its rows are indeterminate until this fill. upper and lower
    // start zeroed because the loop sets only half of each.
    full.fill(0xFF);
    Glyph upper{};
    Glyph lower{};
    for (int row = 0; row < 8; ++row) {
        upper[row] = 0xFF;
        lower[row + 8] = 0xFF;
    }
    const Block blocks[] = {
        {0x0B, full},
        {0x0C, upper},
        {0x0D, lower},
        {0x0E, checkerboard(0, 15, 0, 7)},
        {0x7F, checkerboard(3, 12, 0, 5)},
    };
    for (const Block& block : blocks) {
        EXPECT_EQ(glyph(block.index), block.rows) << "glyph " << hex(block.index);
    }
}

TEST(AtlasGlyphs, CapitalsAndDigitsFillRowsThreeToTwelve) {
    std::string characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int n : {0xB0, 0xB2, 0xD5, 0xDC, 0xDD, 0xDE}) {  // Æ Œ Ø Ð Þ ẞ
        // Where char is signed these codes become negative. The loop below converts back through
        // unsigned char; without that, glyph() would get a negative index.
        characters += char(n);
    }
    for (char c : characters) {
        const Glyph g = glyph(static_cast<unsigned char>(c));
        EXPECT_EQ(topRow(g), 3) << "glyph " << hex(static_cast<unsigned char>(c));
        EXPECT_EQ(bottomRow(g), 12) << "glyph " << hex(static_cast<unsigned char>(c));
    }
}

TEST(AtlasGlyphs, SmallLetterHeights) {
    struct Letters {
        const char* letters;
        int top;     // -1: anywhere from row 2 on
        int bottom;  // 15: a descender inks rows 13..15
    };
    const Letters groups[] = {
        {"acemnorsuvwxz", 5, 12},
        {"gpqy", 5, 15},
        {"bdfhikl", 2, 12},
        {"j", 2, 15},
        {"t", -1, 12},
        {"\xB1\xB3", 5, 12},  // æ œ
        {"\xFC\xFE", 2, 12},  // ð ß
        {"\xFD", 2, 15},      // þ
    };
    for (const Letters& group : groups) {
        // The group ends at its terminating zero, so glyph 0x00 could not be listed this way.
        for (const char* c = group.letters; *c; ++c) {
            const int n = static_cast<unsigned char>(*c);
            const Glyph g = glyph(n);
            SCOPED_TRACE("glyph " + hex(n));
            // The top of "t" may lie anywhere in rows 2 to 5, so it gets a range instead of an
            // exact row.
            if (group.top == -1) {
                EXPECT_GE(topRow(g), 2);
                EXPECT_LE(topRow(g), 5);
            } else {
                EXPECT_EQ(topRow(g), group.top);
            }
            EXPECT_EQ(bottomRow(g), group.bottom);
            // For a letter with a descender the bottom row is 15, which says nothing about row 12,
            // so the baseline is checked separately.
            EXPECT_TRUE(inkInRow(g, 12));  // everything stands on the baseline
        }
    }
}

// 0xC0..0xDB and 0xE0..0xFB: the accented letters, by base letter. 'Ø'/'ø' is
// the stroked O, which has no accent above it.
constexpr char kAccentedBases[] = "AAAAAAEEEEIIIICNOOOOO-UUUUYY";

TEST(AtlasGlyphs, AccentedCapitals) {
    // Only A and C are compared with their plain capitals, because they keep full height under or
    // over the mark. The other letters are shortened, so they are compared with each other in the
    // second loop.
    const Glyph a = glyph('A');
    const Glyph c = glyph('C');
    for (int k = 0; kAccentedBases[k]; ++k) {
        const char base = kAccentedBases[k];
        const int n = 0xC0 + k;
        const Glyph g = glyph(n);
        SCOPED_TRACE("glyph " + hex(n));
        // The dash holds the place of index 21, glyph 0xD5, so that the U that follows still falls
        // on 0xD6. Removing it would shift every later letter by one.
        if (base == '-') {
            continue;
        }
        if (base == 'A') {
            // The full A under the accent; the ring of Å comes down to row 3.
            for (int row = n == 0xC5 ? 4 : 3; row < 16; ++row) {
                EXPECT_EQ(g[row], a[row]) << "row " << row;
            }
            EXPECT_TRUE(inkInRows(g, 0, 2));
        } else if (base == 'C') {
            // Ç: the full C with a cedilla under it.
            for (int row = 0; row <= 12; ++row) {
                EXPECT_EQ(g[row], c[row]) << "row " << row;
            }
            EXPECT_TRUE(inkInRows(g, 13, 15));
        } else {
            // Shortened to rows 4..12 under an accent in rows 0..2.
            EXPECT_TRUE(inkInRows(g, 0, 2));
            // Row 3 has to stay blank as the gap between the accent and the shortened body.
            EXPECT_FALSE(inkInRow(g, 3));
            EXPECT_TRUE(inkInRow(g, 4));
            EXPECT_EQ(bottomRow(g), 12);
        }
    }
    // Accented forms of the same letter share one shortened body (for E, that of Ë).
    for (int k = 1; kAccentedBases[k]; ++k) {
        // Each glyph is compared with its left neighbour when both have the same base, and
        // equality along the run makes the whole run share one body. C and N occur once and so
        // form no pair; A was already compared with the plain letter.
        if (kAccentedBases[k] == kAccentedBases[k - 1] && kAccentedBases[k] != 'A' &&
            kAccentedBases[k] != '-') {
            const Glyph g = glyph(0xC0 + k);
            const Glyph previous = glyph(0xC0 + k - 1);
            for (int row = 3; row < 16; ++row) {
                EXPECT_EQ(g[row], previous[row]) << "glyph " << hex(0xC0 + k) << " row " << row;
            }
        }
    }
}

TEST(AtlasGlyphs, AccentedSmallLetters) {
    for (int k = 0; kAccentedBases[k]; ++k) {
        const char base = kAccentedBases[k];
        if (base == '-') {
            continue;
        }
        const int n = 0xE0 + k;
        const Glyph g = glyph(n);
        // The body is the plain letter's from row 5 down (for i the dotless body).
        const Glyph plain = glyph(base - 'A' + 'a');
        SCOPED_TRACE("glyph " + hex(n));
        // The cedilla changes rows 13 to 15 of c, so that comparison stops at 12. The other
        // letters are compared down to row 15, which includes the descender of y.
        for (int row = 5; row <= (base == 'C' ? 12 : 15); ++row) {
            EXPECT_EQ(g[row], plain[row]) << "row " << row;
        }
        if (base == 'C') {
            // ç: a cedilla, nothing above the x-height.
            EXPECT_EQ(topRow(g), 5);
            EXPECT_TRUE(inkInRows(g, 13, 15));
            // The plain c must be empty there, which shows that the ink found in those rows
            // belongs to the cedilla.
            EXPECT_FALSE(inkInRows(plain, 13, 15));
            continue;
        }
        EXPECT_FALSE(inkInRow(g, 0));
        EXPECT_TRUE(inkInRows(g, 1, 3));
        EXPECT_EQ(inkInRow(g, 4), n == 0xE5) << "only the ring of å reaches row 4";
    }
}

TEST(AtlasGlyphs, DescendersOnlyWhereTheLetterHasOne) {
    // The numeric entries include both cedilla forms, 0xCE and 0xEE (index 14 in kAccentedBases),
    // and the two accented small y, 0xFA and 0xFB (indices 26 and 27). Accented capital Y is
    // absent and must end above row 13.
    const std::set<int> descending = {'g', 'j', 'p', 'q', 'y', 0xCE, 0xEE, 0xFA, 0xFB, 0xFD};
    std::set<int> letters;
    for (int n = 'A'; n <= 'Z'; ++n) letters.insert(n);
    for (int n = 'a'; n <= 'z'; ++n) letters.insert(n);
    for (int n = 0xB0; n <= 0xB3; ++n) letters.insert(n);
    // The ranges stop at 0xDE and 0xFE because 0xDF and 0xFF are placeholders, whose ink reaches
    // row 15 without being a descender.
    for (int n = 0xC0; n <= 0xDE; ++n) letters.insert(n);
    for (int n = 0xE0; n <= 0xFE; ++n) letters.insert(n);
    for (int n : letters) {
        EXPECT_EQ(inkInRows(glyph(n), 13, 15), descending.contains(n)) << "glyph " << hex(n);
    }
}

// ---------------------------------------------------------------------------
// Decoding through SDL2

struct SdlSession {
    SdlSession() {
        ok = SDL_Init(SDL_INIT_VIDEO) == 0;
    }
    ~SdlSession() {
        SDL_Quit();
    }
    // A constructor cannot use ASSERT_TRUE, which returns from the function, so the result is kept
    // for the test to check.
    bool ok;
};

// The release function is part of the deleter's type, so a unique_ptr using it is built from the
// raw pointer alone. The call operator is a template, which lets one deleter serve surfaces,
// windows, renderers and textures.
template <auto release>
struct Releaser {
    template <typename T>
    void operator()(T* p) const {
        release(p);
    }
};

TEST(AtlasSdl, DecodesToATextureWithAlphaBlending) {
    // Declared first so that it is destroyed last: the texture, renderer, window and surface are
    // released in that order before SDL_Quit runs, also when an assertion leaves the test early.
    SdlSession sdl;
    ASSERT_TRUE(sdl.ok) << SDL_GetError();

    SDL_RWops* stream = SDL_RWFromConstMem(view::atlasImage, int(view::atlasImageSize));
    ASSERT_NE(stream, nullptr) << SDL_GetError();
    // The 1 hands the stream to SDL, which closes it whether or not decoding succeeds; closing it
    // here as well would free it twice.
    std::unique_ptr<SDL_Surface, Releaser<SDL_FreeSurface>> surface(SDL_LoadBMP_RW(stream, 1));
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    EXPECT_EQ(surface->w, 128);
    EXPECT_EQ(surface->h, 256);
    EXPECT_NE(surface->format->Amask, 0u);

    // The decoded image is top-down: its first row is the top of glyph 0x00's line.
    ASSERT_EQ(SDL_LockSurface(surface.get()), 0) << SDL_GetError();
    auto colour = [&](int x, int y) {
        // The pitch is in bytes and may exceed width * 4, so rows are found through it and not
        // through the width.
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
        Uint32 value;
        // memcpy reads the pixel without assuming alignment, and SDL_GetRGBA applies the surface's
        // own masks, so the expected colours hold for whichever channel order SDL decoded to.
        std::memcpy(&value, row + x * 4, 4);
        std::array<Uint8, 4> rgba;
        SDL_GetRGBA(value, surface->format, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
        return rgba;
    };
    // Row 0 of glyph 0x00 is 0x18, so column 3 is ink and column 0 background; 29 is the 0x1D of
    // kBackground.
    EXPECT_EQ(colour(3, 0), (std::array<Uint8, 4>{255, 255, 255, 255}));
    EXPECT_EQ(colour(0, 0), (std::array<Uint8, 4>{29, 29, 29, 0}));
    // Glyph 0xFF begins at x = 120 and its last row is 0x82, so column 0 is inked and column 1 is
    // not. Together with the two points in row 0 this would expose an upside-down image.
    EXPECT_EQ(colour(120, 255), (std::array<Uint8, 4>{255, 255, 255, 255}));  // 0xFF, row 15
    EXPECT_EQ(colour(121, 255), (std::array<Uint8, 4>{29, 29, 29, 0}));
    SDL_UnlockSurface(surface.get());

    std::unique_ptr<SDL_Window, Releaser<SDL_DestroyWindow>> window(
        SDL_CreateWindow("atlas", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                         SDL_WINDOW_HIDDEN));
    ASSERT_NE(window, nullptr) << SDL_GetError();
    std::unique_ptr<SDL_Renderer, Releaser<SDL_DestroyRenderer>> renderer(
        SDL_CreateRenderer(window.get(), -1, 0));
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    std::unique_ptr<SDL_Texture, Releaser<SDL_DestroyTexture>> texture(
        SDL_CreateTextureFromSurface(renderer.get(), surface.get()));
    ASSERT_NE(texture, nullptr) << SDL_GetError();

    // Starts at a different mode, so a match below can only come from the query. The test sets no
    // blend mode itself: SDL chooses blending for a surface with an alpha mask, which was checked
    // after decoding.
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    ASSERT_EQ(SDL_GetTextureBlendMode(texture.get(), &mode), 0) << SDL_GetError();
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    int width = 0;
    int height = 0;
    ASSERT_EQ(SDL_QueryTexture(texture.get(), nullptr, nullptr, &width, &height), 0)
        << SDL_GetError();
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 256);
}

}  // namespace
