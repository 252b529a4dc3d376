// bench_floor: the least a program can do to show this window. It opens the
// window of the title screen (154 x 162) titled "floor", makes the same
// accelerated vsync renderer with the same logical size and one texture
// decoded from the same atlas bytes, then loops as the key wait loop does:
// one poll; on an empty queue one frame (clear + present) and a 1 ms sleep;
// a key press or a quit request ends it. The clear colour is the program's
// border grey, so that bench/measure.sh can see the first frame on screen.
#include <SDL.h>

#include "view/assets.h"

int main(int, char**) {
    constexpr int kWidth = 154;
    constexpr int kHeight = 162;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                                          kHeight, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
               : nullptr;
    if (renderer == nullptr || SDL_RenderSetLogicalSize(renderer, kWidth, kHeight) != 0) {
        return 1;
    }
    SDL_Surface* surface = SDL_LoadBMP_RW(
        SDL_RWFromConstMem(view::atlasImage, static_cast<int>(view::atlasImageSize)), 1);
    SDL_Texture* texture = surface ? SDL_CreateTextureFromSurface(renderer, surface) : nullptr;
    SDL_FreeSurface(surface);
    if (texture == nullptr) {
        return 1;
    }

    for (bool running = true; running;) {
        SDL_Event event;
        if (SDL_PollEvent(&event) == 0) {
            SDL_SetRenderDrawColor(renderer, 46, 46, 46, 255);
            SDL_RenderClear(renderer);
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
