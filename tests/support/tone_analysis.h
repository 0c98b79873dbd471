// Reads tones back out of rendered square-wave samples: the stretches of sound and of silence,
// and inside a stretch of sound, where one frequency gives way to the next.
#pragma once

#include <cstdint>
#include <vector>

namespace zv {

struct Stretch {
  int64_t start = 0;  // first sample
  int64_t end = 0;    // one past the last
  bool sounding = false;
  int64_t length() const { return end - start; }
};

// The runs of silent (zero) and sounding samples in [from, to).
std::vector<Stretch> stretchesOf(const std::vector<int16_t>& samples, int64_t from, int64_t to);

struct MeasuredTone {
  double start = 0;   // in samples
  double length = 0;  // in samples
  double hz = 0;
};

// Splits a sounding stretch that holds tones near `hz`, in that order, one after another. Each
// tone's frequency comes from a straight-line fit of its sign changes; where two fits meet is
// where one tone ended and the next began. Empty when the stretch does not hold those tones.
std::vector<MeasuredTone> splitStretch(const std::vector<int16_t>& samples, const Stretch& stretch,
                                       const std::vector<double>& hz, int sampleRate);

}  // namespace zv
