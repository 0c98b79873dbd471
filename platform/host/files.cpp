#include "platform/host/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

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
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) ==
                                                             std::string_view::npos;
}

// Opens without blocking (a FIFO in the file's place must not hang the game) and accepts
// regular files only; returns -1 with errno set otherwise.
int openRegular(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool refusedForPermission(int error) { return error == EACCES || error == EPERM || error == EROFS; }

#ifdef __EMSCRIPTEN__
// The page keeps its files in IndexedDB. A system sync there would write the whole directory at
// once, over what another tab of the page saved; the page's own save queue (which merges those
// rows first) is asked instead, at once.
EM_JS(void, zvweb_request_save, (), {
  if (typeof ZV !== 'undefined' && ZV.saveIfChanged) ZV.saveIfChanged();
});
int syncToDisk(int) {
  zvweb_request_save();
  return 0;
}
#else
int syncToDisk(int fd) { return ::fsync(fd); }
#endif

}  // namespace

// ---- GameFiles ---------------------------------------------------------------------------------

GameFiles::GameFiles(fs::path directory) : dir_(std::move(directory)) {}

fs::path GameFiles::resolve(std::string_view name) const {
  if (!isPlainFileName(name))
    throw FileError(name.empty() ? "(no name)" : printable(name), "not a plain file name");
  fs::path exact = dir_ / name;
  std::error_code ec;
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
  return fs::exists(resolve(name), ec);
}

// ---- RecordFile --------------------------------------------------------------------------------

RecordFile::RecordFile(const GameFiles& files, std::string_view name) : name_(name) {
  fs::path path = files.resolve(name);
  fd_ = openRegular(path, O_RDWR | O_CREAT);
  if (fd_ >= 0) {
    writable_ = true;
    return;
  }
  int openError = errno;
  if (!refusedForPermission(openError)) throw FileError(name_, "cannot open: " + reason(openError));
  fd_ = openRegular(path, O_RDONLY);
  if (fd_ < 0) {
    bool missing = errno == ENOENT;
    throw FileError(name_, (missing ? "cannot create: " : "cannot open: ") + reason(openError));
  }
  writeProblem_ = reason(openError);
}

RecordFile::~RecordFile() { close(); }

void RecordFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

off_t RecordFile::offsetOf(int record) const {
  if (fd_ < 0) throw FileError(name_, "the file is closed");
  if (record < 1) throw FileError(name_, "record " + std::to_string(record) + " does not exist");
  return static_cast<off_t>(record - 1) * kRecordLength;
}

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

void RecordFile::write(int record, const void* src, size_t width) {
  off_t offset = offsetOf(record);
  if (!writable_) throw FileError(name_, "cannot write: " + writeProblem_);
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
  uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
                  static_cast<uint32_t>(b[3]) << 24;
  return std::bit_cast<float>(bits);
}

// ---- AppendOnlyFile ----------------------------------------------------------------------------

AppendOnlyFile::AppendOnlyFile(const fs::path& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd_ < 0 && errno == ENOENT) {
    fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ >= 0) createdIn_ = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // Made by someone else in between: open theirs.
    else if (errno == EEXIST) fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  }
  if (fd_ < 0) {
    fail(reason(errno));
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    fail("not a regular file");
    ::close(fd_);
    fd_ = -1;
    return;
  }
  size_ = st.st_size;
}

AppendOnlyFile::~AppendOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool AppendOnlyFile::fail(const std::string& problem) {
  problem_ = problem;
  return false;
}

std::optional<char> AppendOnlyFile::lastByte() const {
  char last = 0;
  if (fd_ < 0 || size_ == 0 || ::pread(fd_, &last, 1, size_ - 1) != 1) return std::nullopt;
  return last;
}

bool AppendOnlyFile::append(std::string_view data) {
  if (fd_ < 0) return fail("the file is closed");
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(reason(errno));
    done += static_cast<size_t>(n);
  }
  if (syncToDisk(fd_) != 0) return fail(reason(errno));
  size_ += static_cast<off_t>(data.size());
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

DirectoryLock::DirectoryLock(const fs::path& directory, double timeoutSeconds) {
#ifdef __EMSCRIPTEN__
  // One program per page, and its file calls never interleave: nothing to lock against.
  (void)directory;
  (void)timeoutSeconds;
  locked_ = true;
#else
  fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    problem_ = reason(errno);
    return;
  }
  constexpr int kPauseMicros = 2000;
  const int attempts = std::max(1, static_cast<int>(timeoutSeconds * 1e6 / kPauseMicros));
  for (int i = 0; i < attempts; ++i) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      locked_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      problem_ = "cannot lock: " + reason(errno);
      return;
    }
    ::usleep(kPauseMicros);
  }
  problem_ = "another program has held the directory locked for too long";
#endif
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool readFileAtMost(const fs::path& path, size_t limit, std::string& text, std::string& problem) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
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

bool replaceFileWhole(const fs::path& path, std::string_view data, std::string& problem,
                      const fs::path& temporaryName) {
  fs::path temporary = temporaryName;
  if (temporary.empty()) {
    temporary = path;
    temporary += ".tmp";
  }
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    problem = reason(errno);
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok && syncToDisk(fd) != 0) ok = false;
  if (!ok) problem = reason(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    problem = reason(errno);
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    problem = reason(errno);
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  return syncDirectory(dir, problem);
}

// ---- NumberReader ------------------------------------------------------------------------------

namespace {

constexpr size_t kMaxItemLength = 256;
constexpr size_t kShownItemLength = 20;

bool isBlank(int c) { return c == ' ' || c == '\t'; }
bool isLineEnd(int c) { return c == '\r' || c == '\n'; }
bool endsItem(int c) { return c == EOF || c == ',' || isBlank(c) || isLineEnd(c); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string shown(std::string_view text) {
  bool cut = text.size() > kShownItemLength;
  return "\"" + printable(text.substr(0, kShownItemLength)) + (cut ? "...\"" : "\"");
}

// Optional sign, digits with an optional fraction, optional exponent (E or D).
bool isDecimalNumber(std::string_view s) {
  size_t i = 0;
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
  int fd = openRegular(files.resolve(name), O_RDONLY);
  if (fd < 0) throw FileError(name_, "cannot open: " + reason(errno));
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

int NumberReader::peek() {
  int c = get();
  if (c != EOF) std::ungetc(c, file_);
  return c;
}

int NumberReader::get() {
  if (!file_) throw FileError(name_, "the file is closed");
  int c = std::getc(file_);
  if (c == EOF && std::ferror(file_)) throw FileError(name_, "cannot read: " + reason(errno));
  return c;
}

bool NumberReader::atEnd() { return peek() == EOF; }

void NumberReader::skipBlanks() {
  while (isBlank(peek())) get();
}

void NumberReader::takeLineEnd() {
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
  if (digits.front() == '+') digits.remove_prefix(1);
  std::string plain(digits);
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
