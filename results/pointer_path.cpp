#include "results/pointer_path.h"

#include <cmath>

#include "results/history.h"

namespace zv {

std::string pathHeader() { return "participant,session,board,ms,x,y\r\n"; }

std::string pathRows(const StudyContext& study, const std::string& board, const std::vector<PathPoint>& path) {
  std::string rows;
  const std::string prefix = csvField(study.participant) + "," + csvField(study.session) + "," + csvField(board) + ",";
  for (const PathPoint& p : path)
    rows += prefix + std::to_string(std::llround(p.ms)) + "," + std::to_string(p.x) + "," + std::to_string(p.y) + "\r\n";
  return rows;
}

}  // namespace zv
