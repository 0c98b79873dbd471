// The found-numbers graph and the search-duration graph with its choice.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <string>

#include "analysis/graphs.h"
#include "platform/pc/font.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "session/round.h"
#include "tests/support/rig.h"
#include "tests/support/screen_text.h"
#include "tests/support/bench.h"

namespace zv {
namespace {

// Searches of 1 s each, except the numbers listed, which take `slowSeconds`.
void setBoard(Game& g, std::initializer_list<int> slow = {}, float slowSeconds = 5) {
  g.FoundTimes[0] = 0;
  for (int i = 1; i <= 100; ++i) {
    float d = 1;
    for (int s : slow)
      if (s == i) d = slowSeconds;
    g.FoundTimes[i] = g.FoundTimes[i - 1] + d;
  }
  g.round.foundCount = 100;
  g.round.clockMinutes = 1;
  g.round.clockSeconds = 48;
}

int findX(const Game& g, int i) {
  return static_cast<int>(std::nearbyint(20 + g.FoundTimes[i] * 600 / g.FoundTimes[100]));
}

// The machine seeds its random numbers as the game asks.
struct Bench : test::Bench {
  Bench() : test::Bench({.seed = std::nullopt}) {}
};

TEST(FoundGraph, LeavesTheScreenClearedWithTheDarkBlueBackground) {
  Bench b;
  setBoard(b.g, {37, 80});
  b.keyAt("x");
  drawFoundGraph(b.g);
  EXPECT_EQ(b.g.scr.readPixel(620, 20), 0);
  EXPECT_EQ(b.g.scr.palette(0), (Rgb6{4, 4, 10}));
  EXPECT_FALSE(b.machine.pointerVisible());
  EXPECT_EQ(b.machine.pendingKeys(), 0u);
}

// The graph as it stands while it waits for the player.
class FoundGraphShown : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.start([](Game& g) {
      g.scr.setGraphicsMode();
      setBoard(g, {37, 80});
      g.round.clockMinutes = 3;
      g.round.clockSeconds = 7;
      drawFoundGraph(g);
    });
    rig.run(1);
    ASSERT_FALSE(rig.ended());
  }
  Rig rig;
};

TEST_F(FoundGraphShown, LastFindMeetsBothAxisEnds) {
  const Screen& s = rig.screen();
  EXPECT_EQ(s.readPixel(620, 20), 1);   // the level line ends over the drop line's top
  EXPECT_EQ(s.readPixel(620, 21), 2);   // drop line of number 100
  EXPECT_EQ(s.readPixel(620, 420), 2);  // from the base line
  EXPECT_EQ(s.readPixel(21, 20), 1);    // level line reaches x = 20
  EXPECT_EQ(s.readPixel(620, 428), 5);  // right end of the time axis
  EXPECT_EQ(s.readPixel(10, 20), 7);    // top of the count axis
  EXPECT_EQ(s.readPixel(17, 20), 7);    // long tick of 100
  EXPECT_EQ(s.readPixel(12, 24), 7);    // short tick of 99
  EXPECT_EQ(s.readPixel(13, 24), 0);
  EXPECT_EQ(s.readPixel(20, 24), 1);    // level line of 99 ends at x = 20
  EXPECT_EQ(s.readPixel(620, 421), 5);  // long time tick of 100 over the drop line
  EXPECT_EQ(s.readPixel(26, 426), 5);   // short time tick of 1
  EXPECT_EQ(s.readPixel(26, 425), 0);
  rig.screenshot("found_graph");
}

TEST_F(FoundGraphShown, EveryTieOfTheLongestSearchIsMarked) {
  const Screen& s = rig.screen();
  const Game& g = rig.game();
  for (int i : {37, 80}) {
    int x = findX(g, i), y = 420 - 4 * i;
    EXPECT_EQ(s.readPixel(x, y + 2), 4) << i;
    EXPECT_EQ(s.readPixel(x, 419), 4) << i;
    EXPECT_EQ(s.readPixel(x - 3, y), 9) << i;
  }
  int x = findX(g, 50), y = 420 - 4 * 50;
  EXPECT_EQ(s.readPixel(x, y + 2), 2);
  EXPECT_EQ(s.readPixel(x - 3, y), 1);
}

TEST_F(FoundGraphShown, Labels) {
  const Screen& s = rig.screen();
  EXPECT_EQ(textAt(s, 1, 1, 6, 6), "Nr.100");
  EXPECT_EQ(textAt(s, 1, 20, 39, 10), "SURASTU SKAICIU PRIKLAUSOMYBE NUO LAIKO");
  EXPECT_EQ(textAt(s, 28, 2, 1, 6), "0");
  EXPECT_EQ(textAt(s, 28, 63, 15, 6), "Laikas: 3 : 7 s");
}

TEST_F(FoundGraphShown, EscDeclinedKeepsTheGraphUntilTheNextInput) {
  rig.move(600, 100);
  rig.key("\x1b");
  rig.run(1);
  rig.key("n");  // declines the quit
  rig.run(1);
  ASSERT_FALSE(rig.ended());
  EXPECT_EQ(rig.screen().readPixel(620, 20), 1);
  rig.click(600, 100);
  rig.run(0.5);
  EXPECT_TRUE(rig.ended());
  EXPECT_EQ(rig.exitCode(), 0);
  EXPECT_EQ(rig.screen().readPixel(620, 20), 0);
}

class DurationGraphShown : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.start([this](Game& g) {
      g.scr.setGraphicsMode();
      setBoard(g, {37, 80}, 12.34f);
      g.scr.setTextColour(6);  // as the first graph leaves it
      drawDurationGraph(g, goBack);
    });
    rig.run(1);
    ASSERT_FALSE(rig.ended());
  }
  int durationY(int i) {
    const Game& g = rig.game();
    float d = g.FoundTimes[i] - g.FoundTimes[i - 1];
    return static_cast<int>(std::nearbyint(420 - d * 400 / (g.FoundTimes[37] - g.FoundTimes[36])));
  }
  Rig rig;
  int goBack = -1;
};

TEST_F(DurationGraphShown, LongestSearchesReachTheTopAndTheCurveEndsAtTheRight) {
  const Screen& s = rig.screen();
  const Game& g = rig.game();
  for (int i : {37, 80}) {
    EXPECT_EQ(s.readPixel(findX(g, i), 20), 13) << i;  // the curve passes through the peak
    EXPECT_EQ(s.readPixel(findX(g, i), 19), 0) << i;
  }
  EXPECT_EQ(s.readPixel(620, durationY(100)), 11);  // number 100's drop line on x = 620
  EXPECT_EQ(s.readPixel(619, durationY(100)), 13);  // the curve from number 99, as long
  EXPECT_EQ(s.readPixel(20, durationY(1)), 13);     // number 1 on the left edge
  EXPECT_EQ(s.readPixel(620, 100), 8);              // grid
  EXPECT_EQ(s.palette(0), (Rgb6{5, 5, 12}));
  rig.screenshot("duration_graph");
}

TEST_F(DurationGraphShown, LabelsAndChoiceFrames) {
  const Screen& s = rig.screen();
  EXPECT_EQ(textAt(s, 1, 1, 7, 6), " 12.3 s");
  EXPECT_EQ(textAt(s, 1, 15, 49, 10), "SKAICIU IESKOJIMO TRUKMES PRIKLAUSOMYBE NUO LAIKO");
  EXPECT_EQ(textAt(s, 28, 63, 16, 6), "Laikas: 1 : 48 s");
  EXPECT_EQ(s.readPixel(228, 432), 15);
  EXPECT_EQ(s.readPixel(229, 433), 7);
  EXPECT_EQ(s.readPixel(322, 446), 8);
  EXPECT_EQ(s.readPixel(228, 446), 15);
  EXPECT_EQ(s.readPixel(426, 433), 8);
  EXPECT_EQ(s.readPixel(330, 440), 15);
}

TEST_F(DurationGraphShown, EscInsideTheBackAreaThenDecliningStillGoesBack) {
  rig.move(275, 439);
  rig.run(0.1);  // the pointer is read in the pass that sees the key
  rig.key("\x1b");
  rig.run(1);
  rig.move(600, 100);
  rig.run(0.1);
  rig.key("n");
  rig.run(1);
  ASSERT_FALSE(rig.ended());
  rig.click(600, 300);
  rig.run(0.5);
  ASSERT_TRUE(rig.ended());
  EXPECT_EQ(goBack, 1);
}

struct Choice {
  const char* name;
  std::string key;  // empty: a left click at (x, y)
  int x, y;
  int goBack;
};

class DurationChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(DurationChoice, SetsGoBack) {
  const Choice& c = GetParam();
  Bench b;
  setBoard(b.g);
  if (c.key.empty())
    b.clickAt(c.x, c.y);
  else
    b.keyAt(c.key, c.x, c.y);
  int goBack = -1;
  drawDurationGraph(b.g, goBack);
  EXPECT_EQ(goBack, c.goBack);
  EXPECT_EQ(b.machine.pendingKeys(), 0u);
  EXPECT_FALSE(b.machine.pointerVisible());
}

const std::string kLeft("\0K", 2), kRight("\0M", 2);

INSTANTIATE_TEST_SUITE_P(
    Choices, DurationChoice,
    ::testing::Values(Choice{"ClickCentre", "", 275, 439, 1}, Choice{"ClickInsideLeft", "", 229, 433, 1},
                      Choice{"ClickInsideRight", "", 321, 445, 1}, Choice{"ClickLeftBorder", "", 228, 439, 0},
                      Choice{"ClickRightBorder", "", 322, 439, 0}, Choice{"ClickTopBorder", "", 275, 432, 0},
                      Choice{"ClickBottomBorder", "", 275, 446, 0}, Choice{"ClickOnward", "", 378, 439, 0},
                      Choice{"ClickElsewhere", "", 100, 100, 0}, Choice{"LowerA", "a", 600, 100, 1},
                      Choice{"UpperA", "A", 600, 100, 1}, Choice{"LeftArrow", kLeft, 600, 100, 1},
                      Choice{"RightArrow", kRight, 600, 100, 0}, Choice{"T", "T", 600, 100, 0},
                      Choice{"OtherKey", "x", 600, 100, 0}, Choice{"KeyInsideBackArea", "x", 275, 439, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Boards that would divide by zero: the last find at 0 s, or no search longer than 0 s.
// Times that are not numbers at all are drawn as nothing.
TEST(Graphs, DegenerateTimesDrawWithoutFailing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float t50, t100;
  };
  for (Case c : {Case{"all at zero", 0, 0}, Case{"last find at zero", 30, 0}, Case{"not a number", nan, nan},
                 Case{"infinite", inf, inf}, Case{"tiny span", 0, 1e-30f},
                 Case{"far off the screen", 30, 1e-3f}}) {
    SCOPED_TRACE(c.name);
    Bench b;
    b.g.round.foundCount = 100;
    for (int i = 1; i <= 100; ++i) b.g.FoundTimes[i] = i < 50 ? 0 : (i < 100 ? c.t50 : c.t100);
    b.keyAt("x");
    drawFoundGraph(b.g);
    b.keyAt("x");
    int goBack = -1;
    drawDurationGraph(b.g, goBack);
    EXPECT_EQ(goBack, 0);
    EXPECT_EQ(b.g.scr.readPixel(10, 20), 7);  // the axes are still drawn
  }
}

TEST(Graphs, AllFindsAtZeroLieOnTheAxisOrigins) {
  Bench b;
  b.g.round.foundCount = 100;  // FoundTimes all 0
  b.backend.keyAt(b.backend.now() + 0.1, "x");
  int goBack = -1;
  drawDurationGraph(b.g, goBack);
  // The curve of zero durations lies on the base line from x = 20.
  EXPECT_EQ(b.g.scr.readPixel(20, 420), 11);
  EXPECT_EQ(b.g.scr.readPixel(20, 419), 0);
}

TEST(Analysis, PaletteIsStandardAfterTheGraphs) {
  Rig rig;
  rig.start([](Game& g) {
    g.scr.setGraphicsMode();
    setBoard(g);
    g.analysisOn = 1;
    showAnalysis(g);
  });
  rig.run(1);
  rig.key("x");  // leaves the first graph
  rig.run(1);
  rig.key("a");  // back to the first
  rig.run(1);
  EXPECT_EQ(rig.screen().palette(0), (Rgb6{4, 4, 10}));
  rig.key("x");
  rig.run(1);
  rig.key("x");  // onward
  rig.run(1);
  ASSERT_TRUE(rig.ended());
  EXPECT_EQ(rig.screen().paletteEntries(), standardPalette());
}

}  // namespace
}  // namespace zv
