/*
 * Opening a path always fails here, with the reason in problem.
 */
#include "platform/host/desktop.h"

namespace zv {

bool openWithDesktop(const std::filesystem::path&, std::string& problem) {
  problem = "no desktop in a web page";
  return false;
}

}  // namespace zv
