// The title screen: banner, starfield and dissolve.
#pragma once

#include "state/game.h"

namespace zv {

void runTitleScreen(Game& g);
void runStarfield(Game& g);
void dissolveTitle(Game& g);

}  // namespace zv
