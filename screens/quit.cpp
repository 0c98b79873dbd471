#include "screens/quit.h"

namespace zv {

// NOT BUILT YET
void confirmQuit(Game&) {}
void closingCurtain(Game&) {}

}  // namespace zv
