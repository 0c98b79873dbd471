#include "menus/game_menu.h"

namespace zv {

// NOT BUILT YET
void buildGameMenu(Game&) {}
void buildMenuTab(Game&) {}
void buildRestartMenu(Game&) {}
void runGameMenu(Game&) {}

}  // namespace zv
