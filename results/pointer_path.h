// The pointer's path as a table (kelias.csv): the rows of a board's readings.
#pragma once

#include <string>
#include <vector>

#include "input/pointer_trace.h"
#include "state/game.h"

namespace zv {

inline constexpr const char* kPathFile = "kelias.csv";

std::string pathHeader();
std::string pathRows(const StudyContext& study, const std::string& board, const std::vector<PathPoint>& path);

}  // namespace zv
