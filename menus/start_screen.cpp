#include "menus/start_screen.h"

namespace zv {

// NOT BUILT YET
void runStartScreen(Game&) {}
void hitStartButton(Game&, float, float) {}
void markOption(Game&, float, float) {}
void drawStartScreen(Game&) {}
void drawOptionsColumn(Game&) {}
void drawLevelsColumn(Game&) {}
void slideFaceStrip(Game&) {}

}  // namespace zv
