// The page's sharp bilinear display against the formula written out plainly, pixel by pixel and
// channel by channel: drawn whole, and drawn again only where areas of the frame changed, as the
// page puts it (only the rectangles each draw names reach its canvas).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/pc/sharp_bilinear.h"

namespace zv {
namespace {

constexpr size_t kPixels = static_cast<size_t>(kScreenWidth) * kScreenHeight;

// One display pixel's sample along an axis: the frame pixels either side and the share of the
// second in 256ths.
struct Sample {
  int from, to, share;
};

// The frame made `n` times as many pixels without smoothing, sampled at the centre of display
// pixel `i`, between the two scaled pixels whose centres lie either side.
Sample sampleAt(int i, int display, int frame, int n) {
  const int scaled = frame * n;
  const double step = static_cast<double>(scaled) / display;
  const double u = (i + 0.5) * step - 0.5;
  const double below = std::floor(u);
  const int a = std::min(scaled - 1, std::max(0, static_cast<int>(below)));
  const int b = std::min(scaled - 1, std::max(0, static_cast<int>(below) + 1));
  if (a / n == b / n) return {a / n, a / n, 0};
  return {a / n, b / n, static_cast<int>(std::round((u - below) * 256))};
}

uint32_t mix(uint32_t p, uint32_t q, int share) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t a = (p >> shift) & 255, b = (q >> shift) & 255;
    out |= ((a * static_cast<uint32_t>(256 - share) + b * static_cast<uint32_t>(share)) / 256) << shift;
  }
  return out;
}

// Each display pixel: its two frame rows mixed across first, then the two mixed down.
std::vector<uint32_t> reference(const std::vector<uint32_t>& frame, int width, int height) {
  const int n = std::min(8, std::max(1, static_cast<int>(std::ceil(width / 640.0 - 1e-6))));
  std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(height));
  std::vector<Sample> across(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) across[static_cast<size_t>(x)] = sampleAt(x, width, kScreenWidth, n);
  auto at = [&](int x, int y) { return frame[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)]; };
  for (int y = 0; y < height; ++y) {
    const Sample down = sampleAt(y, height, kScreenHeight, n);
    for (int x = 0; x < width; ++x) {
      const Sample& s = across[static_cast<size_t>(x)];
      const uint32_t upper = mix(at(s.from, down.from), at(s.to, down.from), s.share);
      const uint32_t lower = mix(at(s.from, down.to), at(s.to, down.to), s.share);
      out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = mix(upper, lower, down.share);
    }
  }
  return out;
}

struct Lcg {
  uint32_t state;
  uint32_t next() { return state = state * 1664525u + 1013904223u; }
};

void scramble(std::vector<uint32_t>& frame, const PixelRect& area, Lcg& random) {
  for (int y = area.y; y < area.y + area.h; ++y)
    for (int x = area.x; x < area.x + area.w; ++x) frame[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)] = random.next();
}

// Copies `area` of the display's pixels onto `canvas`, as the page's putImageData does.
void put(std::vector<uint32_t>& canvas, const SharpBilinear& view, const PixelRect& area) {
  ASSERT_GE(area.x, 0);
  ASSERT_GE(area.y, 0);
  ASSERT_LE(area.x + area.w, view.width());
  ASSERT_LE(area.y + area.h, view.height());
  for (int y = area.y; y < area.y + area.h; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(view.width());
    std::copy_n(view.pixels() + row + static_cast<size_t>(area.x), area.w, canvas.begin() + static_cast<std::ptrdiff_t>(row) + area.x);
  }
}

struct Display {
  int width, height, factor;
};

class SharpBilinearSizes : public testing::TestWithParam<Display> {};

TEST_P(SharpBilinearSizes, DrawnWholeAndByAreasAsThePlainFormulaGives) {
  const Display d = GetParam();
  SharpBilinear view;
  view.resize(d.width, d.height);
  ASSERT_EQ(view.factor(), d.factor);
  Lcg random{static_cast<uint32_t>(d.width * 7919 + d.height)};
  std::vector<uint32_t> frame(kPixels);
  scramble(frame, kWholeScreen, random);
  std::vector<uint32_t> canvas(static_cast<size_t>(d.width) * static_cast<size_t>(d.height), 0x5A5A5A5Au);
  put(canvas, view, view.draw(frame.data(), kWholeScreen));
  ASSERT_TRUE(canvas == reference(frame, d.width, d.height)) << "drawn whole";
  // Areas at the frame's edges and corners, one pixel wide or high, over the middle, and ones
  // that start or end outside the frame.
  const PixelRect areas[] = {{0, 0, 1, 1},     {639, 479, 1, 1}, {0, 479, 640, 1}, {639, 0, 1, 480},
                             {317, 201, 7, 3}, {320, 0, 1, 480}, {100, 240, 1, 1}, {-5, 470, 20, 30},
                             {631, -3, 40, 9}};
  for (const PixelRect& a : areas) {
    SCOPED_TRACE(testing::Message() << "area " << a.x << "," << a.y << " " << a.w << "x" << a.h);
    const PixelRect inside{std::max(a.x, 0), std::max(a.y, 0), std::min(a.x + a.w, 640) - std::max(a.x, 0),
                           std::min(a.y + a.h, 480) - std::max(a.y, 0)};
    scramble(frame, inside, random);
    put(canvas, view, view.draw(frame.data(), a));
    ASSERT_TRUE(canvas == reference(frame, d.width, d.height));
  }
  EXPECT_TRUE(view.draw(frame.data(), {}).empty());
  EXPECT_TRUE(view.draw(frame.data(), {640, 0, 5, 5}).empty());
}

// Whole and fractional scales up and down, from the frame's own size to five times it (the
// axis test goes past the largest factor), and sizes that keep no 4:3 shape.
INSTANTIATE_TEST_SUITE_P(Sizes, SharpBilinearSizes,
                         testing::Values(Display{640, 480, 1}, Display{960, 720, 2}, Display{1280, 960, 2},
                                         Display{1440, 1080, 3}, Display{1920, 1440, 3}, Display{1001, 751, 2},
                                         Display{1067, 800, 2}, Display{641, 481, 2}, Display{320, 240, 1},
                                         Display{213, 160, 1}, Display{7, 5, 1}, Display{1, 1, 1},
                                         Display{1280, 700, 2}, Display{2600, 1950, 5}),
                         [](const testing::TestParamInfo<Display>& p) {
                           return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
                         });

// The tables the draws use are the samples of the plain formula; past the largest factor the
// frame is first made eight times as many pixels, then smoothed up.
TEST(SharpBilinear, AxisTablesAreThePlainSamples) {
  struct Case {
    int display, frame, factor;
  };
  for (const Case c : {Case{6000, 640, 8}, Case{720, 480, 2}, Case{100, 480, 1}, Case{3, 640, 1}}) {
    SCOPED_TRACE(testing::Message() << c.display << " showing " << c.frame);
    if (c.frame == kScreenWidth) {
      EXPECT_EQ(SharpBilinear::factorFor(c.display), c.factor);
    }
    const SharpBilinear::Axis a = SharpBilinear::axis(c.display, c.frame, c.factor);
    for (int i = 0; i < c.display; ++i) {
      const Sample s = sampleAt(i, c.display, c.frame, c.factor);
      const size_t at = static_cast<size_t>(i);
      ASSERT_EQ(a.from[at], s.from) << i;
      ASSERT_EQ(a.share[at], s.share) << i;
      ASSERT_EQ(a.to[at], s.share ? s.to : s.from) << i;
    }
    // The reach of the frame's pixels runs along the axis: the first and the last display
    // pixel of the first frame pixel are the display's ends.
    for (size_t f = 1; f < static_cast<size_t>(c.frame); ++f) {
      ASSERT_LE(a.first[f - 1], a.first[f]) << f;
      ASSERT_LE(a.last[f - 1], a.last[f]) << f;
    }
    EXPECT_EQ(a.first.front(), 0);
    EXPECT_EQ(a.last.back(), c.display - 1);
  }
  EXPECT_EQ(SharpBilinear::factorFor(640), 1);
  EXPECT_EQ(SharpBilinear::factorFor(641), 2);
  EXPECT_EQ(SharpBilinear::factorFor(5120), 8);
  EXPECT_EQ(SharpBilinear::factorFor(1), 1);
}

}  // namespace
}  // namespace zv
