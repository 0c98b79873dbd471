// The help text and the About panel.
#pragma once

#include "state/game.h"

namespace zv {

void showHelp(Game& g);
void sprinkleDots(Game& g);
void showAbout(Game& g);

}  // namespace zv
