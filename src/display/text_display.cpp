/*
 * Keeps the character grid and the pixel sizes that follow from it. Cells lie row by row, one byte
 * each, so a cell's index is row * columns + column, and cells.length is 0 when either dimension
 * is 0. createDisplay takes the first block, resizeGrid replaces it as the cell count changes and
 * releaseDisplay gives it back, all through display.allocator.
 */
#include "view/text_display.h"

#include "view/platform.h"

#include <cstring>

namespace view {

namespace {

constexpr std::size_t kCellAlignment = 1;

bool insideGrid(const TextDisplay& display, std::int32_t column, std::int32_t row) {
    return column >= 0 && row >= 0 && static_cast<std::uint32_t>(column) < display.columns &&
           static_cast<std::uint32_t>(row) < display.rows;
}

// Signed 32-bit wrap-around (2^31 - 1 + 1 is -2^31), done without signed overflow.
std::int32_t wrappingIncrement(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u);
}

}  // namespace

Result<TextDisplay> createDisplay(HostAllocator* allocator, SDL_Window* window,
                                  SDL_Renderer* renderer, SDL_Texture* texture, int textureWidth,
                                  int textureHeight) {
    constexpr std::uint64_t kStartCells = std::uint64_t{kStartColumns} * kStartRows;
    auto* cells = static_cast<std::uint8_t*>(allocateBlock(allocator, kStartCells, kCellAlignment));
    // Nothing has taken over the window, renderer or texture yet, so on this path they remain the
    // caller's.
    if (cells == nullptr) {
        return fail(HostError::OutOfMemory);
    }
    TextDisplay display;
    display.allocator = allocator;
    display.window = window;
    display.renderer = renderer;
    display.atlas.texture = texture;
    display.atlas.renderer = renderer;
    // Division drops a partial glyph at the edge: a texture 130 pixels wide with 8-pixel glyphs
    // has 16 columns.
    display.atlas.atlasColumns = static_cast<std::uint32_t>(textureWidth) / display.atlas.glyphWidth;
    display.atlas.atlasRows = static_cast<std::uint32_t>(textureHeight) / display.atlas.glyphHeight;
    display.cells = {cells, kStartCells};
    display.columns = kStartColumns;
    display.rows = kStartRows;
    clearAll(display);
    return display;
}

void releaseDisplay(TextDisplay& display) {
    // An empty grid has no block to give back.
    if (display.cells.length != 0) {
        releaseBlock(display.allocator, display.cells.data, display.cells.length, kCellAlignment);
    }
    // SDL_DestroyRenderer also frees the renderer's textures, so the texture has to go first.
    SDL_DestroyTexture(display.atlas.texture);
    SDL_DestroyRenderer(display.renderer);
    SDL_DestroyWindow(display.window);
}

void clearAll(TextDisplay& display) {
    for (std::uint32_t row = 0; row < display.rows; ++row) {
        clearRow(display, row);
    }
}

void clearRow(TextDisplay& display, std::int64_t row) {
    // A grid of rows without columns has no storage to clear.
    if (row < 0 || row >= std::int64_t{display.rows} || display.cells.length == 0) {
        return;
    }
    std::uint64_t start = static_cast<std::uint64_t>(row) * display.columns;
    std::memset(display.cells.data + start, kBlankCell, display.columns);
}

// The cursor moves on even outside the grid, where bytes are dropped, and text does not wrap at
// the right edge. In 80 columns, "abc" at column 78 stores a and b, drops c and leaves cursorX at
// 81. A newline goes back to column 0, not to the starting column.
void writeText(TextDisplay& display, std::int32_t column, std::int32_t row, std::string_view text) {
    display.cursorX = column;
    display.cursorY = row;
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        if (byte == '\n') {
            display.cursorX = 0;
            display.cursorY = wrappingIncrement(display.cursorY);
        } else if (byte == '\r') {
            display.cursorX = 0;
        } else {
            if (insideGrid(display, display.cursorX, display.cursorY)) {
                std::uint64_t index =
                    static_cast<std::uint64_t>(display.cursorY) * display.columns +
                    static_cast<std::uint64_t>(display.cursorX);
                display.cells.data[index] = byte;
            }
            display.cursorX = wrappingIncrement(display.cursorX);
        }
    }
}

std::uint8_t readCell(const TextDisplay& display, std::int32_t column, std::int32_t row) {
    if (!insideGrid(display, column, row)) {
        return 0;
    }
    return display.cells.data[static_cast<std::uint64_t>(row) * display.columns +
                              static_cast<std::uint64_t>(column)];
}

// The 2 is one border pixel on each side: 80 by 25 cells of 8 by 16 pixels need 642 by 402. Sizes
// must have passed gridSizeFits, or the result may not fit 32 bits.
PixelSize canvasSize(const GlyphAtlas& atlas, std::uint32_t columns, std::uint32_t rows) {
    return {static_cast<std::int32_t>(columns * atlas.glyphWidth + 2u),
            static_cast<std::int32_t>(rows * atlas.glyphHeight + 2u)};
}

// Works in 64 bits so that an oversized product is seen rather than wrapped. With 8-pixel glyphs
// the widest grid is 268435455 columns, 2147483642 pixels with the border.
bool gridSizeFits(const GlyphAtlas& atlas, std::uint32_t columns, std::uint32_t rows) {
    constexpr std::uint64_t kMaxPixels = 0x7FFFFFFF;
    return std::uint64_t{columns} * atlas.glyphWidth + 2 <= kMaxPixels &&
           std::uint64_t{rows} * atlas.glyphHeight + 2 <= kMaxPixels &&
           std::uint64_t{columns} * rows <= 0xFFFFFFFFu;
}

Status resizeGrid(TextDisplay& display, std::uint32_t newColumns, std::uint32_t newRows) {
    if (!gridSizeFits(display.atlas, newColumns, newRows)) {
        return fail(HostError::OutOfMemory);
    }
    // The cells are resized before the window is touched, so that a failure
    // leaves the window matching the grid it still shows.
    std::uint64_t length = std::uint64_t{newColumns} * newRows;
    CellBuffer& cells = display.cells;
    if (cells.length == 0) {
        auto* fresh = static_cast<std::uint8_t*>(allocateBlock(display.allocator, length, kCellAlignment));
        // For a length of 0 a null block is no failure.
        if (length != 0 && fresh == nullptr) {
            return fail(HostError::OutOfMemory);
        }
        cells = {fresh, length};
    } else if (length == 0) {
        releaseBlock(display.allocator, cells.data, cells.length, kCellAlignment);
        cells = {nullptr, 0};
    } else if (length != cells.length) {
        // An equal cell count skips this and keeps the block: 80 by 25 and 40 by 50 both take 2000
        // cells.
        auto* moved = static_cast<std::uint8_t*>(
            resizeBlock(display.allocator, cells.data, cells.length, length, kCellAlignment));
        if (moved == nullptr) {
            return fail(HostError::OutOfMemory);
        }
        cells = {moved, length};
    }

    PixelSize size = canvasSize(display.atlas, newColumns, newRows);
    // The window at the desktop's whole scale (windowScale), where that size
    // can be asked for at all, fitted to a fractional one (fitWindowSize);
    // the canvas at its own size.
    const std::int32_t scale = windowScale();
    // Dividing the limit avoids overflow in the product: at scale 2, sides up to 1073741823 pass.
    // Both sides are scaled or neither, which keeps the proportions.
    const bool scales = size.width <= INT32_MAX / scale && size.height <= INT32_MAX / scale;
    int windowWidth = scales ? size.width * scale : size.width;
    int windowHeight = scales ? size.height * scale : size.height;
    fitWindowSize(display.window, &windowWidth, &windowHeight);
    SDL_SetWindowSize(display.window, windowWidth, windowHeight);
    SDL_RenderSetLogicalSize(display.renderer, size.width, size.height);  // a failure changes nothing here
    // Set only after the last failure return, and before clearAll, which finds the rows through
    // them; the old contents are not kept.
    display.columns = newColumns;
    display.rows = newRows;
    clearAll(display);
    return {};
}

}  // namespace view
