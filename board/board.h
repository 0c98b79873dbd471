// Drawing a board: the grey background, the magnified number faces and the raised frames.
#pragma once

#include "state/game.h"

namespace zv {

void buildBoard(Game& g);
// The first step of the build: rows 1-100 laid out for layoutMode and shuffled.
void layOutButtons(Game& g);
void drawNumberFace(Game& g, float x1, float x2, float y1, float y2, int number, int& faceColour,
                    int& digitColour);
void drawButtonFrame(Game& g, float x1, float y1, float x2, float y2);

// Steps of the build for one button: the sampling window of its number (kept in the Game for
// drawNumberFace), and the colours that levels 1-5 choose once per button (other levels leave them).
void setSamplingWindow(Game& g, int number);
void chooseButtonColours(Game& g, int& faceColour, int& digitColour);

}  // namespace zv
