// The hint-key screen.
#pragma once

#include <string>

#include "state/game.h"

namespace zv {

void showHintScreen(Game& g);
// The letter armed for a random value r in [0, 1): "A" to "Y", never the key that ends the board.
std::string hintLetter(float r, char endsBoard = 'K');

}  // namespace zv
