// The cost of a high-DPI Wayland output, through the end-to-end harness (the
// window driver of the session it runs in, and ViewProcess): the first frame
// and the idle CPU of VIEW_E2E_PROGRAM on the output at scale 1 and at
// scale 2 (four times the pixels), the runs alternating between the two
// scales, side by side in one session. bench/measure_wayland_scale.sh builds
// it and runs it in tests/e2e/wayland/session.
//
//   view_scale_bench RUNS IDLE_SECONDS
//
// Each run starts the program and measures, from the moment it is started
// (once ViewProcess has started it):
//   first frame  a capture of its window (at the output's pixels) holds the
//                border grey 46,46,46 that only a presented frame contains;
//                the time is taken when that capture starts
//   idle CPU     user + system time of the process (/proc/PID/stat, all
//                threads) over IDLE_SECONDS on the title screen, one second
//                after the first frame, as a share of one core
//   pixels       the size of that capture: the frame's real pixels
// and prints the medians of each scale.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "window_driver.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kBorderGrey = 0x2e2e2e;

// User and system time of every thread of the process, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which is in parentheses.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> after(13);
    for (std::string& field : after) {
        fields >> field;
    }
    return std::stol(after[11]) + std::stol(after[12]);
}

struct Run {
    double firstFrameMs = 0;
    double idlePercent = 0;
    int width = 0, height = 0;
};

Run measure(int idleSeconds) {
    e2e::ViewProcess view({}, {}, e2e::Expect::NoWindow);
    const auto started = Clock::now();
    Run run;
    for (;;) {
        if (Clock::now() - started > 20s || !view.running()) {
            throw std::runtime_error("no frame from view");
        }
        const auto polled = Clock::now();
        const e2e::Capture shot = view.capture();
        if (std::find(shot.pixels.begin(), shot.pixels.end(), kBorderGrey) != shot.pixels.end()) {
            run.firstFrameMs = std::chrono::duration<double, std::milli>(polled - started).count();
            run.width = shot.width;
            run.height = shot.height;
            break;
        }
    }
    std::this_thread::sleep_for(1s);
    const long before = cpuTicks(view.pid());
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const long ticks = cpuTicks(view.pid()) - before;
    run.idlePercent = 100.0 * ticks / (sysconf(_SC_CLK_TCK) * idleSeconds);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[1]) < 1 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: %s RUNS IDLE_SECONDS\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const int idleSeconds = std::atoi(argv[2]);
    try {
        std::unique_ptr<e2e::WindowDriver> output = e2e::connectWindowDriver();
        if (!output->abilities().scalableOutput) {
            throw std::runtime_error("this display system has no scale of the output to set");
        }
        // The output as it was, however the runs end.
        struct Restore {
            e2e::WindowDriver& driver;
            ~Restore() {
                driver.restoreOutput();
            }
        } restore{*output};
        const double scales[] = {1, 2};
        std::vector<Run> measured[2];
        for (int i = 0; i < runs; ++i) {
            for (int s = 0; s < 2; ++s) {
                if (!output->scaleOutput(scales[s])) {
                    throw std::runtime_error("the output's scale could not be set");
                }
                measured[s].push_back(measure(idleSeconds));
            }
        }
        std::printf("%-6s %-10s %-16s %s\n", "scale", "pixels", "first frame ms", "idle CPU % of a core");
        for (int s = 0; s < 2; ++s) {
            std::vector<double> frames, idle;
            for (const Run& run : measured[s]) {
                frames.push_back(run.firstFrameMs);
                idle.push_back(run.idlePercent);
            }
            const std::string pixels =
                std::to_string(measured[s][0].width) + "x" + std::to_string(measured[s][0].height);
            std::printf("%-6g %-10s %-16.0f %.2f\n", scales[s], pixels.c_str(), median(frames),
                        median(idle));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "view_scale_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
