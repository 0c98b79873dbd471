/*
 * Answers questions about files through error codes, so a missing or unreadable path becomes
 * false, nullopt or, for the room check, true.
 */
#include "platform/host/file_reads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace zv {

namespace fs = std::filesystem;

std::optional<std::string> readFirstLine(const fs::path& file, size_t limit) {
  // O_NONBLOCK keeps a FIFO with no writer from hanging the open; pread then fails on it, which
  // gives nullopt.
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

bool roomForCopyOf(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec) return true;
  auto room = fs::space(file.parent_path().empty() ? fs::path(".") : file.parent_path(), ec);
  // A file of 8 MiB needs 9 MiB and 64 KiB free; an error from space counts as room enough.
  return ec || room.available >= size + size / 8 + 65536;
}

}  // namespace zv
