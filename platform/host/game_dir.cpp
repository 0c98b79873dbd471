#include "platform/host/game_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/host/files.h"

#ifndef ZV_INSTALL_DATADIR
#define ZV_INSTALL_DATADIR "/usr/local/share/zorvandeliskas"
#endif

namespace zv {

namespace fs = std::filesystem;

const std::vector<std::string>& gamePictureFiles() {
  static const std::vector<std::string> names = {"Bixm1.dat",   "Bixm2.dat",  "Bixm3.dat", "Bixm4.dat",
                                                 "Bixklau.dat", "BIXekm.dat", "Bixku.dat"};
  return names;
}

bool holdsPictureFiles(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return false;
  GameFiles files(dir);
  for (const auto& name : gamePictureFiles())
    if (!fs::is_regular_file(files.resolve(name), ec)) return false;
  return true;
}

GameDirectoryChoice chooseGameDirectory(const std::optional<fs::path>& dirOption, const fs::path& currentDirectory,
                                        const char* xdgDataHome, const char* home) {
  if (dirOption) return {*dirOption, "given with --dir", false, true};
  if (holdsPictureFiles(currentDirectory))
    return {currentDirectory, "the current directory holds the picture files", false};
  fs::path base;
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (xdgDataHome && *xdgDataHome && fs::path(xdgDataHome).is_absolute()) base = xdgDataHome;
  else if (home && *home) base = fs::path(home) / ".local" / "share";
  else base = currentDirectory;
  return {base / "zorvandeliskas", "the per-user game directory", true};
}

std::vector<fs::path> installedDataCandidates(const fs::path& executable) {
  std::error_code ec;
  fs::path exeDir = fs::weakly_canonical(executable, ec).parent_path();
  return {exeDir / "game", exeDir.parent_path() / "share" / "zorvandeliskas", fs::path(ZV_INSTALL_DATADIR)};
}

std::optional<fs::path> installedDataDirectory(const fs::path& executable) {
  for (const auto& c : installedDataCandidates(executable))
    if (holdsPictureFiles(c)) return c;
  return std::nullopt;
}

namespace {

constexpr std::string_view kPartSuffix = ".part";

// Only a regular file is read: a FIFO or a device in a picture's place must not hang the start.
std::optional<std::string> contents(const fs::path& path, std::string& problem) {
  return readRegularFile(path, problem);
}

bool holdsAnyPicture(const fs::path& dir) {
  std::error_code ec;
  GameFiles files(dir);
  for (const auto& name : gamePictureFiles())
    if (fs::exists(fs::symlink_status(files.resolve(name), ec))) return true;
  return false;
}

// A copy is written under a temporary name, synced, and renamed into place, so the picture file
// is either whole or absent, whenever the game is stopped.
std::string copyWhole(const std::string& bytes, const fs::path& dir, const std::string& name, const fs::path& target) {
  std::string problem;
  if (replaceFileWhole(target, bytes, problem, dir / partialCopyName(name, static_cast<long>(::getpid())))) return {};
  return (dir / name).string() + ": cannot copy: " + problem;
}

// What an interrupted copy left: a temporary file of this game's form for one of the pictures.
bool isPartialCopy(const std::string& entry) {
  if (!entry.starts_with('.') || !entry.ends_with(kPartSuffix)) return false;
  for (const auto& name : gamePictureFiles()) {
    std::string head = "." + name + ".";
    if (entry.size() > head.size() + kPartSuffix.size() && entry.starts_with(head)) return true;
  }
  return false;
}

}  // namespace

std::string partialCopyName(const std::string& name, long pid) {
  return "." + name + "." + std::to_string(pid) + std::string(kPartSuffix);
}

std::string prepareGameDirectory(const GameDirectoryChoice& choice, const std::optional<fs::path>& installed,
                                 bool refresh, const std::string& lookedIn) {
  std::error_code ec;
  if (choice.given) {
    if (fs::is_directory(choice.directory, ec) && holdsAnyPicture(choice.directory)) return {};
    if (!installed) {
      std::string names;
      for (const auto& name : gamePictureFiles()) names += (names.empty() ? "" : ", ") + name;
      return choice.directory.string() + ": holds none of the picture files (" + names +
             ") and no copies of them were found" + (lookedIn.empty() ? "" : " in " + lookedIn);
    }
    refresh = false;
  } else if (!choice.perUser) {
    return {};
  }
  fs::create_directories(choice.directory, ec);
  if (ec) return choice.directory.string() + ": cannot create: " + ec.message();
  if (!installed) return {};
  // One try: another game holding the lock is no reason to keep the window waiting, and its
  // leftovers are removed at a later start.
  DirectoryLock lock(choice.directory, 0);
  // With the lock held no other game is copying, so every temporary file is a leftover.
  if (lock.locked()) {
    for (const auto& entry : fs::directory_iterator(choice.directory, ec))
      if (isPartialCopy(entry.path().filename().string())) fs::remove(entry.path(), ec);
  }
  GameFiles target(choice.directory);
  GameFiles source(*installed);
  for (const auto& name : gamePictureFiles()) {
    fs::path have = target.resolve(name);
    fs::path from = source.resolve(name);
    bool exists = fs::exists(have, ec);
    if (exists && !refresh) {
      // A copy at least as long as the picture is whole, or the player's own: kept unread.
      std::error_code haveError, fromError;
      auto haveSize = fs::file_size(have, haveError);
      auto fromSize = fs::file_size(from, fromError);
      if (!haveError && !fromError && haveSize >= fromSize) continue;
    }
    std::string problem;
    auto wanted = contents(from, problem);
    if (!wanted) return from.string() + ": cannot be read: " + problem;
    if (exists) {
      // A link there is the player's own and is kept; a FIFO or a device is refused.
      std::string kind = notRegularProblem(have);
      if (kind == "is a symbolic link") continue;
      if (!kind.empty()) return have.string() + ": " + kind + ": refused";
      auto old = contents(have, problem);
      if (old && *old == *wanted) continue;
      // A copy cut short by an older game, or by a crash before it was synced, is the start of
      // the picture; a different file is the player's own and is kept unless refreshing.
      bool cutShort = old && old->size() < wanted->size() && wanted->compare(0, old->size(), *old) == 0;
      if (!refresh && !cutShort) continue;
    }
    problem = copyWhole(*wanted, choice.directory, name, exists ? have : choice.directory / name);
    if (!problem.empty()) return problem;
  }
  return {};
}

}  // namespace zv
