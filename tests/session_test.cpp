// Start-up, the board loop with its level rules, the session loop and the analysis hand-off.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "menus/game_menu.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "session/board_loop.h"
#include "session/program.h"
#include "tests/support/rig.h"

namespace zv {
namespace {

struct Point {
  int x, y;
};

// Where no number button lies in the split layout (x 80-610, y 30-440), away from the tab.
constexpr Point kEmptySpot{40, 300};
// Away from every button and from the back area of the second graph.
constexpr Point kTopRight{630, 10};

// Plays boards in a rig and tells when each new one is in play.
class SessionRig {
 public:
  explicit SessionRig(std::function<void(Game&)> program) {
    rig.start([this, program](Game& g) {
      program(g);
      returned = true;
    });
  }

  Game& g() { return rig.game(); }

  // Waits until a new board is in play; its level, or -1 when none starts in time.
  int nextBoard(double maxSeconds = 120) {
    double last = lastStart;
    if (!rig.runUntil([&] { return g().events.timer().startMonotonic != last; }, maxSeconds)) return -1;
    lastStart = g().events.timer().startMonotonic;
    rig.run(0.2);
    return g().level;
  }

  // Held longer than the clock tick the idle game may be waiting for, so the press is always
  // read while the button is still down.
  void clickNumber(int n) {
    const ButtonRecord& r = g().ButtonTable[static_cast<size_t>(n)];
    rig.move((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    rig.setButtons(1);
    rig.run(0.1);
    rig.setButtons(0);
    rig.run(0.1);
  }

  void keys(const std::vector<std::string>& sequence) {
    for (const std::string& k : sequence) {
      rig.key(k);
      rig.run(0.3);
    }
  }

  void keyAt(Point p, const std::string& k) {
    rig.move(p.x, p.y);
    rig.run(0.05);
    keys({k});
  }

  void completeBoard() {
    for (int n = 1; n <= 100; ++n) clickNumber(n);
    rig.move(kTopRight.x, kTopRight.y);
    rig.run(0.05);
  }

  // Waits, between boards, until the start screen waits for input (it shows the pointer then).
  bool atStartScreen() {
    return rig.runUntil([&] { return rig.machine().pointerVisible(); }, 120);
  }

  Rig rig;
  std::atomic<bool> returned{false};
  double lastStart = 0;
};

// The board loop from start-up, its first board at `level`.
std::function<void(Game&)> boardLoopFrom(int level, int16_t analysisOn = 0) {
  return [level, analysisOn](Game& g) {
    startUp(g);
    g.analysisOn = analysisOn;
    g.level = level - 1;
    boardLoop(g);
  };
}

constexpr int kBoardGoesOn = -1;
constexpr int kStartScreen = 0;

struct CommandCase {
  const char* name;
  int level;
  std::vector<std::string> keys;
  int next;  // level of the next board, kBoardGoesOn or kStartScreen
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class LevelRules : public ::testing::TestWithParam<CommandCase> {};

TEST_P(LevelRules, WhatFollowsABoardLeftEarly) {
  const CommandCase& c = GetParam();
  SessionRig s(boardLoopFrom(c.level));
  ASSERT_EQ(s.nextBoard(), c.level);
  float roundStart = s.g().round.roundStart;
  s.keys(c.keys);
  if (c.next == kStartScreen) {
    ASSERT_TRUE(s.rig.runUntil([&] { return s.returned.load(); }, 5));
    EXPECT_EQ(s.g().toStartScreen, 0);
    EXPECT_EQ(s.g().level, c.level);
  } else if (c.next == kBoardGoesOn) {
    EXPECT_EQ(s.nextBoard(3), -1);
    EXPECT_EQ(s.g().level, c.level);
    EXPECT_EQ(s.g().round.roundStart, roundStart);
    EXPECT_GT(s.g().round.clockNow - roundStart, 3);  // the clock kept running
  } else {
    EXPECT_EQ(s.nextBoard(), c.next);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LevelRules,
    ::testing::Values(CommandCase{"KeyKAtLevel3", 3, {"k"}, 4}, CommandCase{"KeyKAtLevel10", 10, {"K"}, 10},
                      CommandCase{"KitaLygiAtLevel5", 5, {"M", "K"}, 6},
                      CommandCase{"KitaLygiAtLevel10", 10, {"M", "K"}, kBoardGoesOn},
                      CommandCase{"TokiPatiAtLevel1", 1, {"M", "I", "T"}, 1},
                      CommandCase{"TokiPatiAtLevel8", 8, {"m", "i", "t"}, 8},
                      CommandCase{"PradiniAtLevel7", 7, {"M", "I", "R"}, 1},
                      CommandCase{"IvadaAtLevel6", 6, {"M", "I", "V"}, kStartScreen}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardLoop, CompletedBoardsClimbToTenAndStayThere) {
  SessionRig s(boardLoopFrom(9));
  ASSERT_EQ(s.nextBoard(), 9);
  s.keyAt(kEmptySpot, "*");  // the pressed look is kept across boards
  s.completeBoard();
  ASSERT_EQ(s.nextBoard(), 10);
  EXPECT_EQ(s.g().pressHighlight, -1);
  s.completeBoard();
  ASSERT_EQ(s.nextBoard(), 10);
  std::array<float, 101> completed = s.g().FoundTimes;
  // A board left early keeps no record: beyond its finds, the times of the last board stay.
  s.rig.run(1);  // later than on the last board
  for (int n = 1; n <= 3; ++n) s.clickNumber(n);
  s.keyAt(kTopRight, "K");
  ASSERT_EQ(s.nextBoard(), 10);
  const auto& times = s.g().FoundTimes;
  for (int n = 1; n <= 3; ++n) EXPECT_NE(times[static_cast<size_t>(n)], completed[static_cast<size_t>(n)]) << n;
  for (int n = 4; n <= 100; ++n) ASSERT_EQ(times[static_cast<size_t>(n)], completed[static_cast<size_t>(n)]) << n;
  EXPECT_EQ(s.g().pressHighlight, -1);
}

TEST(BoardLoop, GraphsAfterACompletedBoardUntilThePlayerLeavesThem) {
  SessionRig s(boardLoopFrom(2, 1));
  ASSERT_EQ(s.nextBoard(), 2);
  s.completeBoard();
  EXPECT_EQ(s.nextBoard(5), -1);  // the first graph waits
  s.keys({"x"});                   // to the second graph
  EXPECT_EQ(s.nextBoard(5), -1);
  s.keys({"a"});  // back to the first graph
  EXPECT_EQ(s.nextBoard(5), -1);
  s.keys({"x", "x"});  // first graph, then leave the second
  EXPECT_EQ(s.nextBoard(), 3);
  for (int a = 0; a < 16; ++a) EXPECT_EQ(s.g().scr.palette(a), standardPalette()[static_cast<size_t>(a)]) << a;
}

TEST(BoardLoop, NoGraphsUnlessTheOptionIsOne) {
  for (int16_t analysisOn : {int16_t{0}, int16_t{5}}) {
    SessionRig s(boardLoopFrom(4, analysisOn));
    ASSERT_EQ(s.nextBoard(), 4);
    s.completeBoard();
    EXPECT_EQ(s.nextBoard(5), 5) << "analysisOn " << analysisOn;
  }
}

TEST(SessionLoop, TheStartScreenDecidesTheLevelOfTheFirstBoard) {
  SessionRig s([](Game& g) {
    startUp(g);
    g.level = 1;
    sessionPass(g);
    sessionPass(g);
  });
  ASSERT_TRUE(s.atStartScreen());
  s.keys({"P"});  // start at the level left by start-up
  ASSERT_EQ(s.nextBoard(), 1);
  s.keyAt(kEmptySpot, "*");
  s.keys({"M", "I", "V"});
  ASSERT_TRUE(s.atStartScreen());
  EXPECT_FALSE(s.returned);
  s.keys({"N", "7"});
  ASSERT_EQ(s.nextBoard(), 7);
  EXPECT_EQ(s.g().pressHighlight, -1);
  s.keys({"M", "I", "V"});
  EXPECT_TRUE(s.rig.runUntil([&] { return s.returned.load(); }, 120));
}

// ---- Start-up ----

// Counts the frames shown that have any pixel in a colour other than black.
class WatchingBackend : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  void present(const Screen& screen, const PointerView& pointer) override {
    ++frames;
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i)
      if (screen.palette(screen.pixels()[i]) != Rgb6{}) {
        ++visibleFrames;
        break;
      }
    HeadlessBackend::present(screen, pointer);
  }
  int frames = 0;
  int visibleFrames = 0;
};

struct StartUpBench {
  StartUpBench() : machine(backend, MachineOptions{std::filesystem::temp_directory_path(), 1}), g(machine) {
    backend.setTimeLimit(backend.now() + 60);
  }
  WatchingBackend backend;
  Machine machine;
  Game g;
};

// A menu image built alone on a freshly cleared screen.
Block builtAlone(void (*build)(Game&), Block Game::*image) {
  StartUpBench b;
  b.g.scr.setGraphicsMode();
  b.g.scr.clearScreen();
  build(b.g);
  return b.g.*image;
}

TEST(StartUp, BuildsTheMenusUnseenAndLeavesAClearScreen) {
  StartUpBench b;
  Game& g = b.g;
  g.FoundTimes[7] = 3;
  g.ButtonTable[50].x1 = 9;
  startUp(g);
  EXPECT_EQ(b.backend.visibleFrames, 0) << "of " << b.backend.frames << " frames";
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) ASSERT_EQ(g.scr.pixels()[i], 0) << i;
  for (int a = 0; a < 16; ++a) EXPECT_EQ(g.scr.palette(a), standardPalette()[static_cast<size_t>(a)]) << a;
  EXPECT_FALSE(b.machine.pointerVisible());
  EXPECT_EQ(g.FoundTimes[7], 0);
  EXPECT_EQ(g.ButtonTable[50].x1, 0);
  // Each image was drawn on a cleared screen.
  struct Image {
    void (*build)(Game&);
    Block Game::*block;
    int width, height;
  };
  const Image images[] = {{buildGameMenu, &Game::gameMenuImage, 104, 167},
                          {buildMenuTab, &Game::menuTabImage, 40, 103},
                          {buildRestartMenu, &Game::restartMenuImage, 88, 103}};
  for (const Image& im : images) {
    const Block& kept = g.*im.block;
    EXPECT_EQ(kept.width, im.width);
    EXPECT_EQ(kept.height, im.height);
    EXPECT_EQ(kept.pixels, builtAlone(im.build, im.block).pixels);
  }
  // The rows of the round screen and of the start screen are in the table.
  EXPECT_EQ(g.ButtonTable[101].x2, 44);
  EXPECT_EQ(g.ButtonTable[109].y2, 148);
  EXPECT_EQ(g.ButtonTable[129].y2, 262);
}

}  // namespace
}  // namespace zv
