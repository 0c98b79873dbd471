// The quit confirmation and the closing curtain.
#pragma once

#include "session/game.h"

namespace zv {

void confirmQuit(Game& g);
void closingCurtain(Game& g);

}  // namespace zv
