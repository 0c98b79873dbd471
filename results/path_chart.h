// The pointer's path of one board drawn over its 100 buttons: coloured from the board's start to
// its end, each find marked where it was pressed. SVG text, as the report's other charts, kept
// small: the report of a long history holds several of them.
#pragma once

#include <string>
#include <vector>

#include "results/report_data.h"

namespace zv {

// The colours of the path from its start to its end, in equal parts of the board's time.
const std::vector<std::string>& pathColours();

// `numbered`: the buttons carry their numbers (the latest board's chart).
std::string pathChart(const BoardPath& path, const std::string& title, bool numbered);

}  // namespace zv
