// The presentation core that the window and the page share: both frame layouts give the same
// colours, one arrow serves the window's frame and the page's overlay, and the clock arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/presentation.h"

namespace zv {
namespace {

constexpr size_t kPixels = static_cast<size_t>(kScreenWidth) * kScreenHeight;

TEST(Presentation, WindowAndPageFramesShowTheSameColours) {
  Screen s;
  s.setGraphicsMode();
  const int levels[][3] = {{0, 0, 0}, {63, 63, 63}, {1, 2, 3}, {32, 31, 16}, {62, 0, 47}};
  for (int a = 0; a < 5; ++a) s.setPalette(a, levels[a][0], levels[a][1], levels[a][2]);
  for (int x = 0; x < kScreenWidth; ++x) s.setPixel(x, x % kScreenHeight, x % 16);
  std::vector<uint8_t> rgba(4 * kPixels);
  std::vector<uint32_t> argb(kPixels);
  frameToRgba(s, rgba.data());
  frameToArgb(s, argb.data());
  for (size_t i = 0; i < kPixels; ++i) {
    uint32_t want = 0xFF000000u | uint32_t{rgba[4 * i]} << 16 | uint32_t{rgba[4 * i + 1]} << 8 | rgba[4 * i + 2];
    ASSERT_EQ(argb[i], want) << "pixel " << i;
    ASSERT_EQ(rgba[4 * i + 3], 255);
  }
  // 6-bit levels spread over the 8 bits: the ends reach 0 and 255.
  const uint8_t expanded[][2] = {{0, 0}, {1, 4}, {16, 65}, {31, 125}, {32, 130}, {62, 251}, {63, 255}};
  for (const auto& e : expanded) EXPECT_EQ(expandLevel(e[0]), e[1]) << int{e[0]};
}

uint32_t pixel(const std::vector<uint32_t>& frame, int x, int y) {
  return frame[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)];
}

TEST(Presentation, OneArrowForTheWindowsFrameAndThePagesOverlay) {
  constexpr uint32_t kBackground = 0xFF123456u;
  std::vector<uint32_t> frame(kPixels, kBackground);
  drawPointer(frame.data(), 100, 150);
  // The tip is black, one pixel right and two down is white, as the window test sees it.
  EXPECT_EQ(pixel(frame, 100, 150), 0xFF000000u);
  EXPECT_EQ(pixel(frame, 101, 152), 0xFFFFFFFFu);
  auto sprite = pointerRgba();
  for (int y = 0; y < kPointerHeight; ++y) {
    for (int x = 0; x < kPointerWidth; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      const uint8_t* p = &sprite[4 * (static_cast<size_t>(y) * kPointerWidth + static_cast<size_t>(x))];
      uint32_t drawn = pixel(frame, 100 + x, 150 + y);
      if (p[3] == 0) {
        EXPECT_EQ(drawn, kBackground);
      } else {
        EXPECT_EQ(p[3], 255);
        EXPECT_EQ(drawn, 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
      }
    }
  }
}

TEST(Presentation, ArrowAtTheEdgesIsClippedNotWrapped) {
  struct Case {
    int x, y;
    size_t inked;  // pixels of the arrow that land on the screen
  };
  std::vector<uint32_t> whole(kPixels, 0);
  drawPointer(whole.data(), 0, 0);
  size_t all = 0;
  for (uint32_t v : whole) all += v != 0;
  const Case cases[] = {{639, 479, 1}, {-7, -16, 1}, {-100, 50, 0}, {640, 0, 0}, {0, 479, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    std::vector<uint32_t> frame(kPixels, 0);
    drawPointer(frame.data(), c.x, c.y);
    size_t inked = 0;
    for (uint32_t v : frame) inked += v != 0;
    EXPECT_EQ(inked, c.inked);
  }
  size_t opaque = 0;
  auto sprite = pointerRgba();
  for (size_t i = 3; i < sprite.size(); i += 4) opaque += sprite[i] == 255;
  EXPECT_EQ(all, opaque) << "the whole arrow fits at the top left corner";
}

TEST(Presentation, ClockOfTheDayAndWaits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Day {
    double atStart, elapsed, want;
  };
  for (const Day& d : {Day{100, 5.5, 105.5}, Day{86399, 2, 1}, Day{0, 86400 * 3 + 7, 7}, Day{0, nan, 0}})
    EXPECT_DOUBLE_EQ(timeOfDayAfter(d.atStart, d.elapsed), d.want) << d.atStart << " + " << d.elapsed;
  struct Wait {
    double seconds;
    int ms;
  };
  for (const Wait& w : {Wait{0, 1}, Wait{-3, 1}, Wait{nan, 1}, Wait{0.0001, 1}, Wait{0.0015, 2}, Wait{0.25, 250},
                        Wait{1e12, 3600000}})
    EXPECT_EQ(waitMilliseconds(w.seconds), w.ms) << w.seconds;
  double now = localTimeOfDay();
  EXPECT_GE(now, 0);
  EXPECT_LT(now, 86400);
}

}  // namespace
}  // namespace zv
