// The player of the kill test (tests/faults/kill_test.py): plays boards headless in a game
// directory as fast as it can, and says on stdout, after the game has taken each find, which it
// was and how many of the pointer's readings the game had taken for good, so that a test that
// kills it at any moment knows which presses and readings must be on disk. DIR holds the
// picture files.
//
//   crash_player DIR [--seed N]   plays until killed (boards of 3 to 40 finds, then K, or whole)
//   crash_player DIR --start      starts (taking in what a killed game left), then ends cleanly
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/host/files.h"
#include "platform/host/game_dir.h"
#include "session/board_results.h"
#include "tools/rig/rig.h"

namespace {

namespace fs = std::filesystem;

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::string boardOf(zv::Game& g) { return g.study.session + "-" + std::to_string(g.events.boardNumber()); }

bool boardReady(zv::Rig& rig) {
  const zv::ButtonRecord& b = rig.game().ButtonTable[100];
  return rig.game().events.inPlay() && rig.game().round.foundCount == 0 && b.x2 > 0 &&
         rig.screen().readPixel(b.x1 + 1, b.y1 + 1) == 15;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: crash_player DIR [--seed N] [--start]\n");
    return 2;
  }
  fs::path dir = argv[1];
  bool startOnly = false;
  unsigned seed = 1;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--start") startOnly = true;
    else if (a == "--seed" && i + 1 < argc) seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
  }
  zv::RigOptions o;
  o.directory = dir;
  o.seed = seed;
  o.timeLimit = 1e9;
  zv::Rig rig(o);
  rig.start();
  rig.run(2);
  say("started");
  if (startOnly) {
    rig.type("\x18");  // Ctrl+X
    rig.run(2);
    return rig.ended() ? rig.exitCode() : 1;
  }
  std::mt19937 random(seed);
  rig.type("x");
  rig.run(3);
  rig.type("P");
  for (;;) {
    if (!rig.runUntil([&] { return boardReady(rig); }, 30)) {
      say("no board");
      return 1;
    }
    zv::Game& g = rig.game();
    std::string board = boardOf(g);
    say("board " + board);
    int finds = random() % 4 == 0 ? 100 : 3 + static_cast<int>(random() % 38);
    for (int n = 1; n <= finds; ++n) {
      const zv::ButtonRecord& b = g.ButtonTable[static_cast<size_t>(n)];
      if (random() % 9 == 0) rig.click(600, 10);  // a miss now and then
      rig.move(static_cast<int>(random() % 640), static_cast<int>(random() % 480));  // on the way
      rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
      if (g.round.foundCount != n) {
        say("not found " + std::to_string(n));
        return 1;
      }
      say("found " + board + " " + std::to_string(n));
      // The last reading may still be replaced within its frame: those before it are kept.
      const size_t readings = zv::boardResults(g).record().pointerPath.size();
      if (readings > 1) say("path " + board + " " + std::to_string(readings - 1));
    }
    if (finds < 100) {
      say("ending " + board);
      rig.type("K");
    } else {
      say("ending " + board);
    }
    rig.run(0.5);
  }
}
