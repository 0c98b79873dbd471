#include "session/program.h"

#include <array>
#include <stdexcept>

#include "input/mouse.h"
#include "lang/load.h"
#include "menus/game_menu.h"
#include "results/history.h"
#include "screens/ornaments.h"
#include "screens/title.h"
#include "session/board_loop.h"
#include "session/board_results.h"
#include "session/study_run.h"

namespace zv {

namespace {

// The in-round menu images, each drawn on a cleared screen while the palette is blank.
constexpr std::array<void (*)(Game&), 3> kMenuImageBuilders = {buildGameMenu, buildMenuTab,
                                                               buildRestartMenu};

// Every shared array back to zeros, in the order they were first allocated.
void allocateSharedArrays(Game& g) {
  g.ButtonTable.fill(ButtonRecord{});
  for (Block* b : {&g.plusImage, &g.restartMenuImage, &g.gameMenuImage, &g.menuTabImage, &g.pressedFace})
    b->release();
  g.FoundTimes.fill(0);
  g.pictureColour.clear();
  g.pictureOrder.clear();
  g.pixelX.fill(0);
  g.pixelY.fill(0);
  g.pixelColour.fill(0);
  g.pixelRowColour.fill(0);
}

void installMouse(Game& g) {
  int16_t ax = 0, bx = 0, cx = 0, dx = 0;
  mouseCall(g, ax, bx, cx, dx);  // a reset; its answer is not looked at
  mouseReset(g);
}

void buildMenuImages(Game& g) {
  g.scr.clearScreen();
  blankPalette(g);
  for (auto build : kMenuImageBuilders) {
    build(g);
    g.scr.clearScreen();
  }
  g.scr.resetPalette();
}

}  // namespace

void startUp(Game& g) {
  allocateSharedArrays(g);
  g.scr.setGraphicsMode();
  installMouse(g);
  buildMenuImages(g);
  mouseHide(g);
  g.m.seedRandom(g.m.timerSeconds());
  boardResults(g);
  recoverInterruptedBoards(g.m.files().directory());
}

void runProgram(Game& g) {
  startUp(g);
  runTitleScreen(g);
  g.pressHighlight = 1;
  g.level = 1;
  for (;;) sessionPass(g);
}

int playGame(Game& g, const std::function<void(Game&)>& program) {
  int code = 0;
  boardResults(g);
  try {
    program(g);
  } catch (const EndProgram& end) {
    code = end.code;
  }
  g.m.finishTones();
  return code;
}

int playProgram(Backend& backend, const MachineOptions& options, const StudyContext& study,
                const Protocol* protocol, RowsListener* handOver, int tableFormat) {
  Machine machine(backend, options);
  Game game(machine);
  game.study = study;
  // The caller refused an unknown language before the game started; a catalogue that cannot be
  // read now ends the program with its one line, as a missing picture file does.
  if (std::string problem; !loadLanguage(study.language, options.gameDirectory, game.texts, problem))
    throw std::runtime_error(problem);
  BoardResults& results = boardResults(game, tableFormat);
  if (handOver) results.tellRowsTo(*handOver);
  if (protocol) return playGame(game, [protocol](Game& g) { runStudy(g, *protocol); });
  return playGame(game);
}

}  // namespace zv
