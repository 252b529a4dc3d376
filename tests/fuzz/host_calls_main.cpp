// libFuzzer's entry: every input becomes a run of host calls (host_calls.h).
#include <cstddef>
#include <cstdint>

#include "host_calls.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    runHostCalls(data, size);
    return 0;
}
