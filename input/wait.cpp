#include "input/wait.h"

namespace zv {

// NOT BUILT YET
void waitForInput(Game&, float&, float&, float&, std::string&) {}
void checkIdle(Game&, float&, float&) {}
void shutdownCountdown(Game&) {}

}  // namespace zv
