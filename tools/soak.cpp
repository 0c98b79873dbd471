// Plays a long session headless, as a lab machine left running would see it: complete boards at
// every level in both layouts, with the graphs on for some, and the menus, About, the hint key and
// a declined quit in between. Measures the resident memory after a warm-up and at the end and
// fails when it grew by more than a small allowance, or when any board or its record went astray.
//
//   soak [--boards N] [--warmup N] [--allowance-mb M]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "results/history.h"
#include "tools/rig/rig.h"

namespace {

using zv::Game;
using zv::Rig;

constexpr int kLevels = 10;
constexpr int kDefaultBoards = 1000;
constexpr int kDefaultWarmup = 50;
constexpr double kDefaultAllowanceMb = 4;
constexpr double kVirtualHours = 24 * 3600.0 * 30;  // far beyond what the boards need
constexpr double kStartClock = 23 * 3600.0;          // the session runs on past midnight

// Resident set size in bytes, from the second field of /proc/self/statm (pages).
double residentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

double megabytes(double bytes) { return bytes / (1024.0 * 1024.0); }

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Session {
 public:
  Session() : rig_(options()) {}

  void start() {
    rig_.start();
    rig_.run(2);
    keys("x", 4);  // past the title
    expectRunning("the title");
  }

  // One series: from the start screen, boards of levels 1 to 10 in one layout, then back to the
  // start screen through the restart menu. Calls `played` after every completed board.
  template <typename OnBoard>
  void playSeries(bool spiral, bool analysis, int boards, OnBoard played) {
    keys("N", 2);
    if ((game().analysisOn == 1) != analysis) keys("A");
    keys(spiral ? "L" : "E");
    keys("1", 0);
    for (int b = 0; b < boards; ++b) {
      waitForBoard();
      if (game().level != std::min(b + 1, kLevels)) throw Failure("board at level " + std::to_string(game().level));
      if (game().layoutMode != (spiral ? 1 : 0) || (game().analysisOn == 1) != analysis)
        throw Failure("the options changed on their own");
      interlude(b);
      playRemainingNumbers();
      if (analysis) leaveGraphs();
      played();
    }
    waitForBoard();
    keys("MIV", 4);  // the restart menu's way back to the start screen
    expectRunning("the way back to the start screen");
  }

  double virtualHours() const { return (rig_.now() - kStartClock) / 3600; }

  int historyRows() {
    std::ifstream in(rig_.directory() / zv::kHistoryFile, std::ios::binary);
    int rows = 0;
    // Boards left for the start screen have rows too; only the completed ones are counted.
    for (std::string line; std::getline(in, line);) {
      auto row = zv::parseHistoryRow(line);
      rows += row && row->outcome == zv::outcome::kCompleted;
    }
    return rows;
  }

 private:
  static zv::RigOptions options() {
    zv::RigOptions o;
    o.seed = 7;
    o.startClock = kStartClock;
    o.timeLimit = kVirtualHours;
    return o;
  }

  Game& game() { return rig_.game(); }

  void keys(const std::string& k, double settle = 1) {
    rig_.type(k);
    rig_.run(settle);
  }

  void expectRunning(const std::string& where) {
    if (rig_.ended())
      throw Failure("the program ended at " + where + " (status " + std::to_string(rig_.exitCode()) + ") " +
                    rig_.failure());
  }

  // A drawn button has its white frame one pixel inside its rectangle.
  bool buttonDrawn(int n) {
    const zv::ButtonRecord& b = game().ButtonTable[n];
    return b.x2 > 0 && rig_.screen().readPixel(b.x1 + 1, b.y1 + 1) == 15;
  }

  void waitForBoard() {
    if (!rig_.runUntil([&] { return game().round.foundCount == 0 && buttonDrawn(100); }, 60))
      throw Failure("no new board appeared");
    expectRunning("a board");
  }

  void clickNumber(int n) {
    const zv::ButtonRecord& b = game().ButtonTable[n];
    rig_.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
  }

  // What a person does between finds now and then, in turn from board to board.
  void interlude(int board) {
    rig_.move(600, 10);  // away from every button, and from the quit dialog's yes area
    rig_.run(0.1);
    switch (board % 5) {
      case 1:
        keys("MA");  // About
        keys("x");
        break;
      case 2: useHintKey(); break;
      case 3:
        keys("\x1b");  // the quit dialog, declined
        keys("n");
        break;
      case 4:
        keys("M");  // the game menu, left without a choice
        rig_.click(600, 470);
        rig_.run(1);
        break;
      default: break;
    }
    expectRunning("an interlude");
  }

  // The hint screen arms a letter; pressed twice it finds the sought number by itself.
  void useHintKey() {
    keys("MP");
    rig_.click(600, 10);
    rig_.run(1);
    std::string letter = game().round.hintKey;
    if (letter.size() != 1) throw Failure("the hint screen armed no letter");
    int before = game().round.foundCount;
    keys(letter, 0.3);
    keys(letter, 0.3);
    if (game().round.foundCount != before + 1) throw Failure("the hint key found nothing");
    // The key that ends the hold still counts as a press at the pointer: "M" opens the menu.
    if (letter == "M") {
      rig_.click(600, 470);
      rig_.run(1);
    }
  }

  void playRemainingNumbers() {
    for (int n = game().round.foundCount + 1; n <= 100; ++n) {
      clickNumber(n);
      if (game().round.foundCount != n) {
        rig_.screenshot("soak_failure");
        throw Failure("number " + std::to_string(n) + " not found at level " + std::to_string(game().level) + ", found " +
                      std::to_string(game().round.foundCount) + ", hint key \"" + game().round.hintKey + "\"");
      }
    }
    rig_.run(0.5);
    expectRunning("the end of a board");
  }

  bool showingGraph(zv::Rgb6 background) { return rig_.screen().palette(0) == background; }

  void leaveGraphs() {
    const zv::Rgb6 firstGraph{4, 4, 10}, secondGraph{5, 5, 12};
    if (!rig_.runUntil([&] { return showingGraph(firstGraph); }, 10)) throw Failure("no found-numbers graph");
    rig_.click(600, 300);
    if (!rig_.runUntil([&] { return showingGraph(secondGraph); }, 10)) throw Failure("no search-duration graph");
    keys("T", 0);  // onward to the next board
  }

  Rig rig_;
};

struct Settings {
  int boards = kDefaultBoards;
  int warmup = kDefaultWarmup;
  double allowanceMb = kDefaultAllowanceMb;
};

Settings parse(int argc, char** argv) {
  Settings s;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i];
    double value = std::atof(argv[i + 1]);
    if (name == "--boards") s.boards = static_cast<int>(value);
    else if (name == "--warmup") s.warmup = static_cast<int>(value);
    else if (name == "--allowance-mb") s.allowanceMb = value;
    else throw Failure("unknown option " + name);
  }
  if (s.boards < 1 || s.warmup < 0 || s.warmup >= s.boards) throw Failure("need 0 <= --warmup < --boards");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Settings settings = parse(argc, argv);
    auto began = std::chrono::steady_clock::now();
    double atStart = residentBytes();
    double afterWarmup = atStart;
    int completed = 0;
    Session session;
    session.start();
    for (int series = 0; completed < settings.boards; ++series) {
      bool spiral = series % 2 == 1;
      bool analysis = series % 3 == 0;
      int boards = std::min(kLevels, settings.boards - completed);
      session.playSeries(spiral, analysis, boards, [&] {
        if (++completed == settings.warmup) afterWarmup = residentBytes();
      });
    }
    double atEnd = residentBytes();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    int rows = session.historyRows();
    double growth = megabytes(atEnd - afterWarmup);
    std::printf("soak: %d boards (%.1f hours of play) in %.1f s; resident memory %.1f MB at the start, %.1f MB after %d boards, "
                "%.1f MB at the end (growth %.2f MB, allowed %.2f MB); %d boards in the history\n",
                completed, session.virtualHours(), seconds, megabytes(atStart), megabytes(afterWarmup), settings.warmup, megabytes(atEnd),
                growth, settings.allowanceMb, rows);
    if (rows != completed) {
      std::fprintf(stderr, "soak: the history holds %d boards, %d were completed\n", rows, completed);
      return 1;
    }
    if (growth > settings.allowanceMb) {
      std::fprintf(stderr, "soak: memory grew by %.2f MB\n", growth);
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soak: %s\n", e.what());
    return 1;
  }
}
