// The file of a session record: a log written one line at a time as things happen.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

// A file that grows one line at a time. Every append is one write at the file's end, held back
// nowhere in the program, so a crash loses at most what was being written; sync() puts what was
// written on disk. Errors are reported, not thrown: a record that cannot be kept never stops the
// game.
class LineLog {
 public:
  // Creates the file; one already there is not touched (the log is then not open).
  explicit LineLog(const std::filesystem::path& path);
  ~LineLog();
  LineLog(const LineLog&) = delete;
  LineLog& operator=(const LineLog&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  const std::string& problem() const { return problem_; }
  const std::filesystem::path& path() const { return path_; }
  // Bytes written so far.
  off_t size() const { return size_; }
  bool append(std::string_view data);
  bool sync();

 private:
  bool fail(const std::string& problem);
  std::filesystem::path path_;
  int fd_ = -1;
  off_t size_ = 0;
  std::string problem_;
  bool directorySynced_ = false;
};

}  // namespace zv
