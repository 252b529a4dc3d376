// libFuzzer's entry: every input becomes a run of grid operations (grid_ops.h).
#include <cstddef>
#include <cstdint>

#include "grid_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    runGridOps(data, size);
    return 0;
}
