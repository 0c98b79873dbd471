// A session that follows a protocol: the participant's code if asked for, the title and help
// text if wanted, every board of the plan with its block's text first, the final words, then the
// end of the program or the start screen.
#pragma once

#include "state/game.h"
#include "study/protocol.h"

namespace zv {

// Why --blocks does not fit the protocol (a block it does not have), or empty.
std::string blocksProblem(const Protocol& protocol, const std::vector<int>& blocks);
// Leaves only by EndProgram.
void runStudy(Game& g, const Protocol& protocol);
// One board of the plan: its level, layout, seed, hint key, graphs and time limit; played like
// any board, its row saying where it stands in the protocol.
void playPlannedBoard(Game& g, const Protocol& protocol, const PlannedBoard& board);

}  // namespace zv
