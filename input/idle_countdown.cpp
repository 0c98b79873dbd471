/*
 * Masks a box of the screen, draws a framed dialog over it and polls the clock, keyboard and mouse
 * until one of them ends the count. The covered pixels are saved first and put back on both
 * outcomes, so a cancelled countdown leaves the caller's screen as it was. The sign of the seconds
 * left then decides: zero or more returns to the caller, a negative count ends the program.
 */
#include "input/idle_countdown.h"
#include "platform/pc/draw_ops.h"

#include <array>
#include <cmath>
#include <string>

#include "input/mouse.h"
#include "pictures/picture.h"
#include "platform/pc/font.h"
#include "platform/pc/numeric.h"

namespace zv {

namespace {

constexpr float kCountdownSeconds = 26.0f;
// The count is reprinted only in the first 0.07 s of each second of the clock.
constexpr float kRefreshWindow = 0.07f;
constexpr float kDialogLeft = 60, kDialogTop = 60, kDialogRight = 410, kDialogBottom = 170;
constexpr int kDialogTint = 1;
constexpr double kWarningHz = 3500;
constexpr int kWarningBeeps = 3;
constexpr double kWarningToneTicks = 1;
constexpr double kWarningGapTicks = 3;
constexpr int kTextRow = 9, kHintRow = 10, kTextColumn = 10, kSecondsColumn = 31;
const char* const kCountdownPicture = "BIXekm.dat";

// Drawn in order, lines over boxes: the outer box keeps 15 at top and left and gets 8 at bottom
// and right, the inner one the reverse, so a raised dialog has a sunken inside.
constexpr DrawOp kDialogFrame[] = {
    {DrawOp::Box, 60, 60, 410, 170, 15},
    {DrawOp::Pixel, 70, 70, 0, 0, 0},
    {DrawOp::Box, 62, 62, 408, 168, 7},
    {DrawOp::Box, 64, 64, 406, 166, 8},
    {DrawOp::Line, 65, 166, 406, 166, 15},
    {DrawOp::Line, 406, 166, 406, 65, 15},
    {DrawOp::Line, 61, 170, 410, 170, 8},
    {DrawOp::Line, 410, 170, 410, 61, 8},
};

void drawCountdownPicture(Game& g) {
  int count = readPicture(g, kCountdownPicture, g.pictureRect);
  shufflePictureOrder(g, count);
  drawPictureTransparent(g, count, g.pictureRect.top, g.pictureRect.bottom, g.pictureRect.left);
  releasePicture(g);
}

void drawDialogFrame(Game& g) { drawOps(g.scr, kDialogFrame); }

void printCountdownTexts(Game& g) {
  g.scr.setTextColour(12);
  g.scr.moveCursor(kTextRow, kTextColumn);
  g.scr.printText(glyphText(g.words("countdown.text")), true);
  g.scr.setTextColour(2);
  g.scr.moveCursor(kHintRow, kTextColumn);
  g.scr.printText(glyphText(g.words("countdown.cancel")), true);
}

// Counts down until a key or any mouse button; returns the seconds left in the last pass
// (negative when the time ran out).
float runCountdown(Game& g, float start) {
  std::string key;
  float left = 0;
  int button = 0;
  float x = 0, y = 0;
  do {
    key = g.m.pollKey();
    float now = g.m.timerSeconds();
    left = std::floor(kCountdownSeconds - elapsed(start, now));
    if (now - std::floor(now) < kRefreshWindow) {
      // Expiry is acted on only in a refresh window, before a negative number is printed: started
      // at 100.5, the count is -1 just after 126.5 and the loop breaks at about 127.0.
      if (left < 0) break;
      g.scr.setTextColour(15);
      g.scr.moveCursor(kTextRow, kSecondsColumn);
      g.scr.printNumber(left, true);
    }
    mouseShow(g);
    mouseStatus(g, button, x, y);
  } while (button == 0 && key.empty());
  return left;
}

[[noreturn]] void switchOff(Game& g) {
  g.events.programEnding(outcome::kIdle);
  for (int i = 0; i < kWarningBeeps; ++i) {
    g.m.playTone(kWarningHz, kWarningToneTicks);
    g.m.playTone(0, kWarningGapTicks);
  }
  g.m.beep();
  g.scr.clearScreen();
  g.m.endProgram();
}

}  // namespace

void shutdownCountdown(Game& g) {
  Block saved;
  g.scr.saveBlock(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom, saved);
  g.scr.fillBox(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom, kDialogTint);
  // ANDing the saved pixels with the fill keeps only their lowest colour bit: 15 becomes 1 and 8
  // becomes 0.
  g.scr.restoreBlock(kDialogLeft, kDialogTop, saved, BlitMode::And);
  drawCountdownPicture(g);
  drawDialogFrame(g);
  // Read after the picture is drawn, so that loading it takes nothing from the 26 seconds.
  float start = g.m.timerSeconds();
  printCountdownTexts(g);
  float left = runCountdown(g, start);
  mouseHide(g);
  g.scr.restoreBlock(kDialogLeft, kDialogTop, saved, BlitMode::Replace);
  if (left < 0) switchOff(g);
}

}  // namespace zv
