#include "platform/pc/scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/pc/screen.h"

namespace zv {

Viewport letterbox(int outputW, int outputH) {
  if (outputW <= 0 || outputH <= 0) return {};
  // Compare outputW/outputH with 640/480 in integers, so exact fits never round away a pixel.
  int64_t wide = int64_t{outputW} * kScreenHeight;
  int64_t tall = int64_t{outputH} * kScreenWidth;
  Viewport v;
  if (wide >= tall) {  // too wide or exact: full height, bars left and right
    v.h = outputH;
    v.w = static_cast<int>(int64_t{outputH} * kScreenWidth / kScreenHeight);
  } else {
    v.w = outputW;
    v.h = static_cast<int>(int64_t{outputW} * kScreenHeight / kScreenWidth);
  }
  v.x = (outputW - v.w) / 2;
  v.y = (outputH - v.h) / 2;
  return v;
}

int fittingScale(int boundsW, int boundsH) {
  return std::max(1, std::min(boundsW / kScreenWidth, boundsH / kScreenHeight));
}

namespace {

int toScreen(double out, int origin, int extent, int pixels) {
  if (extent <= 0 || !std::isfinite(out)) return 0;
  double p = std::floor((out - origin) * pixels / extent);
  return static_cast<int>(std::clamp(p, 0.0, static_cast<double>(pixels - 1)));
}

}  // namespace

ScreenPoint outputToScreen(const Viewport& view, double outX, double outY) {
  return {toScreen(outX, view.x, view.w, kScreenWidth), toScreen(outY, view.y, view.h, kScreenHeight)};
}

}  // namespace zv
