/*
 * Turns requested tones into sample positions, then into square waves. ToneTimeline::place fixes
 * start and length, and ToneSynth::add queues the result in playing order. render walks that queue
 * from position_, which advances only by samples written, so consecutive calls join without a gap.
 */
#include "platform/pc/tones.h"

#include <algorithm>
#include <cmath>

#include "platform/pc/presentation.h"

namespace zv {

namespace {
// Longer tones are cut to this: no game tone comes near it, and sample counts stay far from
// overflowing.
constexpr double kLongestToneSeconds = 3600.0;
}  // namespace

PlacedTone ToneTimeline::place(double frequency, double seconds, int64_t now, int64_t lead) {
  const bool late = now > end_;
  const int64_t start = late ? now + std::max<int64_t>(0, lead) : end_;
  // Returning before end_ and exactEnd_ change means an empty tone takes no time on the timeline.
  if (!(seconds > 0)) return {start, 0, 0};  // also NaN
  seconds = std::min(seconds, kLongestToneSeconds);
  // After a gap the tone starts on a whole sample; in a run it continues from the exact end.
  exactEnd_ = (late ? static_cast<double>(start) : exactEnd_) + seconds * rate_;
  // Rounding the running end, not each length, stops drift: two tones of 100.4 samples from 0 end
  // at 100 and 201, so they last 100 and 101.
  end_ = std::max(start, static_cast<int64_t>(std::llround(exactEnd_)));
  return {start, end_ - start, speakerFrequency(frequency)};
}

void ToneSynth::add(const PlacedTone& tone) {
  if (tone.length <= 0) return;
  tones_.push_back(tone);
  lastEnd_ = std::max(lastEnd_, tone.end());
}

int64_t ToneSynth::pending() const { return tones_.empty() ? 0 : std::max<int64_t>(0, tones_.back().end() - position_); }

void ToneSynth::render(int16_t* out, int64_t count) {
  int64_t i = 0;
  while (i < count) {
    if (!tones_.empty() && tones_.front().end() <= position_) {
      tones_.pop_front();
      continue;
    }
    if (tones_.empty() || tones_.front().start > position_) {
      // Silence stops where the next tone starts, so the loop can switch to it mid-buffer.
      int64_t quiet = tones_.empty() ? count - i : std::min(count - i, tones_.front().start - position_);
      std::fill(out + i, out + i + quiet, int16_t{0});
      i += quiet;
      position_ += quiet;
      continue;
    }
    const PlacedTone& tone = tones_.front();
    int64_t n = std::min(count - i, tone.end() - position_);
    if (tone.hz > 0) {
      const double step = tone.hz / rate_;
      for (int64_t k = 0; k < n; ++k) {
        out[i + k] = phase_ < 0.5 ? kToneAmplitude : static_cast<int16_t>(-kToneAmplitude);
        phase_ += step;
        // Keeping the fraction preserves the pitch, and floor also covers steps above one whole
        // wave.
        if (phase_ >= 1) phase_ -= std::floor(phase_);
      }
    } else {
      std::fill(out + i, out + i + n, int16_t{0});
    }
    i += n;
    position_ += n;
  }
}

void ToneSynth::renderTo(std::vector<int16_t>& out, int64_t untilSample) {
  if (untilSample <= position_) return;
  size_t from = out.size();
  out.resize(from + static_cast<size_t>(untilSample - position_));
  render(out.data() + from, untilSample - position_);
}

}  // namespace zv
