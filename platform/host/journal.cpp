#include "platform/host/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace zv {

namespace fs = std::filesystem;

#ifdef __EMSCRIPTEN__

// The page may be closed at any moment and its files reach IndexedDB only later: the journal goes
// into localStorage, which takes each line at once.
EM_JS(int, zvweb_journal_append, (const char* name, const char* text, int length), {
  return ZV.journalAppend ? ZV.journalAppend(UTF8ToString(name), UTF8ToString(text, length)) : 0;
});
EM_JS(void, zvweb_journal_clear, (const char* name), {
  if (ZV.journalClear) ZV.journalClear(UTF8ToString(name));
});
EM_JS(void, zvweb_journal_recovered, (const char* name), {
  if (ZV.journalRecovered) ZV.journalRecovered(UTF8ToString(name));
});

Journal::Journal(fs::path directory, std::string name) : directory_(std::move(directory)), name_(std::move(name)) {}
Journal::~Journal() = default;
bool Journal::open() { return true; }

bool Journal::append(std::string_view text) {
  if (zvweb_journal_append(name_.c_str(), text.data(), static_cast<int>(text.size())) == 0) {
    problem_ = "the browser's storage refused the journal";
    return false;
  }
  written_ = true;
  return true;
}

bool Journal::clear() {
  if (written_) zvweb_journal_clear(name_.c_str());
  return true;
}

void Journal::remove() { clear(); }

// The journals of the page's tabs that were closed, "name\x1ftext" each, separated by \x1e.
EM_JS(int, zvweb_journal_left_size, (), {
  return lengthBytesUTF8(ZV.journalLeftText ? ZV.journalLeftText() : "") + 1;
});
EM_JS(void, zvweb_journal_left, (char* out, int size), {
  stringToUTF8(ZV.journalLeftText ? ZV.journalLeftText() : "", out, size);
});

#else

Journal::Journal(fs::path directory, std::string name) : directory_(std::move(directory)), name_(std::move(name)) {}

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool Journal::open() {
  if (fd_ >= 0) return true;
  fs::path path = directory_ / name_;
  fs::path temporary = directory_ / (name_ + ".new");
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

#endif

LeftJournal::LeftJournal(LeftJournal&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), text_(std::move(other.text_)) {
  other.fd_ = -1;
}

LeftJournal::~LeftJournal() {
  if (fd_ >= 0) ::close(fd_);
}

void LeftJournal::remove() {
#ifdef __EMSCRIPTEN__
  // Forgotten by the page once the tables it went into are saved.
  zvweb_journal_recovered(path_.filename().c_str());
#else
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
#endif
}

std::vector<LeftJournal> leftJournals(const fs::path& directory, std::string_view prefix, std::string_view suffix,
                                      const std::string& own) {
  std::vector<LeftJournal> found;
#ifdef __EMSCRIPTEN__
  std::string all(static_cast<size_t>(zvweb_journal_left_size()), '\0');
  zvweb_journal_left(all.data(), static_cast<int>(all.size()));
  all.resize(all.size() - 1);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\x1e', pos);
    if (end == std::string::npos) end = all.size();
    std::string entry = all.substr(pos, end - pos);
    pos = end + 1;
    size_t cut = entry.find('\x1f');
    if (cut == std::string::npos) continue;
    std::string name = entry.substr(0, cut);
    if (name == own || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    found.push_back(LeftJournal(directory / name, -1, entry.substr(cut + 1)));
  }
  return found;
#else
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
#endif
}

}  // namespace zv
