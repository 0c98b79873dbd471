#include "session/study_run.h"

#include <algorithm>

#include "input/mouse.h"
#include "screens/info.h"
#include "screens/title.h"
#include "session/board_loop.h"
#include "session/program.h"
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

void playPlannedBoard(Game& g, const Protocol& p, const PlannedBoard& b) {
  g.place = {p.study, p.sha256, b.block, b.label, b.trial, b.practice};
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
}

std::string blocksProblem(const Protocol& p, const std::vector<int>& blocks) {
  if (blocks.empty() || blocks.back() <= static_cast<int>(p.blocks.size())) return "";
  return "option --blocks: " + p.file + " has " + std::to_string(p.blocks.size()) + " block" +
         (p.blocks.size() == 1 ? "" : "s") + ", not " + std::to_string(blocks.back());
}

void runStudy(Game& g, const Protocol& p) {
  // Given blocks alone (--blocks), a study split over several runs: each board keeps its number
  // in the whole plan, the title comes with the first block and the final words with the last.
  const auto plays = [&g](int block) {
    return g.study.blocks.empty() || std::binary_search(g.study.blocks.begin(), g.study.blocks.end(), block);
  };
  const bool playsLast = plays(static_cast<int>(p.blocks.size()));
  startUp(g);
  const std::string givenSeed = g.study.seed;
  if (p.askParticipant && g.study.participant.empty()) g.study.participant = askParticipantCode(g);
  if (p.intro && plays(1)) {
    runTitleScreen(g);
    showHelp(g);
  }
  g.pressHighlight = 1;
  int block = 0;
  for (const PlannedBoard& b : planBoards(p)) {
    if (!plays(b.block)) continue;
    if (b.block != block) {
      block = b.block;
      const std::string& text = p.blocks[static_cast<size_t>(block - 1)].text;
      if (!text.empty()) showStudyText(g, text);
    }
    g.study.seed = givenSeed;
    playPlannedBoard(g, p, b);
  }
  leaveProtocol(g, givenSeed);
  if (!playsLast) g.m.endProgram();
  showStudyText(g, p.finalText);
  if (p.endsProgram) g.m.endProgram();
  // The game as it is without a protocol, its settings read by the start screen again.
  g.level = 1;
  for (;;) sessionPass(g);
}

}  // namespace zv
