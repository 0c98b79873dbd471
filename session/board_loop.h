// The session loop's pass and the board loop: boards built, played and recorded one after
// another until one leads back to the start screen.
#pragma once

#include "state/game.h"

namespace zv {

// One pass of the session loop: the start screen, then boards until one leads back to it.
void sessionPass(Game& g);
// The board loop: boards one after another until toStartScreen is 1.
void boardLoop(Game& g);
// Builds a board at g.level on the cleared screen, plays it and keeps its row, however it ends;
// the graphs follow a completed one.
void playNewBoard(Game& g);
// level + 1, at most 10.
void nextLevel(Game& g);

}  // namespace zv
