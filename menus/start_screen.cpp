#include "menus/start_screen.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "board/buttons.h"
#include "input/mouse.h"
#include "input/wait.h"
#include "pictures/picture.h"
#include "platform/host/files.h"
#include "screens/info.h"
#include "screens/ornaments.h"
#include "screens/quit.h"

namespace zv {

namespace {

struct KeyCommand {
  std::string_view key;
  int code;
};

// The keys of the start screen; any other key is cmd::kNoStartButton.
constexpr std::array<KeyCommand, 18> kKeyCommands{{
    {"P", cmd::kStart}, {"N", cmd::kOptionsPage}, {"T", cmd::kHelpText}, {"B", cmd::kStartQuit},
    {kEscape, cmd::kStartQuit},
    {"1", cmd::kLevel1}, {"2", cmd::kLevel2}, {"3", cmd::kLevel3}, {"4", cmd::kLevel4}, {"5", cmd::kLevel5},
    {"A", cmd::kAnalysis}, {"L", cmd::kSpiral}, {"E", cmd::kSplit},
    {"6", cmd::kLevel6}, {"7", cmd::kLevel7}, {"8", cmd::kLevel8}, {"9", cmd::kLevel9}, {"0", cmd::kLevel10},
}};

struct LevelCommand {
  int code, level;
};
constexpr std::array<LevelCommand, 10> kLevelCommands{{
    {cmd::kLevel1, 1}, {cmd::kLevel2, 2}, {cmd::kLevel3, 3}, {cmd::kLevel4, 4}, {cmd::kLevel5, 5},
    {cmd::kLevel6, 6}, {cmd::kLevel7, 7}, {cmd::kLevel8, 8}, {cmd::kLevel9, 9}, {cmd::kLevel10, 10},
}};

struct Point {
  float x, y;
};
constexpr Point kAnalysisMark{147, 129};
constexpr Point kSpiralMark{147, 161};
constexpr Point kSplitMark{147, 193};
constexpr float kMarkWidth = 10;
constexpr float kMarkHeight = 13;
constexpr int kMarkColour = 1;

constexpr int kSettingsAnalysisRecord = 1;
constexpr int kSettingsLayoutRecord = 2;

constexpr const char* kStripFile = "Bixku.dat";
constexpr int kStripTop = 440;
constexpr int kStripBottom = 456;
constexpr int kStripRight = 583;
constexpr int kStripStep = 4;
constexpr int kBackground = 8;
constexpr int kStripLit = 7;
// Lets a person see the strip slide; it reads the whole file again every pass.
constexpr double kStripPassPace = 0.04;
constexpr int kStripHeight = kStripBottom - kStripTop + 1;
// The widest strip that fits on the screen (4m + 1 columns). A longer one is refused: every pass
// reads the file again from its start, so a huge file would slide on for days.
constexpr int kMaxStripColumns = 637;

int commandForKey(const std::string& upper) {
  for (const KeyCommand& k : kKeyCommands)
    if (k.key == upper) return k.code;
  return cmd::kNoStartButton;
}

int levelFor(int code) {
  for (const LevelCommand& l : kLevelCommands)
    if (l.code == code) return l.level;
  return 0;
}

void readSettings(Game& g) {
  RecordFile settings(g.m.files(), kSettingsFile);
  g.analysisOn = settings.readInt16(kSettingsAnalysisRecord);
  g.layoutMode = settings.readInt16(kSettingsLayoutRecord);
  settings.close();
}

// Only these two 2-byte writes ever touch the file.
void writeSettings(Game& g) {
  RecordFile settings(g.m.files(), kSettingsFile);
  settings.writeInt16(kSettingsAnalysisRecord, g.analysisOn);
  settings.writeInt16(kSettingsLayoutRecord, g.layoutMode);
  settings.close();
}

// The plus of the option marks, taken one pixel right of and below its text cell's corner.
void savePlusImage(Game& g) {
  g.scr.clearScreen();
  g.scr.moveCursor(1, 1);
  g.scr.setTextColour(7);
  g.scr.printText("+", true);
  g.scr.saveBlock(1, 1, 8, 16, g.plusImage);
  g.scr.clearScreen();
}

void removeMark(Game& g, Point p) {
  g.scr.fillBox(p.x, p.y, p.x + kMarkWidth, p.y + kMarkHeight, kMarkColour);
}

void showMark(Game& g, Point p, bool shown) {
  if (shown)
    markOption(g, p.x, p.y);
  else
    removeMark(g, p);
}

// Reads a picture, puts its top-left corner at (left, top) keeping its height, and dissolves it
// in. Returns the bottom edge where it was placed; an empty picture takes the last one's height.
float drawPictureAt(Game& g, const char* fileName, float left, float top) {
  Rect& at = g.pictureRect;
  int count = readPicture(g, fileName, at);
  float height = at.bottom - at.top;
  at.left = left;
  at.top = top;
  at.bottom = top + height;
  shufflePictureOrder(g, count);
  drawPicture(g, count, at.top, at.bottom, at.left);
  releasePicture(g);
  return at.bottom;
}

void showOptionsPage(Game& g) {
  mouseHide(g);
  drawOptionsColumn(g);
  if (g.analysisOn == 1) markOption(g, kAnalysisMark.x, kAnalysisMark.y);
  if (g.layoutMode == 1)
    markOption(g, kSpiralMark.x, kSpiralMark.y);
  else
    markOption(g, kSplitMark.x, kSplitMark.y);
  drawLevelsColumn(g);
  mouseShow(g);
}

void wipeOptionsPage(Game& g) {
  mouseHide(g);
  g.scr.fillBox(140, 86, 247, 216, kBackground);
  g.scr.fillBox(254, 86, 353, 264, kBackground);
  mouseShow(g);
}

void switchAnalysis(Game& g) {
  g.analysisOn = g.analysisOn == 0 ? 1 : 0;
  mouseHide(g);
  showMark(g, kAnalysisMark, g.analysisOn == 1);
  mouseShow(g);
}

void chooseLayout(Game& g, int16_t mode) {
  g.layoutMode = mode;
  mouseHide(g);
  showMark(g, kSpiralMark, mode == 1);
  showMark(g, kSplitMark, mode != 1);
  mouseShow(g);
}

// What the options page does with a code; true when a level was chosen and the screen is left.
bool actOnOptionsPage(Game& g, int& optionsShown) {
  int code = g.CommandCode;
  if (int level = levelFor(code); level != 0) {
    g.level = level;
    return true;
  }
  if (code == cmd::kAnalysis) switchAnalysis(g);
  if (code == cmd::kSpiral) chooseLayout(g, 1);
  if (code == cmd::kSplit) chooseLayout(g, 0);
  if (code == cmd::kNoStartButton) {
    wipeOptionsPage(g);
    optionsShown = 0;
  }
  return false;
}

// One column of the strip, from its top: the background first, then the strip's own pixels.
void drawStripColumn(Game& g, NumberReader& strip, float sx) {
  for (int y = kStripTop; y <= kStripBottom; ++y) {
    if (g.scr.readPixel(sx, y) != kBackground) g.scr.setPixel(sx, y, kBackground);
    if (strip.next() != 0) g.scr.setPixel(sx, y, kStripLit);
  }
}

}  // namespace

void hitStartButton(Game& g, float x, float y) { g.CommandCode = scanButtons(g, cmd::kStart, cmd::kLevel10, x, y); }

void markOption(Game& g, float x, float y) {
  g.scr.fillBox(x, y, x + kMarkWidth, y + kMarkHeight, kMarkColour);
  g.scr.restoreBlock(x, y, g.plusImage, BlitMode::Or);
}

void drawStartScreen(Game& g) {
  g.scr.setPalette(kBackground, 5, 5, 5);
  g.scr.floodFill(2, 1, kBackground, kBackground);
  fadeGreyUp(g);
  g.scr.drawBox(8, 5, 630, 470, 0);
  g.scr.drawBox(10, 7, 628, 468, 0);
  drawSmiley(g, 585, 430, 14);
  drawPictureAt(g, "Bixm1.dat", 26, 22);
  g.scr.drawBox(26, 22, 477, 56, 0);
}

void drawOptionsColumn(Game& g) {
  drawPictureAt(g, "Bixm3.dat", 140, 86);
  g.scr.drawBox(140, 86, 247, 216, 0);
}

void drawLevelsColumn(Game& g) {
  drawPictureAt(g, "Bixm2.dat", 254, 86);
  float bottom = drawPictureAt(g, "Bixm4.dat", 254, 175);
  g.scr.drawBox(254, 86, 353, bottom, 0);
}

void slideFaceStrip(Game& g) {
  // A strip whose numbers run out in the middle of a pass ends the program with a file error.
  std::optional<NumberReader> strip(std::in_place, g.m.files(), kStripFile);
  g.m.playTone(3500, 0.05);
  for (int k = 0;;) {
    k += kStripStep;
    if (k + 1 > kMaxStripColumns)
      throw FileError(kStripFile, "the strip is wider than the screen (more than " +
                                      std::to_string(kStripHeight * kMaxStripColumns) + " numbers)");
    strip.reset();  // every pass reads the strip from its first number
    strip.emplace(g.m.files(), kStripFile);
    for (int c = 0; c <= k; ++c) drawStripColumn(g, *strip, static_cast<float>(kStripRight - k + c));
    g.m.pace(kStripPassPace);
    if (strip->atEnd()) break;
  }
  strip.reset();
  g.scr.fillBox(527, kStripTop, kStripRight, kStripBottom, kBackground);
  g.m.playTone(2500, 0.05);
}

void runStartScreen(Game& g) {
  readSettings(g);
  g.scr.setGraphicsMode();
  savePlusImage(g);
  drawStartScreen(g);
  int optionsShown = 0;
  int buttons = 0;
  float x = 0, y = 0;
  std::string key;
  for (;;) {
    waitForInput(g, buttons, x, y, key);
    // With any other button state (only the right button held, say) the code of the previous
    // pass is acted on again: that is the game's rule, not a slip.
    if (buttons == 1)
      hitStartButton(g, x, y);
    else if (buttons == 0 && !key.empty())
      g.CommandCode = commandForKey(upperKey(key));
    int code = g.CommandCode;
    if (code == cmd::kStart) break;
    if (code == cmd::kFace) {
      mouseHide(g);
      slideFaceStrip(g);
    }
    if (code == cmd::kStartQuit) {
      mouseHide(g);
      confirmQuit(g);
    }
    if (code == cmd::kHelpText) {
      mouseHide(g);
      showHelp(g);
      drawStartScreen(g);
      optionsShown = 0;
    }
    if (code == cmd::kOptionsPage && optionsShown == 0) {
      showOptionsPage(g);
      optionsShown = 1;
    }
    if (optionsShown == 1 && actOnOptionsPage(g, optionsShown)) break;
    if (key == "p") break;
  }
  writeSettings(g);
}

}  // namespace zv
