// Palette fades and small ornaments shared by several screens.
#pragma once

#include "state/game.h"

namespace zv {

void blankPalette(Game& g);
void fadeGreyDown(Game& g);
void fadeGreyUp(Game& g);
void shortPause(Game& g);
int patternColour(int x, int y);
void drawSmiley(Game& g, float x0, float y0, float colour);

}  // namespace zv
