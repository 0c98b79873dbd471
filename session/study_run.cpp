#include "session/study_run.h"

#include <algorithm>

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
  const std::string& notice = p.timeLimitTextGiven ? p.timeLimitText : g.words("study.time_limit_text");
  if (g.round.boardOutcome == outcome::kTimeLimit && p.tellTimeLimit && !notice.empty()) showTimeLimitNotice(g, notice);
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
  startUp(g);
  const std::string givenSeed = g.study.seed;
  if (p.askParticipant && g.study.participant.empty()) g.study.participant = askParticipantCode(g);
  const int order = g.study.order ? g.study.order : orderForParticipant(g.study.participant, orderCount(p));
  const Plan plan = planBoards(p, order);
  // The blocks as this order plays them: the title comes with its first, the final words with its last.
  const bool ordered = !p.orders.empty();
  const int firstBlock = ordered ? static_cast<int>(p.orders[static_cast<size_t>(order - 1)].front()) + 1 : 1;
  const int lastBlock = ordered ? static_cast<int>(p.orders[static_cast<size_t>(order - 1)].back()) + 1
                                : static_cast<int>(p.blocks.size());
  const RunStart run = startOfRun(g, p, plan, [&plays](const PlannedBoard& b) { return plays(b.block); });
  if (run.play) {
    if (p.intro && plays(firstBlock)) {
      runTitleScreen(g);
      showHelp(g);
    }
    g.pressHighlight = 1;
    int block = 0;
    for (const PlannedBoard& b : plan) {
      if (!plays(b.block)) continue;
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
  if (!plays(lastBlock)) g.m.endProgram();
  if (run.play) showStudyText(g, p.finalTextGiven ? p.finalText : g.words("study.final_text"));
  if (p.endsProgram) g.m.endProgram();
  // The game as it is without a protocol, its settings read by the start screen again.
  g.level = 1;
  for (;;) sessionPass(g);
}

}  // namespace zv
