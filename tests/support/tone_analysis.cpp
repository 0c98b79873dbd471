#include "tests/support/tone_analysis.h"

#include <cmath>
#include <cstdlib>

namespace zv {

namespace {

// Sign changes this close to where the tone changes may belong to both: left out of the fits.
constexpr size_t kFlipsAroundAChange = 2;
constexpr size_t kFewestFlipsToFit = 8;

struct Line {
  double a = 0, b = 0;  // sample = a + b * flip index
};

Line fit(const std::vector<int64_t>& flips, size_t first, size_t last) {
  double n = static_cast<double>(last - first), sk = 0, sp = 0, skk = 0, skp = 0;
  for (size_t k = first; k < last; ++k) {
    double kk = static_cast<double>(k), p = static_cast<double>(flips[k]);
    sk += kk;
    sp += p;
    skk += kk * kk;
    skp += kk * p;
  }
  double b = (n * skp - sk * sp) / (n * skk - sk * sk);
  return {(sp - b * sk) / n, b};
}

}  // namespace

std::vector<Stretch> stretchesOf(const std::vector<int16_t>& samples, int64_t from, int64_t to) {
  std::vector<Stretch> out;
  to = std::min<int64_t>(to, static_cast<int64_t>(samples.size()));
  for (int64_t i = std::max<int64_t>(0, from); i < to; ++i) {
    bool sounding = samples[static_cast<size_t>(i)] != 0;
    if (out.empty() || out.back().sounding != sounding) out.push_back({i, i, sounding});
    out.back().end = i + 1;
  }
  return out;
}

std::vector<MeasuredTone> splitStretch(const std::vector<int16_t>& samples, const Stretch& stretch,
                                       const std::vector<double>& hz, int sampleRate) {
  // Where the sign changes, and which tone each half wave (the run up to the change) is nearest.
  std::vector<int64_t> flips;
  for (int64_t i = stretch.start + 1; i < stretch.end; ++i)
    if ((samples[static_cast<size_t>(i)] > 0) != (samples[static_cast<size_t>(i - 1)] > 0)) flips.push_back(i);
  std::vector<size_t> changes;  // index of the first flip that ends a half wave of the next tone
  size_t tone = 0;
  for (size_t k = 1; k < flips.size() && tone + 1 < hz.size(); ++k) {
    double run = static_cast<double>(flips[k] - flips[k - 1]);
    double here = sampleRate / (2 * hz[tone]), next = sampleRate / (2 * hz[tone + 1]);
    if (std::abs(run - next) < std::abs(run - here)) {
      changes.push_back(k);
      ++tone;
    }
  }
  if (changes.size() + 1 != hz.size()) return {};
  std::vector<Line> lines;
  for (size_t t = 0; t < hz.size(); ++t) {
    size_t first = t == 0 ? 0 : changes[t - 1] + kFlipsAroundAChange;
    size_t last = t + 1 == hz.size() ? flips.size() : changes[t] - std::min(changes[t], kFlipsAroundAChange + 1);
    if (last <= first || last - first < kFewestFlipsToFit) return {};
    lines.push_back(fit(flips, first, last));
  }
  // Two tones meet where both lines give the same count of half waves.
  std::vector<double> bounds{static_cast<double>(stretch.start)};
  for (size_t t = 0; t + 1 < lines.size(); ++t) {
    const Line& l = lines[t];
    const Line& m = lines[t + 1];
    bounds.push_back((l.a / l.b - m.a / m.b) / (1 / l.b - 1 / m.b));
  }
  bounds.push_back(static_cast<double>(stretch.end));
  std::vector<MeasuredTone> out;
  for (size_t t = 0; t < lines.size(); ++t)
    out.push_back({bounds[t], bounds[t + 1] - bounds[t], sampleRate / (2 * lines[t].b)});
  return out;
}

}  // namespace zv
