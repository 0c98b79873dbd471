// The records of a game's boards: the results tables, told the game's board events, with the
// rows they write told on to the session record (the backend's) and to whoever else listens.
#pragma once

#include "results/board_record.h"
#include "state/game.h"

namespace zv {

// The game's results, made and told its board events at the first call; the rows go to the
// backend's session record first.
BoardResults& boardResults(Game& g);
// The same, made now with its rows and headers of `tableFormat` (a replay's record's); the game's
// first call, before any other.
BoardResults& boardResults(Game& g, int tableFormat);

}  // namespace zv
