#include "pictures/picture.h"

namespace zv {

// NOT BUILT YET
int readPicture(Game&, const std::string&, float&, float&, float&, float&) { return 5; }
int emptyPicture(Game&) { return 5; }
void reportMissingFile(Game&) {}
void shufflePictureOrder(Game&, int) {}
std::pair<float, float> pixelPosition(int, float, float, float) { return {0, 0}; }
void drawPicture(Game&, int, float, float, float) {}
void drawPictureTransparent(Game&, int, float, float, float) {}
void releasePicture(Game&) {}

}  // namespace zv
