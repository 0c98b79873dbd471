// The pointer's path as a table (kelias.csv, declared with the other tables): where the board in
// play read the pointer, at most once a frame, and a board's rows of it.
#pragma once

#include <string>
#include <vector>

#include "results/tables.h"
#include "state/records.h"

namespace zv {

// Readings closer together than this keep only the latest: one a frame at 60 frames a second.
inline constexpr double kPathFrameMillis = 1000.0 / 60.0;

// Adds the reading (x, y) at `ms` of the board to its path: a place the path is at already adds
// nothing, and a second reading in the same frame replaces the first.
void addPathReading(std::vector<PathPoint>& path, double ms, int x, int y);

std::string pathRows(const StudyContext& study, const std::string& board, const std::vector<PathPoint>& path,
                     int format = kCurrentFormat);

}  // namespace zv
