// The grid operations scripts call between frames: a full row of text, and
// blanking the whole grid.
#include <string>

#include "bench_display.h"

namespace {

using bench::GridSize;

// Nothing is drawn in the loop; the software renderer is there because a display cannot be opened
// without one.
void writeRowBench(benchmark::State& state, GridSize size) {
    std::optional<view::TextDisplay> display = bench::openOrSkip(state, SDL_RENDERER_SOFTWARE, size);
    if (!display) {
        return;
    }
    std::string row(size.columns, ' ');
    for (std::size_t i = 0; i < row.size(); ++i) {
        // Printable bytes 33..126, starting over at index 94, so rows wider than that repeat the
        // sequence.
        row[i] = static_cast<char>(33 + i % 94);
    }
    std::int32_t y = 0;
    for (auto _ : state) {
        view::writeText(*display, 0, y, row);
        // Makes the cells count as used, so the compiler cannot drop the writes.
        benchmark::DoNotOptimize(display->cells.data);
        // Moves down one row per iteration and wraps: with 10 rows, 9 is followed by 0.
        y = (y + 1) % std::int32_t(size.rows);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size.columns));
    bench::closeDisplay(*display);
}

void clearAllBench(benchmark::State& state, GridSize size) {
    std::optional<view::TextDisplay> display = bench::openOrSkip(state, SDL_RENDERER_SOFTWARE, size);
    if (!display) {
        return;
    }
    for (auto _ : state) {
        view::clearAll(*display);
        benchmark::DoNotOptimize(display->cells.data);
    }
    // One byte per cell; read before closeDisplay, which resets the display.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(display->cells.length));
    bench::closeDisplay(*display);
}

// Initialised before main runs, so the benchmarks are registered by the time main starts them.
const bool registered = [] {
    for (GridSize size : bench::kGridSizes) {
        benchmark::RegisterBenchmark(("writeText/row/" + bench::gridName(size)).c_str(), writeRowBench, size);
        benchmark::RegisterBenchmark(("clearAll/" + bench::gridName(size)).c_str(), clearAllBench, size);
    }
    return true;
}();

}  // namespace
