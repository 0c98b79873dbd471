/*
 * Makes the menu pictures from printed text and runs the game and restart menus over the board.
 * The build functions use the top-left corner of the screen as their canvas, overwriting what is
 * there, and save the result as a block in Game. runGameMenu needs both menu images built
 * beforehand; it saves the board under the menu, waits for input, leaves the choice in
 * g.CommandCode and puts the board back. Choosing restart opens the second menu, whose answer
 * replaces the first.
 */
#include "menus/game_menu.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/buttons.h"
#include "input/mouse.h"
#include "input/wait.h"
#include "platform/pc/font.h"

namespace zv {

namespace {

// Row and column count text cells from 1. The letter is printed over the same letter of the label:
// the B of Baigti is in the tenth line, and as the box starts on row 2 that is row 11, column 3.
struct KeyLetter {
  int row, column;
  const char* letter;
};

// How one menu image is made from printed text.
struct MenuImage {
  int keyColour;
  std::span<const KeyLetter> keys;
  int recolourRight, recolourBottom;  // recoloured from (3, 23)
  int panelColour, letterColour, textColour;
  int right, bottom;  // image from (0, 20)
  bool innerBoxFirst;
};

constexpr int kImageLeft = 0;
constexpr int kImageTop = 20;
constexpr int kRecolourLeft = 3;
constexpr int kRecolourTop = 23;

// Glyphs spliced in as code page 437 bytes.
constexpr char kRightTriangle = '\x10';
constexpr char kLeftArrow = '\x1b';

std::vector<std::string> boxLines(std::initializer_list<std::string> utf8Lines) {
  std::vector<std::string> lines;
  for (const std::string& l : utf8Lines) lines.push_back(cp437(l));
  return lines;
}

std::vector<std::string> gameMenuLines() {
  auto lines = boxLines({"┌───────────┐", "", "├───────────┤", "│ Kita lygi │", "├───────────┤",
                         "│ Apie...   │", "├───────────┤", "│ Pagalba   │", "├───────────┤",
                         "│ Baigti    │", "└───────────┘"});
  // Fills the empty entry above: 11 cells of text, the triangle and the edge make 13, the width of
  // the other lines.
  lines[1] = cp437("│ Is naujo ") + kRightTriangle + cp437("│");
  return lines;
}

std::vector<std::string> tabLines() {
  return boxLines({"┌───┐", "│ M │", "│ e │", "│ n │", "│ i │", "│ u │", "└───┘"});
}

std::vector<std::string> restartMenuLines() {
  auto lines = boxLines({"┌─────────┐", "│Toki pati│", "├─────────┤", "│ Pradini │",
                         "├─────────┤", "", "└─────────┘"});
  lines[5] = cp437("│ Ivada ") + kLeftArrow + cp437(" │");
  return lines;
}

constexpr KeyLetter kGameMenuKeys[] = {{3, 3, "I"}, {5, 3, "K"}, {7, 3, "A"}, {9, 3, "P"}, {11, 3, "B"}};
constexpr KeyLetter kTabKeys[] = {{3, 3, "M"}};
constexpr KeyLetter kRestartMenuKeys[] = {{3, 2, "T"}, {5, 4, "r"}, {7, 4, "v"}};

// The right edges follow from the text width at 8 pixels a cell: the game menu's 13 cells end at
// 103, the tab's 5 at 39 and the restart menu's 11 at 87.
constexpr MenuImage kGameMenuImage{12, kGameMenuKeys, 100, 183, 1, 2, 11, 103, 186, false};
constexpr MenuImage kTabImage{2, kTabKeys, 35, 120, 8, 12, 10, 39, 122, true};
constexpr MenuImage kRestartMenuImage{12, kRestartMenuKeys, 85, 127, 8, 12, 10, 87, 122, true};

// The cursor must be at the top left when this starts, or the text misses the fixed rows of the
// key tables and the fixed image rectangle.
void printLines(Screen& s, const std::vector<std::string>& lines) {
  s.printText("", true);  // the box starts on text row 2
  for (const std::string& line : lines) s.printText(line, true);
}

void printKeyLetters(Screen& s, const MenuImage& m) {
  s.setTextColour(m.keyColour);
  for (const KeyLetter& k : m.keys) {
    s.moveCursor(k.row, k.column);
    s.printText(k.letter, true);
  }
}

// Tells pixels apart by colour alone: in the game menu 0 becomes 1, the key colour 12 becomes 2
// and anything else 11. The lines must therefore be printed in a colour that is neither 0 nor
// keyColour; printLines uses whatever is set, and printKeyLetters leaves keyColour set behind it.
void recolour(Screen& s, const MenuImage& m) {
  for (int x = kRecolourLeft; x <= m.recolourRight; ++x)
    for (int y = kRecolourTop; y <= m.recolourBottom; ++y) {
      int old = s.readPixel(x, y);
      int colour = old == 0 ? m.panelColour : old == m.keyColour ? m.letterColour : m.textColour;
      s.setPixel(x, y, colour);
    }
}

void drawRaisedBorder(Screen& s, const MenuImage& m) {
  int w = m.right, b = m.bottom;
  s.drawBox(0, 20, w, b, 0);
  s.drawBox(1, 21, w - 1, b - 1, 15);
  s.drawBox(2, 22, w - 2, b - 2, 7);
  auto shadow = [&] {
    s.drawLine(2, b - 1, w - 1, b - 1, 8);
    s.drawLine(w - 1, b - 1, w - 1, 22, 8);
  };
  auto inner = [&] { s.drawBox(3, 23, w - 3, b - 3, 0); };
  // The tab and the restart menu draw the inner box before the shadow; the image is the same.
  if (m.innerBoxFirst) {
    inner();
    shadow();
  } else {
    shadow();
    inner();
  }
}

void buildMenuImage(Game& g, const MenuImage& m, const std::vector<std::string>& lines, Block& out) {
  printLines(g.scr, lines);
  printKeyLetters(g.scr, m);
  recolour(g.scr, m);
  // The border goes on last because recolour would change its colours too.
  drawRaisedBorder(g.scr, m);
  g.scr.saveBlock(kImageLeft, kImageTop, m.right, m.bottom, out);
}

// Where the menus open over the board.
constexpr float kGameMenuX = 50, kGameMenuY = 50, kGameMenuRight = 153, kGameMenuBottom = 216;
// The rectangle has the image's size, so the saved block covers just what the menu hides: 163 to
// 250 spans 87 as 0 to 87 does, and 50 to 152 spans 102 as 20 to 122 does.
constexpr float kRestartMenuX = 163, kRestartMenuY = 50, kRestartMenuRight = 250,
                kRestartMenuBottom = 152;

// Keys are in upper case because takeChoice compares them with the result of upperKey.
struct KeyCommand {
  const char* key;
  int code;
};

// The first match applies; any other key chooses nothing.
constexpr KeyCommand kGameMenuCommands[] = {
    {"B", cmd::kQuit}, {"K", cmd::kNextLevel}, {"I", cmd::kRestart}, {"A", cmd::kAbout}, {"P", cmd::kHintScreen}};
constexpr KeyCommand kRestartMenuCommands[] = {
    {"B", cmd::kQuit},  {"K", cmd::kNextLevel},   {"R", cmd::kFromLevelOne},  {"T", cmd::kSameLevel},
    {"A", cmd::kAbout}, {"P", cmd::kHintScreen}, {"V", cmd::kToStartScreen}};

// The hit test decides after a click; a key decides by the table.
void takeChoice(Game& g, std::span<const KeyCommand> table, float x, float y, const std::string& key) {
  g.CommandCode = hitTestMenus(g, x, y);
  if (key.empty()) return;
  std::string u = upperKey(key);
  g.CommandCode = cmd::kChoseNothing;
  for (const KeyCommand& k : table)
    if (u == k.key) {
      g.CommandCode = k.code;
      return;
    }
}

// waitForInput returns on a key without waiting for the buttons, so one may still be held. The
// local x and y leave the caller's position unchanged.
void waitForAllButtonsUp(Game& g) {
  int buttons = 0;
  float x = 0, y = 0;
  do {
    mouseShow(g);
    mouseStatus(g, buttons, x, y);
  } while (buttons != 0);
}

void runRestartMenu(Game& g, int& buttons, float& x, float& y, std::string& key) {
  Block covered;
  g.scr.saveBlock(kRestartMenuX, kRestartMenuY, kRestartMenuRight, kRestartMenuBottom, covered);
  g.scr.restoreBlock(kRestartMenuX, kRestartMenuY, g.restartMenuImage, BlitMode::Replace);
  waitForInput(g, buttons, x, y, key);
  takeChoice(g, kRestartMenuCommands, x, y, key);
  waitForAllButtonsUp(g);
  mouseHide(g);
  g.scr.restoreBlock(kRestartMenuX, kRestartMenuY, covered, BlitMode::Replace);
}

}  // namespace

void buildGameMenu(Game& g) {
  buildMenuImage(g, kGameMenuImage, gameMenuLines(), g.gameMenuImage);
  writeFixedRows(g, cmd::kRestart, cmd::kQuit);
  writeFixedRows(g, cmd::kStart, cmd::kLevel10);
}

void buildMenuTab(Game& g) {
  buildMenuImage(g, kTabImage, tabLines(), g.menuTabImage);
  writeFixedRows(g, cmd::kMenuTab, cmd::kMenuTab);
}

void buildRestartMenu(Game& g) {
  buildMenuImage(g, kRestartMenuImage, restartMenuLines(), g.restartMenuImage);
  writeFixedRows(g, cmd::kSameLevel, cmd::kToStartScreen);
}

void runGameMenu(Game& g) {
  int buttons = 0;
  float x = 0, y = 0;
  std::string key;
  Block covered;
  g.scr.saveBlock(kGameMenuX, kGameMenuY, kGameMenuRight, kGameMenuBottom, covered);
  g.scr.restoreBlock(kGameMenuX, kGameMenuY, g.gameMenuImage, BlitMode::Replace);
  waitForInput(g, buttons, x, y, key);
  mouseHide(g);
  takeChoice(g, kGameMenuCommands, x, y, key);
  // The game menu stays on screen beside the restart menu, whose takeChoice overwrites kRestart
  // with its own result.
  if (g.CommandCode == cmd::kRestart) runRestartMenu(g, buttons, x, y, key);
  g.scr.restoreBlock(kGameMenuX, kGameMenuY, covered, BlitMode::Replace);
}

}  // namespace zv
