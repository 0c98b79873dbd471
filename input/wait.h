// Waiting for one click or key, and the idle watchdog that opens the shutdown countdown
// (input/idle_countdown.h) after five idle minutes.
#pragma once

#include <string>

#include "state/game.h"

namespace zv {

constexpr float kIdleLimitSeconds = 300.0f;

void waitForInput(Game& g, int& buttons, float& x, float& y, std::string& key);
void checkIdle(Game& g, float& idleStart, float& now);

}  // namespace zv
