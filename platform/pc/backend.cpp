/*
 * Supplies the default wall clock, keeping fractions of a second.
 */
#include "platform/pc/backend.h"

#include <chrono>

namespace zv {

double Backend::unixSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace zv
