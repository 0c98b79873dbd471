/*
 * Draws a board of 100 numbered buttons by magnifying text: each number is printed at the top left
 * of the screen, its pixels are read back into the Game's sample lists, and each pixel becomes a
 * filled box in the button's rectangle. buildBoard lays out and shuffles the rectangles first,
 * because drawing looks them up in ButtonTable by number. It also holds the two colours, passed by
 * reference, so a colour that no rule sets carries over to the next button.
 */
#include "board/board.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "board/buttons.h"
#include "platform/pc/numeric.h"
#include "screens/ornaments.h"
#include "screens/quit.h"

namespace zv {

namespace {

constexpr int kBoardGrey = 8;
constexpr int kBlack = 0;
constexpr int kLightGrey = 7;
constexpr int kWhite = 15;
constexpr int kFirstGreyLevel = 5;
constexpr double kButtonPaceSeconds = 0.012;  // about 1.2 s for a whole board

// ---- The colours of each level ----

int randomBit(Game& g) { return static_cast<int>(std::floor(2 * g.m.randomUnit())); }
int nearestOf(float v) { return static_cast<int>(nint(v)); }

// Where a cell lies within its button, for the per-cell rules.
struct Cell {
  float px, py;
  float x1, x2, y1, y2;
};

using ButtonRule = void (*)(Game&, int& face, int& digit);
using CellRule = void (*)(Game&, const Cell&, int& face, int& digit);

struct LevelScheme {
  ButtonRule perButton;  // chosen once for each button, or null
  CellRule perCell;      // chosen anew for every cell, or null
};

// Levels 1 to 10; a colour a level never sets stays 0 for the whole board.
constexpr std::array<LevelScheme, 10> kLevelSchemes{{
    {[](Game&, int& face, int& digit) {
       face = 7;
       digit = 0;
     },
     nullptr},
    {[](Game& g, int& face, int& digit) {
       face = 7 + randomBit(g);
       digit = 0;
     },
     nullptr},
    {[](Game& g, int& face, int& digit) {
       face = 0;
       digit = nearestOf(13 * g.m.randomUnit() + 1);
     },
     nullptr},
    {[](Game& g, int& face, int& digit) {
       face = nearestOf(14 * g.m.randomUnit());
       // Face 9 gives digit 7, but faces 0 and 1 would give -2 and -1, so both take digit 2
       // instead.
       digit = face - 2;
       if (digit < 0) digit = 2;
     },
     nullptr},
    {[](Game& g, int& face, int& digit) {
       face = nearestOf(13 * g.m.randomUnit() + 1);
       digit = nearestOf(14 * g.m.randomUnit());
       // Colours less than 2 apart are replaced by a pair exactly 3 apart: face 4 to 14, digit 1
       // to 11.
       if (std::abs(face - digit) < 2) {
         face = nearestOf(10 * g.m.randomUnit() + 4);
         digit = face - 3;
       }
     },
     nullptr},
    {nullptr,
     [](Game&, const Cell& c, int& face, int&) { face = c.px < c.x1 + (c.x2 - c.x1) / 2 ? 7 : 8; }},
    {nullptr,
     [](Game&, const Cell& c, int&, int& digit) { digit = c.py < c.y1 + (c.y2 - c.y1) / 2 ? 8 : 7; }},
    {nullptr, [](Game& g, const Cell&, int& face, int&) { face = 7 + randomBit(g); }},
    {nullptr, [](Game& g, const Cell&, int&, int& digit) { digit = 7 + randomBit(g); }},
    {nullptr,
     [](Game& g, const Cell&, int& face, int&) {
       // All three bits are drawn for every cell, used or not. a=0 gives 9, a=1 with b=0 gives 10,
       // and a=b=1 gives 12 or 14 by c, so the chances are 1/2, 1/4, 1/8 and 1/8.
       int a = randomBit(g);
       int b = randomBit(g);
       int c = randomBit(g);
       face = 9 + a * (1 + b * (2 + 2 * c));
     }},
}};

const LevelScheme* schemeOf(int level) {
  if (level < 1 || level > static_cast<int>(kLevelSchemes.size())) return nullptr;
  return &kLevelSchemes[level - 1];
}

// ---- The sampled glyph ----

struct WindowWidth {
  int lastNumber;  // the window serves numbers up to this one
  float right;
};
constexpr float kWindowLeft = 5, kWindowTop = 0, kWindowBottom = 14;
constexpr std::array<WindowWidth, 3> kWindows{{{9, 18}, {99, 26}, {100, 38}}};

// Reads the window column by column into the sample lists; returns the count.
int sampleWindow(Game& g) {
  // Samples are numbered from 1, so slot 0 stays unused; a full list ends the scan early with a
  // short count.
  const int capacity = kSampleSlots - 1;
  int count = 0;
  const Rect& w = g.samplingWindow;
  // The right and bottom edges are left out: the one-digit window, 5 to 18 by 0 to 14, gives 13 x
  // 14 = 182 samples.
  for (float x = w.left; x <= w.right - 1; ++x) {
    for (float y = w.top; y <= w.bottom - 1; ++y) {
      if (count == capacity) return count;
      ++count;
      g.pixelX[count] = x;
      g.pixelY[count] = y;
      g.pixelColour[count] = g.scr.readPixel(x, y);
    }
  }
  return count;
}

void printScratchNumber(Game& g, int number) {
  g.scr.moveCursor(1, 1);
  g.scr.printNumber(number, false);
  g.scr.printText(" ", true);
}

// Six full blocks in the board grey over the scratch print.
void coverScratchPrint(Game& g) {
  static const std::string kBlocks(6, '\xDB');
  g.scr.moveCursor(1, 1);
  g.scr.setTextColour(kBoardGrey);
  g.scr.printText(kBlocks, true);
}

void drawButton(Game& g, int n, int& faceColour, int& digitColour) {
  const ButtonRecord& b = g.ButtonTable[n];
  float x1 = b.x1, y1 = b.y1, x2 = b.x2, y2 = b.y2;
  setSamplingWindow(g, n);
  chooseButtonColours(g, faceColour, digitColour);
  drawNumberFace(g, x1, x2, y1, y2, n, faceColour, digitColour);
  // The outline and frame come after the face, whose cells reach the rectangle's edges and would
  // cover them.
  g.scr.drawBox(x1, y1, x2, y2, kBlack);
  drawButtonFrame(g, x1, y1, x2, y2);
}

void fillGreyBackground(Game& g) {
  g.scr.clearScreen();
  g.scr.setPalette(kBoardGrey, kFirstGreyLevel, kFirstGreyLevel, kFirstGreyLevel);
  g.scr.floodFill(1, 1, kBoardGrey, kBoardGrey);
  fadeGreyUp(g);
}

}  // namespace

void setSamplingWindow(Game& g, int number) {
  Rect& window = g.samplingWindow;
  window.left = kWindowLeft;
  window.top = kWindowTop;
  window.bottom = kWindowBottom;
  for (const WindowWidth& w : kWindows) {
    if (number <= w.lastNumber) {
      window.right = w.right;
      return;
    }
  }
  window.right = kWindows.back().right;
}

void chooseButtonColours(Game& g, int& faceColour, int& digitColour) {
  // Levels 6 to 10 have no button rule and other levels outside 1 to 5 have no scheme; both leave
  // the colours as they were.
  if (const LevelScheme* scheme = schemeOf(g.level); scheme && scheme->perButton)
    scheme->perButton(g, faceColour, digitColour);
}

void layOutButtons(Game& g) {
  if (g.layoutMode == 1)
    spiralLayout(g);
  else
    splitLayout(g);
  shuffleButtons(g);
}

void buildBoard(Game& g) {
  layOutButtons(g);
  fillGreyBackground(g);
  int faceColour = 0;
  int digitColour = 0;
  for (int n = 1; n <= kLastNumber; ++n) {
    // Esc asks whether to quit; any other key is read and dropped.
    if (g.m.pollKey() == kEscape) confirmQuit(g);
    drawButton(g, n, faceColour, digitColour);
    g.m.pace(kButtonPaceSeconds);
  }
}

void drawNumberFace(Game& g, float x1, float x2, float y1, float y2, int number, int& faceColour,
                    int& digitColour) {
  printScratchNumber(g, number);
  int count = sampleWindow(g);
  const Rect& w = g.samplingWindow;
  // One sampled pixel becomes one cell: a button 65 wide and 56 tall showing 7 gets cells of 65/13
  // = 5 by 56/14 = 4.
  float sx = (x2 - x1) / (w.right - w.left);
  float sy = (y2 - y1) / (w.bottom - w.top);
  const LevelScheme* scheme = schemeOf(g.level);
  CellRule cellRule = scheme ? scheme->perCell : nullptr;
  for (int j = 1; j <= count; ++j) {
    float px = (g.pixelX[j] - g.pixelX[1]) * sx + x1;
    float py = (g.pixelY[j] - g.pixelY[1]) * sy + y1;
    if (cellRule) cellRule(g, Cell{px, py, x1, x2, y1, y2}, faceColour, digitColour);
    // Any non-zero pixel counts as part of the digit, so the grey text colour left by
    // coverScratchPrint does not disturb the next number.
    int colour = g.pixelColour[j] == 0 ? faceColour : digitColour;
    g.scr.fillBox(px, py, px + sx, py + sy, colour);
  }
  coverScratchPrint(g);
}

void drawButtonFrame(Game& g, float x1, float y1, float x2, float y2) {
  g.scr.drawBox(x1 + 1, y1 + 1, x2 - 1, y2 - 1, kWhite);
  g.scr.drawBox(x1 + 2, y1 + 2, x2 - 2, y2 - 2, kLightGrey);
  // Grey over the white box's bottom and right sides leaves white at the top and left, so the
  // button looks raised. Starting at x1 + 2 keeps the bottom-left corner pixel white.
  g.scr.drawLine(x1 + 2, y2 - 1, x2 - 1, y2 - 1, kBoardGrey);
  g.scr.drawLine(x2 - 1, y2 - 1, x2 - 1, y1 + 1, kBoardGrey);
}

}  // namespace zv
