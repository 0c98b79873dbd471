/*
 * Scales a 640x480 frame to the display with tables worked out beforehand. resize builds one table
 * per axis, and draw uses them to turn a changed frame area into the display rectangle that reads
 * it, blending first across into across_, then down into pixels_. resize must come before draw,
 * which otherwise returns an empty rectangle, and it blackens the display, so the whole frame has
 * to be drawn again after it.
 */
#include "platform/pc/sharp_bilinear.h"

#include <algorithm>
#include <cmath>

#include "platform/pc/screen.h"

namespace zv {

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

}  // namespace

int SharpBilinear::factorFor(int width) {
  // The small subtraction keeps a ratio a hair above a whole number from rounding up: 1280 gives
  // 2, while 1300 gives 3.
  const double n = std::ceil(static_cast<double>(width) / kScreenWidth - 1e-6);
  return std::min(kMaxFactor, std::max(1, static_cast<int>(n)));
}

SharpBilinear::Axis SharpBilinear::axis(int display, int frame, int factor) {
  const size_t d = static_cast<size_t>(std::max(display, 0)), f = static_cast<size_t>(std::max(frame, 0));
  // first starts past the end and last at -1, so the first reader found replaces both.
  Axis a{std::vector<int32_t>(d), std::vector<int32_t>(d), std::vector<int32_t>(d), std::vector<int32_t>(f, display),
         std::vector<int32_t>(f, -1)};
  const int scaled = frame * factor;
  const double step = static_cast<double>(scaled) / display;
  for (size_t i = 0; i < d; ++i) {
    // The sample's place among the scaled pixels, whose centres lie on whole numbers.
    const double u = (static_cast<double>(i) + 0.5) * step - 0.5;
    const double u0 = std::floor(u);
    const int s0 = static_cast<int>(u0);
    const int p = std::clamp(s0, 0, scaled - 1), q = std::clamp(s0 + 1, 0, scaled - 1);
    // With 960 display pixels, 640 frame pixels and factor 2, step is 4/3: display pixel 1 has u =
    // 1.5, between scaled pixels 1 and 2, so it mixes frame pixels 0 and 1 with share 128. Pixel 0
    // has u = 0.17 and takes frame pixel 0 alone.
    int32_t from = p / factor, to = q / factor;
    // u - u0 lies in [0, 1): rounding half up, as rounding half away from zero does there.
    const int32_t share = from == to ? 0 : static_cast<int32_t>(std::round((u - u0) * 256));
    // A neighbour with no share must not count as read, or first and last would reach too far.
    if (share == 0) to = from;
    a.from[i] = from;
    a.to[i] = to;
    a.share[i] = share;
    const int32_t at = static_cast<int32_t>(i);
    for (int32_t c : {from, to}) {
      a.first[static_cast<size_t>(c)] = std::min(a.first[static_cast<size_t>(c)], at);
      a.last[static_cast<size_t>(c)] = std::max(a.last[static_cast<size_t>(c)], at);
    }
  }
  // A frame pixel no display pixel reads (a display smaller than the frame) takes its
  // neighbours' reach, so an area starting or ending on it still finds what to draw.
  for (size_t c = f; c-- > 1;) a.first[c - 1] = std::min(a.first[c - 1], a.first[c]);
  for (size_t c = 1; c < f; ++c) a.last[c] = std::max(a.last[c], a.last[c - 1]);
  return a;
}

void SharpBilinear::resize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  // The width alone sets the factor for both axes.
  factor_ = factorFor(width_);
  columns_ = axis(width_, kScreenWidth, factor_);
  rows_ = axis(height_, kScreenHeight, factor_);
  pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), kOpaqueBlack);
  across_.assign(static_cast<size_t>(kScreenHeight) * static_cast<size_t>(width_), kOpaqueBlack);
}

PixelRect SharpBilinear::draw(const uint32_t* frame, const PixelRect& area) {
  const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
  const int x1 = std::min(area.x + area.w, kScreenWidth), y1 = std::min(area.y + area.h, kScreenHeight);
  if (pixels_.empty() || x1 <= x0 || y1 <= y0) return {};
  const auto at = [](const std::vector<int32_t>& v, int i) { return v[static_cast<size_t>(i)]; };
  const int left = at(columns_.first, x0), right = at(columns_.last, x1 - 1) + 1;
  const int top = at(rows_.first, y0), bottom = at(rows_.last, y1 - 1) + 1;
  // An area whose frame pixels no display pixel reads ends up here, its last lying before its
  // first.
  if (right <= left || bottom <= top) return {};
  const size_t w = static_cast<size_t>(width_);
  const int32_t* from = columns_.from.data();
  const int32_t* to = columns_.to.data();
  const int32_t* share = columns_.share.data();
  // These rows can reach beyond the area, since an edge pixel also blends its unchanged neighbour,
  // so frame must hold the whole picture.
  for (int r = at(rows_.from, top), last = at(rows_.to, bottom - 1); r <= last; ++r) {
    const uint32_t* f = frame + static_cast<size_t>(r) * kScreenWidth;
    uint32_t* o = across_.data() + static_cast<size_t>(r) * w;
    for (int x = left; x < right; ++x) {
      const uint32_t s = static_cast<uint32_t>(share[x]);
      o[x] = s ? blend(f[from[x]], f[to[x]], s) : f[from[x]];
    }
  }
  for (int y = top; y < bottom; ++y) {
    const uint32_t* a = across_.data() + static_cast<size_t>(at(rows_.from, y)) * w;
    uint32_t* d = pixels_.data() + static_cast<size_t>(y) * w;
    const uint32_t s = static_cast<uint32_t>(at(rows_.share, y));
    if (!s) {
      std::copy(a + left, a + right, d + left);
      continue;
    }
    const uint32_t* b = across_.data() + static_cast<size_t>(at(rows_.to, y)) * w;
    for (int x = left; x < right; ++x) d[x] = blend(a[x], b[x], s);
  }
  return {left, top, right - left, bottom - top};
}

}  // namespace zv
