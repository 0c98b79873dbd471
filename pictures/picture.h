// Run-length text pictures: reading, the missing-file question, and drawing in random order.
#pragma once

#include <string>
#include <utility>

#include "state/game.h"

namespace zv {

// Returns the count; `at` gets the picture's rectangle, and is left as it was when the picture
// holds nothing.
int readPicture(Game& g, const std::string& fileName, Rect& at);
// Count 5, both arrays 0..5 all zero.
int emptyPicture(Game& g);
void reportMissingFile(Game& g);
void shufflePictureOrder(Game& g, int count);
std::pair<float, float> pixelPosition(int k, float top, float bottom, float left);
void drawPicture(Game& g, int count, float top, float bottom, float left);
void drawPictureTransparent(Game& g, int count, float top, float bottom, float left);
// Releases pictureColour and pictureOrder.
void releasePicture(Game& g);

}  // namespace zv
