// The script phase up to the run: the VM on the host allocator, and the
// built-in script compiled and loaded; then vmAlloc against the C heap.
#include <lua.h>
#include <luacode.h>

#include <cstdlib>
#include <vector>

#include "bench_display.h"
#include "view/assets.h"
#include "view/lifecycle.h"
#include "view/vm_alloc.h"
#include "view/vm_host.h"

namespace {

// Fills the callback argument that runProgram sets to shutdown; withStartDisplay closes the
// display itself, so nothing is left for it to do.
void noShutdown() {}

// The VM is made and closed once per iteration, as a process would.
void closeVm() {
    view::releaseVm();
    // Reset by hand because the process lives on: each iteration's createVm should find these
    // globals as a new process has them.
    view::vmState = nullptr;
    view::lifecycle = {};
}

// Runs body once, with the timing loop inside it, so opening and closing the display stay outside
// the measured time. Without a display, body is not run.
template <typename Body>
void withStartDisplay(benchmark::State& state, Body body) {
    std::optional<view::TextDisplay> display =
        bench::openOrSkip(state, SDL_RENDERER_SOFTWARE, {view::kStartColumns, view::kStartRows});
    if (display) {
        body(*display);
        bench::closeDisplay(*display);
    }
}

void createVmBench(benchmark::State& state) {
    withStartDisplay(state, [&](view::TextDisplay& display) {
        for (auto _ : state) {
            if (!view::createVm(display, noShutdown)) {
                state.SkipWithError("createVm failed");
                // SkipWithError only marks the run as failed; the loop has to be left explicitly.
                break;
            }
            closeVm();
        }
    });
}

void compileBench(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t size = 0;
        // The null options select the compiler's defaults. The buffer comes from malloc and
        // belongs to the caller, hence the plain free.
        char* bytecode = luau_compile(view::builtinScript, view::builtinScriptSize, nullptr, &size);
        benchmark::DoNotOptimize(bytecode);
        std::free(bytecode);
    }
    // The throughput counts bytes of script source, not of bytecode.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(view::builtinScriptSize));
}

void createCompileLoadBench(benchmark::State& state) {
    withStartDisplay(state, [&](view::TextDisplay& display) {
        for (auto _ : state) {
            if (!view::createVm(display, noShutdown)) {
                state.SkipWithError("createVm failed");
                break;
            }
            std::size_t size = 0;
            char* bytecode = luau_compile(view::builtinScript, view::builtinScriptSize, nullptr, &size);
            // Loading only builds the function and leaves it on the stack; the script is never
            // run. A compile error would also show here, since luau_compile encodes it in the
            // bytecode.
            const int loaded = luau_load(view::vmState, view::chunkName, bytecode, size, 0);
            std::free(bytecode);
            // Closed before the result is checked, so a rejected script leaves no VM behind
            // either.
            closeVm();
            if (loaded != 0) {
                state.SkipWithError("luau_load rejected the built-in script");
                break;
            }
        }
    });
}

// Allocate a block, grow it to twice its size, release it: the pattern of a
// VM table or string buffer growing.
void vmAllocBench(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    view::VmAllocContext context{view::hostAllocator()};
    for (auto _ : state) {
        // Calls follow Lua's allocator convention, where the caller states the old size and a new
        // size of 0 releases. For size 16 the steps are 0 to 16, 16 to 32, then 32 to 0.
        void* block = view::vmAlloc(&context, nullptr, 0, size);
        static_cast<char*>(block)[0] = 1;
        block = view::vmAlloc(&context, block, size, 2 * size);
        benchmark::DoNotOptimize(block);
        view::vmAlloc(&context, block, 2 * size, 0);
    }
}

// The baseline for vmAllocBench: the same steps and the same one-byte write, directly on the C
// heap.
void mallocBench(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* block = std::malloc(size);
        static_cast<char*>(block)[0] = 1;
        block = std::realloc(block, 2 * size);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}

// Allocate and release only.
void vmAllocReleaseBench(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    view::VmAllocContext context{view::hostAllocator()};
    for (auto _ : state) {
        void* block = view::vmAlloc(&context, nullptr, 0, size);
        benchmark::DoNotOptimize(block);
        view::vmAlloc(&context, block, size, 0);
    }
}

void mallocFreeBench(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* block = std::malloc(size);
        // Without this the compiler may remove the unused malloc and free pair altogether.
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}

BENCHMARK(createVmBench)->Name("createVm")->Unit(benchmark::kMicrosecond);
BENCHMARK(compileBench)->Name("luau_compile/builtin")->Unit(benchmark::kMicrosecond);
BENCHMARK(createCompileLoadBench)->Name("createVm+compile+load/builtin")->Unit(benchmark::kMicrosecond);
// The multiplier gives four sizes: 16, 256, 4096 and 65536 bytes. All four allocation benchmarks
// use the same ones, so their rows compare directly.
BENCHMARK(vmAllocBench)->Name("vmAlloc/allocate+grow+release")->RangeMultiplier(16)->Range(16, 65536);
BENCHMARK(mallocBench)->Name("malloc/allocate+grow+release")->RangeMultiplier(16)->Range(16, 65536);
BENCHMARK(vmAllocReleaseBench)->Name("vmAlloc/allocate+release")->RangeMultiplier(16)->Range(16, 65536);
BENCHMARK(mallocFreeBench)->Name("malloc/allocate+release")->RangeMultiplier(16)->Range(16, 65536);

}  // namespace
