// Where start-up and idle time go, next to what bench_floor does instead:
//   startup/openDisplay/R        window, renderer, atlas texture, 19x10 grid
//   startup/firstFrame/R         the first renderFrame on a fresh display: the
//                                driver builds its state for textured draws here
//   startup/firstClearPresent/R  the first clear + present on a fresh display,
//                                which is bench_floor's first frame
//   clear+present/R              bench_floor's idle frame in the steady state
//   startup/gameControllers      SDL's game controller subsystem started (and
//                                ended again, untimed): what the key wait does
//                                after the first frame rather than before it
// Only the step named is timed (manual time); making and closing the other
// parts of the display is not. Every iteration makes a whole display, so the
// start-up steps run a fixed number of iterations.
#include <chrono>

#include "bench_display.h"
#include "view/platform.h"
#include "view/render_frame.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr bench::GridSize kTitleGrid{19, 10};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void clearPresent(SDL_Renderer* renderer) {
    SDL_SetRenderDrawColor(renderer, 46, 46, 46, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
}

void openDisplayBench(benchmark::State& state, Uint32 rendererFlags) {
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::optional<view::TextDisplay> display = bench::openOrSkip(state, rendererFlags, kTitleGrid);
        state.SetIterationTime(secondsSince(start));
        if (!display) {
            break;
        }
        bench::closeDisplay(*display);
    }
}

template <typename FirstFrame>
void firstFrameBench(benchmark::State& state, Uint32 rendererFlags, FirstFrame firstFrame) {
    for (auto _ : state) {
        std::optional<view::TextDisplay> display = bench::openOrSkip(state, rendererFlags, kTitleGrid);
        if (!display) {
            break;
        }
        const Clock::time_point start = Clock::now();
        firstFrame(*display);
        state.SetIterationTime(secondsSince(start));
        bench::closeDisplay(*display);
    }
}

void firstRenderFrameBench(benchmark::State& state, Uint32 rendererFlags) {
    firstFrameBench(state, rendererFlags, [](const view::TextDisplay& display) { view::renderFrame(display); });
}

void firstClearPresentBench(benchmark::State& state, Uint32 rendererFlags) {
    firstFrameBench(state, rendererFlags, [](const view::TextDisplay& display) { clearPresent(display.renderer); });
}

void clearPresentBench(benchmark::State& state, Uint32 rendererFlags) {
    std::optional<view::TextDisplay> display = bench::openOrSkip(state, rendererFlags, kTitleGrid);
    if (!display) {
        return;
    }
    clearPresent(display->renderer);
    const double cpuStart = bench::processCpuSeconds();
    for (auto _ : state) {
        clearPresent(display->renderer);
    }
    state.counters["cpu_us_per_frame"] = benchmark::Counter(
        (bench::processCpuSeconds() - cpuStart) * 1e6, benchmark::Counter::kAvgIterations);
    bench::closeDisplay(*display);
}

void gameControllersBench(benchmark::State& state) {
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const bool started = view::startGameControllers();
        state.SetIterationTime(secondsSince(start));
        if (!started) {
            state.SkipWithError("SDL's game controllers cannot start here");
            break;
        }
        view::stopGameControllers();
    }
}

constexpr benchmark::IterationCount kFreshDisplays = 30;

const bool registered = [] {
    benchmark::RegisterBenchmark("startup/gameControllers", gameControllersBench)
        ->UseManualTime()
        ->Iterations(kFreshDisplays)
        ->Unit(benchmark::kMillisecond);
    for (const bench::RendererKind& renderer : bench::kRenderers) {
        const std::string suffix = std::string("/") + renderer.name;
        benchmark::RegisterBenchmark(("startup/openDisplay" + suffix).c_str(), openDisplayBench, renderer.flags)
            ->UseManualTime()
            ->Iterations(kFreshDisplays)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("startup/firstFrame" + suffix).c_str(), firstRenderFrameBench,
                                     renderer.flags)
            ->UseManualTime()
            ->Iterations(kFreshDisplays)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("startup/firstClearPresent" + suffix).c_str(), firstClearPresentBench,
                                     renderer.flags)
            ->UseManualTime()
            ->Iterations(kFreshDisplays)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("clear+present" + suffix).c_str(), clearPresentBench, renderer.flags)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
