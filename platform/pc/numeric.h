// Number rules shared by every part of the game.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace zv {

constexpr double kSecondsPerDay = 86400.0;
// The PC timer: 1193182 Hz divided by 65536, about 18.2 ticks a second.
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

// Nearest whole number, halves to the even neighbour (the current rounding mode is never changed).
inline double nint(double v) { return std::nearbyint(v); }

// Nearest 16-bit integer; out-of-range and non-finite values saturate instead of overflowing.
inline int16_t nint16(double v) {
  if (!std::isfinite(v)) return v > 0 ? INT16_MAX : (v < 0 ? INT16_MIN : 0);
  double r = std::nearbyint(v);
  if (r > INT16_MAX) return INT16_MAX;
  if (r < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(r);
}

// Nearest int for pixel work; false for a non-finite or far-off value, which callers skip.
inline bool pixelCoord(double v, int& out) {
  if (!std::isfinite(v) || v > 1e9 || v < -1e9) return false;
  out = static_cast<int>(std::nearbyint(v));
  return true;
}

// Time from `start` to `now`, two readings of the clock since midnight. A reading below its start
// means the clock passed midnight in between, so a day is added: elapsed time is never negative.
inline float elapsed(float start, float now) {
  double d = static_cast<double>(now) - static_cast<double>(start);
  if (d < 0) d += kSecondsPerDay;
  return static_cast<float>(d);
}

}  // namespace zv
