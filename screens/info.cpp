/*
 * Draws two screens of catalogue text and waits on each for input. The help clears the whole
 * screen, prints its first page piece by piece and goes on to a second only when the key that
 * ended the wait was "?". The About panel is laid over the current picture instead: the covered
 * block is saved first and put back after the wait. Both put pattern dots only on points that
 * still read as colour 0, so the dots have to come after the text.
 */
#include "screens/info.h"
#include "platform/pc/draw_ops.h"

#include <string>

#include "input/mouse.h"
#include "input/wait.h"
#include "platform/pc/font.h"
#include "screens/ornaments.h"

#ifndef ZV_VERSION
#define ZV_VERSION "0.0.0"
#endif

namespace zv {

namespace {

struct TextPiece {
  int colour;
  const char* key;  // its words in the catalogue
  // When false the cursor stays on the line, so the next piece follows in its own colour:
  // help.page1.12 and .13 share a row, and the 15 pieces of page 1 fill 14 rows.
  bool endLine;
};

constexpr int kSignatureColumn = 73;  // the signature word ends in this column
constexpr const char* kSignatureWord = "Zorvandeliskas";

// Page 1 from row 1 down to row 14; the signature follows on row 15.
constexpr TextPiece kHelpPage1[] = {
    {2, "help.page1.01", true},
    {2, "help.page1.02", true},
    {2, "help.page1.03", true},
    {2, "help.page1.04", true},
    {2, "help.page1.05", true},
    {2, "help.page1.06", true},
    {2, "help.page1.07", true},
    {2, "help.page1.08", true},
    {2, "help.page1.09", true},
    {2, "help.page1.10", true},
    {2, "help.page1.11", true},
    {11, "help.page1.12", false},
    {3, "help.page1.13", true},
    {3, "help.page1.14", true},
    {3, "help.page1.15", true},
};

// Page 2 after the greeting and its three tones.
constexpr TextPiece kHelpPage2[] = {
    {7, "help.page2.01", true},
    {7, "help.page2.02", true},
    {7, "help.page2.03", true},
    {7, "help.page2.04", true},
    {7, "help.page2.05", true},
    {7, "help.page2.06", true},
    {7, "help.page2.07", true},
    {7, "help.page2.08", true},
    {7, "help.page2.09", true},
    {4, "help.page2.10", true},
};

constexpr double kGreetingTones[] = {1000, 2000, 3000};
constexpr double kGreetingToneTicks = 0.5;

// The About panel: shadows, panel, bevel, in drawing order.
constexpr DrawOp kAboutPanel[] = {
    {DrawOp::Fill, 220, 261, 406, 266, 0}, {DrawOp::Fill, 401, 143, 406, 261, 0},
    {DrawOp::Fill, 215, 129, 401, 261, 0}, {DrawOp::Box, 216, 130, 400, 260, 15},
    {DrawOp::Box, 217, 131, 399, 259, 7},  {DrawOp::Line, 217, 260, 400, 260, 8},
    {DrawOp::Line, 400, 260, 400, 131, 8},
};
// The outermost edges of kAboutPanel with its shadows; a panel that grows past them would leave
// remains on the screen after the restore.
constexpr float kAboutLeft = 215, kAboutTop = 129, kAboutRight = 406, kAboutBottom = 266;
constexpr int kAboutColumn = 30;
// Also the colour drawAboutTexture looks for to find the notice's letters, so both uses have to
// change together.
constexpr int kAboutNoticeColour = 12;
constexpr int kAboutVersionColour = 7;
constexpr size_t kAboutVersionWidth = 15;

struct AboutLine {
  int row, colour;
  const char* key;
};
constexpr AboutLine kAboutNotice[] = {
    {10, kAboutNoticeColour, "about.1"},
    {11, kAboutNoticeColour, "about.2"},
    {12, kAboutNoticeColour, "about.3"},
};
constexpr int kAboutVersionRow = 16;

template <size_t N>
void printPieces(Game& g, const TextPiece (&pieces)[N]) {
  for (const auto& p : pieces) {
    g.scr.setTextColour(p.colour);
    g.scr.printText(glyphText(g.words(p.key)), p.endLine);
  }
}

// The 14 letters of the word get 73 - 14 = 59 spaces before them. The subtraction is unsigned, so
// the word must not be longer than kSignatureColumn.
std::string signatureLine() {
  std::string word = kSignatureWord;
  return std::string(kSignatureColumn - word.size(), ' ') + word + " ";
}

std::string versionLine() {
  std::string line = std::string("   ver. ") + ZV_VERSION;
  // A minimum width, not a limit: "   ver. 0.0.0" has 13 characters and gets two spaces, while a
  // longer line is left whole.
  if (line.size() < kAboutVersionWidth) line.resize(kAboutVersionWidth, ' ');
  return line;
}

// Hands back only the key; which button was pressed and where the pointer stood are dropped.
void waitForAnyInput(Game& g, std::string& key) {
  int buttons = 0;
  float x = 0, y = 0;
  waitForInput(g, buttons, x, y, key);
}

void showHelpPage1(Game& g) {
  Screen& s = g.scr;
  printPieces(g, kHelpPage1);
  s.setTextColour(2);
  s.printText(signatureLine(), true);
  s.setTextColour(7);
  s.moveCursor(28, 27);
  s.printText(glyphText(g.words("help.press_key")), true);
}

void showHelpPage2(Game& g) {
  Screen& s = g.scr;
  mouseHide(g);
  s.clearScreen();
  s.setTextColour(7);
  s.printText(glyphText(g.words("help.greeting")), true);
  for (double f : kGreetingTones) g.m.playTone(f, kGreetingToneTicks);
  printPieces(g, kHelpPage2);
}

// One dot on every black point of the panel grid, except just right of the red notice text.
void drawAboutTexture(Screen& s) {
  for (int x = 216; x <= 400; x += 2) {
    for (int y = 130; y <= 260; y += 2) {
      if (s.readPixel(x, y) != 0) continue;
      // The added 1 gives a dot of colour 1 where the pattern is 0, a point that sprinkleDots
      // leaves black.
      int c = patternColour(x, y) + 1;
      // Looks at both pixels to the left because the grid steps by two: for x = 300 it reads 299
      // and 298.
      if (s.readPixel(x - 1, y) == kAboutNoticeColour || s.readPixel(x - 2, y) == kAboutNoticeColour) c = 0;
      s.setPixel(x, y, c);
    }
  }
}

}  // namespace

void showHelp(Game& g) {
  fadeGreyDown(g);
  g.scr.clearScreen();
  showHelpPage1(g);
  sprinkleDots(g);
  std::string key;
  waitForAnyInput(g, key);
  if (key == "?") {
    showHelpPage2(g);
    waitForAnyInput(g, key);
  }
  mouseHide(g);
}

void sprinkleDots(Game& g) {
  mouseHide(g);
  Screen& s = g.scr;
  for (int x = 1; x <= 631; x += 10) {
    for (int y = 1; y <= 476; y += 5) {
      // The test for black keeps the dots from overwriting printed text.
      if (s.readPixel(x, y) == 0) s.setPixel(x, y, patternColour(x, y));
    }
  }
}

void showAbout(Game& g) {
  Screen& s = g.scr;
  mouseHide(g);
  Block saved;
  // Has to come before drawOps, while the block still holds the picture under the panel.
  s.saveBlock(kAboutLeft, kAboutTop, kAboutRight, kAboutBottom, saved);
  drawOps(s, kAboutPanel);
  for (const auto& line : kAboutNotice) {
    s.setTextColour(line.colour);
    s.moveCursor(line.row, kAboutColumn);
    s.printText(glyphText(g.words(line.key)), true);
  }
  s.setTextColour(kAboutVersionColour);
  s.moveCursor(kAboutVersionRow, kAboutColumn);
  s.printText(versionLine(), true);
  drawSmiley(g, 280, 200, 14);
  // Last, so that the notice, the version and the smiley are already there to be skipped.
  drawAboutTexture(s);

  std::string key;
  waitForAnyInput(g, key);
  mouseHide(g);
  s.restoreBlock(kAboutLeft, kAboutTop, saved, BlitMode::Replace);
  saved.release();
}

}  // namespace zv
