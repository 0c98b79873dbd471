#include "screens/hint.h"
#include "platform/pc/draw_ops.h"

#include <cmath>

#include "input/mouse.h"
#include "platform/pc/font.h"
#include "input/wait.h"
#include "screens/ornaments.h"

namespace zv {

namespace {

constexpr float kLeft = 180, kTop = 130, kRight = 505, kBottom = 305;
constexpr int kBackground = 8;
constexpr int kTextColour = 11;
constexpr int kKeyColour = 10;
constexpr int kTextureMiddleRow = 215;
constexpr int kTextureMirror = 430;  // the row mirrored to y is 430 - y

// The dialog box with its shadow strips and bevel, in drawing order.
constexpr DrawOp kDialog[] = {
    {DrawOp::Fill, 180, 130, 500, 300, 0}, {DrawOp::Fill, 185, 300, 500, 305, 0},
    {DrawOp::Fill, 500, 135, 505, 305, 0}, {DrawOp::Box, 180, 130, 500, 300, 15},
    {DrawOp::Box, 181, 131, 499, 299, 7},  {DrawOp::Line, 181, 300, 500, 300, 8},
    {DrawOp::Line, 500, 300, 500, 131, 8},
};

struct Line {
  int row, column;
  const char* key;
};

constexpr Line kMessage[] = {
    {10, 25, "hint.1"},
    {12, 25, "hint.2"},
    {14, 25, "hint.3"},
    {16, 25, "hint.4"},
};

void texturePoint(Screen& s, int x, int y) {
  int c = patternColour(x, y);
  if (s.readPixel(x, y) == 0 && c != 0) s.setPixel(x, y, c);
}

// Grows from the top and the bottom edge towards the middle row, on every second column.
void drawTexture(Screen& s) {
  for (int y = 130; y <= kTextureMiddleRow; ++y) {
    for (int x = 180; x <= 500; x += 2) {
      texturePoint(s, x, y);
      texturePoint(s, x, kTextureMirror - y);
    }
  }
}

}  // namespace

std::string hintLetter(float r, char endsBoard) {
  // In double: in single precision 25 r + 65 rounds up to 90 ("Z") for r just below 1.
  int code = static_cast<int>(std::floor(25.0 * r + 65.0));
  // The key that ends the board ("K") is taken before the hint key is looked at, so it would
  // never fire.
  if (code == endsBoard) code = 'A';
  return std::string(1, static_cast<char>(code));
}

void showHintScreen(Game& g) {
  Screen& s = g.scr;
  mouseHide(g);
  // Kept on purpose: greys the clock text at the top left, which the round prints again.
  s.floodFill(1, 1, kBackground, kBackground);
  Block saved;
  s.saveBlock(kLeft, kTop, kRight, kBottom, saved);
  drawOps(s, kDialog);

  const std::string ends = g.texts.hotkey("menu.next");
  g.round.hintKey = hintLetter(g.m.randomUnit(), ends.size() == 1 ? ends[0] : 'K');
  s.setTextColour(kTextColour);
  for (const auto& line : kMessage) {
    s.moveCursor(line.row, line.column);
    s.printText(glyphText(g.words(line.key)), true);
  }
  s.setTextColour(kKeyColour);
  s.moveCursor(14, 48);
  s.printText("<" + g.round.hintKey + ">", true);
  drawTexture(s);

  int buttons = 0;

  float x = 0, y = 0;
  std::string key;
  waitForInput(g, buttons, x, y, key);
  mouseHide(g);
  s.restoreBlock(kLeft, kTop, saved, BlitMode::Replace);
}

}  // namespace zv
