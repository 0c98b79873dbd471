// The calls of the mouse driver: the only path to it.
#pragma once

#include "state/game.h"

namespace zv {

void mouseCall(Game& g, int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx);
void mouseReset(Game& g);
void mouseShow(Game& g);
void mouseHide(Game& g);
void mouseStatus(Game& g, int& buttons, float& x, float& y);

}  // namespace zv
