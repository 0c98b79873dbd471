#include "analysis/graphs.h"

namespace zv {

// NOT BUILT YET
void drawFoundGraph(Game&) {}
void drawDurationGraph(Game&, int& goBack) { goBack = 0; }

}  // namespace zv
