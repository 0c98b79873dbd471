/*
 * Cuts text into lines, from memory or from a file read in blocks, with takeLine() setting the
 * rules for both. FileLines::next() tries takeLine() on its buffer and calls fill() while no whole
 * line is there, until the end of the file makes the rest the last line. at_ marks how much of the
 * buffer is used up; fill() drops that part before it reads on.
 */
#include "platform/host/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zv {

namespace {

constexpr size_t kBlock = 1 << 16;

// Takes the line that starts at `at` out of `text`: up to a LF, or to the end when `final`.
// Returns false when no whole line is there yet.
bool takeLine(std::string_view text, size_t& at, bool final, std::string& line, bool& terminated, bool& tooLong) {
  size_t end = text.find('\n', at);
  // An unfinished line waits for more data, unless it already passes the limit: waiting longer
  // would let the buffer grow with the line.
  if (end == std::string_view::npos && !final && text.size() - at <= kLongestLine) return false;
  terminated = end != std::string_view::npos;
  size_t stop = terminated ? end : text.size();
  size_t length = stop - at;
  tooLong = length > kLongestLine;
  line.assign(text.substr(at, tooLong ? kLongestLine : length));
  // A CR goes only as part of CR LF. It counts towards the limit: 1048576 bytes and a CR make
  // 1048577, so that line is cut.
  if (!tooLong && terminated && !line.empty() && line.back() == '\r') line.pop_back();
  at = terminated ? end + 1 : stop;
  return true;
}

}  // namespace

bool TextLines::next(std::string& line, bool& terminated, bool& tooLong) {
  if (at_ >= text_.size()) return false;
  return takeLine(text_, at_, true, line, terminated, tooLong);
}

FileLines::FileLines(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO without a writer returns at once and the type check below
  // can refuse it.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    missing_ = errno == ENOENT;
    problem_ = std::strerror(errno);
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem_ = S_ISFIFO(st.st_mode)                            ? "is a FIFO, not a regular file"
               : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "is a device, not a regular file"
               : S_ISDIR(st.st_mode)                        ? std::strerror(EISDIR)
               : S_ISSOCK(st.st_mode)                       ? "is a socket, not a regular file"
                                                            : "is not a regular file";
    ::close(fd_);
    fd_ = -1;
    return;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

FileLines::~FileLines() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileLines::fill() {
  if (fd_ < 0 || atEnd_) return false;
  buffer_.erase(0, at_);
  at_ = 0;
  size_t had = buffer_.size();
  buffer_.resize(had + kBlock);
  ssize_t got;
  do {
    got = ::read(fd_, buffer_.data() + had, kBlock);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    if (got < 0) problem_ = std::strerror(errno);
    // A read error ends the input too: what is already buffered still comes out, and problem_
    // tells the two cases apart.
    atEnd_ = true;
    buffer_.resize(had);
    return false;
  }
  buffer_.resize(had + static_cast<size_t>(got));
  return true;
}

bool FileLines::next(std::string& line, bool& terminated, bool& tooLong) {
  if (fd_ < 0) return false;
  for (;;) {
    if (at_ < buffer_.size() && takeLine(buffer_, at_, atEnd_, line, terminated, tooLong)) {
      if (tooLong && !terminated) {
        // The rest of an over-long line is skipped up to its line end.
        for (;;) {
          size_t end = buffer_.find('\n', at_);
          if (end != std::string::npos) {
            at_ = end + 1;
            terminated = true;
            break;
          }
          at_ = buffer_.size();
          if (!fill()) break;
        }
      }
      return true;
    }
    // A failed fill() sets atEnd_, so any rest goes round once more and comes out as the last
    // line.
    if (!fill() && at_ >= buffer_.size()) return false;
  }
}

}  // namespace zv
