// Where the 640x480 screen lands in a window of any size, and back from window to screen pixels.
#pragma once

namespace zv {

// A rectangle of the output (window points or drawable pixels, whichever the sizes were in).
struct Viewport {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// The largest rectangle of the screen's shape that fits the output, centred (black bars on the
// long sides). An empty output gives an empty viewport.
Viewport letterbox(int outputW, int outputH);

// The largest whole factor at which 640x480 fits the bounds; at least 1.
int fittingScale(int boundsW, int boundsH);

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// The screen pixel under an output position; positions on the bars clamp to the nearest edge.
ScreenPoint outputToScreen(const Viewport& view, double outX, double outY);

}  // namespace zv
