#include "platform/host/files.h"

namespace zv {

// One program per page, and its file calls never interleave: nothing to lock against.
DirectoryLock::DirectoryLock(const std::filesystem::path&, double) { locked_ = true; }

}  // namespace zv
