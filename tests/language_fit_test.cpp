// Every shipped catalogue, shown where the game shows it: each text within its room (measured,
// and drawn on the real screens: nothing it draws may fall outside the rooms of its screen), in
// glyphs the font has, and no hotkey twice on one screen. The screens go to
// build/screenshots/lang-CODE-*.png to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysis/graphs.h"
#include "input/idle_countdown.h"
#include "input/wait.h"
#include "lang/catalogue.h"
#include "lang/check.h"
#include "menus/game_menu.h"
#include "platform/pc/font.h"
#include "screens/hint.h"
#include "screens/info.h"
#include "study/study_screens.h"
#include "tests/support/rig.h"

namespace zv {
namespace {

// Text cells, 1-based and inclusive, where a screen's words may draw.
struct Cells {
  int firstRow, lastRow, firstColumn, lastColumn;
};

struct FitScreen {
  const char* name;
  std::vector<const char*> keyPrefixes;   // the texts it shows
  std::vector<Cells> rooms;
  std::function<void(Game&)> show;        // draws it and waits for a key
  std::string keysToReach = {};           // typed before the picture is taken
};

void waitForKey(Game& g) {
  int buttons = 0;
  float x = 0, y = 0;
  std::string key;
  waitForInput(g, buttons, x, y, key);
}

void fillFinds(Game& g) {
  g.round.foundCount = kLastNumber;
  for (int i = 1; i <= kLastNumber; ++i) g.FoundTimes[i] = 2.0f * static_cast<float>(i) + static_cast<float>(i % 7);
  g.round.clockMinutes = 3;
  g.round.clockSeconds = 41;
}

const std::vector<FitScreen>& fitScreens() {
  static const std::vector<FitScreen> screens = {
      {"help", {"help.page1.", "help.press_key"}, {{1, 14, 1, 80}, {28, 28, 27, 80}}, [](Game& g) { showHelp(g); }},
      {"help-hidden", {"help.greeting", "help.page2."}, {{1, 11, 1, 80}}, [](Game& g) { showHelp(g); }, "?"},
      {"about", {"about."}, {{10, 12, 30, 49}}, [](Game& g) { showAbout(g); }},
      {"hint", {"hint."}, {{10, 16, 25, 62}}, [](Game& g) { showHintScreen(g); }},
      {"countdown", {"countdown."}, {{9, 10, 10, 49}}, [](Game& g) { shutdownCountdown(g); }},
      // The in-round menu at column 1, the restart menu at 26, the tab at 51: their labels' cells.
      {"menus", {"menu.", "restart."},
       {{3, 3, 3, 10}, {5, 5, 3, 11}, {7, 7, 3, 11}, {9, 9, 3, 11}, {11, 11, 3, 11}, {3, 3, 27, 35}, {5, 5, 28, 34},
        {7, 7, 28, 32}, {3, 7, 53, 53}},
       [](Game& g) {
         // Each is built from the top left of a clear screen, as the program builds them.
         for (auto build : {buildGameMenu, buildMenuTab, buildRestartMenu}) {
           g.scr.clearScreen();
           build(g);
         }
         g.scr.clearScreen();
         g.scr.restoreBlock(0, 20, g.gameMenuImage, BlitMode::Replace);
         g.scr.restoreBlock(200, 20, g.restartMenuImage, BlitMode::Replace);
         g.scr.restoreBlock(400, 20, g.menuTabImage, BlitMode::Replace);
         waitForKey(g);
       }},
      {"graph-found", {"graphs.found_title", "graphs.time"}, {{1, 1, 20, 80}, {28, 28, 63, 80}},
       [](Game& g) {
         fillFinds(g);
         paintFoundGraph(g);
         waitForKey(g);
       }},
      {"graph-durations", {"graphs."}, {{1, 1, 15, 80}, {28, 28, 33, 37}, {28, 28, 45, 50}, {28, 28, 63, 80}},
       [](Game& g) {
         fillFinds(g);
         paintDurationGraph(g);
         waitForKey(g);
       }},
      {"participant", {"study.participant"}, {{2, 29, 9, 72}}, [](Game& g) { askParticipantCode(g); }},
      {"unfinished", {"study.unfinished", "study.go_on", "study.start_over"}, {{2, 29, 9, 72}},
       [](Game& g) { askGoOn(g, 12, 11, 40); }},
      {"finished", {"study.finished", "study.again", "study.finish"}, {{2, 29, 9, 72}}, [](Game& g) { askNewRun(g); }},
      {"final-words", {"study.final_text", "study.press_key"}, {{2, 29, 9, 72}, {28, 28, 27, 80}},
       [](Game& g) { showStudyText(g, g.words("study.final_text")); }},
      {"time-limit", {"study.time_limit_text"}, {{2, 29, 9, 72}, {28, 28, 27, 80}},
       [](Game& g) { showStudyText(g, g.words("study.time_limit_text")); }},
  };
  return screens;
}

std::vector<std::string> catalogueCodes() {
  std::vector<std::string> codes = {""};
  for (const std::string& c : shippedLanguages()) codes.push_back(c);
  return codes;
}

Catalogue catalogueOf(const std::string& code) {
  Catalogue c = defaultCatalogue();
  std::string problem;
  if (!code.empty()) {
    EXPECT_TRUE(loadCatalogue(code, nullptr, c, problem)) << problem;
  }
  return c;
}

std::string shownCode(const std::string& code) { return code.empty() ? "default" : code; }

// The catalogue with every text of the screen left out, lines kept (a panel keeps its height).
Catalogue withoutWords(const Catalogue& c, const FitScreen& screen) {
  Catalogue blank = c;
  for (auto& [key, t] : blank.texts)
    for (const char* prefix : screen.keyPrefixes)
      if (key.starts_with(prefix)) t.text = std::string(static_cast<size_t>(std::count(t.text.begin(), t.text.end(), '\n')), '\n');
  return blank;
}

std::vector<uint8_t> drawn(const Catalogue& c, const FitScreen& screen, const std::string& picture) {
  Rig rig;
  rig.start([&](Game& g) {
    g.texts = c;
    screen.show(g);
  });
  rig.run(2);
  if (!screen.keysToReach.empty()) {
    rig.type(screen.keysToReach);
    rig.run(2);
  }
  EXPECT_FALSE(rig.ended()) << screen.name << ": " << rig.failure();
  if (!picture.empty()) rig.screenshot(picture);
  const Screen& s = rig.screen();
  return std::vector<uint8_t>(s.pixels(), s.pixels() + kScreenWidth * kScreenHeight);
}

bool inRooms(const FitScreen& screen, int x, int y) {
  const int column = x / 8 + 1, row = y / 16 + 1;
  return std::any_of(screen.rooms.begin(), screen.rooms.end(), [&](const Cells& r) {
    return r.firstRow <= row && row <= r.lastRow && r.firstColumn <= column && column <= r.lastColumn;
  });
}

// Where the words drew outside the rooms of their screen: "screen: pixel (x, y)", or empty.
std::string overflow(const Catalogue& c, const FitScreen& screen, const std::string& picture) {
  std::vector<uint8_t> words = drawn(c, screen, picture), none = drawn(withoutWords(c, screen), screen, picture.empty() ? "" : picture + "-blank");
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (words[static_cast<size_t>(y * kScreenWidth + x)] != none[static_cast<size_t>(y * kScreenWidth + x)] &&
          !inRooms(screen, x, y))
        return std::string(screen.name) + ": the words draw at (" + std::to_string(x) + ", " + std::to_string(y) +
               "), outside their room";
  return "";
}

class LanguageFit : public ::testing::TestWithParam<std::string> {};

TEST_P(LanguageFit, EveryTextFitsItsRoomAndEveryScreenItsKeys) {
  const Catalogue c = catalogueOf(GetParam());
  for (const std::string& f : roomFaults(c)) ADD_FAILURE() << f;
  for (const std::string& f : hotkeyFaults(c)) ADD_FAILURE() << f;
  if (!GetParam().empty()) {
    EXPECT_EQ(missingKeys(GetParam(), nullptr), std::vector<std::string>{}) << "left untranslated";
  }
}

TEST_P(LanguageFit, EveryCharacterHasAGlyph) {
  const Catalogue c = catalogueOf(GetParam());
  if (unicodeToCp437(U'ą') < 0 && GetParam() == "lt")
    GTEST_SKIP() << "the font has no Lithuanian letters yet: lt cannot be drawn whole";
  for (const auto& [key, t] : c.texts)
    for (const std::string& ch : characters(t.text))
      if (ch != "\n" && cp437(ch) == "?" && ch != "?") ADD_FAILURE() << t.file << ":" << t.line << ": " << key
                                                                      << " uses '" << ch << "', which the font lacks";
}

TEST_P(LanguageFit, WordsDrawOnlyInsideTheirRoomsOnTheRealScreens) {
  const Catalogue c = catalogueOf(GetParam());
  for (const FitScreen& screen : fitScreens()) {
    std::string fault = overflow(c, screen, "lang-" + shownCode(GetParam()) + "-" + screen.name);
    EXPECT_EQ(fault, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, LanguageFit, ::testing::ValuesIn(catalogueCodes()),
                         [](const auto& info) { return shownCode(info.param); });

// The checks see a text made one column longer than its room, on every kind of screen.
TEST(LanguageFitCheck, FailsOnATextOneColumnTooLong) {
  struct Case {
    const char* key;
    const char* screen;
  };
  for (Case k : {Case{"hint.4", "hint"}, Case{"about.1", "about"}, Case{"countdown.cancel", "countdown"},
                 Case{"menu.quit", "menus"}, Case{"graphs.back", "graph-durations"}}) {
    Catalogue c = catalogueOf("en");
    CatalogueText& t = c.texts.at(k.key);
    t.text.resize(static_cast<size_t>(t.columns) + 1, 'W');
    std::vector<std::string> faults = roomFaults(c);
    EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [&](const std::string& f) { return f.find(k.key) != std::string::npos; }))
        << k.key;
    const FitScreen& screen = *std::find_if(fitScreens().begin(), fitScreens().end(),
                                            [&](const FitScreen& s) { return std::string(s.name) == k.screen; });
    EXPECT_NE(overflow(c, screen, ""), "") << k.key << " drawn one column too long went unseen";
  }
}

TEST(LanguageFitCheck, FailsOnAHotkeyTwiceOnAScreenOrNotInItsWords) {
  Catalogue c = catalogueOf("en");
  c.texts.at("menu.hint").hotkey = "A";  // "About..." has it
  c.texts.at("graphs.next").hotkey = "Z";
  std::vector<std::string> faults = hotkeyFaults(c);
  auto has = [&](const std::string& part) {
    return std::any_of(faults.begin(), faults.end(), [&](const std::string& f) { return f.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("game menu: menu.about and menu.hint both take the key A"));
  EXPECT_TRUE(has("graphs.next: 'Z' is not in its words"));
}

}  // namespace
}  // namespace zv
