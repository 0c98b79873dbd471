// The two analysis graphs shown after a completed board.
#pragma once

#include "state/game.h"

namespace zv {

// The pictures alone, from FoundTimes, foundCount and the board time; they wait for nothing.
void paintFoundGraph(Game& g);
void paintDurationGraph(Game& g);

// The graphs as the game shows them: the picture, then the wait for a key or a click.
void drawFoundGraph(Game& g);
void drawDurationGraph(Game& g, int& goBack);

}  // namespace zv
