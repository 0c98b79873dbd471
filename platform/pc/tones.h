// The PC speaker in samples: tones laid end to end on a timeline counted in samples, and the
// square waves they make. The window's audio callback, the headless backend (which can render a
// whole session) and the page (which schedules the same start times on its audio clock) share it,
// so a tone starts at the very sample where the one before it ends, on every backend.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace zv {

constexpr int kToneSampleRate = 44100;
constexpr int16_t kToneAmplitude = 3000;  // about a tenth of full scale

struct PlacedTone {
  int64_t start = 0;   // its first sample
  int64_t length = 0;  // in samples; 0: nothing to play
  double hz = 0;       // what the speaker makes of the asked frequency; 0 is a silence
  int64_t end() const { return start + length; }
};

class ToneTimeline {
 public:
  explicit ToneTimeline(int sampleRate = kToneSampleRate) : rate_(sampleRate) {}

  // Places a tone of `seconds` at the sample where the last one ends, or `lead` samples after
  // `now` (the first sample not yet played) when the last one has already been played out.
  // The lead is the time the game thread has to hand over the next tone of a run before this
  // one ends, over and above the tone's own length. Lengths are rounded so that a run of tones
  // never drifts from the sum of their durations.
  PlacedTone place(double frequency, double seconds, int64_t now, int64_t lead = 0);
  // Where the last tone placed ends.
  int64_t end() const { return end_; }
  int sampleRate() const { return rate_; }

 private:
  int rate_;
  int64_t end_ = 0;
  double exactEnd_ = 0;  // the end before rounding to a sample
};

// Square waves of placed tones, sample after sample; silence where no tone is.
class ToneSynth {
 public:
  explicit ToneSynth(int sampleRate = kToneSampleRate) : rate_(sampleRate) {}

  // Adds a tone placed at or after the end of the ones added before.
  void add(const PlacedTone& tone);
  // Writes the next `count` samples, from position() on.
  void render(int16_t* out, int64_t count);
  void renderTo(std::vector<int16_t>& out, int64_t untilSample);
  int64_t position() const { return position_; }
  // Samples from position() to the end of the last tone added (0 when all is played).
  int64_t pending() const;
  // Silent samples written since the last tone added ended (all of them before any tone): how
  // long a device could have been closed without cutting a tone.
  int64_t quietSamples() const { return position_ > lastEnd_ ? position_ - lastEnd_ : 0; }

 private:
  int rate_;
  std::deque<PlacedTone> tones_;
  int64_t position_ = 0;
  int64_t lastEnd_ = 0;
  double phase_ = 0;  // 0..1 within the current wave; carried from tone to tone like the timer's
};

}  // namespace zv
