// Where the board in play read the pointer, at most once a frame: the pointer's path, which the
// results write to kelias.csv with the board's row.
#pragma once

#include "state/game.h"

namespace zv {

// Readings closer together than this keep only the latest: one a frame at 60 frames a second.
inline constexpr double kPathFrameMillis = 1000.0 / 60.0;

// The board in play read the pointer at (x, y).
void notePointerRead(Game& g, int x, int y);

}  // namespace zv
