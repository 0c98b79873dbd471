#include "session/startup.h"

namespace zv {

// NOT BUILT YET
void runProgram(Game&) {}
void startUp(Game&) {}
void sessionPass(Game&) {}
void boardLoop(Game&) {}
void nextLevel(Game& g) { g.level = g.level + 1 > 10 ? 10 : g.level + 1; }

}  // namespace zv
