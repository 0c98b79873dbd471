// Which directory the game reads its pictures from and keeps its settings and history in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zv {

// The picture and strip files the game reads.
const std::vector<std::string>& gamePictureFiles();

struct GameDirectoryChoice {
  std::filesystem::path directory;
  std::string reason;      // why this one, for --help
  bool perUser = false;    // the per-user directory, to be made and stocked on first use
  bool given = false;      // named with --dir: stocked when it holds none of the pictures
};

// --dir wins; else the current directory when it holds the picture files; else the per-user
// directory $XDG_DATA_HOME/zorvandeliskas (default ~/.local/share/zorvandeliskas).
GameDirectoryChoice chooseGameDirectory(const std::optional<std::filesystem::path>& dirOption,
                                        const std::filesystem::path& currentDirectory,
                                        const char* xdgDataHome, const char* home);

// Where the installed picture files are, looked for beside the program and in the install prefix.
std::optional<std::filesystem::path> installedDataDirectory(const std::filesystem::path& executable);
// The places installedDataDirectory looks in, in its order.
std::vector<std::filesystem::path> installedDataCandidates(const std::filesystem::path& executable);

// Makes the per-user directory and copies in the picture files it lacks or holds cut short (the
// start of the picture only); with `refresh`, also those that differ from the installed ones.
// Settings, results and every other file are left alone. Two games may do it at once. A directory
// given with --dir is made and stocked in the same way when it holds none of the pictures (and
// left alone when it holds any). Returns "" or a problem; `lookedIn` names, for the problem of no
// pictures at all, where they were looked for.

std::string prepareGameDirectory(const GameDirectoryChoice& choice,
                                 const std::optional<std::filesystem::path>& installed, bool refresh = false,
                                 const std::string& lookedIn = {});

// The temporary name a copy of picture `name` is written under before it is renamed into place:
// ".<name>.<pid>.part". One left by an interrupted copy is removed at the next stocking.
std::string partialCopyName(const std::string& name, long pid);

// Whether `dir` holds every picture file (names matched without regard to case).
bool holdsPictureFiles(const std::filesystem::path& dir);

}  // namespace zv
