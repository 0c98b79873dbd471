#include "screens/hint.h"

namespace zv {

// NOT BUILT YET
void showHintScreen(Game&) {}

}  // namespace zv
