#include "menus/game_menu.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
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

struct KeyLetter {
  int row, column;
  GlyphText letter;
};

// How one menu image is made from printed text.
struct MenuImage {
  int keyColour;
  int recolourRight, recolourBottom;  // recoloured from (3, 23)
  int panelColour, letterColour, textColour;
  int right, bottom;  // image from (0, 20)
  bool innerBoxFirst;
};

constexpr int kImageLeft = 0;
constexpr int kImageTop = 20;
constexpr int kRecolourLeft = 3;
constexpr int kRecolourTop = 23;

// Glyphs spliced in by their code page 437 numbers.
constexpr char16_t kRightTriangle = 0x10;
constexpr char16_t kLeftArrow = 0x1b;

// One label of a menu: its words from the catalogue, padded to the room it has, and where its
// red letter (the first one in the label that is its hotkey) falls on the screen.
struct Label {
  const char* key;
  int row, column;  // of the label's first cell
};

// The labels of a menu, as glyph text padded to their room, with their key letters.
struct MenuText {
  std::vector<GlyphText> lines;
  std::vector<KeyLetter> keys;
};

GlyphText padded(const Game& g, const char* key) {
  const CatalogueText& t = g.texts.entry(key);
  GlyphText text = glyphText(t.text);
  if (text.size() < static_cast<size_t>(t.columns * t.rows)) text.resize(static_cast<size_t>(t.columns * t.rows), u' ');
  return text;
}

// The red letter of a label laid out in rows of its room's width.
void addKeyLetter(const Game& g, const Label& l, MenuText& out) {
  const CatalogueText& t = g.texts.entry(l.key);
  GlyphText text = glyphText(t.text), letter = glyphText(t.hotkey);
  size_t at = letter.empty() ? GlyphText::npos : text.find(letter);
  if (at == GlyphText::npos) return;
  int columns = std::max(1, t.columns);
  out.keys.push_back({l.row + static_cast<int>(at) / columns, l.column + static_cast<int>(at) % columns, letter});
}

std::vector<GlyphText> boxLines(std::initializer_list<std::string> utf8Lines) {
  std::vector<GlyphText> lines;
  for (const std::string& l : utf8Lines) lines.push_back(glyphText(l));
  return lines;
}

MenuText gameMenuText(const Game& g) {
  MenuText m;
  m.lines = boxLines({"┌───────────┐", "", "├───────────┤", "", "├───────────┤", "", "├───────────┤", "",
                      "├───────────┤", "", "└───────────┘"});
  m.lines[1] = glyphText("│ ") + padded(g, "menu.restart") + u' ' + kRightTriangle + glyphText("│");
  const Label labels[] = {{"menu.restart", 3, 3}, {"menu.next", 5, 3}, {"menu.about", 7, 3}, {"menu.hint", 9, 3},
                          {"menu.quit", 11, 3}};
  for (size_t i = 1; i < std::size(labels); ++i) m.lines[1 + 2 * i] = glyphText("│ ") + padded(g, labels[i].key) + glyphText(" │");
  for (const Label& l : labels) addKeyLetter(g, l, m);
  return m;
}

MenuText tabText(const Game& g) {
  MenuText m;
  m.lines = boxLines({"┌───┐"});
  for (char16_t c : padded(g, "menu.tab")) m.lines.push_back(glyphText("│ ") + c + glyphText(" │"));
  m.lines.push_back(glyphText("└───┘"));
  addKeyLetter(g, {"menu.tab", 3, 3}, m);
  return m;
}

MenuText restartMenuText(const Game& g) {
  MenuText m;
  m.lines = boxLines({"┌─────────┐", "", "├─────────┤", "", "├─────────┤", "", "└─────────┘"});
  m.lines[1] = glyphText("│") + padded(g, "restart.same") + glyphText("│");
  m.lines[3] = glyphText("│ ") + padded(g, "restart.first") + glyphText(" │");
  m.lines[5] = glyphText("│ ") + padded(g, "restart.start") + u' ' + kLeftArrow + glyphText(" │");
  for (const Label& l : {Label{"restart.same", 3, 2}, Label{"restart.first", 5, 3}, Label{"restart.start", 7, 3}})
    addKeyLetter(g, l, m);
  return m;
}

constexpr MenuImage kGameMenuImage{12, 100, 183, 1, 2, 11, 103, 186, false};
constexpr MenuImage kTabImage{2, 35, 120, 8, 12, 10, 39, 122, true};
constexpr MenuImage kRestartMenuImage{12, 85, 127, 8, 12, 10, 87, 122, true};

void printLines(Screen& s, const std::vector<GlyphText>& lines) {
  s.printText("", true);  // the box starts on text row 2
  for (const GlyphText& line : lines) s.printText(line, true);
}

void printKeyLetters(Screen& s, const MenuImage& m, const std::vector<KeyLetter>& keys) {
  s.setTextColour(m.keyColour);
  for (const KeyLetter& k : keys) {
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

void buildMenuImage(Game& g, const MenuImage& m, const MenuText& text, Block& out) {
  printLines(g.scr, text.lines);
  printKeyLetters(g.scr, m, text.keys);
  recolour(g.scr, m);
  drawRaisedBorder(g.scr, m);
  g.scr.saveBlock(kImageLeft, kImageTop, m.right, m.bottom, out);
}

// Where the menus open over the board.
constexpr float kGameMenuX = 50, kGameMenuY = 50, kGameMenuRight = 153, kGameMenuBottom = 216;
// The rectangle has the image's size, so the saved block covers just what the menu hides: 163 to
// 250 spans 87 as 0 to 87 does, and 50 to 152 spans 102 as 20 to 122 does.
constexpr float kRestartMenuX = 163, kRestartMenuY = 50, kRestartMenuRight = 250,
                kRestartMenuBottom = 152;

struct KeyCommand {
  const char* label;  // the catalogue's key of the label whose red letter is the key
  int code;
};

// The first match applies; any other key chooses nothing.
constexpr KeyCommand kGameMenuCommands[] = {{"menu.quit", cmd::kQuit},
                                            {"menu.next", cmd::kNextLevel},
                                            {"menu.restart", cmd::kRestart},
                                            {"menu.about", cmd::kAbout},
                                            {"menu.hint", cmd::kHintScreen}};
constexpr KeyCommand kRestartMenuCommands[] = {
    {"menu.quit", cmd::kQuit},           {"menu.next", cmd::kNextLevel}, {"restart.first", cmd::kFromLevelOne},
    {"restart.same", cmd::kSameLevel},   {"menu.about", cmd::kAbout},    {"menu.hint", cmd::kHintScreen},
    {"restart.start", cmd::kToStartScreen}};

// The hit test decides after a click; a key decides by the table.
void takeChoice(Game& g, std::span<const KeyCommand> table, float x, float y, const std::string& key) {
  g.CommandCode = hitTestMenus(g, x, y);
  if (key.empty()) return;
  std::string u = upperKey(key);
  g.CommandCode = cmd::kChoseNothing;
  for (const KeyCommand& k : table)
    if (u == g.texts.hotkey(k.label)) {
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
  buildMenuImage(g, kGameMenuImage, gameMenuText(g), g.gameMenuImage);
  writeFixedRows(g, cmd::kRestart, cmd::kQuit);
  writeFixedRows(g, cmd::kStart, cmd::kLevel10);
}

void buildMenuTab(Game& g) {
  buildMenuImage(g, kTabImage, tabText(g), g.menuTabImage);
  writeFixedRows(g, cmd::kMenuTab, cmd::kMenuTab);
}

void buildRestartMenu(Game& g) {
  buildMenuImage(g, kRestartMenuImage, restartMenuText(g), g.restartMenuImage);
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
