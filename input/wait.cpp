#include "input/wait.h"

#include <string>

#include "input/idle_countdown.h"
#include "input/mouse.h"
#include "platform/pc/numeric.h"
#include "state/dialogs.h"

namespace zv {

namespace {

[[noreturn]] void endAfterCtrlX(Game& g) {
  mouseHide(g);
  g.scr.clearScreen();  // the palette stays as it is
  g.m.endProgram();
}

// Passes until a key, or until exactly the left button is down.
void pollUntilKeyOrLeftButton(Game& g, int& buttons, float& x, float& y, std::string& key) {
  float idleStart = g.m.timerSeconds();
  float now = 0;
  for (;;) {
    mouseShow(g);
    float lastX = x, lastY = y;
    mouseStatus(g, buttons, x, y);
    if (x != lastX) idleStart = g.m.timerSeconds();
    if (y != lastY) idleStart = g.m.timerSeconds();
    checkIdle(g, idleStart, now);
    key = g.m.pollKey();
    if (key.size() == 1 && key[0] == kCtrlX) endAfterCtrlX(g);
    if (!key.empty() || buttons == 1) return;
  }
}

// Neither the keyboard nor the watchdog is looked at while a click is held.
void waitForRelease(Game& g, int& buttons, float& x, float& y) {
  do {
    mouseShow(g);
    mouseStatus(g, buttons, x, y);
  } while (buttons != 0);
}

}  // namespace

// A key returns at once, with the pointer still shown. A click returns after the release, so x and
// y are where the button came up; the release loop leaves buttons at 0, hence the 1 set at the
// end.
void waitForInput(Game& g, int& buttons, float& x, float& y, std::string& key) {
  pollUntilKeyOrLeftButton(g, buttons, x, y, key);
  if (!key.empty()) return;
  waitForRelease(g, buttons, x, y);
  mouseHide(g);
  buttons = 1;
}

void checkIdle(Game& g, float& idleStart, float& now) {
  now = g.m.timerSeconds();
  if (elapsed(idleStart, now) <= kIdleLimitSeconds) return;
  mouseHide(g);
  {
    DialogLog log(g.events, "idle-warning");
    shutdownCountdown(g);
  }
  idleStart = g.m.timerSeconds();
  now = g.m.timerSeconds();
}

}  // namespace zv
