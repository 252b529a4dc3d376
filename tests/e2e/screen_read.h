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

}  // namespace e2e
