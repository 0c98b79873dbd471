// The shutdown countdown screen of the idle watchdog: a dialog counting 26 seconds down over the
// screen, left by any key or mouse button; at zero the program beeps and ends. It is the one
// screen below screens/: every wait for input can open it.
#pragma once

#include "state/game.h"

namespace zv {

void shutdownCountdown(Game& g);

}  // namespace zv
