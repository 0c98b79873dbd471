#include "session/board_loop.h"

#include "board/board.h"
#include "input/mouse.h"
#include "menus/start_screen.h"
#include "session/round.h"

namespace zv {

namespace {

// How the board in play ended, for its row.
BoardEnded boardEnd(const Game& g, const std::string& how) {
  BoardEnded e;
  e.outcome = how;
  e.found = g.round.foundCount;
  e.foundAllSeconds = g.FoundTimes[kLastNumber];
  e.roundStart = g.round.roundStart;
  e.layoutMode = g.layoutMode;
  return e;
}

}  // namespace

void sessionPass(Game& g) {
  mouseHide(g);
  runStartScreen(g);
  // The first board after the start screen is played at exactly the level it left.
  g.level = g.level - 1;
  boardLoop(g);
}

void playNewBoard(Game& g) {
  buildBoard(g);
  g.events.built(g.ButtonTable, g.level, g.layoutMode, g.place);
  try {
    playBoard(g);
  } catch (...) {
    // The program is ending in the board: its row is kept first.
    const char* why = g.events.endingOutcome();
    g.events.ended(boardEnd(g, why ? why : outcome::kClosed));
    throw;
  }
  mouseHide(g);
  // Kept before the graphs, so the board is on disk whatever happens next.
  g.events.ended(boardEnd(g, g.round.boardOutcome));
  if (g.round.foundCount == kLastNumber) showAnalysis(g);
}

void boardLoop(Game& g) {
  for (;;) {
    mouseHide(g);
    g.scr.clearScreen();
    nextLevel(g);
    g.m.startBoardSequence();
    playNewBoard(g);
    if (g.toStartScreen == 1) {
      g.toStartScreen = 0;
      return;
    }
  }
}

void nextLevel(Game& g) { g.level = g.level + 1 > kTopLevel ? kTopLevel : g.level + 1; }

}  // namespace zv
