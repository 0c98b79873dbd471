// The start screen, its options page and the settings file.
#pragma once

#include "state/game.h"

namespace zv {

inline constexpr const char* kSettingsFile = "DORaz.dat";

void runStartScreen(Game& g);
void hitStartButton(Game& g, float x, float y);
void markOption(Game& g, float x, float y);
void drawStartScreen(Game& g);
void drawOptionsColumn(Game& g);
void drawLevelsColumn(Game& g);
void slideFaceStrip(Game& g);

}  // namespace zv
