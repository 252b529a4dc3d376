// Arbitrary bytes turned into the grid operations and the argument readers,
// called directly: no window, no renderer, no VM with host functions, no
// frame, no sleep, no thread. Shared by the fast libFuzzer target and by the
// replay test of its kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

struct GridOpsRun {
    std::size_t operations = 0;  // operations run after the display was made
    bool displayMade = false;    // false when the input asked createDisplay to fail
};

// Makes a display, runs the operations that `data` encodes against it, each
// checked in full against a model of the grid kept beside it, and releases
// it. A broken rule writes what broke, with the operations that led to it, to
// standard error and aborts the process.
GridOpsRun runGridOps(const std::uint8_t* data, std::size_t size);

// What the last input given to runGridOps decoded to: its operations with
// the values they read, as a fuzz::Decoding digest. Worked out only when
// asked (by the replay test), so the fuzzer's runs do not pay for it.
std::uint64_t lastGridOpsDecoding();
