// The pointer's path (kelias.csv): where the game read the pointer during each board, at most
// once a frame, so an analysis can follow the search between the finds.
#pragma once

#include <string>
#include <vector>

#include "state/game.h"

namespace zv {

inline constexpr const char* kPathFile = "kelias.csv";
// Rows closer together than this keep only the latest reading: one a frame at 60 frames a second.
inline constexpr double kPathFrameMillis = 1000.0 / 60.0;

// The board in play read the pointer at (x, y).
void notePointerRead(Game& g, int x, int y);

std::string pathHeader();
std::string pathRows(const StudyContext& study, const std::string& board, const std::vector<PathPoint>& path);

}  // namespace zv
