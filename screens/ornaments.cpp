#include "screens/ornaments.h"

namespace zv {

// NOT BUILT YET
void blankPalette(Game&) {}
void fadeGreyDown(Game&) {}
void fadeGreyUp(Game&) {}
void shortPause(Game&) {}
int patternColour(int, int) { return 0; }
void drawSmiley(Game&, float, float, float) {}

}  // namespace zv
