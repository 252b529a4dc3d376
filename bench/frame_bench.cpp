// renderFrame against the floor: the very same SDL calls issued in a bare
// loop over precomputed rectangles (bench::BareFrame), on the same display.
//   renderFrame/R/G            the program's frames
//   floor/R/G                  the bare calls
//   renderFrame-vs-floor/R/G   both, alternating frame by frame on one display,
//                              so that a busy machine slows both alike; the
//                              medians and their ratio are counters
#include <algorithm>
#include <chrono>
#include <vector>

#include "bench_display.h"
#include "view/render_frame.h"

namespace {

using bench::GridSize;

// Per-frame figures beside the wall time: the cell count, and the CPU time of
// every thread (the GL driver rasterises on threads of its own).
template <typename DrawFrame>
void measureFrames(benchmark::State& state, GridSize size, DrawFrame drawFrame) {
    drawFrame();  // the first frame sets up the driver's state
    const double cpuStart = bench::processCpuSeconds();
    for (auto _ : state) {
        drawFrame();
    }
    state.counters["cells"] = double(size.columns) * size.rows;
    state.counters["cpu_us_per_frame"] = benchmark::Counter(
        (bench::processCpuSeconds() - cpuStart) * 1e6, benchmark::Counter::kAvgIterations);
}

void renderFrameBench(benchmark::State& state, Uint32 rendererFlags, GridSize size) {
    if (std::optional<view::TextDisplay> display = bench::openOrSkip(state, rendererFlags, size)) {
        measureFrames(state, size, [&] { view::renderFrame(*display); });
        bench::closeDisplay(*display);
    }
}

void floorBench(benchmark::State& state, Uint32 rendererFlags, GridSize size) {
    if (std::optional<view::TextDisplay> display = bench::openOrSkip(state, rendererFlags, size)) {
        const bench::BareFrame frame(*display);
        measureFrames(state, size, [&] { frame.draw(); });
        bench::closeDisplay(*display);
    }
}

double median(std::vector<double>& values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

template <typename DrawFrame>
double microseconds(DrawFrame drawFrame) {
    const auto start = std::chrono::steady_clock::now();
    drawFrame();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void pairedBench(benchmark::State& state, Uint32 rendererFlags, GridSize size) {
    std::optional<view::TextDisplay> display = bench::openOrSkip(state, rendererFlags, size);
    if (!display) {
        return;
    }
    const bench::BareFrame bare(*display);
    auto program = [&] { view::renderFrame(*display); };
    auto floor = [&] { bare.draw(); };
    program();
    floor();
    std::vector<double> programTimes;
    std::vector<double> floorTimes;
    programTimes.reserve(state.max_iterations);
    floorTimes.reserve(state.max_iterations);
    bool programFirst = true;  // the order flips every iteration
    for (auto _ : state) {
        if (programFirst) {
            programTimes.push_back(microseconds(program));
            floorTimes.push_back(microseconds(floor));
        } else {
            floorTimes.push_back(microseconds(floor));
            programTimes.push_back(microseconds(program));
        }
        programFirst = !programFirst;
    }
    const double programMedian = median(programTimes);
    const double floorMedian = median(floorTimes);
    state.counters["cells"] = double(size.columns) * size.rows;
    state.counters["renderFrame_us"] = programMedian;
    state.counters["floor_us"] = floorMedian;
    state.counters["ratio"] = floorMedian > 0 ? programMedian / floorMedian : 0;
    bench::closeDisplay(*display);
}

// Each renderFrame run is registered next to its floor.
const bool registered = [] {
    for (const bench::RendererKind& renderer : bench::kRenderers) {
        for (GridSize size : bench::kGridSizes) {
            const std::string suffix = std::string("/") + renderer.name + "/" + bench::gridName(size);
            benchmark::RegisterBenchmark(("renderFrame" + suffix).c_str(), renderFrameBench,
                                         renderer.flags, size)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("floor" + suffix).c_str(), floorBench, renderer.flags, size)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("renderFrame-vs-floor" + suffix).c_str(), pairedBench,
                                         renderer.flags, size)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

}  // namespace
