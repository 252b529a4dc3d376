// The key wait's idle pacing: while getkey waits with nothing to read, how
// many frames it presents per second and how much CPU the process burns per
// second of waiting. A sleep that sleeps far too long shows as a frame rate
// far under the display's refresh; one that does not sleep at all, or a
// present that does not wait, as a CPU figure near one core. The floor is the
// same loop of bare calls (poll; clear, present, SDL_Delay(1)). One iteration
// is one wait of kIdleMs, ended by a key pushed from SDL's timer thread.
// Counters, over all iterations:
//   frames_per_s   presents per second of waiting
//   cpu_s_per_s    CPU seconds (user + system, every thread) per second
#include <chrono>

#include "bench_display.h"
#include "counting_malloc.h"
#include "view/key_wait.h"

namespace {

using benchmark::Counter;
using Clock = std::chrono::steady_clock;

constexpr bench::GridSize kTitleGrid{19, 10};
constexpr Uint32 kIdleMs = 1000;

void noShutdown() {}

// The floor's wait: the loop's shape with nothing of the program in it. Its
// presents are SDL's own calls, so it counts them itself.
std::uint64_t floorWait(SDL_Renderer* renderer) {
    std::uint64_t frames = 0;
    SDL_Event event;
    for (;;) {
        if (SDL_PollEvent(&event) == 0) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            SDL_RenderPresent(renderer);
            ++frames;
            SDL_Delay(1);
            continue;
        }
        if (event.type == SDL_KEYDOWN) {
            return frames;
        }
    }
}

void idleBench(benchmark::State& state, Uint32 rendererFlags, bool floor) {
    std::optional<view::TextDisplay> display = bench::openOrSkip(state, rendererFlags, kTitleGrid);
    if (!display) {
        return;
    }
    // The window's start-up events go first, and the driver's first frames.
    SDL_AddTimer(100, bench::pushSpace, nullptr);
    floor ? (void)floorWait(display->renderer) : (void)view::waitForKey(*display, noShutdown);

    double frames = 0;
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const SDL_TimerID timer = SDL_AddTimer(kIdleMs, bench::pushSpace, nullptr);
        const std::uint64_t presents = bench::allocationCounts().presents;
        const double cpuStart = bench::processCpuSeconds();
        const Clock::time_point start = Clock::now();
        if (floor) {
            frames += double(floorWait(display->renderer));
        } else {
            const view::KeyPress key = view::waitForKey(*display, noShutdown);
            frames += double(bench::allocationCounts().presents - presents);
            if (key.scancode != SDL_SCANCODE_SPACE) {
                state.SkipWithError("waitForKey returned another key");
                break;
            }
        }
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        cpu += bench::processCpuSeconds() - cpuStart;
        SDL_RemoveTimer(timer);
    }
    if (wall > 0) {
        state.counters["frames_per_s"] = frames / wall;
        state.counters["cpu_s_per_s"] = cpu / wall;
    }
    bench::closeDisplay(*display);
}

const bool registered = [] {
    for (const bench::RendererKind& renderer : bench::kRenderers) {
        for (bool floor : {false, true}) {
            const std::string name =
                std::string("idle/") + (floor ? "floor" : "waitForKey") + "/" + renderer.name;
            benchmark::RegisterBenchmark(name.c_str(), idleBench, renderer.flags, floor)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
    return true;
}();

}  // namespace
