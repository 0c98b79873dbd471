/*
 * Picks the directory the game works in and stocks it. chooseGameDirectory only decides, from the
 * option, the current directory and the environment; prepareGameDirectory acts on its answer, and
 * only when perUser is set. installedDataDirectory finds the source of the copies, and
 * holdsPictureFiles is the test both searches share.
 */
#include "platform/game_dir.h"

#include <system_error>

#include "platform/files.h"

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
  // The option wins without a look at the disk, so the directory need not exist or hold the
  // pictures.
  if (dirOption) return {*dirOption, "given with --dir", false};
  if (holdsPictureFiles(currentDirectory))
    return {currentDirectory, "the current directory holds the picture files", false};
  fs::path base;
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (xdgDataHome && *xdgDataHome && fs::path(xdgDataHome).is_absolute()) base = xdgDataHome;
  else if (home && *home) base = fs::path(home) / ".local" / "share";
  else base = currentDirectory;
  return {base / "zorvandeliskas", "the per-user game directory", true};
}

std::optional<fs::path> installedDataDirectory(const fs::path& executable) {
  std::error_code ec;
  // Links are resolved first, so a link to the program still leads to its real place:
  // /opt/z/bin/prog looks in /opt/z/bin/game, then in /opt/z/share/zorvandeliskas.
  fs::path exeDir = fs::weakly_canonical(executable, ec).parent_path();
  const fs::path candidates[] = {exeDir / "game", exeDir.parent_path() / "share" / "zorvandeliskas",
                                 fs::path(ZV_INSTALL_DATADIR)};
  for (const auto& c : candidates)
    if (holdsPictureFiles(c)) return c;
  return std::nullopt;
}

std::string prepareGameDirectory(const GameDirectoryChoice& choice, const std::optional<fs::path>& installed) {
  if (!choice.perUser) return {};
  std::error_code ec;
  fs::create_directories(choice.directory, ec);
  if (ec) return choice.directory.string() + ": cannot create: " + ec.message();
  if (!installed) return {};
  GameFiles target(choice.directory);
  GameFiles source(*installed);
  for (const auto& name : gamePictureFiles()) {
    // A file already there is not overwritten, so the player's own copy stays, and a run that
    // failed halfway is completed by the next one.
    if (fs::exists(target.resolve(name), ec)) continue;
    fs::copy_file(source.resolve(name), choice.directory / name, ec);
    if (ec) return (choice.directory / name).string() + ": cannot copy: " + ec.message();
  }
  return {};
}

}  // namespace zv
