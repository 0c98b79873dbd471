// The frame on a display of other pixels, "sharp bilinear": as if scaled by the whole factor at
// or above the display's pixels with no smoothing, then smoothed to the display's pixels, so that
// every stroke of the frame comes out the same width and no edge is blurred by more than a pixel.
// Only the display pixels that read a changed area of the frame are worked out again.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/presentation.h"

namespace zv {

class SharpBilinear {
 public:
  static constexpr int kMaxFactor = 8;

  // Along one axis of `display` pixels: for each display pixel the two frame pixels its sample
  // falls between (`from`, `to`; the same one when it takes a single pixel) and the share of
  // `to` in 256ths; for each frame pixel the first and the last display pixel that reads it.
  struct Axis {
    std::vector<int32_t> from, to, share, first, last;
  };
  // The tables for `display` pixels showing `frame` ones made `factor` times as many first.
  static Axis axis(int display, int frame, int factor);
  // The whole factor at or above a display `width` pixels wide (1 to kMaxFactor).
  static int factorFor(int width);
  // `p` and `q` (RGBA words) mixed with `share` 256ths of `q`, two channels at a time.
  static uint32_t blend(uint32_t p, uint32_t q, uint32_t share) {
    const uint32_t keep = 256 - share;
    const uint32_t rb = (((p & 0xFF00FFu) * keep + (q & 0xFF00FFu) * share) >> 8) & 0xFF00FFu;
    const uint32_t ga = ((((p >> 8) & 0xFF00FFu) * keep + ((q >> 8) & 0xFF00FFu) * share) >> 8) & 0xFF00FFu;
    return rb | ga << 8;
  }

  // A display of width x height pixels (at least 1 each), opaque black until drawn.
  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  int factor() const { return factor_; }
  // The display's RGBA words, row by row.
  const uint32_t* pixels() const { return pixels_.data(); }

  // Works out again every display pixel that reads `area` of `frame` (640x480 RGBA words) and
  // returns the display rectangle they fill (empty when none does).
  PixelRect draw(const uint32_t* frame, const PixelRect& area);

 private:
  int width_ = 0, height_ = 0, factor_ = 1;
  Axis columns_, rows_;
  std::vector<uint32_t> pixels_;
  // Each frame row an area reads, scaled across once to the display's width.
  std::vector<uint32_t> across_;
};

}  // namespace zv
