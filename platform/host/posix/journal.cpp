#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/host/files.h"
#include "platform/host/journal.h"

namespace zv {

namespace fs = std::filesystem;

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool Journal::open() {
  if (fd_ >= 0) return true;
  fs::path path = directory_ / name_;
  fs::path temporary = directory_ / (name_ + ".new");
  // Whatever else stands under its name (a FIFO, a device, a link) is left, not renamed over.
  if (std::string kind = notRegularProblem(path); !kind.empty()) {
    problem_ = "cannot make the journal: " + name_ + " " + kind;
    return false;
  }
  // Locked before it gets its name, so that no other program ever sees it unlocked while this
  // one lives.
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0644);
  if (fd < 0) {
    problem_ = std::string("cannot make the journal: ") + std::strerror(errno);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    problem_ = std::string("cannot make the journal: ") + std::strerror(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  fd_ = fd;
  return true;
}

bool Journal::append(std::string_view text) {
  if (!open()) return false;
  // An append cut short (a full disk) is taken back whole, so that no line is ever glued to a
  // cut one; while it cannot be, nothing more goes in.
  if (torn_ && ::ftruncate(fd_, size_) != 0) return false;
  torn_ = false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      problem_ = std::string("cannot write the journal: ") + std::strerror(n < 0 ? errno : ENOSPC);
      torn_ = done > 0 && ::ftruncate(fd_, size_) != 0;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  size_ += static_cast<long long>(text.size());
  written_ = true;
  return true;
}

bool Journal::clear() {
  if (fd_ < 0 || (!written_ && !torn_)) return true;
  if (::ftruncate(fd_, 0) != 0) {
    problem_ = std::string("cannot empty the journal: ") + std::strerror(errno);
    return false;
  }
  written_ = torn_ = false;
  size_ = 0;
  return true;
}

void Journal::remove() {
  if (fd_ < 0) return;
  // Unlinked while still locked, so no other program takes it up in between.
  ::unlink((directory_ / name_).c_str());
  ::close(fd_);
  fd_ = -1;
  written_ = false;
}

void LeftJournal::remove() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

std::vector<LeftJournal> leftJournals(const fs::path& directory, std::string_view prefix, std::string_view suffix,
                                      const std::string& own) {
  std::vector<LeftJournal> found;
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (entry == own || !entry.starts_with(prefix) || !entry.ends_with(suffix) ||
        entry.size() < prefix.size() + suffix.size())
      continue;
    int fd = ::open(it->path().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);  // not a journal, or its program lives
      continue;
    }
    // Still there under this name once locked: not removed by the program that took it up first.
    struct stat now {};
    if (::stat(it->path().c_str(), &now) != 0 || now.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    std::string text;
    char buf[65536];
    for (;;) {
      ssize_t got = ::read(fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      text.append(buf, static_cast<size_t>(got));
    }
    found.push_back(LeftJournal(it->path(), fd, std::move(text)));
  }
  return found;
}

}  // namespace zv
