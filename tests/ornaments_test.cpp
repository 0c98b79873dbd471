// Palette blanking, the grey fades and their pause, the dot pattern and the smiling face.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "screens/ornaments.h"
#include "tests/support/bench.h"

namespace zv {
namespace {

struct Bench : test::Bench {
  explicit Bench(double startClock = 10 * 3600.0) : test::Bench({.startClock = startClock, .timeLimit = 60}) {}
};

Rgb6 grey(uint8_t level) { return {level, level, level}; }

TEST(PatternColour, Examples) {
  struct Case {
    int x, y, colour;
  };
  const Case cases[] = {{1, 1, 0}, {11, 11, 8}, {41, 31, 4}};
  for (const Case& c : cases) EXPECT_EQ(patternColour(c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST(PatternColour, OnlyTheColoursOfTheTextureOverTheScreen) {
  for (int x = 0; x < 640; x += 3)
    for (int y = 0; y < 480; y += 5) {
      int c = patternColour(x, y);
      ASSERT_TRUE(c == 0 || c == 1 || c == 2 || c == 4 || c == 5 || c == 8) << x << "," << y << " gave " << c;
    }
}

TEST(BlankPalette, EveryAttributeButZeroGoesBlack) {
  Bench b;
  b.g.scr.setPalette(0, 10, 20, 30);
  blankPalette(b.g);
  EXPECT_EQ(b.g.scr.palette(0), (Rgb6{10, 20, 30}));
  for (int a = 1; a <= 15; ++a) EXPECT_EQ(b.g.scr.palette(a), Rgb6{}) << a;
}

// Every grey level attribute 8 shows while a fade runs, in order, one per clock tick.
struct FadeTrace {
  std::vector<int> levels;
  double seconds = 0;
};

FadeTrace traceFade(void (*fade)(Game&)) {
  Bench b;
  b.g.scr.setPalette(8, 63, 0, 0);  // not a grey, so the first step shows
  FadeTrace t;
  b.backend.setPumpHook([&](InputSink&) {
    Rgb6 p = b.g.scr.palette(8);
    if (p.r == p.g && p.g == p.b && (t.levels.empty() || t.levels.back() != p.r)) t.levels.push_back(p.r);
    return false;
  });
  double start = b.backend.now();
  fade(b.g);
  t.seconds = b.backend.now() - start;
  return t;
}

TEST(Fades, DownRunsFrom21To4AndUpFrom5To21) {
  FadeTrace down = traceFade(fadeGreyDown);
  std::vector<int> expectDown;
  for (int v = 21; v >= 4; --v) expectDown.push_back(v);
  EXPECT_EQ(down.levels, expectDown);

  FadeTrace up = traceFade(fadeGreyUp);
  std::vector<int> expectUp;
  for (int v = 5; v <= 21; ++v) expectUp.push_back(v);
  EXPECT_EQ(up.levels, expectUp);

  // One clock tick per step (about 1/18.2 s): 18 steps take about a second.
  EXPECT_GT(down.seconds, 17 / 18.3);
  EXPECT_LT(down.seconds, 19 / 18.1);
}

TEST(Fades, EndLevels) {
  Bench b;
  fadeGreyDown(b.g);
  EXPECT_EQ(b.g.scr.palette(8), grey(4));
  fadeGreyUp(b.g);
  EXPECT_EQ(b.g.scr.palette(8), grey(21));
}

TEST(ShortPause, EndsAcrossMidnight) {
  Bench b(86400.0 - 0.03);
  double start = b.backend.now();
  shortPause(b.g);  // would never end if the wrap read as a negative time
  shortPause(b.g);
  EXPECT_LT(b.backend.now() - start, 0.2);
  EXPECT_LT(b.backend.clockSeconds(), 1.0);  // the clock did pass midnight
}

TEST(Smiley, FaceEyesAndMouthAtTheirPlaces) {
  struct Case {
    float x0, y0, colour;
    int cx, cy, drawn;  // face centre and the colour it is drawn in
  };
  const Case cases[] = {{280, 200, 14, 301, 216, 14}, {585, 430, 14, 606, 446, 14}, {280, 200, 12.6f, 301, 216, 13}};
  for (const Case& c : cases) {
    Bench b;
    drawSmiley(b.g, c.x0, c.y0, c.colour);
    const Screen& s = b.g.scr;
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0);
    EXPECT_EQ(s.readPixel(c.cx, c.cy), 0);  // nothing at the centre of the face
    // The face, radius 10.
    EXPECT_EQ(s.readPixel(c.cx, c.cy - 10), c.drawn);
    EXPECT_EQ(s.readPixel(c.cx - 10, c.cy), c.drawn);
    EXPECT_EQ(s.readPixel(c.cx + 10, c.cy), c.drawn);
    // The eyes, horizontal radius 3, four pixels above the centre.
    EXPECT_EQ(s.readPixel(c.cx - 7, c.cy - 4), c.drawn);
    EXPECT_EQ(s.readPixel(c.cx + 7, c.cy - 4), c.drawn);
    EXPECT_EQ(s.readPixel(c.cx - 4, c.cy - 4), 0);  // inside the left eye
    // The two edges of the mouth pass below the centre, at y + 4 and y + 8.
    EXPECT_EQ(s.readPixel(c.cx, c.cy + 4), c.drawn);
    EXPECT_EQ(s.readPixel(c.cx, c.cy + 8), c.drawn);
    // Only the given colour is used, and only within the face's box.
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        int p = s.readPixel(x, y);
        if (p == 0) continue;
        ASSERT_EQ(p, c.drawn) << x << "," << y;
        ASSERT_TRUE(std::abs(x - c.cx) <= 10 && std::abs(y - c.cy) <= 10) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace zv
