// bench_floor: the least a program can do to show what the title screen
// shows. It makes the window as the program does (170 x 114, titled "floor")
// with the same accelerated vsync renderer and logical size and one texture
// decoded from the same atlas bytes, resizes it to the title screen's 19 x 10
// cells (154 x 162) as the script does, then loops as the key wait loop does:
// one poll; on an empty queue one frame and a 1 ms sleep; a key press or a
// quit request ends it. A frame is the program's: clear to black, one copy
// of an 8 x 16 glyph per cell, the grey border (46,46,46, which
// bench/measure.sh looks for on screen), present. Only the program's own
// code is missing: the script, the grid, the allocator, the error paths.
#include <SDL.h>

#include "view/assets.h"

int main(int, char**) {
    constexpr int kGlyphWidth = 8;
    constexpr int kGlyphHeight = 16;
    constexpr int kColumns = 19;
    constexpr int kRows = 10;
    constexpr int kWidth = kColumns * kGlyphWidth + 2;
    constexpr int kHeight = kRows * kGlyphHeight + 2;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return 1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 170, 114,
                                          SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
               : nullptr;
    if (renderer == nullptr || SDL_RenderSetLogicalSize(renderer, 170, 114) != 0) {
        return 1;
    }
    SDL_Surface* surface = SDL_LoadBMP_RW(
        SDL_RWFromConstMem(view::atlasImage, static_cast<int>(view::atlasImageSize)), 1);
    SDL_Texture* texture = surface ? SDL_CreateTextureFromSurface(renderer, surface) : nullptr;
    SDL_FreeSurface(surface);
    if (texture == nullptr) {
        return 1;
    }
    SDL_SetWindowSize(window, kWidth, kHeight);
    SDL_RenderSetLogicalSize(renderer, kWidth, kHeight);

    // Glyph 'A' of the 16-column atlas for every cell: which glyph is copied
    // changes nothing in what a copy costs.
    const SDL_Rect glyph{('A' % 16) * kGlyphWidth, ('A' / 16) * kGlyphHeight, kGlyphWidth, kGlyphHeight};
    const SDL_Rect border{0, 0, kWidth, kHeight};
    for (bool running = true; running;) {
        SDL_Event event;
        if (SDL_PollEvent(&event) == 0) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            for (int y = 0; y < kRows; ++y) {
                for (int x = 0; x < kColumns; ++x) {
                    const SDL_Rect cell{x * kGlyphWidth + 1, y * kGlyphHeight + 1, kGlyphWidth, kGlyphHeight};
                    SDL_RenderCopy(renderer, texture, &glyph, &cell);
                }
            }
            SDL_SetRenderDrawColor(renderer, 46, 46, 46, 255);
            SDL_RenderDrawRect(renderer, &border);
            SDL_RenderPresent(renderer);
            SDL_Delay(1);
        } else if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT) {
            running = false;
        }
    }

    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
