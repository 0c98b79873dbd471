// Waiting for one click or key, the idle watchdog and the shutdown countdown.
#pragma once

#include <string>

#include "state/game.h"

namespace zv {

constexpr float kIdleLimitSeconds = 300.0f;

void waitForInput(Game& g, int& buttons, float& x, float& y, std::string& key);
void checkIdle(Game& g, float& idleStart, float& now);
void shutdownCountdown(Game& g);

}  // namespace zv
