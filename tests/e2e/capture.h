// What the suites read the screen from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace e2e {

// A screenshot of a window's client area, one 0xRRGGBB word per pixel, row by row.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

}  // namespace e2e
