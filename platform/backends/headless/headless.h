// The headless backend: a virtual clock, scripted input, recorded and rendered tones, no window.
// Busy loops of the game advance the virtual clock, so minutes of play take milliseconds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pc/backend.h"
#include "platform/pc/presentation.h"
#include "platform/pc/tones.h"

namespace zv {

// Thrown when a headless run passes its virtual time limit (a test that would hang).
class HeadlessTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ToneRecord {
  double start;      // virtual clock when queued to start
  double frequency;  // 0 = silence
  double seconds;
};

class HeadlessBackend : public Backend {
 public:
  // The virtual clock starts at `startClock` seconds after midnight.
  explicit HeadlessBackend(double startClock = 10 * 3600.0);

  // Virtual seconds since midnight (wraps at midnight), and since the backend was made.
  double clockSeconds() override;
  double now() const { return virtual_; }  // not wrapped: start + time run so far
  double monotonicSeconds() override;
  // A fixed local date (2026-01-05) at the virtual clock, so records made in tests repeat.
  double unixSeconds() override;
  // Sets the wall clock on or back by this much, as a person or a time service might.
  void shiftWallClock(double seconds) { wallShift_ += seconds; }
  void pumpEvents(InputSink& sink, double waitSeconds) override;
  void present(const Screen& screen, const PointerView& pointer) override;
  void nextFrameIsOnset() override { flash_.markOnset(); }
  double presentedSeconds() override;
  void queueTone(double frequency, double seconds) override;
  // Lets the virtual clock run to the end of the last tone queued.
  void finishTones() override;
  void sleepFor(InputSink& sink, double seconds) override;
  std::string kind() const override { return "headless"; }
  std::string display() override { return "scale 1"; }

  // Scripted input at virtual times (absolute, as now() counts). Delivered when the clock gets there.
  // A key or button change given `happened` (on the same clock) carries that as its event's time,
  // as a real backend's input does; without it the game times it when it reads it.
  static constexpr double kUnstamped = std::numeric_limits<double>::quiet_NaN();
  void keyAt(double time, const std::string& dosKey, double happened = kUnstamped);
  void moveAt(double time, int x, int y, double happened = kUnstamped);
  void buttonsAt(double time, int buttons, double happened = kUnstamped);
  // Move, press, release 0.05 s later; with `stamped`, timed at the moments they are delivered.
  void clickAt(double time, int x, int y, bool stamped = false);
  void quitAt(double time);
  bool scriptDone() const { return next_ >= script_.size(); }

  // A run that reaches this virtual time (as now() counts) throws HeadlessTimeout.
  void setTimeLimit(double time) { limit_ = time; }
  // Each device read costs this much virtual time.
  void setReadCost(double seconds) { readCost_ = seconds; }
  // Each reading of the steady clock costs this much virtual time, as a real clock moves on
  // while the game works between two readings.
  void setClockReadCost(double seconds) { clockReadCost_ = std::max(0.0, seconds); }
  // Called at every pump, with the sink; the rig uses it to take turns with the game thread. It
  // returns true when it gave input: that pump then lets no time pass, so the game answers the
  // input at the moment it was given.
  void setPumpHook(std::function<bool(InputSink&)> hook) { hook_ = std::move(hook); }
  // Waits and sleeps do not jump past this virtual time (the rig's next turn).
  void setDeadline(double time) { deadline_ = time; }
  // Every wait and sleep ends this much later than asked, as on a busy machine whose threads
  // wake late.
  void setWakeLatency(double seconds) { wakeLatency_ = std::max(0.0, seconds); }
  // The next wait for input ends this much later still, as on a page whose tab was frozen.
  void stallNextWait(double seconds) { stall_ = std::max(0.0, seconds); }
  // The program is stopped this long at its next pump or sleep, whatever it was doing there (a
  // stopped process, a laptop that slept): both clocks are that much further on when it goes on.
  // Like a wait, it ends early at the rig's next turn or a scripted input.
  void stopFor(double seconds) { stop_ = std::max(0.0, seconds); }

  const std::vector<ToneRecord>& tones() const { return tones_; }
  // What a sound device would have played so far: mono 16-bit samples at kToneSampleRate, one
  // for every sample period from the backend's start to now.
  const std::vector<int16_t>& audio();
  int presents() const { return presents_; }
  // What a real backend would spend: every wait or sleep ends in one wake-up; every pump that
  // does not wait is a read made awake.
  int64_t wakeUps() const { return wakeUps_; }
  int64_t awakeReads() const { return awakeReads_; }
  bool lastPointerVisible() const { return lastPointer_.visible; }
  // Frames are shown at the next of these instants (every `period` seconds of the virtual clock),
  // as the page's animation frames show them, and their time is known only once it has passed;
  // 0 (the default): when presented, as the window's.
  void paintEvery(double period) { paintPeriod_ = std::max(0.0, period); }
  // Draws the photodiode's square over every frame shown, as the window's --flash-corner does.
  void flashCorner(bool on) { flash_ = OnsetFlash(on); }
  // Hands every frame presented to `observer` as a window would show it: the screen through its
  // palette (ARGB), the arrow and the flash's square over it, with the game's screen beside.
  using FrameObserver = std::function<void(const Screen&, const std::vector<uint32_t>&)>;
  void observeFrames(FrameObserver observer) { observer_ = std::move(observer); }

 private:
  struct Scripted {
    double time;
    int kind;  // 0 key, 1 move, 2 buttons, 3 quit
    std::string key;
    int a, b;
    double happened = kUnstamped;
  };
  void add(Scripted s);
  void deliverDue(InputSink& sink);
  void advanceTo(double t);
  double nextStop(double target) const;  // target, or earlier for a scripted event or the deadline
  int64_t sampleNow() const;

  double start_;
  double virtual_;
  double wallShift_ = 0;
  double limit_ = 1e18;
  double deadline_ = -1;
  double readCost_ = 20e-6;
  double clockReadCost_ = 0;
  double toneEnd_ = 0;
  std::vector<Scripted> script_;
  size_t next_ = 0;
  double wakeLatency_ = 0;
  double stall_ = 0;
  double stop_ = 0;
  std::vector<ToneRecord> tones_;
  ToneTimeline timeline_;
  ToneSynth synth_;
  std::vector<int16_t> audio_;
  int presents_ = 0;
  int64_t wakeUps_ = 0;
  int64_t awakeReads_ = 0;
  PointerView lastPointer_{};
  OnsetFlash flash_;
  double paintPeriod_ = 0;
  double presentedAt_ = 0;
  FrameObserver observer_;
  std::vector<uint32_t> shown_;
  std::function<bool(InputSink&)> hook_;
};

}  // namespace zv
