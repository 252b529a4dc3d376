// Heap allocations in the steady state: per frame of renderFrame (and of the
// bare SDL calls, to tell the program's share from SDL's and the driver's),
// and per getkey wait (view::waitForKey) with a key that arrives while it
// idles or one that is already queued; the latter also with SDL's poll
// sentinel turned off (SDL_HINT_POLL_SENTINEL), to show what the sentinel
// costs a queued key. Counters, averaged per iteration:
//   heap_per_*              malloc-family calls on the program's thread
//   heap_in_present_per_*   of those, the ones made inside SDL_RenderPresent
//   heap_all_threads_per_*  malloc-family calls on every thread
//   host_requests_per_*     blocks the host allocator took from the system heap
//   host_live_blocks_change the change in the host allocator's live blocks
#include "bench_display.h"
#include "counting_malloc.h"
#include "view/key_wait.h"
#include "view/render_frame.h"

namespace {

using benchmark::Counter;
using bench::AllocationCounts;
using bench::GridSize;

constexpr GridSize kTitleGrid{19, 10};
constexpr Uint32 kIdleMs = 100;

void noShutdown() {}

std::size_t liveHostBlocks() {
    return view::allocatorUsage(view::hostAllocator()).liveBlocks;
}

void reportAllocations(benchmark::State& state, const AllocationCounts& total, std::size_t blocksBefore,
                       const std::string& per) {
    state.counters["heap_per_" + per] = Counter(double(total.heapThisThread), Counter::kAvgIterations);
    state.counters["heap_in_present_per_" + per] =
        Counter(double(total.heapInPresents), Counter::kAvgIterations);
    state.counters["heap_all_threads_per_" + per] =
        Counter(double(total.heapAllThreads), Counter::kAvgIterations);
    state.counters["host_requests_per_" + per] = Counter(double(total.hostRequests), Counter::kAvgIterations);
    state.counters["host_live_blocks_change"] = double(liveHostBlocks()) - double(blocksBefore);
}

template <typename DrawFrame>
void countFrames(benchmark::State& state, DrawFrame drawFrame) {
    drawFrame();  // warm-up: the driver sets up on the first frames
    drawFrame();
    const std::size_t blocks = liveHostBlocks();
    const AllocationCounts start = bench::allocationCounts();
    for (auto _ : state) {
        drawFrame();
    }
    reportAllocations(state, bench::allocationCounts() - start, blocks, "frame");
}

void renderFrameBench(benchmark::State& state, Uint32 rendererFlags, GridSize size) {
    if (std::optional<view::TextDisplay> display = bench::openOrSkip(state, rendererFlags, size)) {
        countFrames(state, [&] { view::renderFrame(*display); });
        bench::closeDisplay(*display);
    }
}

// The bare calls: whatever they allocate is SDL's and the driver's.
void floorBench(benchmark::State& state, Uint32 rendererFlags, GridSize size) {
    if (std::optional<view::TextDisplay> display = bench::openOrSkip(state, rendererFlags, size)) {
        const bench::BareFrame frame(*display);
        countFrames(state, [&] { frame.draw(); });
        bench::closeDisplay(*display);
    }
}

// One wait: a key already queued (idleMs 0), or one pushed from SDL's timer
// thread after idleMs while waitForKey draws frames. Only the wait itself is
// counted; making and removing the timer are not.
bool waitOnce(benchmark::State& state, const view::TextDisplay& display, Uint32 idleMs,
              AllocationCounts& total) {
    SDL_TimerID timer = 0;
    if (idleMs == 0) {
        bench::pushSpace(0, nullptr);
    } else {
        timer = SDL_AddTimer(idleMs, bench::pushSpace, nullptr);
    }
    const AllocationCounts before = bench::allocationCounts();
    const view::KeyPress key = view::waitForKey(display, noShutdown);
    total += bench::allocationCounts() - before;
    if (timer != 0) {
        SDL_RemoveTimer(timer);
    }
    if (key.scancode != SDL_SCANCODE_SPACE) {
        state.SkipWithError("waitForKey returned another key");
        return false;
    }
    return true;
}

void waitBench(benchmark::State& state, Uint32 rendererFlags, Uint32 idleMs, bool pollSentinel) {
    std::optional<view::TextDisplay> display = bench::openOrSkip(state, rendererFlags, kTitleGrid);
    if (!display) {
        return;
    }
    SDL_SetHint(SDL_HINT_POLL_SENTINEL, pollSentinel ? "1" : "0");
    // Warm-up: drains the window's start-up events, starts the timer thread
    // and draws the first frames.
    AllocationCounts total{};
    waitOnce(state, *display, kIdleMs, total);
    waitOnce(state, *display, idleMs, total);

    total = {};
    const std::size_t blocks = liveHostBlocks();
    for (auto _ : state) {
        if (!waitOnce(state, *display, idleMs, total)) {
            break;
        }
    }
    reportAllocations(state, total, blocks, "wait");
    state.counters["frames_per_wait"] = Counter(double(total.presents), Counter::kAvgIterations);
    SDL_ResetHint(SDL_HINT_POLL_SENTINEL);
    bench::closeDisplay(*display);
}

const bool registered = [] {
    for (const bench::RendererKind& renderer : bench::kRenderers) {
        for (GridSize size : bench::kGridSizes) {
            const std::string suffix = std::string("/") + renderer.name + "/" + bench::gridName(size);
            benchmark::RegisterBenchmark(("allocations/renderFrame" + suffix).c_str(), renderFrameBench,
                                         renderer.flags, size)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("allocations/floor" + suffix).c_str(), floorBench,
                                         renderer.flags, size)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        }
        const std::string wait = std::string("allocations/waitForKey/") + renderer.name + "/";
        benchmark::RegisterBenchmark((wait + "key-after-" + std::to_string(kIdleMs) + "ms").c_str(),
                                     waitBench, renderer.flags, kIdleMs, true)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
        benchmark::RegisterBenchmark((wait + "key-queued").c_str(), waitBench, renderer.flags, Uint32{0}, true)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((wait + "key-queued-no-poll-sentinel").c_str(), waitBench, renderer.flags,
                                     Uint32{0}, false)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
