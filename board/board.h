// Drawing a board: the grey background, the magnified number faces and the raised frames.
#pragma once

#include "session/game.h"

namespace zv {

void buildBoard(Game& g);
void drawNumberFace(Game& g, float x1, float x2, float y1, float y2, int number, int& faceColour,
                    int& digitColour);
void drawButtonFrame(Game& g, float x1, float y1, float x2, float y2);

}  // namespace zv
