// The two analysis graphs shown after a completed board.
#pragma once

#include "state/game.h"

namespace zv {

void drawFoundGraph(Game& g);
void drawDurationGraph(Game& g, int& goBack);

}  // namespace zv
