/*
 * Draws the grid as one frame: it clears to black, copies one glyph from the atlas texture for
 * each cell, then draws a grey border and presents. The display is only read, so changed cells
 * show up at the next call.
 */
#include "view/render_frame.h"

namespace view {

void renderFrame(const TextDisplay& display) {
    SDL_Renderer* renderer = display.renderer;
    const GlyphAtlas& atlas = display.atlas;
    const auto glyphWidth = static_cast<int>(atlas.glyphWidth);
    const auto glyphHeight = static_cast<int>(atlas.glyphHeight);

    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);

    for (std::uint32_t y = 0; y < display.rows; ++y) {
        for (std::uint32_t x = 0; x < display.columns; ++x) {
            const std::uint32_t glyph = display.cells.data[std::uint64_t{y} * display.columns + x];
            // Glyphs lie in the atlas row by row: with 16 atlas columns, glyph 65 is in column 1
            // of row 4.
            const SDL_Rect source{static_cast<int>(glyph % atlas.atlasColumns * atlas.glyphWidth),
                                  static_cast<int>(glyph / atlas.atlasColumns * atlas.glyphHeight),
                                  glyphWidth, glyphHeight};
            // The 1 leaves room for the border's top and left lines.
            const SDL_Rect target{static_cast<int>(x * atlas.glyphWidth + 1),
                                  static_cast<int>(y * atlas.glyphHeight + 1), glyphWidth,
                                  glyphHeight};
            SDL_RenderCopy(atlas.renderer, atlas.texture, &source, &target);
        }
    }

    const PixelSize canvas = canvasSize(atlas, display.columns, display.rows);
    const SDL_Rect border{0, 0, canvas.width, canvas.height};
    SDL_SetRenderDrawColor(renderer, 46, 46, 46, 255);
    SDL_RenderDrawRect(renderer, &border);
    SDL_RenderPresent(renderer);
}

}  // namespace view
