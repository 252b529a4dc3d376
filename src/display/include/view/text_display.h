// The text grid: byte cells, the window and renderer that show them, the
// glyph atlas and the write cursor. Nothing here draws; see render_frame.h.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string_view>

#include "view/host_allocator.h"
#include "view/host_error.h"

namespace view {

inline constexpr std::uint8_t kBlankCell = 32;
inline constexpr std::uint32_t kStartColumns = 21;
inline constexpr std::uint32_t kStartRows = 7;

struct GlyphAtlas {
    SDL_Texture* texture = nullptr;
    SDL_Renderer* renderer = nullptr;  // the display's renderer, not owned twice
    std::uint32_t glyphWidth = 8;
    std::uint32_t glyphHeight = 16;
    std::uint32_t atlasColumns = 0;
    std::uint32_t atlasRows = 0;
};

// columns x rows glyph indices, row by row. An empty buffer owns no storage.
struct CellBuffer {
    std::uint8_t* data = nullptr;
    std::uint64_t length = 0;
};

struct TextDisplay {
    HostAllocator* allocator = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    GlyphAtlas atlas;
    CellBuffer cells;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::int32_t cursorX = 0;
    std::int32_t cursorY = 0;
};

// A 21 x 7 grid of blank cells over the given window, renderer and atlas
// texture (whose size in pixels is textureWidth x textureHeight). On failure
// nothing is taken over: the caller still owns the SDL objects.
Result<TextDisplay> createDisplay(HostAllocator* allocator, SDL_Window* window,
                                  SDL_Renderer* renderer, SDL_Texture* texture, int textureWidth,
                                  int textureHeight);

// Returns the cell buffer, then destroys the texture, the renderer and the window.
void releaseDisplay(TextDisplay& display);

void clearAll(TextDisplay& display);
void clearRow(TextDisplay& display, std::int64_t row);

// Stores text from (column, row) on; bytes 10 and 13 are line breaks.
void writeText(TextDisplay& display, std::int32_t column, std::int32_t row, std::string_view text);

// The cell's byte, or 0 outside the grid.
std::uint8_t readCell(const TextDisplay& display, std::int32_t column, std::int32_t row);

// The window and logical size that show a grid: one glyph per cell plus the
// one-pixel border on each side, in 32-bit arithmetic.
struct PixelSize {
    std::int32_t width;
    std::int32_t height;
};
PixelSize canvasSize(const GlyphAtlas& atlas, std::uint32_t columns, std::uint32_t rows);

// Whether a grid of that size can exist: its pixel size fits SDL's signed
// 32-bit sizes and its cell count a 32-bit product.
bool gridSizeFits(const GlyphAtlas& atlas, std::uint32_t columns, std::uint32_t rows);

// Re-dimensions the grid and the window; every cell becomes blank. A size that
// cannot exist, or no memory for its cells, leaves the grid, its contents and
// the window exactly as they were and gives OutOfMemory.
Status resizeGrid(TextDisplay& display, std::uint32_t newColumns, std::uint32_t newRows);

}  // namespace view
