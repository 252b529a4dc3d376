// Link-time stand-ins for everything the grid code hands to SDL and to the
// system heap, for the grid-operation driver (grid_ops.h). Consumers link
// with the --wrap options of view_fuzz_grid_ops, so the grid code's calls
// land here: no SDL code runs at all, and heap requests fail when the driver
// asks them to.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Heap requests the driver wants refused, until it resets them.
struct HeapFaults {
    bool failAllocate = false;  // viewSystemAllocate gives null
    bool failResize = false;    // viewSystemResize gives null (block untouched)
};

// What reached the stand-ins since the last reset.
struct SeamRecord {
    int windowSizeCalls = 0;
    SDL_Window* window = nullptr;
    int windowWidth = 0;
    int windowHeight = 0;
    int logicalSizeCalls = 0;
    SDL_Renderer* renderer = nullptr;
    int logicalWidth = 0;
    int logicalHeight = 0;
    // Destroy calls in the order made: 't' texture, 'r' renderer, 'w' window.
    char destroyed[8] = {};
    int destroyCalls = 0;
    const void* destroyedHandles[8] = {};
};

extern HeapFaults heapFaults;
extern SeamRecord seamRecord;
// What SDL_RenderSetLogicalSize answers: 0, or -1 for a failure.
extern int logicalSizeResult;

void resetSeam();

}  // namespace fuzz
