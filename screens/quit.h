// The quit confirmation and the closing curtain.
#pragma once

#include "state/game.h"

namespace zv {

void confirmQuit(Game& g);
void closingCurtain(Game& g);
// The curtain's tint for a random unit: 1, 2 or 4, never 0, 3 or 5.
int curtainColour(float unit);

}  // namespace zv
