// The round loop of one board, the game clock and the hit tests.
#pragma once

#include <string>

#include "state/game.h"

namespace zv {

// The hint key after its one automatic find: no key produces it, so neither the armed letter
// nor any control key fires again until the hint screen arms a new letter.
inline const std::string kHintUsedUp = "~~";

void playBoard(Game& g);
void updateClock(Game& g);
void showPressed(Game& g);
void showReleased(Game& g);
// Records the find of number n at clockNow and prints the count (the press's row, told before,
// gives its ms to the results).
void recordFind(Game& g, int n);
// The analysis graphs after a completed board, when analysisOn is 1.
void showAnalysis(Game& g);

}  // namespace zv
