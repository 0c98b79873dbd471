/*
 * Reads and writes the game's files straight through POSIX descriptors. GameFiles turns a bare
 * name into a path, which RecordFile and NumberReader open; AppendOnlyFile and WholeFileWriter
 * take a full path. The record, append and reading code opens through openRegular, which turns
 * away whatever is not a regular file, while WholeFileWriter fills a temporary file and renames it
 * over the target. RecordFile and NumberReader throw FileError; the append and whole-file writers
 * return false and keep the reason in problem_. A whole-file write takes effect only when commit
 * succeeds in renaming, so it must come last.
 */
#include "platform/host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "platform/host/sync.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

std::string reason(int error) { return std::strerror(error); }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

std::string printable(std::string_view text) {
  std::string out;
  for (char c : text) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out;
}

bool isPlainFileName(std::string_view name) {
  // The explicit length 3 keeps the NUL in the search set; without it the view would end before
  // it. A separator could lead out of the game's directory, and a NUL would cut the path short at
  // the system call.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) ==
                                                             std::string_view::npos;
}

// Returns "" for a regular file and otherwise words that follow a file's name. The link case can
// only come from an lstat mode, since fstat on an open descriptor sees what the link led to.
std::string kindProblem(mode_t mode) {
  if (S_ISLNK(mode)) return "is a symbolic link";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISDIR(mode)) return reason(EISDIR);
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return S_ISREG(mode) ? "" : "is not a regular file";
}

// Result of openRegular. With fd at 0 or above the caller owns the descriptor and must close it;
// at -1, problem says why.
struct Opened {
  int fd = -1;
  int error = 0;        // errno of a failed open; 0 when it opened something else than a file
  std::string problem;  // why it failed, in the system's words
};

// Opens without blocking (a FIFO in the file's place must not hang the game) and accepts
// regular files only.
Opened openRegular(const fs::path& path, int flags) {
  Opened o;
  // The mode 0666, less the umask, counts only when the flags hold O_CREAT. O_CLOEXEC keeps the
  // descriptor out of programs started later.
  o.fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (o.fd < 0) {
    o.error = errno;
    // With O_NOFOLLOW, ELOOP is how open reports a link as the last part of the path. Without that
    // flag it means links that never end, so the system's words stay.
    o.problem = o.error == ELOOP && (flags & O_NOFOLLOW) ? "is a symbolic link" : reason(o.error);
    return o;
  }
  struct stat st {};
  if (::fstat(o.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // The error stays 0 here, so callers that test for ENOENT, ELOOP or a permission error do not
    // take a FIFO or device for one of those. If fstat failed, the zeroed mode yields "is not a
    // regular file".
    o.problem = kindProblem(st.st_mode);
    ::close(o.fd);
    o.fd = -1;
    return o;
  }
  ::fcntl(o.fd, F_SETFL, ::fcntl(o.fd, F_GETFL) & ~O_NONBLOCK);
  return o;
}

// Also serves as a marker: RecordFile::write and WholeFileWriter::commit compare problem texts
// with it to tell a link from other causes.
constexpr const char* kLinkRefused = "is a symbolic link; the game writes no file through a link";

// Only these errors let RecordFile fall back to reading; others, such as a directory in the file's
// place, end its constructor with a FileError.
bool refusedForPermission(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

// ---- GameFiles ---------------------------------------------------------------------------------

GameFiles::GameFiles(fs::path directory) : dir_(std::move(directory)) {}

// Finds the entry for a name written in any case. With "HIST.DAT" and "hist.dat" both present,
// asking for "Hist.dat" gives "HIST.DAT", as 'H' (72) sorts before 'h' (104). With no match the
// exact path comes back, so a file created there gets the name as asked.
fs::path GameFiles::resolve(std::string_view name) const {
  if (!isPlainFileName(name))
    throw FileError(name.empty() ? "(no name)" : printable(name), "not a plain file name");
  fs::path exact = dir_ / name;
  std::error_code ec;
  // symlink_status looks at the link itself, so a link that leads nowhere still counts as the
  // exact match and is not passed over for another spelling.
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  // Several entries may differ only in case; the first in name order is taken so the choice is stable.
  std::string best;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (equalIgnoringCase(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  return best.empty() ? exact : dir_ / best;
}

bool GameFiles::exists(std::string_view name) const {
  std::error_code ec;
  // Unlike the check in resolve, this follows links: a link that leads to no file gives false. A
  // name that is not plain still throws.
  return fs::exists(resolve(name), ec);
}

// ---- RecordFile --------------------------------------------------------------------------------

RecordFile::RecordFile(const GameFiles& files, std::string_view name) : name_(name) {
  fs::path path = files.resolve(name);
  // Tries for full access first, creating a missing file. The later branches settle for a
  // read-only descriptor and leave the reason in writeProblem_, which write throws when it is
  // called.
  Opened rw = openRegular(path, O_RDWR | O_CREAT | O_NOFOLLOW);
  if (rw.fd >= 0) {
    fd_ = rw.fd;
    writable_ = true;
    return;
  }
  if (rw.error == ELOOP) {
    // Read through the link, as any reader may; a write through it is refused.
    Opened ro = openRegular(path, O_RDONLY);
    if (ro.fd < 0)
      throw FileError(name_, std::string(kLinkRefused) + " (" +
                                 (ro.error == ENOENT               ? std::string("it leads to no file")
                                  : ro.problem.starts_with("is ") ? "what it leads to " + ro.problem
                                                                  : "what it leads to cannot be opened: " + ro.problem) +
                                 ")");
    fd_ = ro.fd;
    writeProblem_ = kLinkRefused;
    return;
  }
  if (!refusedForPermission(rw.error)) throw FileError(name_, "cannot open: " + rw.problem);
  Opened ro = openRegular(path, O_RDONLY | O_NOFOLLOW);
  if (ro.fd < 0) {
    // In a directory that may not be written, creating a missing file fails with a permission
    // error and this second open with ENOENT. The message then says "cannot create" with the first
    // open's reason, which is the one that matters.
    bool missing = ro.error == ENOENT;
    throw FileError(name_, (missing ? "cannot create: " : "cannot open: ") + rw.problem);
  }
  fd_ = ro.fd;
  writeProblem_ = rw.problem;
}

RecordFile::~RecordFile() { close(); }

// May be called again, as the destructor does: fd_ goes to -1 so that a number the system has
// since given to another file is not closed.
void RecordFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Records count from 1, so record 1 starts at byte 0 and record 3 at 2 * kRecordLength. The cast
// comes before the multiplication so that the product is worked out in off_t, not int.
off_t RecordFile::offsetOf(int record) const {
  if (fd_ < 0) throw FileError(name_, "the file is closed");
  if (record < 1) throw FileError(name_, "record " + std::to_string(record) + " does not exist");
  return static_cast<off_t>(record - 1) * kRecordLength;
}

// Repeats short reads until width bytes are in or the file ends. What lies past the end is filled
// with zeros, so a record never written reads as 0 rather than as an error.
void RecordFile::read(int record, void* dst, size_t width) {
  off_t offset = offsetOf(record);
  auto* out = static_cast<unsigned char*>(dst);
  size_t done = 0;
  while (done < width) {
    ssize_t got = ::pread(fd_, out + done, width - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileError(name_, "cannot read: " + reason(errno));
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  std::fill(out + done, out + width, 0);  // beyond the end of the file
}

// Writes at the record's own offset, so records may be written in any order; a gap left before a
// record past the old end reads back as zeros.
void RecordFile::write(int record, const void* src, size_t width) {
  off_t offset = offsetOf(record);
  if (!writable_)
    throw FileError(name_, writeProblem_ == kLinkRefused ? writeProblem_ : "cannot write: " + writeProblem_);
  const auto* in = static_cast<const unsigned char*>(src);
  size_t done = 0;
  while (done < width) {
    ssize_t put = ::pwrite(fd_, in + done, width - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) throw FileError(name_, "cannot write: " + reason(errno));
    done += static_cast<size_t>(put);
  }
  // On disk at once: the program may be switched off right after.
  if (syncToDisk(fd_) != 0 && errno != EINVAL) throw FileError(name_, "cannot write: " + reason(errno));
}

int16_t RecordFile::readInt16(int record) {
  unsigned char b[2];
  read(record, b, sizeof b);
  // The low byte comes first whatever the machine's own order: bytes FE FF make 0xFFFE, which is
  // -2 as a signed 16-bit number.
  return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

void RecordFile::writeInt16(int record, int16_t value) {
  auto bits = static_cast<uint16_t>(value);
  const unsigned char b[2] = {static_cast<unsigned char>(bits & 0xFF), static_cast<unsigned char>(bits >> 8)};
  write(record, b, sizeof b);
}

float RecordFile::readSingle(int record) {
  unsigned char b[4];
  read(record, b, sizeof b);
  // Puts the four bytes together low byte first and takes the bits as an IEEE single: 00 00 80 3F
  // gives 0x3F800000, which is 1.0.
  uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
                  static_cast<uint32_t>(b[3]) << 24;
  return std::bit_cast<float>(bits);
}

// ---- AppendOnlyFile ----------------------------------------------------------------------------

AppendOnlyFile::AppendOnlyFile(const fs::path& path) {
  // Reading is needed besides appending, because lastByte and dropUnendedTail look at what the
  // file already holds.
  constexpr int kFlags = O_RDWR | O_APPEND | O_NOFOLLOW;
  // Opened without O_CREAT first, so that the constructor learns whether it made the file itself.
  // Only then does createdIn_ name a directory for sync to write out.
  Opened o = openRegular(path, kFlags);
  if (o.fd < 0 && o.error == ENOENT) {
    o = openRegular(path, kFlags | O_CREAT | O_EXCL);
    if (o.fd >= 0) createdIn_ = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // Made by someone else in between: open theirs.
    else if (o.error == EEXIST) o = openRegular(path, kFlags);
  }
  if (o.fd < 0) {
    fail(o.error == ELOOP ? kLinkRefused : o.problem);
    return;
  }
  fd_ = o.fd;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    fail(reason(errno));
    ::close(fd_);
    fd_ = -1;
    return;
  }
  size_ = st.st_size;
}

AppendOnlyFile::~AppendOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Keeps the latest problem, unlike WholeFileWriter::fail, and returns false so that callers can
// return its result directly.
bool AppendOnlyFile::fail(const std::string& problem) {
  problem_ = problem;
  return false;
}

std::optional<char> AppendOnlyFile::lastByte() const {
  char last = 0;
  if (fd_ < 0 || size_ == 0 || ::pread(fd_, &last, 1, size_ - 1) != 1) return std::nullopt;
  return last;
}

// Cuts off a last row that has no line end, so the next append starts on a line of its own. An
// empty file, or one ending in '\n', is left as it is.
bool AppendOnlyFile::dropUnendedTail() {
  if (fd_ < 0) return fail("the file is closed");
  auto last = lastByte();
  if (!last || *last == '\n') return true;
  // Back to just past the last line end (or to nothing): rows are short, so read back in chunks.
  char buf[4096];
  off_t end = size_;
  off_t keep = 0;
  while (end > 0) {
    off_t from = std::max<off_t>(0, end - static_cast<off_t>(sizeof buf));
    ssize_t got = ::pread(fd_, buf, static_cast<size_t>(end - from), from);
    if (got < 0) return fail(reason(errno));
    if (got == 0) break;
    const char* hit = static_cast<const char*>(::memrchr(buf, '\n', static_cast<size_t>(got)));
    if (hit) {
      // For "a\nbc" the size is 4 and the line end is at index 1, so keep is 2 and the file is cut
      // to "a\n". If no chunk holds a line end, keep stays 0.
      keep = from + (hit - buf) + 1;
      break;
    }
    end = from;
  }
  if (::ftruncate(fd_, keep) != 0) return fail(reason(errno));
  size_ = keep;
  return true;
}

// Adds data at the end, and to size_ only once all of it is written. Until then size_ is the
// length to cut back to if a write fails halfway.
bool AppendOnlyFile::append(std::string_view data, bool sync) {
  if (fd_ < 0) return fail("the file is closed");
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing sets no errno, so it is reported as a full disk.
      int error = n < 0 ? errno : ENOSPC;
      // Whole or not at all: what went in of it is taken back out.
      if (done > 0 && ::ftruncate(fd_, size_) != 0) return fail(reason(error) + "; a cut row is left: " + reason(errno));
      return fail(reason(error));
    }
    done += static_cast<size_t>(n);
  }
  size_ += static_cast<off_t>(data.size());
  return !sync || this->sync();
}

bool AppendOnlyFile::sync() {
  if (fd_ < 0) return fail("the file is closed");
  if (syncToDisk(fd_) != 0) return fail(reason(errno));
  // A new file's name is kept in its directory, so that is synced too, once. createdIn_ is cleared
  // only on success; after a failure the next sync tries again.
  if (!createdIn_.empty()) {
    std::string problem;
    if (!syncDirectory(createdIn_, problem)) return fail(problem);
    createdIn_.clear();
  }
  return true;
}

bool AppendOnlyFile::close() {
  if (fd_ < 0) return true;
  int result = ::close(fd_);
  fd_ = -1;
  return result == 0 || fail(reason(errno));
}

// ---- DirectoryLock -----------------------------------------------------------------------------

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

// Leaves in text whatever was read before a failure, so callers must go by the result.
bool readFileAtMost(const fs::path& path, size_t limit, std::string& text, std::string& problem) {
  // Only a regular file: a FIFO would hang the start.
  Opened o = openRegular(path, O_RDONLY);
  if (o.fd < 0) {
    problem = "cannot be read: " + o.problem;
    return false;
  }
  int fd = o.fd;
  text.clear();
  char buf[65536];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem = std::string("cannot be read: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    // Checked before the chunk is added, so text never grows past limit; a file of exactly limit
    // bytes is accepted.
    if (text.size() + static_cast<size_t>(got) > limit) {
      problem = "too large: more than " + std::to_string(limit) + " bytes";
      ::close(fd);
      return false;
    }
    text.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  return true;
}

// Sorted because a directory lists its entries in no set order. A directory that cannot be opened
// gives an empty list, and a link to a directory counts as one.
std::vector<std::string> subdirectoryNames(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool syncDirectory(const fs::path& directory, std::string& problem) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    problem = "cannot sync the directory: " + reason(errno);
    return false;
  }
  // Some file systems cannot sync a directory (EINVAL); their entries need no sync.
  bool ok = syncToDisk(fd) == 0 || errno == EINVAL;
  if (!ok) problem = "cannot sync the directory: " + reason(errno);
  ::close(fd);
  return ok;
}

std::string notRegularProblem(const fs::path& path) {
  struct stat st {};
  // lstat judges the entry itself, not what a link leads to. When it fails, as for a path where
  // nothing exists yet, the answer is "", so a new file may be made there.
  if (::lstat(path.c_str(), &st) != 0) return {};
  return kindProblem(st.st_mode);
}

namespace {

constexpr size_t kWriteChunk = 1 << 16;

// A bare "a.csv" has no parent part, and an empty path cannot be opened, so "." stands for the
// current directory.
fs::path directoryOf(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

// Why the whole file may not be put at `path`: a link is never written through, and a FIFO, a
// device or a socket is never replaced by a file (renamed over, a device node would be gone).
std::string refusedPlace(const fs::path& path) {
  std::string kind = notRegularProblem(path);
  // This text must stay the same as the one kindProblem returns for a link, or links would get the
  // wrong message and commit would refuse them.
  if (kind == "is a symbolic link") return kLinkRefused;
  if (kind.empty() || kind == reason(EISDIR)) return kind;
  return kind + "; the game replaces only a regular file";
}

}  // namespace

// Makes the temporary file, by default beside the target, since rename cannot move a file from one
// file system to another. For "out/res.csv", process 42 and serial 0 it is
// "out/.res.csv.42.0.tmp"; leftTemporariesOf relies on this form.
WholeFileWriter::WholeFileWriter(const fs::path& path, const fs::path& temporary) : path_(path) {
  if (std::string refused = refusedPlace(path); !refused.empty()) {
    fail(refused);
    return;
  }
  // Shared by all writers of the process, so two of them on the same path get different temporary
  // names. It also moves on after each name already taken.
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = temporary;
    if (temporary_.empty()) {
      // Appended piece by piece: GCC 12 takes `"." + std::string` for an overlapping copy.
      std::string name = ".";
      name += path.filename().string();
      name += '.';
      name += std::to_string(::getpid());
      name += '.';
      name += std::to_string(serial++);
      name += ".tmp";
      temporary_ = directoryOf(path) / name;
    }
    // Exclusively, never through a link planted under the temporary name.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ >= 0) break;
    if (errno != EEXIST) {
      fail(reason(errno));
      // Cleared so that the destructor does not unlink an entry this writer did not make.
      temporary_.clear();
      return;
    }
    // A leftover under a name of our own making (or a link planted there): the entry goes, not
    // what it may point to.
    if (!temporary.empty() && ::unlink(temporary_.c_str()) != 0 && errno != ENOENT) {
      fail(reason(errno));
      temporary_.clear();
      return;
    }
  }
  if (fd_ < 0) {
    fail("cannot make a temporary file");
    temporary_.clear();
  }
}

// Without a successful rename the temporary file is removed and the target stays as it was.
WholeFileWriter::~WholeFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool WholeFileWriter::fail(const std::string& problem) {
  // The first problem is kept: write and commit after a failure report "the file is closed", which
  // must not hide the real cause.
  if (problem_.empty()) problem_ = problem;
  return false;
}

bool WholeFileWriter::flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(reason(n < 0 ? errno : ENOSPC));
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool WholeFileWriter::write(std::string_view data) {
  if (fd_ < 0 || !problem_.empty()) return fail("the file is closed");
  // Gathers small pieces and hands them to the system once 65536 bytes or more are waiting, so
  // true does not mean the data is in the temporary file yet.
  buffer_ += data;
  return buffer_.size() < kWriteChunk || flush();
}

bool WholeFileWriter::commit() {
  if (fd_ < 0 || !problem_.empty()) return fail("the file is closed");
  if (!flush()) return false;
  // The content must be on disk before the rename; otherwise a power cut could leave the new name
  // on a file whose data never arrived.
  if (syncToDisk(fd_) != 0) return fail(reason(errno));
  int result = ::close(fd_);
  fd_ = -1;
  if (result != 0) return fail(reason(errno));
  // A link put in the file's place meanwhile is replaced, not written through: rename never
  // follows one. A FIFO or a device put there meanwhile is kept.
  if (std::string kind = refusedPlace(path_); !kind.empty() && kind != kLinkRefused) return fail(kind);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) return fail(reason(errno));
  // The temporary name no longer exists, so the destructor has nothing to unlink. Should the
  // directory sync below fail, commit returns false although the new file is already in place.
  temporary_.clear();
  std::string problem;
  return syncDirectory(directoryOf(path_), problem) || fail(problem);
}

std::vector<fs::path> leftTemporariesOf(const fs::path& path) {
  std::string stem(".");
  stem.append(path.filename().string()).append(".");
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directoryOf(path), ec)) {
    // ".<name>.<pid>.<serial>.tmp", as WholeFileWriter names them, and nothing else.
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(stem) || !name.ends_with(".tmp")) continue;
    // For "res.csv" and ".res.csv.42.0.tmp" the stem takes 9 of the 17 characters and ".tmp" 4,
    // which leaves the 4 of "42.0".
    std::string_view middle = std::string_view(name).substr(stem.size(), name.size() - stem.size() - 4);
    size_t dot = middle.find('.');
    auto digits = [](std::string_view s) {
      return !s.empty() && s.size() <= 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Both parts must be digits, so for a path "res" the entry ".res.csv.42.0.tmp" is passed over:
    // its middle "csv.42.0" starts with "csv".
    if (dot == std::string_view::npos || !digits(middle.substr(0, dot)) || !digits(middle.substr(dot + 1))) continue;
    if (std::stoll(std::string(middle.substr(0, dot))) == ::getpid()) continue;  // this program's own, perhaps at work
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    found.push_back(entry.path());
  }
  return found;
}

void removeLeftTemporaries(const fs::path& path) {
  for (const fs::path& t : leftTemporariesOf(path)) ::unlink(t.c_str());
}

bool replaceFileWhole(const fs::path& path, std::string_view data, std::string& problem,
                      const fs::path& temporaryName) {
  WholeFileWriter out(path, temporaryName);
  bool ok = out.isOpen() && out.write(data) && out.commit();
  if (!ok) problem = out.problem();
  return ok;
}

// ---- Regular files, read ------------------------------------------------------------------------

std::optional<std::string> readRegularFile(const fs::path& path, std::string& problem, bool* missing) {
  Opened o = openRegular(path, O_RDONLY);
  // Set whatever the outcome, and true only for ENOENT, so a caller can tell a file not there yet
  // from one that cannot be read.
  if (missing) *missing = o.error == ENOENT;
  if (o.fd < 0) {
    problem = o.problem;
    return std::nullopt;
  }
  std::string text;
  char buf[kWriteChunk];
  for (;;) {
    ssize_t got = ::read(o.fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      problem = "cannot read: " + reason(errno);
      ::close(o.fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buf, static_cast<size_t>(got));
  }
  ::close(o.fd);
  return text;
}

// ---- NumberReader ------------------------------------------------------------------------------

namespace {

constexpr size_t kMaxItemLength = 256;
constexpr size_t kShownItemLength = 20;

bool isBlank(int c) { return c == ' ' || c == '\t'; }
bool isLineEnd(int c) { return c == '\r' || c == '\n'; }
bool endsItem(int c) { return c == EOF || c == ',' || isBlank(c) || isLineEnd(c); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Cuts to 20 bytes before replacing unprintable ones; "..." is added only when something was left
// out.
std::string shown(std::string_view text) {
  bool cut = text.size() > kShownItemLength;
  return "\"" + printable(text.substr(0, kShownItemLength)) + (cut ? "...\"" : "\"");
}

// Optional sign, digits with an optional fraction, optional exponent (E or D).
bool isDecimalNumber(std::string_view s) {
  size_t i = 0;
  // Moves i past a run of digits and returns how many there were.
  auto digits = [&] {
    size_t from = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t whole = digits();
  size_t fraction = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    fraction = digits();
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
  if (whole + fraction == 0) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

}  // namespace

NumberReader::NumberReader(const GameFiles& files, std::string_view name) : name_(name) {
  Opened o = openRegular(files.resolve(name), O_RDONLY);
  if (o.fd < 0) throw FileError(name_, "cannot open: " + o.problem);
  int fd = o.fd;
  // On success the stream owns the descriptor and fclose closes both; only when fdopen fails must
  // it be closed here, with errno saved first because close may change it.
  file_ = ::fdopen(fd, "rb");
  if (!file_) {
    int error = errno;
    ::close(fd);
    throw FileError(name_, "cannot open: " + reason(error));
  }
}

NumberReader::~NumberReader() { close(); }

void NumberReader::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

// Puts the character back for the next get. One pushed-back character is all that stdio promises,
// and no more is used here.
int NumberReader::peek() {
  int c = get();
  if (c != EOF) std::ungetc(c, file_);
  return c;
}

int NumberReader::get() {
  if (!file_) throw FileError(name_, "the file is closed");
  int c = std::getc(file_);
  // getc returns EOF for a failed read as well; ferror tells them apart, so that a disk error is
  // not taken for the end of the numbers.
  if (c == EOF && std::ferror(file_)) throw FileError(name_, "cannot read: " + reason(errno));
  return c;
}

bool NumberReader::atEnd() { return peek() == EOF; }

void NumberReader::skipBlanks() {
  while (isBlank(peek())) get();
}

void NumberReader::takeLineEnd() {
  // Takes "\r", "\n" or "\r\n" as one line end. The caller must have seen with peek that one is
  // next.
  if (get() == '\r' && peek() == '\n') get();
}

void NumberReader::takeTerminator() {
  int c = peek();
  if (c == ',') {
    get();
  } else if (isLineEnd(c)) {
    takeLineEnd();
  } else if (isBlank(c)) {
    // Blanks, then at most one comma or one line end, make a single separator.
    skipBlanks();
    c = peek();
    if (c == ',') get();
    else if (isLineEnd(c)) takeLineEnd();
  }
}

// Reads one item and the separator after it. "1,,2" gives 1, 0 and 2, as the second call meets a
// comma at once and its text stays empty; "5 , 7" gives 5 and 7. Callers check atEnd first, since
// a call at the end throws.
double NumberReader::next() {
  if (atEnd()) throw FileError(name_, "reading past the end of the file");
  ++items_;
  skipBlanks();
  std::string text;
  while (!endsItem(peek())) {
    text += static_cast<char>(get());
    if (text.size() > kMaxItemLength)
      throw FileError(name_, "item " + std::to_string(items_) + " is longer than " + std::to_string(kMaxItemLength) +
                                 " characters: " + shown(text));
  }
  takeTerminator();
  return valueOf(text);
}

double NumberReader::valueOf(const std::string& text) const {
  if (text.empty()) return 0;
  if (!isDecimalNumber(text)) throw FileError(name_, "item " + std::to_string(items_) + " is not a number: " + shown(text));
  std::string_view digits = text;
  // std::from_chars takes a leading '-' but no '+'. The form was checked above, so a second sign
  // cannot follow.
  if (digits.front() == '+') digits.remove_prefix(1);
  std::string plain(digits);
  // from_chars knows only E and e as exponent marks: "1.5D3" becomes "1.5E3" and gives 1500.
  for (char& c : plain)
    if (c == 'D' || c == 'd') c = 'E';
  double value = 0;
  auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too small for a double reads as zero; too large is an error.
    bool negativeExponent = plain.find("E-") != std::string::npos || plain.find("e-") != std::string::npos;
    if (!negativeExponent) throw FileError(name_, "item " + std::to_string(items_) + " is out of range: " + shown(text));
    return plain.front() == '-' ? -0.0 : 0.0;
  }
  return value;
}

}  // namespace zv
