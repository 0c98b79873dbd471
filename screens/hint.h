// The hint-key screen.
#pragma once

#include "session/game.h"

namespace zv {

void showHintScreen(Game& g);

}  // namespace zv
