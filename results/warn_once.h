// The results code's one way to say a problem on stderr once instead of at every row.
#pragma once

#include <mutex>
#include <set>
#include <string>

namespace zv {

class WarnOnce {
 public:
  // Writes "zorvandeliskas: warning: <line>" the first time `key` comes; true when it did.
  bool operator()(const std::string& key, const std::string& line);
  bool operator()(const std::string& problem) { return (*this)(problem, problem); }

 private:
  std::mutex mutex_;
  std::set<std::string> said_;
};

// The one shared by the whole run, for what is said once per file.
WarnOnce& warnOncePerRun();

}  // namespace zv
