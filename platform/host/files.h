// Files of the game directory, DOS-like: names matched without regard to case, random-access
// files of 128-byte records and the sequential number reader; and for the results tables,
// files that only grow, a lock on the directory between programs, and whole-file replacement
// with the directory synced.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// A file error that ends the program with a message naming the file (exit status 1).
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& fileName, const std::string& problem)
      : std::runtime_error(fileName + ": " + problem), fileName_(fileName) {}
  const std::string& fileName() const { return fileName_; }

 private:
  std::string fileName_;
};

class GameFiles {
 public:
  explicit GameFiles(std::filesystem::path directory);
  const std::filesystem::path& directory() const { return dir_; }
  // The path of `name` in the game directory: an existing entry whose name matches without
  // regard to case (an exact match first), or else the name as given. A name with a path
  // separator, "." or ".." or an empty name is refused with FileError.
  std::filesystem::path resolve(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::filesystem::path dir_;
};

constexpr int kRecordLength = 128;

// Random access with 128-byte records. Opening a file that does not exist creates it empty; a
// read-only file opens for reading and refuses writes. A symbolic link in the file's place is read
// through but never written through (a write is refused, naming the link); one that leads nowhere
// is refused at opening. Every write goes to disk at once.
class RecordFile {
 public:
  RecordFile(const GameFiles& files, std::string_view name);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Reads `width` bytes at offset 128*(record-1); bytes beyond the end of the file read as zero.
  void read(int record, void* dst, size_t width);
  // Writes exactly `width` bytes at offset 128*(record-1) and nothing else.
  void write(int record, const void* src, size_t width);
  int16_t readInt16(int record);             // little-endian
  void writeInt16(int record, int16_t value);  // little-endian
  float readSingle(int record);              // little-endian IEEE single
  void close();

 private:
  off_t offsetOf(int record) const;
  std::string name_;
  int fd_ = -1;
  bool writable_ = false;
  std::string writeProblem_;  // why the file opened read-only
};

// A file that only grows, such as a record kept for the players: opened for appending (created
// when missing, never through a symbolic link), every append written in full at its end or not at
// all (a short write is undone). Errors are reported, not thrown, so that a record that cannot be
// kept never stops the game; problem() says why in the system's words.
class AppendOnlyFile {
 public:
  explicit AppendOnlyFile(const std::filesystem::path& path);
  ~AppendOnlyFile();
  AppendOnlyFile(const AppendOnlyFile&) = delete;
  AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  const std::string& problem() const { return problem_; }
  bool empty() const { return size_ == 0; }
  // The last byte of the file; none when it is empty or cannot be read.
  std::optional<char> lastByte() const;
  // Cuts off what follows the file's last line end: a row whose writer died in the middle of it.
  // Only for a file whose writers all end their rows and hold a lock while writing.
  bool dropUnendedTail();
  // With `sync`, the data are on disk before it returns.
  bool append(std::string_view data, bool sync = true);
  bool sync();
  // False when the system reports an error on closing (data may not have been kept).
  bool close();

 private:
  bool fail(const std::string& problem);
  int fd_ = -1;
  off_t size_ = 0;
  std::string problem_;
  // Made by this opening: its directory entry is synced with the first synced append, or a power
  // cut could lose the whole file although its data were synced.
  std::filesystem::path createdIn_;
};

// An exclusive lock on a directory between programs (and between the processes of one), held
// while it lives: what several players' instances share in one directory (check a header, then
// append) happens under it. Waits at most `timeoutSeconds` for another holder (0: one try), so that
// a stuck program elsewhere never hangs the game; locked() is then false and problem() says why.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::filesystem::path& directory, double timeoutSeconds = 5.0);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  bool locked() const { return locked_; }
  const std::string& problem() const { return problem_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
  std::string problem_;
};

// Syncs a directory's entries to disk (after a file was made or renamed in it).
bool syncDirectory(const std::filesystem::path& directory, std::string& problem);

// "is a symbolic link", "is a FIFO", "is a device", "is a directory", "is a socket" for what
// stands at `path` when it is not a regular file; "" for a regular file or nothing.
std::string notRegularProblem(const std::filesystem::path& path);

// A file made whole beside its place and then put there, so that either the old or the new
// contents survive a crash: the data go to a temporary file made exclusively in the same
// directory (`temporary`, or ".<name>.<pid>.<n>.tmp"), which commit() syncs and renames over
// `path`, then syncs the directory. A symbolic link, a FIFO, a device or a socket in `path`'s
// place is refused (and left as it is). Without a commit the temporary file is removed.
class WholeFileWriter {
 public:
  WholeFileWriter(const std::filesystem::path& path, const std::filesystem::path& temporary = {});
  ~WholeFileWriter();
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  const std::string& problem() const { return problem_; }
  bool write(std::string_view data);
  bool commit();

 private:
  bool fail(const std::string& problem);
  bool flush();
  std::filesystem::path path_, temporary_;
  int fd_ = -1;
  std::string buffer_;
  std::string problem_;
};

// The temporary files that WholeFileWriters of `path` in other programs left when they were
// killed (regular files named exactly as WholeFileWriter names them, with another program's id).
// Whether one is still at work is the caller's to know (the directory's lock).
std::vector<std::filesystem::path> leftTemporariesOf(const std::filesystem::path& path);
void removeLeftTemporaries(const std::filesystem::path& path);

// Replaces `path` by a file holding `data`, as WholeFileWriter does.
bool replaceFileWhole(const std::filesystem::path& path, std::string_view data, std::string& problem,
                      const std::filesystem::path& temporary = {});

// Reads a whole regular file (following a link); anything else (a FIFO, a device, a directory) is
// refused without blocking. nullopt with `problem` set when it cannot be read; `missing` tells a
// file that does not exist.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::string& problem,
                                           bool* missing = nullptr);

// Reads a whole file of at most `limit` bytes into `text`. False, with the reason in `problem`,
// when it cannot be read or is larger.
bool readFileAtMost(const std::filesystem::path& path, size_t limit, std::string& text, std::string& problem);

// The names of the directories directly inside dir, sorted; none when it cannot be listed.
std::vector<std::string> subdirectoryNames(const std::filesystem::path& dir);

// Sequential reading of decimal numbers separated by a comma, blanks or a line end (CR LF, CR or
// LF). An empty item reads as 0; text that is not a decimal number is an error naming the item.
class NumberReader {
 public:
  NumberReader(const GameFiles& files, std::string_view name);  // a missing file is an error
  ~NumberReader();
  NumberReader(const NumberReader&) = delete;
  NumberReader& operator=(const NumberReader&) = delete;

  // The next item; an empty item reads as 0. Reading when nothing at all remains is an error.
  double next();
  // Whether nothing but the end of the file remains.
  bool atEnd();
  void close();

 private:
  int peek();
  int get();
  void skipBlanks();
  void takeLineEnd();
  void takeTerminator();
  double valueOf(const std::string& text) const;
  std::string name_;
  std::FILE* file_ = nullptr;
  int items_ = 0;  // items read so far, for messages
};

}  // namespace zv
