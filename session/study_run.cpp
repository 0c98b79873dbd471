#include "session/study_run.h"

#include "input/mouse.h"
#include "screens/info.h"
#include "screens/title.h"
#include "session/board_loop.h"
#include "session/program.h"
#include "session/resume.h"
#include "study/study_screens.h"

namespace zv {

namespace {

// Back to the game as it is without a protocol.
void leaveProtocol(Game& g, const std::string& givenSeed) {
  g.place = {};
  g.hintAllowed = true;
  g.boardTimeLimit = 0;
  g.study.seed = givenSeed;
}

}  // namespace

void playPlannedBoard(Game& g, const Protocol& p, const PlannedBoard& b, int attempt) {
  g.place = {.protocol = p.study,
             .sha256 = p.sha256,
             .block = b.block,
             .blockLabel = b.label,
             .trial = b.trial,
             .attempt = attempt,
             .practice = b.practice,
             .order = b.order};
  g.hintAllowed = b.hint;
  g.boardTimeLimit = b.timeLimitSeconds ? static_cast<float>(*b.timeLimitSeconds) : 0;
  // The protocol decides, whatever a menu command did to the level of the board before.
  g.level = b.level;
  g.layoutMode = b.spiral ? 1 : 0;
  g.analysisOn = b.graphs ? 1 : 0;
  g.toStartScreen = 0;
  mouseHide(g);
  g.scr.clearScreen();
  if (b.seed) {
    g.study.seed = std::to_string(*b.seed);
    g.m.startBoardSequence(*b.seed);
  } else {
    g.m.startBoardSequence();
  }
  playNewBoard(g);
  g.toStartScreen = 0;
  // Empty words: the protocol wants the board to end without a word.
  if (g.round.boardOutcome == outcome::kTimeLimit && p.tellTimeLimit && !p.timeLimitText.empty())
    showTimeLimitNotice(g, p.timeLimitText);
}

void runStudy(Game& g, const Protocol& p) {
  startUp(g);
  const std::string givenSeed = g.study.seed;
  if (p.askParticipant && g.study.participant.empty()) g.study.participant = askParticipantCode(g);
  const int order = g.study.order ? g.study.order : orderForParticipant(g.study.participant, orderCount(p));
  const Plan plan = planBoards(p, order);
  const RunStart run = startOfRun(g, p, plan);
  if (run.play) {
    if (p.intro) {
      runTitleScreen(g);
      showHelp(g);
    }
    g.pressHighlight = 1;
    int block = 0;
    for (const PlannedBoard& b : plan) {
      // A run that goes on skips the trials it finished, and their blocks' texts.
      if (b.trial < run.firstTrial) continue;
      if (b.block != block) {
        block = b.block;
        const std::string& text = p.blocks[static_cast<size_t>(block - 1)].text;
        if (!text.empty()) showStudyText(g, text);
      }
      g.study.seed = givenSeed;
      playPlannedBoard(g, p, b, run.attempt(b.trial));
    }
  }
  leaveProtocol(g, givenSeed);
  if (run.play) showStudyText(g, p.finalText);
  if (p.endsProgram) g.m.endProgram();
  // The game as it is without a protocol, its settings read by the start screen again.
  g.level = 1;
  for (;;) sessionPass(g);
}

}  // namespace zv
