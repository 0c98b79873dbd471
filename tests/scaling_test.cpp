// Window <-> screen mapping.
#include <gtest/gtest.h>

#include "platform/pc/scaling.h"

namespace zv {
namespace {

TEST(Scaling, LetterboxKeepsTheShapeAndCentres) {
  struct Case {
    int w, h;
    Viewport expected;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1280, 960, {0, 0, 1280, 960}},
      {1920, 1440, {0, 0, 1920, 1440}},
      {1920, 1080, {240, 0, 1440, 1080}},   // wide: bars left and right
      {1280, 1024, {0, 32, 1280, 960}},     // tall: bars top and bottom
      {641, 480, {0, 0, 640, 480}},         // an odd spare pixel stays on the right
      {100, 50, {17, 0, 66, 50}},
      {0, 0, {0, 0, 0, 0}},
      {-5, 480, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Viewport v = letterbox(c.w, c.h);
    EXPECT_EQ((std::array{v.x, v.y, v.w, v.h}),
              (std::array{c.expected.x, c.expected.y, c.expected.w, c.expected.h}))
        << c.w << "x" << c.h;
  }
}

TEST(Scaling, FittingScaleIsTheLargestWholeFactorAndAtLeastOne) {
  EXPECT_EQ(fittingScale(1600, 1200), 2);
  EXPECT_EQ(fittingScale(1920, 1440), 3);
  EXPECT_EQ(fittingScale(1919, 1440), 2);
  EXPECT_EQ(fittingScale(3840, 1080), 2);  // the short side decides
  EXPECT_EQ(fittingScale(639, 479), 1);
  EXPECT_EQ(fittingScale(0, 0), 1);
}

TEST(Scaling, OutputPositionsMapToScreenPixelsAndClampOnTheBars) {
  struct Case {
    int w, h;
    double x, y;
    int sx, sy;
  };
  const Case cases[] = {
      // scale 1
      {640, 480, 0, 0, 0, 0},
      {640, 480, 639.9, 479.9, 639, 479},
      {640, 480, 640, 480, 639, 479},
      // scale 2: each screen pixel is two output pixels wide
      {1280, 960, 1, 1, 0, 0},
      {1280, 960, 2, 3, 1, 1},
      {1280, 960, 641, 480, 320, 240},
      {1280, 960, 1279, 959, 639, 479},
      // scale 3
      {1920, 1440, 2, 2, 0, 0},
      {1920, 1440, 3, 5, 1, 1},
      {1920, 1440, 1919, 1439, 639, 479},
      // letterboxed 1920x1080 (viewport 240, 0, 1440x1080: 2.25 output pixels a screen pixel)
      {1920, 1080, 240, 0, 0, 0},
      {1920, 1080, 242.25, 2.25, 1, 1},
      {1920, 1080, 1679, 1079, 639, 479},
      {1920, 1080, 100, 540, 0, 240},    // left bar
      {1920, 1080, 1900, -5, 639, 0},    // right bar, above the window
      // letterboxed 1280x1024 (viewport 0, 32, 1280x960)
      {1280, 1024, 10, 31, 5, 0},
      {1280, 1024, 10, 32, 5, 0},
      {1280, 1024, 10, 34, 5, 1},
      {1280, 1024, 10, 1023, 5, 479},
  };
  for (const auto& c : cases) {
    ScreenPoint p = outputToScreen(letterbox(c.w, c.h), c.x, c.y);
    EXPECT_EQ(p.x, c.sx) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
    EXPECT_EQ(p.y, c.sy) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
  }
  EXPECT_EQ(outputToScreen(Viewport{}, 10, 10).x, 0);  // an empty window maps to the corner
}

}  // namespace
}  // namespace zv
