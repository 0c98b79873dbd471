/*
 * Makes, stocks and clears away the directories replays play in. The name carries the whole
 * protocol: make() writes this process's id into it, and removeLeftScratchDirectories() reads it
 * back through scratchOwner() to learn whether the maker still runs. In the normal course the
 * ScratchDirectory object deletes its own tree, so the sweep matters only after a process died
 * without running destructors.
 */
#include "platform/host/replay_scratch.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/host/game_dir.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

fs::path temporaryDirectory() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : base;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetterOrDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The process id in a scratch directory's name, or 0 when the name is not one.
long scratchOwner(const std::string& name) {
  const std::string prefix = kScratchPrefix;
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::string rest = name.substr(prefix.size());
  size_t digits = 0;
  while (digits < rest.size() && isDigit(rest[digits])) ++digits;
  // After the prefix, "4121-aB3xYz" has 4 digits and 11 characters: the digits, the '-' and six
  // more. At most 9 digits keep the id within a 32-bit pid_t, and a leading zero is refused
  // because std::to_string never writes one.
  if (digits == 0 || digits > 9 || rest[0] == '0' || rest.size() != digits + 7 || rest[digits] != '-') return 0;
  for (size_t i = digits + 1; i < rest.size(); ++i)
    if (!isLetterOrDigit(rest[i])) return 0;
  return std::strtol(rest.c_str(), nullptr, 10);
}

}  // namespace

std::optional<ScratchDirectory> ScratchDirectory::make(std::string& problem) {
  std::string pattern =
      (temporaryDirectory() / (kScratchPrefix + std::to_string(static_cast<long>(::getpid())) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
  if (!::mkdtemp(pattern.data())) {
    problem = pattern + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return ScratchDirectory(fs::path(pattern));
}

ScratchDirectory::~ScratchDirectory() {
  // A moved-from object has an empty path and must delete nothing.
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::optional<ScratchDirectory> makeReplayDirectory(const std::optional<fs::path>& pictures, std::string& problem) {
  std::optional<ScratchDirectory> scratch = ScratchDirectory::make(problem);
  if (!scratch) return std::nullopt;
  // If stocking fails, returning destroys scratch, which removes the half-filled directory.
  problem = prepareGameDirectory({scratch->path(), "a replay's scratch directory", true}, pictures);
  if (!problem.empty()) return std::nullopt;
  return scratch;
}

int removeLeftScratchDirectories(fs::path base) {
  if (base.empty()) base = temporaryDirectory();
  std::error_code ec;
  fs::directory_iterator it(base, ec), end;
  int removed = 0;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    const long owner = scratchOwner(path.filename().string());
    // This process's own directories may be in use by a live replay.
    if (owner <= 0 || owner == static_cast<long>(::getpid())) continue;
    // A directory of this user's, not a link: a name alone could lead anywhere.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // Only when no process of that id runs (one that does, of whatever user, may be its maker).
    if (::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) continue;
    std::error_code removing;
    // A tree removed only in part is not counted, and the sweep goes on.
    if (fs::remove_all(path, removing) > 0 && !removing) ++removed;
  }
  return removed;
}

}  // namespace zv
