#include "menus/game_menu.h"

#include <gtest/gtest.h>

#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/rig.h"

namespace zv {
namespace {

void drawPattern(Screen& s) {
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) s.setPixel(x, y, (x / 3 + (y / 4) * 5) % 16);
}

std::vector<uint8_t> pixels(const Screen& s) {
  return {s.pixels(), s.pixels() + kScreenWidth * kScreenHeight};
}

RigOptions withoutDataFiles() {
  RigOptions o;
  o.dataFiles = false;
  return o;
}

void buildMenus(Game& g) {
  g.scr.setGraphicsMode();
  g.scr.clearScreen();
  buildGameMenu(g);
  g.scr.clearScreen();
  buildMenuTab(g);
  g.scr.clearScreen();
  buildRestartMenu(g);
  g.scr.clearScreen();
}

// Builds the menus, lays a pattern as the board with number button 100 on it, opens the menu.
struct MenuRun {
  Rig rig{withoutDataFiles()};
  bool returned = false;
  int code = 0;
  std::vector<uint8_t> board;

  MenuRun() {
    rig.start([this](Game& g) {
      buildMenus(g);
      g.ButtonTable[100] = ButtonRecord{7, 400, 300, 450, 340};
      drawPattern(g.scr);
      board = pixels(g.scr);
      runGameMenu(g);
      code = g.CommandCode;
      returned = true;
      g.m.waitKey();
    });
    rig.move(600, 400);
    rig.run(1);
  }

  void answer(int x, int y, const char* key) {
    if (*key) {
      rig.key(key);
      rig.run(0.2);
    } else {
      rig.click(x, y);
      rig.run(0.2);
    }
  }
};

struct Choice {
  const char* name;
  // First answer, then (when the restart menu opened) the second one; a key when not empty,
  // otherwise a click at the point.
  int x1, y1;
  const char* key1;
  int x2, y2;
  const char* key2;
  int code;
};

void PrintTo(const Choice& c, std::ostream* os) { *os << c.name; }

class MenuChoices : public ::testing::TestWithParam<Choice> {};

TEST_P(MenuChoices, LeaveTheCodeAndTheBoardAsItWas) {
  const Choice& c = GetParam();
  MenuRun m;
  ASSERT_FALSE(m.returned);
  m.answer(c.x1, c.y1, c.key1);
  if (!m.returned) m.answer(c.x2, c.y2, c.key2);
  ASSERT_TRUE(m.returned);
  EXPECT_EQ(m.code, c.code);
  EXPECT_TRUE(pixels(m.rig.screen()) == m.board);
  EXPECT_FALSE(m.rig.machine().pointerVisible());
}

constexpr int kGameX = 100;
constexpr int kRestartX = 200;

INSTANTIATE_TEST_SUITE_P(
    Menus, MenuChoices,
    ::testing::Values(
        // The game menu by click.
        Choice{"ClickNextLevel", kGameX, 99, "", 0, 0, "", 103},
        Choice{"ClickAbout", kGameX, 131, "", 0, 0, "", 104},
        Choice{"ClickHelp", kGameX, 164, "", 0, 0, "", 105},
        Choice{"ClickQuit", kGameX, 200, "", 0, 0, "", 106},
        Choice{"ClickQuitBelowTheImage", kGameX, 219, "", 0, 0, "", 106},
        Choice{"ClickOutside", 500, 400, "", 0, 0, "", 110},
        Choice{"ClickOnEdgeBetweenEntries", kGameX, 83, "", 0, 0, "", 110},
        Choice{"ClickTab", 20, 100, "", 0, 0, "", 101},
        Choice{"ClickNumberHundred", 425, 320, "", 0, 0, "", 100},
        Choice{"ClickRestartRowsDirectly", kRestartX, 99, "", 0, 0, "", 108},
        // The game menu by key.
        Choice{"KeyQuit", 0, 0, "b", 0, 0, "", 106},
        Choice{"KeyNextLevel", 0, 0, "K", 0, 0, "", 103},
        Choice{"KeyAbout", 0, 0, "a", 0, 0, "", 104},
        Choice{"KeyHelp", 0, 0, "P", 0, 0, "", 105},
        Choice{"KeyEscChoosesNothing", 0, 0, "\x1b", 0, 0, "", 110},
        Choice{"KeyOfRestartMenuChoosesNothing", 0, 0, "T", 0, 0, "", 110},
        // The restart menu, opened by click or key, answered by click or key.
        Choice{"RestartClickSame", kGameX, 66, "", kRestartX, 66, "", 107},
        Choice{"RestartClickFirst", 0, 0, "i", kRestartX, 99, "", 108},
        Choice{"RestartClickIntro", 0, 0, "I", kRestartX, 131, "", 109},
        Choice{"RestartClickGameMenuEntry", 0, 0, "I", kGameX, 99, "", 103},
        Choice{"RestartClickRestartAgain", 0, 0, "I", kGameX, 66, "", 102},
        Choice{"RestartClickOutside", 0, 0, "I", 500, 400, "", 110},
        Choice{"RestartKeySame", 0, 0, "I", 0, 0, "t", 107},
        Choice{"RestartKeyFirst", kGameX, 66, "", 0, 0, "R", 108},
        Choice{"RestartKeyIntro", 0, 0, "I", 0, 0, "v", 109},
        Choice{"RestartKeyNextLevel", 0, 0, "I", 0, 0, "k", 103},
        Choice{"RestartKeyAbout", 0, 0, "I", 0, 0, "A", 104},
        Choice{"RestartKeyHelp", 0, 0, "I", 0, 0, "p", 105},
        Choice{"RestartKeyQuit", 0, 0, "I", 0, 0, "B", 106},
        Choice{"RestartKeyIChoosesNothing", 0, 0, "I", 0, 0, "I", 110},
        Choice{"RestartKeyEscChoosesNothing", 0, 0, "I", 0, 0, "\x1b", 110}),
    [](const auto& info) { return std::string(info.param.name); });

// A click on "Toki pati" with the button pressed again before the menu reads it: the menu stays
// until every button is up.
TEST(Menus, RestartMenuWaitsForTheButtonsToBeReleased) {
  MenuRun m;
  m.answer(0, 0, "I");
  m.rig.screenshot("menus_restart_open");
  m.rig.move(kRestartX, 66);
  m.rig.setButtons(1);
  m.rig.setButtons(0);
  m.rig.setButtons(1);
  m.rig.run(1);
  EXPECT_FALSE(m.returned);
  m.rig.setButtons(0);
  m.rig.run(0.2);
  ASSERT_TRUE(m.returned);
  EXPECT_EQ(m.code, 107);
}

TEST(Menus, GameMenuCoversItsRectangleWithTheBuiltImage) {
  MenuRun m;
  const Screen& s = m.rig.screen();
  // The raised border at the menu's corner, the blue panel and nothing outside (50, 50)-(153, 216).
  EXPECT_EQ(s.readPixel(50, 50), 0);
  EXPECT_EQ(s.readPixel(51, 51), 15);
  EXPECT_EQ(s.readPixel(52, 52), 7);
  EXPECT_EQ(s.readPixel(152, 215), 8);
  EXPECT_EQ(s.readPixel(153, 216), 0);
  EXPECT_EQ(s.readPixel(60, 60), 1);
  auto at = [&](int x, int y) { return m.board[static_cast<size_t>(y * kScreenWidth + x)]; };
  EXPECT_EQ(s.readPixel(154, 100), at(154, 100));
  EXPECT_EQ(s.readPixel(100, 217), at(100, 217));
  m.rig.screenshot("menus_game_open");
}

// The colours of the letters in one text cell of a built image.
std::set<int> cellColours(const Block& b, int row, int column) {
  std::set<int> colours;
  for (int y = (row - 1) * 16; y < row * 16; ++y)
    for (int x = (column - 1) * 8; x < column * 8; ++x) {
      int by = y - 20;  // images start at y 20
      if (by < 3 || by >= b.height - 3 || x < 3 || x >= b.width - 3) continue;
      colours.insert(b.pixels[static_cast<size_t>(by * b.width + x)]);
    }
  return colours;
}

TEST(Menus, ImagesShowKeyLettersInTheirOwnColourAndFillTheirRows) {
  Rig rig(withoutDataFiles());
  bool built = false;
  rig.start([&](Game& g) {
    buildMenus(g);
    built = true;
    g.m.waitKey();
  });
  rig.run(1);
  ASSERT_TRUE(built);
  Game& g = rig.game();
  EXPECT_EQ(g.gameMenuImage.width, 104);
  EXPECT_EQ(g.gameMenuImage.height, 167);
  EXPECT_EQ(g.restartMenuImage.width, 88);
  EXPECT_EQ(g.restartMenuImage.height, 103);
  EXPECT_EQ(g.menuTabImage.width, 40);
  EXPECT_EQ(g.menuTabImage.height, 103);
  struct Cell {
    const Block* image;
    int row, column;
    std::set<int> colours;  // panel and letter colours of the cell
  };
  const Cell cells[] = {
      {&g.gameMenuImage, 3, 3, {1, 2}},    // "I" of "Is naujo": green on blue
      {&g.gameMenuImage, 3, 4, {1, 11}},   // "s": light cyan
      {&g.gameMenuImage, 11, 3, {1, 2}},   // "B" of "Baigti"
      {&g.menuTabImage, 3, 3, {8, 12}},   // "M" of the tab: light red on dark grey
      {&g.menuTabImage, 4, 3, {8, 10}},   // "e"
      {&g.restartMenuImage, 3, 2, {8, 12}},   // "T" of "Toki pati"
      {&g.restartMenuImage, 5, 3, {8, 10}},   // "P" of "Pradini"
      {&g.restartMenuImage, 5, 4, {8, 12}},   // its "r"
      {&g.restartMenuImage, 7, 4, {8, 12}},   // "v" of "Ivada"
  };
  for (const Cell& c : cells)
    EXPECT_EQ(cellColours(*c.image, c.row, c.column), c.colours) << c.row << "," << c.column;
  for (int row : {101, 102, 106, 107, 109, 111, 122, 129}) {
    const ButtonRecord& r = g.ButtonTable[static_cast<size_t>(row)];
    EXPECT_TRUE(r.x1 < r.x2 && r.y1 < r.y2) << row;
  }
}

}  // namespace
}  // namespace zv
