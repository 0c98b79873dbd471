/*
 * Runs the quit dialog and the closing curtain in the test rig and judges them by the pixels on
 * the screen and by whether the program ended. For the dialog, QuitRig paints a pattern, copies it
 * and calls confirmQuit; a test then sends a click or a key, lets the rig run and compares the
 * screen with the copy. A declined dialog must return and restore the pattern, while an accepted
 * one ends the program without returning. The curtain is checked half-way through its sweep and
 * again after it.
 */
#include "screens/quit.h"

#include <gtest/gtest.h>

#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/rig.h"

namespace zv {
namespace {

// Stripes of all sixteen colours, so that a restore that misses a pixel shows.
void drawPattern(Screen& s) {
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) s.setPixel(x, y, (x / 7 + (y / 5) * 3) % 16);
}

std::vector<uint8_t> pixels(const Screen& s) {
  // A copy, since the screen goes on changing. Pixels lie row by row, one byte each, so (x, y) is
  // at y * kScreenWidth + x.
  return {s.pixels(), s.pixels() + kScreenWidth * kScreenHeight};
}

// Runs the dialog over the pattern; `returned` tells whether confirmQuit came back.
struct QuitRig {
  Rig rig;
  bool returned = false;
  std::vector<uint8_t> before;

  QuitRig() {
    // The lambda keeps `this`, so a QuitRig must stay where it was built while the game runs.
    rig.start([this](Game& g) {
      g.scr.setGraphicsMode();
      drawPattern(g.scr);
      before = pixels(g.scr);
      confirmQuit(g);
      returned = true;
      // Keeps the program alive after a declined dialog; otherwise it would end by itself and
      // ended() could not tell the two answers apart.
      g.m.waitKey();
    });
    // Parks the pointer away from the dialog, then gives it time to come up before a test answers.
    rig.move(500, 400);
    rig.run(2);
  }
};

struct Answer {
  const char* name;
  int x, y;            // where the pointer is
  const char* key;     // "" for a left click there
  bool quits;
};

void PrintTo(const Answer& c, std::ostream* os) { *os << c.name; }

class QuitAnswers : public ::testing::TestWithParam<Answer> {};

TEST_P(QuitAnswers, EndOrRestoreTheScreenExactly) {
  const Answer& a = GetParam();
  QuitRig q;
  ASSERT_FALSE(q.rig.ended());
  // An empty key means a click. A key that begins with a zero byte would look empty here too,
  // which is why the extended key has its own test.
  if (*a.key) {
    q.rig.move(a.x, a.y);
    q.rig.run(0.1);
    q.rig.key(a.key);
  } else {
    q.rig.click(a.x, a.y);
  }
  q.rig.run(5);
  if (a.quits) {
    EXPECT_TRUE(q.rig.ended());
    EXPECT_EQ(q.rig.exitCode(), 0);
    EXPECT_FALSE(q.returned);
  } else {
    ASSERT_TRUE(q.returned);
    EXPECT_FALSE(q.rig.ended());
    EXPECT_TRUE(pixels(q.rig.screen()) == q.before);
  }
}

// The border of Yes does not count: x 210 and 254 and y 170 and 196 decline, while (211, 171),
// just inside, accepts. The pointer outranks the key, as "n" over Yes still quits, so the other
// key cases hold it at (500, 400).
INSTANTIATE_TEST_SUITE_P(
    Quit, QuitAnswers,
    ::testing::Values(Answer{"ClickOnYes", 232, 183, "", true},
                      Answer{"ClickOnYesCorner", 211, 171, "", true},
                      Answer{"ClickOnYesLeftBorder", 210, 183, "", false},
                      Answer{"ClickOnYesRightBorder", 254, 183, "", false},
                      Answer{"ClickOnYesTopBorder", 232, 170, "", false},
                      Answer{"ClickOnYesBottomBorder", 232, 196, "", false},
                      Answer{"ClickElsewhere", 320, 183, "", false},
                      Answer{"LowerT", 500, 400, "t", true},
                      Answer{"UpperT", 500, 400, "T", true},
                      Answer{"LowerN", 500, 400, "n", false},
                      Answer{"UpperN", 500, 400, "N", false},
                      Answer{"Esc", 500, 400, "\x1b", false},
                      Answer{"Enter", 500, 400, "\r", false},
                      Answer{"AnyKeyOverYes", 232, 183, "n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// (A right click never ends the wait: tests/stops_test.cpp, over every screen.)
TEST(Quit, ExtendedKeyDeclines) {
  QuitRig q;
  q.rig.move(500, 400);
  q.rig.run(0.1);
  // The length is given because the string starts with a zero byte, where a plain literal would
  // end.
  q.rig.key(std::string("\0H", 2));
  q.rig.run(2);
  EXPECT_TRUE(q.returned);
  EXPECT_TRUE(pixels(q.rig.screen()) == q.before);
}

TEST(Quit, DialogTintsTheCoveredScreenAndKeepsTheUncoveredCorners) {
  QuitRig q;
  const Screen& s = q.rig.screen();
  // Reads the pattern as it was before the dialog, for comparison with the live screen in `s`.
  auto old = [&](int x, int y) { return q.before[static_cast<size_t>(y * kScreenWidth + x)]; };
  EXPECT_EQ(s.readPixel(150, 130), 15);
  EXPECT_EQ(s.readPixel(402, 202), 0);   // shadow
  EXPECT_EQ(s.readPixel(403, 131), old(403, 131));  // corners neither fill covers
  EXPECT_EQ(s.readPixel(151, 203), old(151, 203));
  // The tint keeps just the bit of colour 4. The pattern here is (24 + 39 * 3) % 16 = 13, and 13 &
  // 4 leaves 4.
  EXPECT_EQ(s.readPixel(170, 195), old(170, 195) & 4);  // a place the picture leaves clear
  q.rig.screenshot("quit_dialog");
}

TEST(Quit, CurtainColourIsOneTwoOrFour) {
  struct Case {
    float unit;
    int colour;
  };
  // The values come in pairs on either side of each change of colour, such as 0.17 and 0.18. The
  // last is the largest float below 1.
  for (Case c : {Case{0.0f, 2}, Case{0.17f, 2}, Case{0.18f, 1}, Case{0.34f, 1}, Case{0.35f, 2},
                 Case{0.51f, 2}, Case{0.52f, 1}, Case{0.68f, 1}, Case{0.69f, 4}, Case{0.86f, 4},
                 Case{0.87f, 4}, Case{0.99999994f, 4}})
    EXPECT_EQ(curtainColour(c.unit), c.colour) << c.unit;
}

// Half-way through the sweep, over many seeds: the swept bands hold only the tint's bits.
TEST(Quit, CurtainTintsWithOneColourNeverZeroThreeOrFive) {
  std::set<int> seen;
  for (uint64_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    RigOptions o;
    o.seed = seed;
    o.dataFiles = false;
    Rig rig(o);
    rig.start([](Game& g) {
      g.scr.setGraphicsMode();
      // Colour 15 has all four bits set, so a tinted pixel shows the tint's own number: 15 & 2 is
      // 2.
      g.scr.fillBox(0, 0, 639, 479, 15);
      closingCurtain(g);
      g.m.waitKey();
    });
    // Waits for the sweep along the top row, which comes from the left, to reach the middle. Row 7
    // is swept from the right, so there x 600 is tinted and x 100 is still white.
    ASSERT_TRUE(rig.runUntil([&] { return rig.screen().readPixel(318, 0) != 15; }, 30));
    int c = rig.screen().readPixel(0, 0);
    EXPECT_TRUE(c == 1 || c == 2 || c == 4) << c;
    seen.insert(c);
    // Both sweeps have reached the middle; the far bands are still untouched.
    EXPECT_EQ(rig.screen().readPixel(100, 3), c);
    EXPECT_EQ(rig.screen().readPixel(600, 7), c);
    EXPECT_EQ(rig.screen().readPixel(600, 3), 15);
    EXPECT_EQ(rig.screen().readPixel(100, 7), 15);
    if (seed == 1) rig.screenshot("curtain_half_way");
    rig.run(5);
    EXPECT_EQ(rig.screen().readPixel(300, 200), 0);  // cleared at the end
    EXPECT_TRUE(rig.screen().palette(1) == standardPalette()[1]);
  }
  // Guards against a colour that ignores the seed: 24 runs must show at least two of the three.
  EXPECT_GE(seen.size(), 2u);
}

}  // namespace
}  // namespace zv
