#include "study/study_screens.h"

#include <algorithm>

#include "input/mouse.h"
#include "input/wait.h"
#include "platform/host/options.h"
#include "platform/pc/draw_ops.h"
#include "platform/pc/font.h"
#include "screens/info.h"
#include "study/protocol.h"

namespace zv {

namespace {

constexpr int kBoxColumn = 9;  // the text's first column; the box runs two columns either side of it
constexpr int kTextColour = 15;
constexpr int kHeadColour = 14;
constexpr int kHintColour = 7;
constexpr int kPressKeyRow = 28, kPressKeyColumn = 27;
constexpr int kCharWidth = 8, kCharHeight = 16;

// A framed panel around text rows first..last (1-based), as the game's panels are drawn: black,
// a white and a grey frame, a dark bevel at the bottom and right, a black shadow.
void drawPanel(Screen& s, int firstRow, int lastRow) {
  const float left = (kBoxColumn - 3) * kCharWidth, right = (kBoxColumn - 1 + kStudyTextColumns + 2) * kCharWidth;
  const float top = (firstRow - 1) * kCharHeight - 12, bottom = lastRow * kCharHeight + 12;
  const DrawOp panel[] = {
      {DrawOp::Fill, left + 5, bottom + 1, right + 5, bottom + 5, 0},
      {DrawOp::Fill, right + 1, top + 5, right + 5, bottom + 5, 0},
      {DrawOp::Fill, left, top, right, bottom, 0},
      {DrawOp::Box, left + 1, top + 1, right - 1, bottom - 1, 15},
      {DrawOp::Box, left + 2, top + 2, right - 2, bottom - 2, 7},
      {DrawOp::Line, left + 2, bottom - 1, right - 1, bottom - 1, 8},
      {DrawOp::Line, right - 1, bottom - 1, right - 1, top + 2, 8},
  };
  drawOps(s, panel);
}

// Clears the screen, dots it as the help text is, and frames a panel of `rows` text rows in
// the middle; returns the first text row.
int openPanel(Game& g, int rows) {
  mouseHide(g);
  g.scr.clearScreen();
  g.scr.resetPalette();
  sprinkleDots(g);
  int first = std::max(2, (kTextRows - rows) / 2);
  drawPanel(g.scr, first, first + rows - 1);
  return first;
}

void printAt(Screen& s, int row, int colour, const std::string& cp437Text) {
  s.setTextColour(colour);
  s.moveCursor(row, kBoxColumn);
  s.printText(cp437Text, false);
}

void printAt(Screen& s, int row, int colour, const GlyphText& glyphs) {
  s.setTextColour(colour);
  s.moveCursor(row, kBoxColumn);
  s.printText(glyphs, false);
}

bool codeCharacter(char c) { return validParticipant(std::string_view(&c, 1)); }

// A text to be read is not passed by a key typed or a button held before it showed.
void dropEarlierInput(Game& g) {
  for (std::string key = g.m.pollKey(); !key.empty(); key = g.m.pollKey())
    if (key.size() == 1 && key[0] == kCtrlX) g.m.endProgram();
  int buttons = 0;
  float x = 0, y = 0;
  do mouseStatus(g, buttons, x, y);
  while (buttons != 0);
}

// Shows the rows in a panel (the first as a heading, the last as the keys' hint) and waits for
// T or N; true for T. Clicks, other keys and what was typed before the panel showed are passed
// over: a question that starts a study over is answered by its own key only.
bool askYesNo(Game& g, const std::vector<std::string>& utf8Rows, const char* yesLabel, const char* noLabel) {
  std::vector<GlyphText> rows;
  for (const std::string& r : utf8Rows) rows.push_back(glyphText(r));
  const std::string yes = g.texts.hotkey(yesLabel), no = g.texts.hotkey(noLabel);
  const int first = openPanel(g, static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    int colour = i == 0 ? kHeadColour : i + 1 == rows.size() ? kHintColour : kTextColour;
    printAt(g.scr, first + static_cast<int>(i), colour, rows[i]);
  }
  dropEarlierInput(g);
  std::string answer;
  while (answer != yes && answer != no) {
    int buttons = 0;
    float x = 0, y = 0;
    std::string key;
    waitForInput(g, buttons, x, y, key);
    answer = upperKey(key);
  }
  mouseHide(g);
  g.scr.clearScreen();
  return answer == yes;
}

}  // namespace

bool askGoOn(Game& g, int trial, uint64_t done, uint64_t trials) {
  const std::vector<std::pair<std::string, std::string>> values = {
      {"done", std::to_string(done)}, {"trials", std::to_string(trials)}, {"trial", std::to_string(trial)}};
  return askYesNo(g,
                  {g.words("study.unfinished"), "", fillIn(g.words("study.unfinished_done"), values), "",
                   fillIn(g.words("study.go_on"), values), g.words("study.start_over"), "", g.words("study.go_on_keys")},
                  "study.go_on", "study.start_over");
}

bool askNewRun(Game& g) {
  return askYesNo(g,
                  {g.words("study.finished"), "", g.words("study.again"), g.words("study.finish"), "",
                   g.words("study.again_keys")},
                  "study.again", "study.finish");
}

void showStudyText(Game& g, const std::string& utf8) {
  // The reader refused any text that has no glyphs or does not fit.
  std::vector<GlyphText> lines = studyTextGlyphs(utf8).value_or(std::vector<GlyphText>{});
  lines.resize(std::min(lines.size(), static_cast<size_t>(kStudyTextLines)));
  if (lines.empty()) lines.emplace_back();
  int first = openPanel(g, static_cast<int>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) printAt(g.scr, first + static_cast<int>(i), kTextColour, lines[i]);
  g.scr.setTextColour(kHintColour);
  g.scr.moveCursor(kPressKeyRow, kPressKeyColumn);
  g.scr.printText(glyphText(g.words("study.press_key")), false);
  dropEarlierInput(g);
  int buttons = 0;
  float x = 0, y = 0;
  std::string key;
  waitForInput(g, buttons, x, y, key);
  mouseHide(g);
  g.scr.clearScreen();
}

void showTimeLimitNotice(Game& g, const std::string& utf8) {
  // The presses the board was still taking when its time ran out do not pass the notice.
  showStudyText(g, utf8);
}

std::string askParticipantCode(Game& g) {
  const int first = openPanel(g, 4);
  printAt(g.scr, first, kHeadColour, glyphText(g.words("study.participant")));
  printAt(g.scr, first + 3, kHintColour, glyphText(g.words("study.participant_keys")));
  std::string code;
  for (;;) {
    Screen& s = g.scr;
    const float x = (kBoxColumn - 1) * kCharWidth, y = first * kCharHeight;
    s.fillBox(x, y, x + (kStudyTextColumns + 1) * kCharWidth - 1, y + kCharHeight - 1, 0);
    printAt(s, first + 1, kTextColour, code + "_");
    std::string key;
    while (key.empty()) key = g.m.pollKey();
    if (key == kEscape || (key.size() == 1 && key[0] == kCtrlX)) {
      mouseHide(g);
      g.scr.clearScreen();
      g.m.endProgram();
    }
    if (key == "\r" && validParticipant(code)) break;
    if (key == "\b" && !code.empty()) code.pop_back();
    else if (key.size() == 1 && codeCharacter(key[0]) && code.size() < kMaxParticipantLength) code += key;
  }
  mouseHide(g);
  g.scr.clearScreen();
  return code;
}

}  // namespace zv
