/*
 * Backends that do not override unixSeconds get the host's wall clock.
 */
#include "platform/pc/backend.h"

#include "platform/host/system_time.h"

namespace zv {

double Backend::unixSeconds() { return unixSecondsNow(); }

}  // namespace zv
