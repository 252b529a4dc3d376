// Reads the text grid back from a picture of the window: the one decoder of
// every suite that looks at the screen, the browser's included (compiled for
// Node in tests/web/expected_screens.cpp).
#pragma once

#include <string>
#include <vector>

#include "capture.h"
#include "screens.h"

namespace e2e {

// printf into a std::string.
std::string strf(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct ScreenRead {
    ScreenText text;                  // the cells; '?' where no glyph matches
    std::vector<std::string> faults;  // everything that is not a clean canvas
};

// Decodes a screenshot of a window showing a columns x rows grid. The canvas
// must fill the window at a whole scale factor, centred, with black bars
// beside it. Every logical pixel must be one flat block of a single colour:
// the grey border ring, white ink or black inside the cells, each cell one of
// the atlas glyphs.
ScreenRead readScreen(const Capture& capture, int columns, int rows);

// The same for a canvas drawn from (left, top) of the capture at a scale
// that need not be whole (a screen at 125 % or 150 %), `scale` output pixels
// to a logical pixel, black bars around it where it does not fill the
// capture. Nearest-pixel sampling makes the logical pixels 1 or 2
// output pixels wide there, so each glyph's texels are read at their
// centres, the glyph allowed to lie up to half a pixel off its exact place.
// Every pixel must still be one of the canvas's own colours: a picture
// smoothed on the way (by the program or the compositor) fails, and so does
// a border pixel that is not there, where the canvas's size at the scale is
// fractional (192.5 pixels wide at 125 %) too.
ScreenRead readScreen(const Capture& capture, int columns, int rows, double scale,
                      double left = 0, double top = 0);

}  // namespace e2e
