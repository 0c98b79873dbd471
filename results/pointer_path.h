// The pointer's path as a table (kelias.csv, declared with the other tables): the rows of a
// board's readings.
#pragma once

#include <string>
#include <vector>

#include "input/pointer_trace.h"
#include "results/tables.h"
#include "state/game.h"

namespace zv {

std::string pathRows(const StudyContext& study, const std::string& board, const std::vector<PathPoint>& path);

}  // namespace zv
