// What SDL 2's logical-size presentation draws of a canvas, for the platform
// files that size the window so that all of it shows (fitWindowSize).
#pragma once

namespace view {

// Whether SDL 2's logical-size presentation of a canvas of lw x lh pixels in
// an output of pw x ph draws every pixel of the canvas, its border's last row
// and column included. SDL scales the canvas by the tighter of the two
// ratios, and on the other side gives it a viewport of the canvas's size at
// that scale rounded down, without making the scale fit the viewport: a
// last pixel that falls on that lost fraction of a pixel, with no output
// pixel's centre left inside it, is not drawn (193 x 203 at 1.2531: the
// canvas needs 192.98 pixels across and gets 192). SDL 3 fits the scale to
// the viewport: whatever SDL 2 draws whole, it does too.
bool presentsWhole(int lw, int lh, int pw, int ph);

}  // namespace view
