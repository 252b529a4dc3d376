#include <cstring>

#include "view/platform.h"
#include "view/program.h"

namespace view {

void writeErrorLine(HostError error) {
    constexpr std::string_view kPrefix = "error: ";
    std::string_view name = hostErrorName(error);
    char line[32];
    std::memcpy(line, kPrefix.data(), kPrefix.size());
    std::memcpy(line + kPrefix.size(), name.data(), name.size());
    const std::size_t length = kPrefix.size() + name.size() + 1;
    line[length - 1] = '\n';

    // The whole line is handed over at once; a short write goes on from where
    // it stopped, and a failure drops the rest without notice.
    std::size_t written = 0;
    while (written < length) {
        std::ptrdiff_t n = writeStandardError(line + written, length - written);
        if (n <= 0) {
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace view
