// The display the benchmarks draw: window, renderer, atlas texture and grid
// made with the same calls and in the same order as the program's start-up.
#pragma once

#include <SDL.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "view/text_display.h"

namespace bench {

// The renderers measured: the program's own, the same without the vertical
// sync wait (so that the draw cost shows), and SDL's software renderer.
struct RendererKind {
    const char* name;
    Uint32 flags;
};
inline constexpr RendererKind kRenderers[] = {
    {"accelerated+vsync", SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC},
    {"accelerated", SDL_RENDERER_ACCELERATED},
    {"software", SDL_RENDERER_SOFTWARE},
};

struct GridSize {
    std::uint32_t columns;
    std::uint32_t rows;
};
// The start-up grid, the title screen, a classic console, a larger one and a
// grid that fills a 1920 x 1080 screen.
inline constexpr GridSize kGridSizes[] = {{21, 7}, {19, 10}, {80, 25}, {120, 40}, {240, 67}};

std::string gridName(GridSize size);

// A display of columns x rows cells holding varied printable bytes, or nothing
// (with the reason in `error`) when SDL cannot make one.
std::optional<view::TextDisplay> openDisplay(Uint32 rendererFlags, GridSize size, std::string& error);
void closeDisplay(view::TextDisplay& display);

// Printable bytes 33..126 in a pattern that differs from cell to cell.
void fillCells(view::TextDisplay& display);

// The SDL render driver in use, e.g. "software", or "opengl (llvmpipe ...)"
// with the GL implementation behind it.
std::string driverName(SDL_Renderer* renderer);

// Queues a Space key press, as an SDL timer callback that fires once: the
// key that ends a benchmarked key wait.
Uint32 pushSpace(Uint32 interval, void* unused);

// Opens a display for a benchmark, or skips the benchmark with SDL's reason.
std::optional<view::TextDisplay> openOrSkip(benchmark::State& state, Uint32 rendererFlags,
                                            GridSize size);

// The calls renderFrame makes (colour, clear, one copy per cell, colour,
// outline, present), issued directly over rectangles computed once from the
// display's cells: the least that drawing such a frame can cost.
class BareFrame {
public:
    explicit BareFrame(const view::TextDisplay& display);
    void draw() const;

private:
    SDL_Renderer* renderer_;
    SDL_Texture* atlas_;
    std::vector<SDL_Rect> sources_;
    std::vector<SDL_Rect> targets_;
    SDL_Rect border_;
};

// CPU time (user + system) of the whole process, every thread included.
double processCpuSeconds();

}  // namespace bench
