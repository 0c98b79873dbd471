#include "screens/title.h"

namespace zv {

// NOT BUILT YET
void runTitleScreen(Game&) {}
void runStarfield(Game&) {}
void dissolveTitle(Game&) {}

}  // namespace zv
