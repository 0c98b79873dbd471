/*
 * Creates a log file, appends to it and syncs it to disk. Errors end up in problem_ through
 * fail(), and a failed write also closes the file, so later append() and sync() calls return false
 * at once.
 */
#include "platform/host/line_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/host/files.h"
#include "platform/host/sync.h"

namespace zv {

namespace fs = std::filesystem;

LineLog::LineLog(const fs::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) fail(std::strerror(errno));
}

LineLog::~LineLog() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineLog::fail(const std::string& problem) {
  problem_ = problem;
  return false;
}

bool LineLog::append(std::string_view data) {
  if (fd_ < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The error text is taken before close(), which may change errno. Closing for good keeps a
      // later line from being glued to one cut short.
      fail(std::strerror(errno));
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  size_ += static_cast<off_t>(data.size());
  return true;
}

bool LineLog::sync() {
  if (fd_ < 0) return false;
  if (syncRecordLog(fd_) != 0) return fail(std::strerror(errno));
  if (!directorySynced_) {
    // The file is new: its directory entry goes to disk once, or a power cut could lose it whole.
    std::string problem;
    fs::path dir = path_.parent_path().empty() ? fs::path(".") : path_.parent_path();
    if (!syncDirectory(dir, problem)) return fail(problem);
    // Set only after success, so a failed directory sync is tried again at the next sync().
    directorySynced_ = true;
  }
  return true;
}

}  // namespace zv
