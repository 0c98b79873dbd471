#include "screens/info.h"

namespace zv {

// NOT BUILT YET
void showHelp(Game&) {}
void sprinkleDots(Game&) {}
void showAbout(Game&) {}

}  // namespace zv
