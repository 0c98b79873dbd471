// The mouse bridge: the only path to the mouse driver.
#pragma once

#include "state/game.h"

namespace zv {

// Stores the 49 bytes of the bridge routine in mouseCode.
void installMouseBridge(Game& g);
void mouseCall(Game& g, int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx);
void mouseReset(Game& g);
void mouseShow(Game& g);
void mouseHide(Game& g);
void mouseStatus(Game& g, float& buttons, float& x, float& y);

}  // namespace zv
