// Every shipped catalogue, shown where the game shows it: each text within its room (measured,
// and drawn on the real screens: nothing it draws may fall outside the rooms of its screen), in
// glyphs the font has and read back from the screen as those glyphs, and no hotkey twice on one
// screen. The screens go to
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
#include "platform/host/text.h"
#include "platform/pc/font.h"
#include "screens/hint.h"
#include "screens/info.h"
#include "study/study_screens.h"
#include "tests/support/rig.h"
#include "tests/support/screen_text.h"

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

struct Drawn {
  std::vector<uint8_t> pixels;
  std::set<int> glyphs;  // every glyph read back from the screen's rooms, in any colour
};

// Where the help text's dots may fall (sprinkleDots): there a lit pixel may be a dot.
bool helpDot(int x, int y) { return x % 10 == 1 && y % 5 == 1; }

// The glyphs a cell shows: each colour in it taken as the ink, the rest as the ground.
void readGlyphs(const Screen& s, const FitScreen& screen, std::set<int>& out) {
  for (const Cells& r : screen.rooms)
    for (int row = r.firstRow; row <= r.lastRow; ++row)
      for (int column = r.firstColumn; column <= r.lastColumn; ++column) {
        std::set<int> colours;
        for (int y = 0; y < kCellHeight; ++y)
          for (int x = 0; x < kCellWidth; ++x) colours.insert(s.readPixel((column - 1) * kCellWidth + x, (row - 1) * kCellHeight + y));
        for (int colour : colours) out.insert(glyphsAt(s, row, column, 1, colour, helpDot)[0]);
      }
}

Drawn drawn(const Catalogue& c, const FitScreen& screen, const std::string& picture) {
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
  Drawn d{std::vector<uint8_t>(s.pixels(), s.pixels() + kScreenWidth * kScreenHeight), {}};
  readGlyphs(s, screen, d.glyphs);
  return d;
}

bool inRooms(const FitScreen& screen, int x, int y) {
  const int column = x / 8 + 1, row = y / 16 + 1;
  return std::any_of(screen.rooms.begin(), screen.rooms.end(), [&](const Cells& r) {
    return r.firstRow <= row && row <= r.lastRow && r.firstColumn <= column && column <= r.lastColumn;
  });
}

// Where the words drew outside the rooms of their screen: "screen: pixel (x, y)", or empty.
std::string overflow(const Catalogue& c, const FitScreen& screen, const std::string& picture) {
  std::vector<uint8_t> words = drawn(c, screen, picture).pixels,
                       none = drawn(withoutWords(c, screen), screen, picture.empty() ? "" : picture + "-blank").pixels;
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
  for (const auto& [key, t] : c.texts) {
    // Only the screens' words are drawn with the font: the rest go to a terminal, the report or
    // the browser.
    if (!t.file.ends_with("game.lang")) continue;
    for (const std::string& ch : characters(t.text)) {
      size_t at = 0;
      if (ch != "\n" && fontGlyph(decodeUtf8(ch, at)) < 0)
        ADD_FAILURE() << t.file << ":" << t.line << ": " << key << " uses '" << ch << "', which the font lacks";
    }
  }
}

// A text as the screen shows it, with each "{name}" left out (it is filled in with a value).
std::string withoutFields(std::string text) {
  for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open)) {
    const size_t close = text.find('}', open);
    if (close == std::string::npos) break;
    text.erase(open, close - open + 1);
  }
  return text;
}

// The glyphs of a screen's texts, read back from where it draws them: each letter its own glyph,
// none turned into the '?' of a character the font lacks.
TEST_P(LanguageFit, EveryScreenShowsTheLettersOfItsTexts) {
  const Catalogue c = catalogueOf(GetParam());
  for (const FitScreen& screen : fitScreens()) {
    std::set<int> used;
    for (const auto& [key, t] : c.texts)
      for (const char* prefix : screen.keyPrefixes)
        if (key.starts_with(prefix))
          for (char16_t g : glyphText(withoutFields(t.text))) used.insert(g);
    const std::set<int> shown = drawn(c, screen, "").glyphs;
    for (int g : used)
      if (g != ' ' && !shown.count(g))
        ADD_FAILURE() << screen.name << ": '" << glyphsToUtf8(std::u16string(1, static_cast<char16_t>(g)))
                      << "' of its texts is not on the screen";
    if (!used.count('?')) {
      EXPECT_FALSE(shown.count('?')) << screen.name << " shows a '?' that none of its texts has";
    }
  }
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
