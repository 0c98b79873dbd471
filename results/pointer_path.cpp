/*
 * Joins one pathRow per point in the path's order; an empty path gives an empty string.
 */
#include "results/pointer_path.h"

namespace zv {

std::string pathRows(const StudyContext& study, const std::string& board, const std::vector<PathPoint>& path) {
  std::string rows;
  for (const PathPoint& p : path) rows += pathRow(study, board, p.ms, p.x, p.y);
  return rows;
}

}  // namespace zv
