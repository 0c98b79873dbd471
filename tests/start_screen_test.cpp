#include "menus/start_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "board/buttons.h"
#include "platform/host/diagnostics.h"
#include "platform/host/game_dir.h"
#include "tests/support/rig.h"
#include "tests/support/start_screen_rig.h"

namespace zv {
namespace {

std::string fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int16_t storedValue(const std::string& bytes, size_t offset) {
  return static_cast<int16_t>(static_cast<uint8_t>(bytes.at(offset)) |
                              (static_cast<uint8_t>(bytes.at(offset + 1)) << 8));
}

// A settings file of `size` bytes; the bytes the game never touches hold a filler.
void writeSettingsFile(const std::filesystem::path& dir, int16_t analysis, int16_t layout,
                       size_t size = 130, char filler = '\0') {
  std::string bytes(size, filler);
  bytes[0] = static_cast<char>(analysis & 0xFF);
  bytes[1] = static_cast<char>((analysis >> 8) & 0xFF);
  bytes[128] = static_cast<char>(layout & 0xFF);
  bytes[129] = static_cast<char>((layout >> 8) & 0xFF);
  std::ofstream(dir / "DORaz.dat", std::ios::binary) << bytes;
}

// Pixels of the 11x14 mark box at (x, y) in colour 7: the plus of a shown mark.
int plusPixels(const Screen& s, int x, int y) {
  int n = 0;
  for (int dx = 0; dx <= 10; ++dx)
    for (int dy = 0; dy <= 13; ++dy) n += s.readPixel(x + dx, y + dy) == 7;
  return n;
}

bool boxIsPlain(const Screen& s, int x, int y) {
  for (int dx = 0; dx <= 10; ++dx)
    for (int dy = 0; dy <= 13; ++dy)
      if (s.readPixel(x + dx, y + dy) != 1) return false;
  return true;
}

enum Mark { kAnalysis, kSpiral, kSplit };
constexpr int kMarkY[] = {129, 161, 193};
constexpr int kMarkX = 147;

// Runs the start screen alone, with the start-screen rows as start-up writes them.
struct StartRun : StartScreenRig {
  explicit StartRun(RigOptions o = {},
                    const std::function<void(const std::filesystem::path&)>& prepare = {})
      : StartScreenRig(std::move(o), prepare) {
    rig.run(3);
  }
  const Screen& screen() { return rig.screen(); }
  std::filesystem::path settings() { return rig.directory() / "DORaz.dat"; }
  void keys(const std::string& k) {
    rig.type(k);
    rig.run(1);
  }
  void press(const std::string& k) {
    rig.key(k);
    rig.run(1);
  }
  void click(int x, int y) {
    rig.click(x, y);
    rig.run(1);
  }
  bool markShown(Mark m) { return plusPixels(screen(), kMarkX, kMarkY[m]) > 0; }
  bool markPlain(Mark m) { return boxIsPlain(screen(), kMarkX, kMarkY[m]); }
  bool optionsPageShown() { return screen().readPixel(140, 86) == 0 && screen().readPixel(200, 150) != 8; }
};

TEST(StartScreen, FirstRunCreatesTheSettingsFileAndWritesOnlyTwoValues) {
  StartRun s;
  ASSERT_TRUE(std::filesystem::exists(s.settings()));
  EXPECT_EQ(std::filesystem::file_size(s.settings()), 0u);
  s.rig.screenshot("start_screen");
  s.keys("N");
  ASSERT_TRUE(s.optionsPageShown());
  EXPECT_TRUE(s.markPlain(kAnalysis));
  EXPECT_TRUE(s.markPlain(kSpiral));
  EXPECT_TRUE(s.markShown(kSplit));
  s.rig.screenshot("start_screen_options");
  s.keys("3");
  ASSERT_TRUE(s.returned);
  EXPECT_EQ(s.g().level, 3);
  EXPECT_EQ(s.g().layoutMode, 0);
  std::string bytes = fileBytes(s.settings());
  ASSERT_EQ(bytes.size(), 130u);
  EXPECT_EQ(storedValue(bytes, 0), 0);
  EXPECT_EQ(storedValue(bytes, 128), 0);
}

// A picture folder that a player has played in: their settings, results history and a stray file
// lie beside the pictures. A test's fresh directory gets the pictures only, so the first run is
// still a first run.
TEST(StartScreen, FixtureTakesOnlyThePicturesFromAPlayedInFolder) {
  namespace fs = std::filesystem;
  fs::path played = fs::path(testing::TempDir()) / ("zv-played-" + std::to_string(::getpid()));
  fs::remove_all(played);
  fs::create_directories(played);
  copyPictureFiles({}, played);
  writeSettingsFile(played, 1, 1);
  std::ofstream(played / "rezultatai.csv", std::ios::binary) << "started,level\r\n2026-01-05T10:00:00+01:00,1\r\n";
  std::ofstream(played / "notes.txt") << "mine";

  RigOptions o;
  o.pictureSource = played;
  {
    StartRun s(o);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(s.rig.directory())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = gamePictureFiles();
    expected.push_back("DORaz.dat");  // made empty by the start screen
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(fs::file_size(s.settings()), 0u);
    s.keys("N");
    EXPECT_TRUE(s.markPlain(kAnalysis));
    EXPECT_TRUE(s.markShown(kSplit));
  }
  // The player's folder is left as it was.
  EXPECT_EQ(storedValue(fileBytes(played / "DORaz.dat"), 0), 1);
  EXPECT_TRUE(fs::exists(played / "rezultatai.csv"));
  fs::remove_all(played);
}

TEST(StartScreen, OptionsSwitchAndPersistAcrossRuns) {
  StartRun first;
  first.keys("NaL");
  EXPECT_TRUE(first.markShown(kAnalysis));
  EXPECT_TRUE(first.markShown(kSpiral));
  EXPECT_TRUE(first.markPlain(kSplit));
  first.keys("1");
  ASSERT_TRUE(first.returned);
  EXPECT_EQ(first.g().level, 1);
  std::string bytes = fileBytes(first.settings());
  EXPECT_EQ(storedValue(bytes, 0), 1);
  EXPECT_EQ(storedValue(bytes, 128), 1);

  RigOptions sameDirectory;
  sameDirectory.directory = first.rig.directory();
  StartRun s(sameDirectory);
  EXPECT_EQ(s.g().analysisOn, 1);
  EXPECT_EQ(s.g().layoutMode, 1);
  s.keys("n");
  EXPECT_TRUE(s.markShown(kAnalysis));
  EXPECT_TRUE(s.markShown(kSpiral));
  s.keys("Ae");
  EXPECT_TRUE(s.markPlain(kAnalysis));
  EXPECT_TRUE(s.markPlain(kSpiral));
  EXPECT_TRUE(s.markShown(kSplit));
  s.keys("P");
  ASSERT_TRUE(s.returned);
  EXPECT_EQ(s.g().level, 1);  // "P" keeps the level
  bytes = fileBytes(s.settings());
  EXPECT_EQ(storedValue(bytes, 0), 0);
  EXPECT_EQ(storedValue(bytes, 128), 0);
}

TEST(StartScreen, OptionKeysDoNothingUntilThePageIsShown) {
  StartRun s;
  std::vector<uint8_t> before(s.screen().pixels(), s.screen().pixels() + kScreenWidth * kScreenHeight);
  s.keys("AL3E0");
  EXPECT_FALSE(s.returned);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), s.screen().pixels()));
  EXPECT_EQ(s.g().analysisOn, 0);
  EXPECT_EQ(s.g().layoutMode, 0);
  s.keys("N");
  std::vector<uint8_t> shown(s.screen().pixels(), s.screen().pixels() + kScreenWidth * kScreenHeight);
  s.keys("N");  // nothing when the page is already shown
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), s.screen().pixels()));
  s.keys("P");
  ASSERT_TRUE(s.returned);
  EXPECT_EQ(s.g().level, 1);
}

TEST(StartScreen, AnalysisSwitchFromAnUnmarkedStoredValueGoesToZeroAndOnlyItsBytesChange) {
  StartRun t({}, [](const std::filesystem::path& dir) { writeSettingsFile(dir, 5, 7, 200, 'z'); });
  t.keys("N");
  EXPECT_TRUE(t.markPlain(kAnalysis));
  EXPECT_TRUE(t.markShown(kSplit));  // any layout but 1 is the split layout
  t.keys("A");
  EXPECT_EQ(t.g().analysisOn, 0);
  EXPECT_TRUE(t.markPlain(kAnalysis));
  t.keys("P");
  ASSERT_TRUE(t.returned);
  std::string bytes = fileBytes(t.settings());
  ASSERT_EQ(bytes.size(), 200u);
  EXPECT_EQ(storedValue(bytes, 0), 0);
  EXPECT_EQ(storedValue(bytes, 128), 7);
  EXPECT_EQ(bytes.substr(2, 126), std::string(126, 'z'));
  EXPECT_EQ(bytes.substr(130), std::string(70, 'z'));
}

// A settings file that cannot be written ends the program with an error naming it.
TEST(StartScreen, SettingsFileThatCannotBeWrittenIsAFileError) {
  StartRun s;
  std::filesystem::remove(s.settings());
  std::filesystem::create_directory(s.settings());
  s.keys("P");
  EXPECT_FALSE(s.returned);
  ASSERT_TRUE(s.rig.ended());
  EXPECT_EQ(s.rig.exitCode(), 1);
  EXPECT_NE(s.rig.failure().find("DORaz.dat"), std::string::npos) << s.rig.failure();
}

struct LevelClick {
  int x, y, level;
};

class StartLevelClicks : public ::testing::TestWithParam<LevelClick> {};

TEST_P(StartLevelClicks, ChooseTheLevelOfTheRowHit) {
  StartRun s;
  s.click(195, 39);  // the options page button
  ASSERT_TRUE(s.optionsPageShown());
  s.click(GetParam().x, GetParam().y);
  ASSERT_TRUE(s.returned);
  EXPECT_EQ(s.g().level, GetParam().level);
  EXPECT_EQ(std::filesystem::file_size(s.settings()), 130u);
}

INSTANTIATE_TEST_SUITE_P(StartScreen, StartLevelClicks,
                         ::testing::Values(LevelClick{300, 98, 1}, LevelClick{300, 118, 2},
                                           LevelClick{300, 127, 3},  // row 116's bottom line is inside row 117
                                           LevelClick{300, 150, 4}, LevelClick{300, 166, 5},
                                           LevelClick{300, 182, 6}, LevelClick{300, 198, 7},
                                           LevelClick{300, 214, 8}, LevelClick{300, 230, 9},
                                           LevelClick{300, 250, 10}));

TEST(StartScreen, DigitKeysChooseLevelsOnceThePageIsShown) {
  for (auto [key, level] : {std::pair{"5", 5}, std::pair{"9", 9}, std::pair{"0", 10}}) {
    StartRun s;
    s.keys(std::string("N") + key);
    ASSERT_TRUE(s.returned) << key;
    EXPECT_EQ(s.g().level, level);
  }
}

struct Wipe {
  const char* name;
  int x, y;         // a click here, or
  std::string key;  // this key
  bool wipes;
};

void PrintTo(const Wipe& c, std::ostream* os) { *os << c.name; }

class StartPageWipes : public ::testing::TestWithParam<Wipe> {};

TEST_P(StartPageWipes, OnlyAClickOnNoButtonOrAnUnassignedKeyWipeThePage) {
  const Wipe& w = GetParam();
  StartRun s;
  s.keys("N");
  ASSERT_TRUE(s.optionsPageShown());
  if (!w.key.empty())
    s.press(w.key);
  else
    s.click(w.x, w.y);
  EXPECT_FALSE(s.returned);
  EXPECT_EQ(s.optionsPageShown(), !w.wipes);
  if (w.wipes) {
    for (int x = 140; x <= 353; x += 3)
      for (int y = 86; y <= 264; y += 3) ASSERT_EQ(s.screen().readPixel(x, y), 8) << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    StartScreen, StartPageWipes,
    ::testing::Values(Wipe{"ClickOnBackground", 500, 300, "", true},
                      Wipe{"ClickOnALevelOutline", 254, 150, "", true},
                      Wipe{"ClickOnTheColumnHead", 193, 100, "", false},
                      Wipe{"UnassignedKey", 0, 0, "x", true},
                      Wipe{"ExtendedKey", 0, 0, std::string("\0H", 2), true},
                      Wipe{"OptionsKeyAgain", 0, 0, "N", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartScreen, QuitDialogOpensOnBAndEscAndDeclineGoesOnWaiting) {
  for (const char* key : {"B", "b", "\x1b"}) {
    StartRun s;
    s.press(key);
    EXPECT_EQ(s.screen().readPixel(150, 130), 15) << "dialog frame for " << int(key[0]);
    s.press("n");
    EXPECT_FALSE(s.rig.ended());
    EXPECT_NE(s.screen().readPixel(150, 130), 15);
    s.keys("N1");
    EXPECT_TRUE(s.returned);
  }
  StartRun s;
  s.click(420, 39);  // the quit button
  s.press("T");
  s.rig.run(3);  // the closing curtain
  EXPECT_TRUE(s.rig.ended());
  EXPECT_EQ(s.rig.exitCode(), 0);
  EXPECT_EQ(std::filesystem::file_size(s.settings()), 0u);
}

// With only the right button held a key sets no code, so the last one is acted on again.
TEST(StartScreen, KeyWithRightButtonHeldRepeatsThePreviousCommand) {
  StartRun s;
  s.keys("NA");
  EXPECT_EQ(s.g().analysisOn, 1);
  s.rig.setButtons(2);
  s.rig.run(0.5);  // passes that see the right button alone change nothing
  EXPECT_EQ(s.g().analysisOn, 1);
  s.press("x");
  EXPECT_EQ(s.g().analysisOn, 0);
  EXPECT_TRUE(s.markPlain(kAnalysis));
  s.rig.setButtons(0);
  s.rig.run(0.5);
  s.keys("P");
  ASSERT_TRUE(s.returned);
  EXPECT_EQ(storedValue(fileBytes(s.settings()), 0), 0);
}

// A key with the left button held is a press at the pointer; only a lower-case "p" still leaves.
// The key and the press are given while the face's strip slides, so that the first pass after
// it reads both together.
TEST(StartScreen, LowerCasePLeavesEvenWhenTheLeftButtonIsHeld) {
  for (auto [key, leaves] : {std::pair{"P", false}, std::pair{"p", true}}) {
    StartRun s;
    s.rig.click(606, 446);
    s.rig.run(0.1);
    s.rig.move(500, 300);
    s.rig.key(key);
    s.rig.setButtons(1);
    s.rig.run(2);
    EXPECT_EQ(s.returned, leaves) << key;
  }
}

TEST(StartScreen, HelpRedrawsTheScreenWithoutTheOptionsPage) {
  StartRun s;
  s.keys("N");
  s.press("T");
  s.press(" ");  // leaves the help text
  s.rig.run(3);
  EXPECT_FALSE(s.optionsPageShown());
  EXPECT_EQ(s.screen().readPixel(300, 39) != 8, true);  // the top buttons are back
  s.keys("A3");
  EXPECT_FALSE(s.returned);
  EXPECT_EQ(s.g().analysisOn, 0);
}

TEST(StartScreen, FaceSlidesItsStripOutAndWipesIt) {
  StartRun s;
  size_t tonesBefore = s.rig.backend().tones().size();
  s.rig.click(606, 446);
  // Until the strip's head has slid out nearly to its far end.
  bool lit = s.rig.runUntil(
      [&] {
        for (int x = 527; x <= 535; ++x)
          for (int y = 440; y <= 456; ++y)
            if (s.screen().readPixel(x, y) == 7) return true;
        return false;
      },
      5);
  EXPECT_TRUE(lit);
  s.rig.screenshot("start_screen_face_strip");
  s.rig.run(3);
  for (int x = 527; x <= 583; ++x)
    for (int y = 440; y <= 456; ++y) ASSERT_EQ(s.screen().readPixel(x, y), 8) << x << "," << y;
  const auto& tones = s.rig.backend().tones();
  ASSERT_GE(tones.size(), tonesBefore + 2);
  EXPECT_EQ(tones[tonesBefore].frequency, 3500);
  EXPECT_EQ(tones.back().frequency, 2500);
  EXPECT_FALSE(s.returned);
  EXPECT_FALSE(s.rig.ended());
}

struct StripFile {
  int numbers;
  bool ok;
};

class StartStripFiles : public ::testing::TestWithParam<StripFile> {};

// A strip must end exactly after some pass; one that runs out inside a pass is a file error.
ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
TEST_P(StartStripFiles, EndExactlyOrFailNamingTheFile) {
  StartRun s;
  std::string text;
  for (int i = 0; i < GetParam().numbers; ++i) text += (i ? "," : "") + std::string(i % 3 ? "0" : "1");
  std::ofstream(s.rig.directory() / "Bixku.dat", std::ios::binary) << text;
  s.click(606, 446);
  s.rig.run(3);
  if (GetParam().ok) {
    EXPECT_FALSE(s.rig.ended());
  } else {
    EXPECT_TRUE(s.rig.ended());
    EXPECT_EQ(s.rig.exitCode(), 1);
    EXPECT_NE(s.rig.failure().find("Bixku.dat"), std::string::npos);
  }
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

INSTANTIATE_TEST_SUITE_P(StartScreen, StartStripFiles,
                         ::testing::Values(StripFile{17 * 5, true}, StripFile{17 * 9, true},
                                           StripFile{17 * 7, false}, StripFile{17 * 5 - 1, false}));

}  // namespace
}  // namespace zv
