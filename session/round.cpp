#include "session/round.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis/graphs.h"
#include "board/board.h"
#include "board/buttons.h"
#include "input/mouse.h"
#include "input/wait.h"
#include "menus/game_menu.h"
#include "platform/pc/keys.h"
#include "platform/pc/numeric.h"
#include "state/dialogs.h"
#include "screens/hint.h"
#include "screens/info.h"
#include "screens/quit.h"

namespace zv {

namespace {

constexpr float kMenuTabLeft = 5, kMenuTabTop = 50;

// Tints of the pressed look.
constexpr float kWrongTint = 1, kFoundTint = 2, kTabTint = 7;

// The clock text is refreshed only while the reading lies in the first 0.06 s of a second.
constexpr float kClockRefreshWindow = 0.06f;
constexpr int kClockColour = 7;
constexpr int kCountRow = 1, kCountColumn = 76, kCountColour = 15;

bool isNumberButton(int code) { return code >= kFirstNumber && code <= kLastNumber; }

// The row whose look is drawn, or null when CommandCode names no row of the table.
const ButtonRecord* pressedRow(const Game& g) {
  if (g.CommandCode < 0 || g.CommandCode >= kButtonRows) return nullptr;
  return &g.ButtonTable[static_cast<size_t>(g.CommandCode)];
}

void startBoard(Game& g) {
  g.round.foundCount = 0;
  g.round.nextNumber = 1;
  g.scr.restoreBlock(kMenuTabLeft, kMenuTabTop, g.menuTabImage, BlitMode::Replace);
  g.round.idleStart = g.m.timerSeconds();
  g.round.roundStart = g.m.timerSeconds();
  g.round.hintKey = kHintDisarmed;
  g.round.boardOutcome.clear();
  // The board's clock starts: its record starts afresh (its finds, wrong presses and press log).
  g.events.started(g.level, g.layoutMode);
}

// The board's ms of a press, from the time of the input event that made it (the key's, or the
// button change's for the pointer), rounded once: its row and its find get the same. A press
// made before the board started (during its build) counts from the start.
double pressMillis(Game& g, const std::string& key) {
  const double at = key.empty() ? g.m.buttonsTime() : g.m.keyTime();
  return std::max(0.0, std::round(g.events.timer().millis(at)));
}

// What the press log names under the pointer: the first board row holding it, as the hit test
// finds it, without touching the game's own state.
std::string underPointer(const Game& g) {
  for (int row = kFirstNumber; row <= cmd::kFromLevelOne; ++row) {
    if (!insideButton(g.ButtonTable[static_cast<size_t>(row)], g.round.mouseX, g.round.mouseY)) continue;
    if (isNumberButton(row)) return std::to_string(row);
    return row == cmd::kMenuTab ? "menu" : "";
  }
  return {};
}

// What made a press: its key (empty for the pointer), the game clock's reading then, its ms.
struct PressCause {
  std::string key;
  float clock = 0;
  double ms = 0;
};

// The device of the press being handled: the key that made it, or the pointer's.
void setDevice(Game& g, PressRecord& p, const std::string& key) {
  if (!key.empty()) {
    p.device = "key";
    p.key = keyName(key);
  } else {
    p.device = g.m.lastReadByTouch() ? "touch" : "mouse";
  }
}

void logPress(Game& g, int sought, const char* result, const PressCause& cause) {
  PressRecord p;
  p.event = "press";
  p.ms = cause.ms;
  // The reading a find gets, so an analysis can redraw the board's graphs exactly.
  p.clock = elapsed(g.round.roundStart, cause.clock);
  p.shown[0] = static_cast<int>(g.round.clockHours);
  p.shown[1] = static_cast<int>(g.round.clockMinutes);
  p.shown[2] = static_cast<int>(g.round.clockSeconds);
  p.x = static_cast<int>(g.round.mouseX);
  p.y = static_cast<int>(g.round.mouseY);
  // The key M presses the menu tab wherever the pointer is.
  p.under = g.CommandCode == cmd::kMenuTab ? "menu" : underPointer(g);
  p.sought = sought;
  p.result = result;
  setDevice(g, p, cause.key);
  g.events.pressed(p);
}

void quitDialog(Game& g) {
  DialogLog log(g.events, "quit-dialog");
  confirmQuit(g);
}

// Holds the automatically pressed button down until a left click, Esc or the hint key again;
// returns the key that ended the hold, empty for the click.
std::string holdAutomaticPress(Game& g) {
  do {
    mouseShow(g);
    mouseStatus(g, g.round.mouseButtons, g.round.mouseX, g.round.mouseY);
    checkIdle(g, g.round.idleStart, g.round.idleNow);
    if (g.round.mouseButtons == 1) return {};
    g.round.holdKey = g.m.pollKey();
    if (g.round.holdKey == kEscape) return g.round.holdKey;
  } while (upperKey(g.round.holdKey) != g.round.hintKey);
  return g.round.holdKey;
}

// The hint key presses the sought number by itself, once. What ended its hold makes the press
// that follows in the same step: that key or the click, at the clock's reading then.
PressCause automaticFind(Game& g) {
  int n = g.round.foundCount + 1;
  g.CommandCode = n;
  const PressCause hint{g.round.roundKey, g.round.clockNow, pressMillis(g, g.round.roundKey)};
  logPress(g, n, "hint", hint);
  recordFind(g, n);
  g.round.pressColour = kFoundTint;
  showPressed(g);
  PressCause next;
  next.key = holdAutomaticPress(g);
  next.clock = g.m.timerSeconds();
  g.round.hintKey = kHintUsedUp;
  mouseHide(g);
  showReleased(g);
  return next;
}

// The pressed look's tint and the find (the press's row, told before, counts them in the results).
void classifyPress(Game& g) {
  if (isNumberButton(g.CommandCode) && g.CommandCode == g.round.nextNumber) {
    g.round.pressColour = kFoundTint;
    recordFind(g, g.CommandCode);
  } else if (isNumberButton(g.CommandCode)) {
    g.round.pressColour = kWrongTint;
  } else if (g.CommandCode == cmd::kMenuTab) {
    g.round.pressColour = kTabTint;
  }
}

// The commands of the game menu; true when the board ends.
bool actOnCommand(Game& g) {
  int code = g.CommandCode;
  if (code == cmd::kNextLevel && g.level < kTopLevel) {
    g.round.boardOutcome = outcome::kNextLevel;
    return true;
  }
  if (code == cmd::kAbout) {
    DialogLog log(g.events, "about");
    showAbout(g);
  }
  if (code == cmd::kHintScreen) {
    DialogLog log(g.events, "hint-screen");
    // With the hint key off the menu has closed and no letter is armed: the row says it was asked.
    if (g.hintAllowed) showHintScreen(g);
  }
  if (code == cmd::kQuit) quitDialog(g);
  if (code == cmd::kToStartScreen) {
    g.toStartScreen = 1;
    g.round.boardOutcome = outcome::kStartScreen;
    return true;
  }
  if (code == cmd::kFromLevelOne) {
    g.level = 0;
    g.round.boardOutcome = outcome::kFromLevelOne;
    return true;
  }
  if (code == cmd::kSameLevel) {
    g.level = g.level - 1;
    g.round.boardOutcome = outcome::kSameLevel;
    return true;
  }
  return false;
}

// The press at the pointer told as its row (the hit test, the press log); false when it presses
// no button.
bool tellPress(Game& g, const std::string& key, PressCause& cause) {
  hitTestBoard(g, g.round.mouseX, g.round.mouseY);
  if (key == g.texts.hotkey("menu.tab")) g.CommandCode = cmd::kMenuTab;
  const int sought = g.round.nextNumber;
  cause.ms = pressMillis(g, cause.key);
  if (g.CommandCode == cmd::kMiss) {
    // The round takes a button held on nothing as a press at every step; the person pressed once.
    if (!cause.key.empty() || !g.round.missHeld) logPress(g, sought, "miss", cause);
    if (cause.key.empty()) g.round.missHeld = true;
    return false;
  }
  const bool found = isNumberButton(g.CommandCode) && g.CommandCode == g.round.nextNumber;
  // The menu tab finds no number: a miss, with "menu" under the pointer.
  logPress(g, sought, found ? "found" : isNumberButton(g.CommandCode) ? "wrong" : "miss", cause);
  return true;
}

// What the press told does: the find or wrong press, the pressed look, the menu; true when the
// board ends.
bool actOnPress(Game& g) {
  classifyPress(g);
  if (g.round.mouseButtons != 0) {
    showPressed(g);
    waitForInput(g, g.round.mouseButtons, g.round.mouseX, g.round.mouseY, g.round.roundKey);
    showReleased(g);
  }
  if (g.CommandCode == cmd::kMenuTab) {
    DialogLog log(g.events, "menu");
    runGameMenu(g);
  }
  return actOnCommand(g);
}

// Esc asks first, then presses at the pointer like any key. Its row is told before the question
// opens, at the moment it was pressed, since the question may end the program; the hit test
// reads nothing the question changes (the pointer, the buttons, the sought number).
bool escapePress(Game& g, const std::string& key, PressCause cause) {
  const bool pressed = tellPress(g, key, cause);
  quitDialog(g);
  return pressed && actOnPress(g);
}

// Reads the pointer and the keyboard; false when the step has no input to act on.
bool readInput(Game& g) {
  g.round.prevMouseX = g.round.mouseX;
  g.round.prevMouseY = g.round.mouseY;
  mouseStatus(g, g.round.mouseButtons, g.round.mouseX, g.round.mouseY);
  if (g.round.mouseButtons != 1) g.round.missHeld = false;
  if (g.round.mouseX != g.round.prevMouseX) g.round.idleStart = g.m.timerSeconds();
  if (g.round.mouseY != g.round.prevMouseY) g.round.idleStart = g.m.timerSeconds();
  g.round.roundKey = g.m.pollKey();
  // Only the left button alone starts a press.
  return !g.round.roundKey.empty() || g.round.mouseButtons == 1;
}

// One poll step; true when the board ends.
bool pollStep(Game& g) {
  g.events.timeAway();
  checkIdle(g, g.round.idleStart, g.round.idleNow);
  updateClock(g);
  if (g.boardTimeLimit > 0 && elapsed(g.round.roundStart, g.round.clockNow) >= g.boardTimeLimit) {
    g.round.boardOutcome = outcome::kTimeLimit;
    return true;
  }
  mouseShow(g);
  if (readInput(g)) {
    mouseHide(g);
    std::string key = upperKey(g.round.roundKey);
    if (key == g.texts.hotkey("menu.next")) {
      g.round.boardOutcome = outcome::kEnded;
      return true;
    }
    PressCause cause{g.round.roundKey, g.round.clockNow, 0};
    if (g.round.roundKey == kEscape) {
      if (escapePress(g, key, cause)) return true;
    } else {
      if (g.round.roundKey == "*") g.pressHighlight = -g.pressHighlight;
      if (key == g.round.hintKey) cause = automaticFind(g);
      if (tellPress(g, key, cause) && actOnPress(g)) return true;
    }
    g.round.idleStart = g.m.timerSeconds();
  }
  if (g.round.foundCount != kLastNumber) return false;
  g.round.boardOutcome = outcome::kCompleted;
  return true;
}

}  // namespace

void playBoard(Game& g) {
  startBoard(g);
  try {
    // The pointer's path reaches the journal as it is read, as the presses do.
    while (!pollStep(g)) g.events.polled();
  } catch (...) {
    g.events.timeAway();
    throw;
  }
  g.events.timeAway();
}

void updateClock(Game& g) {
  g.round.clockNow = g.m.timerSeconds();
  if (g.round.clockNow - std::floor(g.round.clockNow) >= kClockRefreshWindow) return;
  float e = elapsed(g.round.roundStart, g.round.clockNow);
  g.round.clockHours = std::floor(e / 3600);
  g.round.clockMinutes = std::floor(e / 60) - 60 * g.round.clockHours;
  g.round.clockSeconds = std::floor(e) - 60 * g.round.clockMinutes - 3600 * g.round.clockHours;
  Screen& s = g.scr;
  s.setTextColour(kClockColour);
  s.moveCursor(1, 1);
  s.printNumber(g.round.clockHours, false);
  s.printText(":", false);
  s.printNumber(g.round.clockMinutes, false);
  s.printText(":", false);
  s.printNumber(g.round.clockSeconds, true);
}

void showPressed(Game& g) {
  const ButtonRecord* r = pressedRow(g);
  if (!r) return;
  float x1 = r->x1, y1 = r->y1, x2 = r->x2, y2 = r->y2;
  Screen& s = g.scr;
  s.saveBlock(x1 + 2, y1 + 2, x2 - 2, y2 - 2, g.pressedFace);
  // Either way the face moves one pixel right and down.
  if (g.pressHighlight == 1) {
    s.fillBox(x1 + 3, y1 + 3, x2 - 3, y2 - 3, static_cast<int>(nint(g.round.pressColour)));
    s.restoreBlock(x1 + 3, y1 + 3, g.pressedFace, BlitMode::And);
  } else {
    s.restoreBlock(x1 + 3, y1 + 3, g.pressedFace, BlitMode::Replace);
  }
  s.drawBox(x1 + 1, y1 + 1, x2 - 1, y2 - 1, 8);
  s.drawBox(x1 + 2, y1 + 2, x2 - 2, y2 - 2, 7);
  s.drawLine(x1 + 2, y2 - 1, x2 - 1, y2 - 1, 15);
  s.drawLine(x2 - 1, y2 - 1, x2 - 1, y1 + 1, 15);
}

void showReleased(Game& g) {
  const ButtonRecord* r = pressedRow(g);
  if (!r) return;
  g.scr.restoreBlock(r->x1 + 2, r->y1 + 2, g.pressedFace, BlitMode::Replace);
  drawButtonFrame(g, r->x1, r->y1, r->x2, r->y2);
}

void recordFind(Game& g, int n) {
  if (!isNumberButton(n)) return;
  auto i = static_cast<size_t>(n);
  g.FoundTimes[i] = elapsed(g.round.roundStart, g.round.clockNow);
  g.round.foundCount = n;
  g.round.nextNumber = g.round.nextNumber + 1;
  g.scr.moveCursor(kCountRow, kCountColumn);
  g.scr.setTextColour(kCountColour);
  g.scr.printNumber(g.round.foundCount, true);
}

void showAnalysis(Game& g) {
  // The graphs follow the option as the start screen shows it: only the value 1 is "on".
  if (g.analysisOn != 1) return;
  int goBack = 0;
  do {
    drawFoundGraph(g);
    drawDurationGraph(g, goBack);
  } while (goBack != 0);
  g.scr.resetPalette();
}

}  // namespace zv
