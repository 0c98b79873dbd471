#include "input/pointer_trace.h"

#include <algorithm>
#include <cmath>

namespace zv {

void notePointerRead(Game& g, int x, int y) {
  if (!g.record.boardInPlay) return;
  const double ms = std::max(0.0, (g.m.monotonicSeconds() - g.record.boardStartMonotonic) * 1000.0);
  std::vector<PathPoint>& path = g.record.pointerPath;
  if (!path.empty() && path.back().x == x && path.back().y == y) return;
  const auto frame = [](double t) { return std::floor(t / kPathFrameMillis); };
  // A second reading in the same frame replaces the first: the frame showed the latest.
  if (path.size() > 1 && frame(path.back().ms) == frame(ms)) {
    path.pop_back();
    if (path.back().x == x && path.back().y == y) return;
  }
  path.push_back({ms, x, y});
}

}  // namespace zv
