// Choosing and stocking the game directory.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/game_dir.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

struct Dirs {
  fs::path root = fs::temp_directory_path() / ("zv-gamedir-" + std::to_string(::getpid()));
  Dirs() {
    fs::remove_all(root);
    fs::create_directories(root / "cwd");
    fs::create_directories(root / "installed");
    for (const auto& name : gamePictureFiles()) std::ofstream(root / "installed" / name) << "0,5\r\n";
  }
  ~Dirs() { fs::remove_all(root); }
};

TEST(GameDirectory, DirOptionThenPicturesHereThenPerUser) {
  Dirs d;
  auto given = chooseGameDirectory(fs::path("/x/y"), d.root / "cwd", "/data", "/home/p");
  EXPECT_EQ(given.directory, fs::path("/x/y"));
  EXPECT_FALSE(given.perUser);

  auto xdg = chooseGameDirectory(std::nullopt, d.root / "cwd", "/data", "/home/p");
  EXPECT_EQ(xdg.directory, fs::path("/data/zorvandeliskas"));
  EXPECT_TRUE(xdg.perUser);
  auto home = chooseGameDirectory(std::nullopt, d.root / "cwd", nullptr, "/home/p");
  EXPECT_EQ(home.directory, fs::path("/home/p/.local/share/zorvandeliskas"));
  auto relative = chooseGameDirectory(std::nullopt, d.root / "cwd", "rel", "/home/p");
  EXPECT_EQ(relative.directory, fs::path("/home/p/.local/share/zorvandeliskas"));

  // The picture files in the current directory, in other letter case, keep the game there.
  for (const auto& name : gamePictureFiles()) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::ofstream(d.root / "cwd" / upper) << "0,5\r\n";
  }
  auto here = chooseGameDirectory(std::nullopt, d.root / "cwd", "/data", "/home/p");
  EXPECT_EQ(here.directory, d.root / "cwd");
  EXPECT_FALSE(here.perUser);
}

TEST(GameDirectory, PerUserDirectoryIsMadeAndStockedOnce) {
  Dirs d;
  auto choice = chooseGameDirectory(std::nullopt, d.root / "cwd", (d.root / "xdg").c_str(), nullptr);
  ASSERT_TRUE(choice.perUser);
  EXPECT_EQ(prepareGameDirectory(choice, d.root / "installed"), "");
  EXPECT_TRUE(holdsPictureFiles(choice.directory));
  // A file the player already has is kept.
  std::ofstream(choice.directory / "Bixm1.dat") << "mine";
  EXPECT_EQ(prepareGameDirectory(choice, d.root / "installed"), "");
  std::ifstream in(choice.directory / "Bixm1.dat");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "mine");
}

}  // namespace
}  // namespace zv
