#include "board/board.h"

namespace zv {

// NOT BUILT YET
void buildBoard(Game&) {}
void drawNumberFace(Game&, float, float, float, float, int, int&, int&) {}
void drawButtonFrame(Game&, float, float, float, float) {}

}  // namespace zv
