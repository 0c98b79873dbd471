#include "analysis/graphs.h"
#include "platform/pc/draw_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "input/mouse.h"
#include "input/wait.h"
#include "platform/pc/font.h"
#include "screens/quit.h"

namespace zv {

namespace {

constexpr float kOriginX = 20;
constexpr float kBaseY = 420;
constexpr float kPlotWidth = 600;   // time 0 at x = 20, the last find at x = 620
constexpr float kPlotHeight = 400;  // duration 0 at y = 420, the largest at y = 20
constexpr float kCountPitch = 4;    // pixels per found number
constexpr float kTickPitch = 6;     // pixels between time-axis ticks
constexpr int kAxisColour = 7;
constexpr int kTimeAxisColour = 5;
constexpr int kGridColour = 8;
constexpr int kLabelColour = 6;
constexpr int kTitleColour = 10;
constexpr int kHotLetterColour = 11;
const std::string kLeftArrow("\0K", 2);

// The back area, inside the frame around "ATGAL".
constexpr float kBackCentreX = 275, kBackHalfWidth = 47;
constexpr float kBackCentreY = 439, kBackHalfHeight = 7;

struct Durations {
  int count = 0;
  std::array<float, kLastNumber + 1> of{};  // of[i]: how long number i was searched for
  float max = 0;
};

Durations searchDurations(const Game& g) {
  Durations d;
  d.count = std::clamp(g.round.foundCount, 0, kLastNumber);
  for (int i = 1; i <= d.count; ++i) {
    d.of[i] = g.FoundTimes[i] - g.FoundTimes[i - 1];
    if (d.of[i] >= d.max) d.max = d.of[i];
  }
  return d;
}

// value * extent / span, or 0 when span is 0 or not finite: a board whose last find is at 0 s, or
// whose longest search is 0 s, is drawn on the axis instead of failing on a division by zero.
float scaled(float value, float extent, float span) {
  if (span == 0 || !std::isfinite(span)) return 0;
  return value * extent / span;
}

float lastFindTime(const Game& g, const Durations& d) { return g.FoundTimes[d.count]; }

float timeX(float t, float lastFind) { return kOriginX + scaled(t, kPlotWidth, lastFind); }
float countY(int i) { return kBaseY - kCountPitch * static_cast<float>(i); }
float durationY(float d, float maxDuration) { return kBaseY - scaled(d, kPlotHeight, maxDuration); }

// Both axes are drawn again with every tick, in the game's own drawing order.
void drawAxesStep(Game& g, int i) {
  float t = (i % 10 == 0) ? 5 : 0;
  float y = countY(i);
  g.scr.drawLine(8, y, 12 + t, y, kAxisColour);
  g.scr.drawLine(10, kBaseY, 10, 20, kAxisColour);
  float x = kOriginX + kTickPitch * static_cast<float>(i);
  g.scr.drawLine(x, 430, x, 426 - t, kTimeAxisColour);
  g.scr.drawLine(kOriginX, 428, kOriginX + kPlotWidth, 428, kTimeAxisColour);
}

template <class Text>
void printAt(Game& g, int row, int column, int colour, const Text& text, bool endLine) {
  g.scr.setTextColour(colour);
  g.scr.moveCursor(row, column);
  g.scr.printText(text, endLine);
}

void printBoardTime(Game& g) {
  printAt(g, 28, 63, kLabelColour, glyphText(g.words("graphs.time")), false);
  g.scr.printNumber(g.round.clockMinutes, false);
  g.scr.printText(":", false);
  g.scr.printNumber(g.round.clockSeconds, false);
  g.scr.printText("s", true);
}

// "Back" and "next" in their frames, each with its red letter (the first that is its hotkey).
void printChoices(Game& g) {
  constexpr int kRow = 28, kBackColumn = 33, kNextColumn = 45, kLineWidth = 20;
  GlyphText back = glyphText(g.words("graphs.back")), next = glyphText(g.words("graphs.next"));
  GlyphText line = back;
  line.resize(std::max(line.size(), static_cast<size_t>(kNextColumn - kBackColumn)), u' ');
  line += next;
  line.resize(std::max(line.size(), static_cast<size_t>(kLineWidth)), u' ');
  printAt(g, kRow, kBackColumn, kLabelColour, line, true);
  for (auto [key, column] : {std::pair<const char*, int>{"graphs.back", kBackColumn}, {"graphs.next", kNextColumn}}) {
    GlyphText text = glyphText(g.words(key)), letter = glyphText(g.texts.entry(key).hotkey);
    size_t at = letter.empty() ? GlyphText::npos : text.find(letter);
    if (at != GlyphText::npos) printAt(g, kRow, column + static_cast<int>(at), kHotLetterColour, letter, true);
  }
}

bool insideBackArea(float x, float y) {
  return std::abs(x - kBackCentreX) < kBackHalfWidth && std::abs(y - kBackCentreY) < kBackHalfHeight;
}

// The frames of "ATGAL" and "TOLIAU", in drawing order.
constexpr DrawOp kChoiceFrames[] = {
    {DrawOp::Box, 228, 432, 322, 446, 15},  {DrawOp::Box, 229, 433, 321, 445, 7},
    {DrawOp::Line, 229, 446, 322, 446, 8},  {DrawOp::Line, 322, 446, 322, 433, 8},
    {DrawOp::Box, 330, 432, 426, 446, 15},  {DrawOp::Box, 331, 433, 425, 445, 7},
    {DrawOp::Line, 331, 446, 426, 446, 8},  {DrawOp::Line, 426, 446, 426, 433, 8},
};

void drawChoiceFrames(Game& g) { drawOps(g.scr, kChoiceFrames); }

// Waits for a click or a key, showing each to `seen` (Esc too); Esc opens the quit question and
// the wait goes on.
template <class Seen>
void waitPastQuitQuestion(Game& g, Seen seen) {
  int buttons = 0;
  float x = 0, y = 0;
  std::string key;
  for (;;) {
    waitForInput(g, buttons, x, y, key);
    seen(x, y, key);
    if (key != kEscape) break;
    mouseHide(g);
    confirmQuit(g);
  }
  mouseHide(g);
}

void drawFoundLines(Game& g, const Durations& d) {
  float lastFind = lastFindTime(g, d);
  for (int i = 1; i <= d.count; ++i) {
    float y = countY(i);
    float x = timeX(g.FoundTimes[i], lastFind);
    // Every find that ties with the longest search is marked.
    bool slowest = d.of[i] == d.max;
    g.scr.drawLine(x, kBaseY, x, y, slowest ? 4 : 2);
    g.scr.drawLine(x, y, kOriginX, y, slowest ? 9 : 1);
    drawAxesStep(g, i);
  }
}

void drawGrid(Game& g, int count) {
  for (int i = 1; i <= count; ++i) {
    float y = countY(i);
    g.scr.drawLine(kOriginX, y, kOriginX + kPlotWidth, y, kGridColour);
    float x = kOriginX + kTickPitch * static_cast<float>(i);
    g.scr.drawLine(x, 20, x, 426, kGridColour);
  }
}

void drawDurationCurve(Game& g, const Durations& d) {
  if (d.count < 1) return;
  float lastFind = lastFindTime(g, d);
  // Number 1 sits on the left edge, not at its find time, and has no drop line.
  float px = kOriginX;
  float py = durationY(d.of[1], d.max);
  g.scr.setPixel(px, py);
  for (int i = 2; i <= d.count; ++i) {
    float qx = timeX(g.FoundTimes[i], lastFind);
    float qy = durationY(d.of[i], d.max);
    g.scr.drawLine(qx, qy, px, py, 13);
    g.scr.drawLine(qx, kBaseY, qx, qy, 11);
    px = qx;
    py = qy;
  }
}

}  // namespace

void paintFoundGraph(Game& g) {
  g.scr.clearScreen();
  Durations d = searchDurations(g);
  g.scr.clearScreen();
  g.scr.setPalette(0, 4, 4, 10);
  drawFoundLines(g, d);

  printAt(g, 1, 1, kLabelColour, "Nr.100", true);
  printAt(g, 1, 20, kTitleColour, glyphText(g.words("graphs.found_title")), true);
  printAt(g, 28, 2, kLabelColour, "0", true);
  printBoardTime(g);
}

void drawFoundGraph(Game& g) {
  paintFoundGraph(g);

  waitPastQuitQuestion(g, [](float, float, const std::string&) {});
  g.scr.clearScreen();
}

void paintDurationGraph(Game& g) {
  g.scr.clearScreen();
  Durations d = searchDurations(g);
  g.scr.clearScreen();
  g.scr.setPalette(0, 5, 5, 12);
  drawGrid(g, d.count);

  // The label of the top of the duration axis takes the text colour in force: the first
  // graph leaves it at 6.
  g.scr.printFormatted("###.#", d.max, false);
  g.scr.printText(" s", true);
  printAt(g, 1, 15, kTitleColour, glyphText(g.words("graphs.duration_title")), true);
  g.scr.setTextColour(kLabelColour);

  drawDurationCurve(g, d);
  for (int i = 1; i <= d.count; ++i) drawAxesStep(g, i);

  printAt(g, 28, 2, kLabelColour, "0", true);
  printBoardTime(g);
  printChoices(g);
  drawChoiceFrames(g);
}

void drawDurationGraph(Game& g, int& goBack) {
  mouseHide(g);
  goBack = 0;
  paintDurationGraph(g);

  waitPastQuitQuestion(g, [&](float x, float y, const std::string& key) {
    // The pointer position counts however the wait ended, a key included.
    if (insideBackArea(x, y)) goBack = 1;
    if (upperKey(key) == g.texts.hotkey("graphs.back")) goBack = 1;
    if (key == kLeftArrow) goBack = 1;
  });
}

}  // namespace zv
