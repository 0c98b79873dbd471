#include "platform/host/file_reads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace zv {

namespace fs = std::filesystem;

std::optional<std::string> readWholeFile(const fs::path& file, std::string* problem) {
  auto fail = [&] {
    if (problem) *problem = std::strerror(errno);
    return std::nullopt;
  };
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail();
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      ::close(fd);
      errno = error;
      return fail();
    }
    if (got == 0) break;
    text.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  return text;
}

std::optional<std::string> readFirstLine(const fs::path& file, size_t limit) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text(limit, '\0');
  ssize_t got = ::pread(fd, text.data(), text.size(), 0);
  ::close(fd);
  if (got < 0) return std::nullopt;
  text.resize(static_cast<size_t>(got));
  size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

bool writeWholeFile(const fs::path& file, std::string_view data, std::string& problem) {
  std::ofstream o(file, std::ios::binary | std::ios::trunc);
  o << data;
  o.flush();
  if (!o) {
    problem = std::strerror(errno);
    return false;
  }
  return true;
}

bool pathExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool isDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool isNonEmptyRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec)) && fs::is_regular_file(path, ec) && fs::file_size(path, ec) != 0;
}

}  // namespace zv
