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
};

// --dir wins; else the current directory when it holds the picture files; else the per-user
// directory $XDG_DATA_HOME/zorvandeliskas (default ~/.local/share/zorvandeliskas).
GameDirectoryChoice chooseGameDirectory(const std::optional<std::filesystem::path>& dirOption,
                                        const std::filesystem::path& currentDirectory,
                                        const char* xdgDataHome, const char* home);

// Where the installed picture files are, looked for beside the program and in the install prefix.
std::optional<std::filesystem::path> installedDataDirectory(const std::filesystem::path& executable);

// Makes the per-user directory and copies in the picture files it lacks. Returns "" or a problem.
std::string prepareGameDirectory(const GameDirectoryChoice& choice,
                                 const std::optional<std::filesystem::path>& installed);

// Whether `dir` holds every picture file (names matched without regard to case).
bool holdsPictureFiles(const std::filesystem::path& dir);

}  // namespace zv
