// A session that follows a protocol: the participant's code if asked for, where the participant's
// last run stopped (session/resume.h), the title and help text if wanted, every board of the plan
// from there with its block's text first, the final words, then the end of the program or the
// start screen.
#pragma once

#include "state/game.h"
#include "study/protocol.h"

namespace zv {

// Why --blocks does not fit the protocol (a block it does not have), or empty.
std::string blocksProblem(const Protocol& protocol, const std::vector<int>& blocks);
// Leaves only by EndProgram.
void runStudy(Game& g, const Protocol& protocol);
// One board of the plan: its level, layout, seed, hint key, graphs and time limit; played like
// any board, its row saying where it stands in the protocol and which try at its trial it is.
void playPlannedBoard(Game& g, const Protocol& protocol, const PlannedBoard& board, int attempt = 1);

}  // namespace zv
