#include "logical_size.h"

#include <cmath>

namespace view {

bool presentsWhole(int lw, int lh, int pw, int ph) {
    if (lw <= 0 || lh <= 0 || pw <= 0 || ph <= 0) {
        return false;
    }
    // In SDL's own single-precision arithmetic.
    const float wanted = static_cast<float>(lw) / static_cast<float>(lh);
    const float real = static_cast<float>(pw) / static_cast<float>(ph);
    float scale = 0;
    int viewportWidth = pw;
    int viewportHeight = ph;
    if (std::fabs(wanted - real) < 0.0001f) {
        scale = static_cast<float>(pw) / static_cast<float>(lw);
    } else if (wanted > real) {
        scale = static_cast<float>(pw) / static_cast<float>(lw);
        viewportHeight = static_cast<int>(std::floor(static_cast<float>(lh) * scale));
    } else {
        scale = static_cast<float>(ph) / static_cast<float>(lh);
        viewportWidth = static_cast<int>(std::floor(static_cast<float>(lw) * scale));
    }
    // The first output pixel whose centre lies in the canvas's last pixel
    // along a side: inside that pixel, and inside the viewport.
    const auto lastShows = [scale](int length, int viewport) {
        const double first = std::ceil((length - 1) * static_cast<double>(scale) - 0.5);
        return first + 0.5 < length * static_cast<double>(scale) && first < viewport;
    };
    return lastShows(lw, viewportWidth) && lastShows(lh, viewportHeight);
}

}  // namespace view
