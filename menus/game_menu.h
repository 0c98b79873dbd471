// The in-round menus: the tab, the game menu and the restart menu.
#pragma once

#include "state/game.h"

namespace zv {

void buildGameMenu(Game& g);
void buildMenuTab(Game& g);
void buildRestartMenu(Game& g);
void runGameMenu(Game& g);

}  // namespace zv
