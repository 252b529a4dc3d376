// Arbitrary bytes turned into calls of the six host functions, made the way a
// script makes them, with the grid checked after every call. Shared by the
// libFuzzer target and by the replay test of the kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

// Runs the calls that `data` encodes against the process's one display and
// VM (set up on the first call, SDL with its events subsystem only; no window
// and no renderer). The grid is reset to 21 x 7 first, so inputs do not
// depend on each other. A broken rule (a host function raising an error,
// a wrong number of results, a grid that disagrees with its size, the
// globals or with what the calls asked for) writes what broke to standard
// error and aborts the process.
// Gives what the input decoded to: the calls it made, with their arguments
// (fuzz::Decoding).
std::uint64_t runHostCalls(const std::uint8_t* data, std::size_t size);
