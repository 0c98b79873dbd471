// Text read a line at a time, so that a table of any size is read in constant memory.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zv {

// Where lines come from: a file or a text in memory.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line without its line end (LF, or CR LF); false at the end. `terminated` says
  // whether the line ended with a line end (the last line of a file cut short has none). A line
  // longer than the limit is given cut to it, with `tooLong` set.
  virtual bool next(std::string& line, bool& terminated, bool& tooLong) = 0;
  // Why reading stopped early; empty when it reached the end.
  virtual const std::string& problem() const = 0;
};

// The longest line kept whole; longer ones are cut (their rest is skipped).
inline constexpr size_t kLongestLine = 1 << 20;

class TextLines : public LineSource {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}
  bool next(std::string& line, bool& terminated, bool& tooLong) override;
  const std::string& problem() const override { return problem_; }

 private:
  std::string_view text_;
  size_t at_ = 0;
  std::string problem_;
};

// A regular file read in blocks. Anything else in its place (a FIFO, a device, a directory) is
// refused when opened, so that a reader never hangs or reads without end.
class FileLines : public LineSource {
 public:
  explicit FileLines(const std::filesystem::path& path);
  ~FileLines() override;
  FileLines(const FileLines&) = delete;
  FileLines& operator=(const FileLines&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // No entry at all by that name (as opposed to one that cannot be read).
  bool missing() const { return missing_; }
  bool next(std::string& line, bool& terminated, bool& tooLong) override;
  const std::string& problem() const override { return problem_; }

 private:
  bool fill();
  int fd_ = -1;
  bool missing_ = false;
  bool atEnd_ = false;
  std::string buffer_;
  size_t at_ = 0;
  std::string problem_;
};

}  // namespace zv
