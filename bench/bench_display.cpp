/*
 * Opens, fills and closes the display that the benchmarks draw on, and supplies what they measure
 * with: a bare drawing loop, the process's CPU time and a synthetic key press. openOrSkip wraps
 * openDisplay and turns a failure into a skipped benchmark. On success the caller holds the
 * window, renderer and texture through the returned display until it calls closeDisplay. A
 * BareFrame keeps the renderer and texture pointers of the display it was built from, so it must
 * not draw after that call. SDL has to be initialised before a display is opened.
 */
#include "bench_display.h"

#include <sys/resource.h>

#include "view/assets.h"

namespace bench {

// Forms the last part of many benchmark names, so {19, 10} gives "19x10"; a change here changes
// what name filters match.
std::string gridName(GridSize size) {
    return std::to_string(size.columns) + "x" + std::to_string(size.rows);
}

std::optional<view::TextDisplay> openDisplay(Uint32 rendererFlags, GridSize size, std::string& error) {
    // SDL reads this hint when a texture is created, so it has to be set before the atlas is
    // uploaded; "0" asks for nearest-pixel scaling.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // 170 x 114 is the 21 x 7 start-up grid with a one-pixel border: 21 * 8 + 2 and 7 * 16 + 2.
    SDL_Window* window = SDL_CreateWindow("view", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          170, 114, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, rendererFlags) : nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    if (renderer != nullptr && SDL_RenderSetLogicalSize(renderer, 170, 114) == 0) {
        // The final 1 makes SDL close the memory stream itself, also when loading fails. The
        // texture holds its own copy of the pixels, so the surface can be freed at once.
        SDL_Surface* surface = SDL_LoadBMP_RW(
            SDL_RWFromConstMem(view::atlasImage, static_cast<int>(view::atlasImageSize)), 1);
        if (surface != nullptr) {
            texture = SDL_CreateTextureFromSurface(renderer, surface);
            SDL_FreeSurface(surface);
        }
        if (texture != nullptr) {
            SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
        }
    }
    // A null texture stands for a failure in any of the steps above. The error text is copied
    // first, because the destroy calls below could replace it.
    if (texture == nullptr) {
        error = SDL_GetError();
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        return std::nullopt;
    }
    view::Result<view::TextDisplay> display =
        view::createDisplay(view::hostAllocator(), window, renderer, texture, width, height);
    // resizeGrid runs only if createDisplay succeeded. That also decides the clean-up: a created
    // display goes through releaseDisplay, otherwise the three SDL objects are destroyed here, the
    // texture before its renderer, since destroying a renderer frees its textures too.
    if (!display || !view::resizeGrid(*display, size.columns, size.rows)) {
        error = "no memory for the grid";
        if (display) {
            view::releaseDisplay(*display);
        } else {
            SDL_DestroyTexture(texture);
            SDL_DestroyRenderer(renderer);
            SDL_DestroyWindow(window);
        }
        return std::nullopt;
    }
    // Has to follow resizeGrid, as the pattern depends on the final cell count and column count.
    fillCells(*display);
    return *display;
}

void closeDisplay(view::TextDisplay& display) {
    view::releaseDisplay(display);
    display = {};
}

void fillCells(view::TextDisplay& display) {
    for (std::uint64_t i = 0; i < display.cells.length; ++i) {
        // The remainder 0..93 plus 33 stays within 33..126. With 19 columns, cell 0 gets 33, cell
        // 1 gets 40, and cell 19, the first of the second row, gets 33 + (133 + 1) % 94 = 73.
        display.cells.data[i] = static_cast<std::uint8_t>(33 + (i * 7 + i / display.columns) % 94);
    }
}

std::string driverName(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) {
        return "unknown";
    }
    std::string name = info.name;
    // With an OpenGL renderer its context is current: name the GL implementation too.
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    if (name == "opengl") {
        // Looked up at run time, so the benchmarks need no GL header or direct link to GL. If the
        // function or its string is missing, the name stays plain "opengl".
        if (auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"))) {
            if (const unsigned char* gl = getString(kGlRenderer)) {
                name += std::string(" (") + reinterpret_cast<const char*>(gl) + ")";
            }
        }
    }
    return name;
}

std::optional<view::TextDisplay> openOrSkip(benchmark::State& state, Uint32 rendererFlags,
                                            GridSize size) {
    std::string error;
    std::optional<view::TextDisplay> display = openDisplay(rendererFlags, size, error);
    // The caller must return without running its loop when it gets nothing back, as the benchmark
    // is already marked as skipped.
    if (!display) {
        state.SkipWithError(error.c_str());
        return std::nullopt;
    }
    state.SetLabel(driverName(display->renderer));
    return display;
}

// Takes a snapshot: later changes to the cells do not show in draw. Byte 65 is read from the atlas
// at x = 65 % 16 * 8 = 8, y = 65 / 16 * 16 = 64; the cell in column 2, row 1 is drawn at (17, 17),
// the extra pixel leaving room for the border.
BareFrame::BareFrame(const view::TextDisplay& display)
    : renderer_(display.renderer),
      atlas_(display.atlas.texture),
      border_{0, 0, int(display.columns) * 8 + 2, int(display.rows) * 16 + 2} {
    for (std::uint32_t y = 0; y < display.rows; ++y) {
        for (std::uint32_t x = 0; x < display.columns; ++x) {
            const int glyph = display.cells.data[y * display.columns + x];
            sources_.push_back({glyph % 16 * 8, glyph / 16 * 16, 8, 16});
            targets_.push_back({int(x) * 8 + 1, int(y) * 16 + 1, 8, 16});
        }
    }
}

void BareFrame::draw() const {
    // The colour must be set again for each frame, because the previous one left the border's grey
    // as the draw colour and SDL_RenderClear fills with it.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        SDL_RenderCopy(renderer_, atlas_, &sources_[i], &targets_[i]);
    }
    SDL_SetRenderDrawColor(renderer_, 46, 46, 46, 255);
    SDL_RenderDrawRect(renderer_, &border_);
    SDL_RenderPresent(renderer_);
}

// Meant for differences between two calls. Seconds and microseconds are joined, so 2 s and 500000
// us become 2.5.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Ignores both arguments, so it can be called directly as well as by a timer. SDL_PushEvent may be
// called from the timer's thread.
Uint32 pushSpace(Uint32, void*) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_SPACE;
    event.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&event);
    return 0;  // once
}

}  // namespace bench
