#include "session/round.h"

namespace zv {

// NOT BUILT YET
void playBoard(Game&) {}
void updateClock(Game&) {}
int hitTestBoard(Game&, float, float) { return 109; }
int hitTestMenus(Game&, float, float) { return 110; }
void showPressed(Game&) {}
void showReleased(Game&) {}
void recordFind(Game&, int) {}
void showAnalysis(Game&) {}

}  // namespace zv
