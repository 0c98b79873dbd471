// Start-up, the session loop and the board loop.
#pragma once

#include <functional>

#include "state/game.h"
#include "study/protocol.h"

namespace zv {

// Start-up, the title screen and the session loop; leaves only by EndProgram.
void runProgram(Game& g);
// Runs `program` on the game until it ends, then lets its last tones play out (the closing beep
// is heard whole); returns the exit code it ended with.
int playGame(Game& g, const std::function<void(Game&)>& program = runProgram);
// The whole program on a machine of this backend; returns the exit code the program ended with.
// With a protocol, its boards are played instead of the start screen's.
int playProgram(Backend& backend, const MachineOptions& options, const StudyContext& study = {},
                const Protocol* protocol = nullptr);
// Start-up: the shared arrays emptied, the graphics mode, the mouse reset, the menu images built
// unseen and the palette restored, the pointer hidden, the random numbers seeded from the clock.
void startUp(Game& g);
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
