/*
 * Takes an exclusive flock on a directory by polling without blocking until the timeout runs out;
 * locked_ is set only on success, and problem_ holds the reason otherwise.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/files.h"

namespace zv {

DirectoryLock::DirectoryLock(const std::filesystem::path& directory, double timeoutSeconds) {
  fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    problem_ = std::strerror(errno);
    return;
  }
  constexpr int kPauseMicros = 2000;
  // A timeout of 1 second gives 500 attempts 2 ms apart; zero still tries once.
  const int attempts = std::max(1, static_cast<int>(timeoutSeconds * 1e6 / kPauseMicros));
  for (int i = 0; i < attempts; ++i) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      locked_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      problem_ = std::string("cannot lock: ") + std::strerror(errno);
      return;
    }
    ::usleep(kPauseMicros);
  }
  problem_ = "another program has held the directory locked for too long";
}

}  // namespace zv
