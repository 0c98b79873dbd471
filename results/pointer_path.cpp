#include "results/pointer_path.h"

#include <algorithm>
#include <cmath>

namespace zv {

void addPathReading(std::vector<PathPoint>& path, double ms, int x, int y) {
  ms = std::max(0.0, ms);
  if (!path.empty() && path.back().x == x && path.back().y == y) return;
  const auto frame = [](double t) { return std::floor(t / kPathFrameMillis); };
  // A second reading in the same frame replaces the first: the frame showed the latest.
  if (path.size() > 1 && frame(path.back().ms) == frame(ms)) {
    path.pop_back();
    if (path.back().x == x && path.back().y == y) return;
  }
  path.push_back({ms, x, y});
}

std::string pathRows(const StudyContext& study, const std::string& board, const std::vector<PathPoint>& path,
                     int format) {
  std::string rows;
  for (const PathPoint& p : path) rows += pathRow(study, board, p.ms, p.x, p.y, format);
  return rows;
}

}  // namespace zv
