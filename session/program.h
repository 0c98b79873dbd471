// The program from start-up to its end: start-up, the title screen and the session loop, run on
// a game or on a machine of a backend.
#pragma once

#include <functional>

#include "results/board_record.h"
#include "state/game.h"
#include "study/protocol.h"

namespace zv {

// Start-up, the title screen and the session loop; leaves only by EndProgram.
void runProgram(Game& g);
// Runs `program` on the game until it ends, then lets its last tones play out (the closing beep
// is heard whole); returns the exit code it ended with. The boards' records are kept throughout.
int playGame(Game& g, const std::function<void(Game&)>& program = runProgram);
// The whole program on a machine of this backend; returns the exit code the program ended with.
// With a protocol, its boards are played instead of the start screen's. `handOver`, when given,
// is told each table's rows as they go to the results files (after the session record). The
// tables are written in `tableFormat`: the current one, but for a replay of an earlier record.
int playProgram(Backend& backend, const MachineOptions& options, const StudyContext& study = {},
                const Protocol* protocol = nullptr, RowsListener* handOver = nullptr,
                int tableFormat = kCurrentFormat);
// Start-up: the shared arrays emptied, the graphics mode, the mouse reset, the menu images built
// unseen and the palette restored, the pointer hidden, the random numbers seeded from the clock,
// and the boards that programs which died left unrecorded put in the results.
void startUp(Game& g);

}  // namespace zv
