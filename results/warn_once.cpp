/*
 * Lets a warning through once per key, by remembering the keys in a mutex-guarded set.
 */
#include "results/warn_once.h"

#include "platform/host/console.h"

namespace zv {

bool WarnOnce::operator()(const std::string& key, const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A key already held makes insert's second false.
  if (!said_.insert(key).second) return false;
  writeDiagnosticLine("zorvandeliskas: warning: " + line);
  return true;
}

WarnOnce& warnOncePerRun() {
  static WarnOnce warn;
  return warn;
}

}  // namespace zv
