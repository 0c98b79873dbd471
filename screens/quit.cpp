#include "screens/quit.h"
#include "platform/pc/draw_ops.h"

#include <array>
#include <cmath>
#include <string>

#include "input/mouse.h"
#include "input/wait.h"
#include "pictures/picture.h"

namespace zv {

namespace {

constexpr float kSaveLeft = 149, kSaveTop = 129, kSaveRight = 405, kSaveBottom = 205;
constexpr const char* kQuestionPicture = "Bixklau.dat";

// A red panel with a black shadow; the covered screen then shows through it in red and black
// (put back in "and" mode), under the frame.
constexpr DrawOp kDialogPanel[] = {
    {DrawOp::Fill, 149, 129, 400, 200, 4},
    {DrawOp::Fill, 155, 200, 405, 205, 0},
    {DrawOp::Fill, 400, 135, 405, 200, 0},
};
constexpr DrawOp kDialogFrame[] = {
    {DrawOp::Box, 150, 130, 400, 200, 15},
    {DrawOp::Box, 151, 131, 399, 199, 7},
    {DrawOp::Line, 152, 198, 152, 132, 8},
    {DrawOp::Line, 152, 132, 398, 132, 8},
    {DrawOp::Line, 151, 200, 400, 200, 8},
    {DrawOp::Line, 400, 200, 400, 131, 8},
};

void drawDialog(Game& g, const Block& covered) {
  drawOps(g.scr, kDialogPanel);
  g.scr.restoreBlock(kSaveLeft, kSaveTop, covered, BlitMode::And);
  drawOps(g.scr, kDialogFrame);
}

void drawQuestion(Game& g) {
  int count = readPicture(g, kQuestionPicture, g.pictureRect);
  shufflePictureOrder(g, count);
  drawPictureTransparent(g, count, g.pictureRect.top, g.pictureRect.bottom, g.pictureRect.left);
  releasePicture(g);
}

bool inYesArea(float x, float y) { return 210 < x && x < 254 && 170 < y && y < 196; }

void removeDialog(Game& g, const Block& covered) {
  mouseHide(g);
  g.scr.restoreBlock(kSaveLeft, kSaveTop, covered, BlitMode::Replace);
}

// Every pixel of the square becomes its old attribute AND the tint.
void tintSquare(Game& g, float x, float y, int colour, Block& scratch) {
  g.scr.saveBlock(x, y, x + 4, y + 4, scratch);
  g.scr.fillBox(x, y, x + 4, y + 4, colour);
  g.scr.restoreBlock(x, y, scratch, BlitMode::And);
}

constexpr int kCurtainRight = 630;
constexpr int kCurtainBottom = 470;
// About one and a half seconds for the whole sweep.
constexpr double kCurtainColumnPace = 0.012;

}  // namespace

int curtainColour(float unit) {
  int c = static_cast<int>(std::floor(5.8 * unit));
  if (c == 0) c = 2;
  if (c == 3) c = 1;
  if (c == 5) c = 4;
  return c;
}

void confirmQuit(Game& g) {
  mouseHide(g);
  Block covered;
  g.scr.saveBlock(kSaveLeft, kSaveTop, kSaveRight, kSaveBottom, covered);
  drawDialog(g, covered);
  drawQuestion(g);
  int buttons = 0;
  float x = 0, y = 0;
  std::string key;
  waitForInput(g, buttons, x, y, key);
  // The pointer's place counts however the wait ended, so any key quits over the yes area.
  if (inYesArea(x, y) || upperKey(key) == "T") {
    g.events.programEnding(outcome::kQuit);
    removeDialog(g, covered);
    closingCurtain(g);
    g.m.endProgram();
  }
  removeDialog(g, covered);
}

void closingCurtain(Game& g) {
  g.m.seedRandom(g.m.timerSeconds());
  int c = curtainColour(g.m.randomUnit());
  Block scratch;
  for (int x = 0; x <= kCurtainRight; x += 5) {
    for (int y = 0; y <= kCurtainBottom; y += 10) {
      tintSquare(g, x, y, c, scratch);
      tintSquare(g, kCurtainRight - x, y + 5, c, scratch);
    }
    g.m.pace(kCurtainColumnPace);
  }
  g.scr.clearScreen();
  g.scr.resetPalette();
}

}  // namespace zv
