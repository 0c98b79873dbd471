/*
 * Simulates the machine under the game on a virtual clock, so a run never waits in real time.
 * After construction the clock moves only through advanceTo, which pumps, sleeps, finishTones and
 * costed clock readings call. Pumps and sleeps ask nextStop how far they may jump, move the clock,
 * then hand the scripted events now due to the sink. Tones and frames are stamped with the same
 * clock, so sound, picture and input share one time line.
 */
#include "platform/backends/headless/headless.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/pc/numeric.h"

namespace zv {

namespace {
constexpr int kKey = 0, kMove = 1, kButtons = 2, kQuit = 3;
constexpr double kClickHoldSeconds = 0.05;
}  // namespace

HeadlessBackend::HeadlessBackend(double startClock) : start_(startClock), virtual_(startClock) {}

double HeadlessBackend::unixSeconds() {
  std::tm day{};
  day.tm_year = 2026 - 1900;
  day.tm_mon = 0;
  day.tm_mday = 5;
  day.tm_isdst = -1;
  return static_cast<double>(std::mktime(&day)) + virtual_ + wallShift_;
}

// fmod keeps the sign of a negative clock, so a day is added to bring it back into range.
double HeadlessBackend::clockSeconds() {
  double t = std::fmod(virtual_, kSecondsPerDay);
  return t < 0 ? t + kSecondsPerDay : t;
}

double HeadlessBackend::monotonicSeconds() {
  if (clockReadCost_ > 0) advanceTo(virtual_ + clockReadCost_);
  return virtual_;
}

// A time already past leaves the clock where it is. Landing exactly on the limit is still allowed.
void HeadlessBackend::advanceTo(double t) {
  if (t > virtual_) virtual_ = t;
  if (virtual_ > limit_) throw HeadlessTimeout("headless run passed its virtual time limit");
}

// An overdue event yields the present moment, not its own earlier time. A deadline already reached
// is ignored, otherwise no later wait could move on.
double HeadlessBackend::nextStop(double target) const {
  if (next_ < script_.size()) target = std::min(target, std::max(virtual_, script_[next_].time));
  if (deadline_ > virtual_) target = std::min(target, deadline_);
  return target;
}

void HeadlessBackend::deliverDue(InputSink& sink) {
  while (next_ < script_.size() && script_[next_].time <= virtual_) {
    const Scripted& s = script_[next_++];
    if (!std::isnan(s.happened)) sink.inputTime(s.happened);
    switch (s.kind) {
      case kKey: sink.keyPressed(s.key); break;
      case kMove: sink.pointerMoved(s.a, s.b); break;
      case kButtons: sink.buttonsChanged(s.a); break;
      case kQuit: sink.quitRequested(); break;
    }
  }
}

// When the hook gives input, a pending stop or stall is kept for a later pump. A pump that does
// not wait uses up the stop but leaves the stall.
void HeadlessBackend::pumpEvents(InputSink& sink, double waitSeconds) {
  if (hook_ && hook_(sink)) return;
  const double stop = stop_;
  stop_ = 0;
  if (waitSeconds <= 0) {
    ++awakeReads_;
    advanceTo(stop > 0 ? nextStop(virtual_ + readCost_ + stop) : virtual_ + readCost_);
  } else {
    ++wakeUps_;
    const double stall = stall_;
    stall_ = 0;
    advanceTo(nextStop(virtual_ + waitSeconds + wakeLatency_ + stall + stop));
  }
  deliverDue(sink);
}

void HeadlessBackend::sleepFor(InputSink& sink, double seconds) {
  const double stop = stop_;
  stop_ = 0;
  if (stop > 0) advanceTo(nextStop(virtual_ + stop));
  const double target = virtual_ + std::max(0.0, seconds) + wakeLatency_;
  ++wakeUps_;
  do {
    if (hook_ && hook_(sink)) continue;
    // Moving at least one read cost keeps the loop going when an event is due right now. An event
    // or deadline splits the sleep into steps but does not shorten it.
    advanceTo(std::max(virtual_ + readCost_, nextStop(target)));
    deliverDue(sink);
  } while (virtual_ < target);
}

void HeadlessBackend::present(const Screen& screen, const PointerView& pointer) {
  ++presents_;
  lastPointer_ = pointer;
  presentedAt_ = virtual_;
  flash_.nextFrame(virtual_);  // not a clock reading: those may cost time
  if (!observer_) return;
  shown_.resize(static_cast<size_t>(kScreenWidth) * kScreenHeight);
  frameToArgb(screen, shown_.data());
  if (pointer.visible) drawPointer(shown_.data(), pointer.x, pointer.y);
  flash_.draw(shown_.data());
  observer_(screen, shown_);
}

double HeadlessBackend::presentedSeconds() {
  if (paintPeriod_ <= 0) return monotonicSeconds();
  // With a period of 0.25, a frame presented at 1.1 is shown at 1.25; until the clock gets there
  // the answer is NaN.
  const double shown = std::ceil(presentedAt_ / paintPeriod_) * paintPeriod_;
  return virtual_ < shown ? std::numeric_limits<double>::quiet_NaN() : shown;
}

void HeadlessBackend::queueTone(double frequency, double seconds) {
  // Tones queue end to end: two of 0.5 s queued at 10 start at 10 and 10.5.
  double start = std::max(virtual_, toneEnd_);
  tones_.push_back({start, frequency, seconds});
  toneEnd_ = start + seconds;
  synth_.add(timeline_.place(frequency, seconds, sampleNow()));
}

void HeadlessBackend::finishTones() {
  advanceTo(std::max(toneEnd_, start_ + static_cast<double>(timeline_.end()) / timeline_.sampleRate()));
}

int64_t HeadlessBackend::sampleNow() const { return std::llround((virtual_ - start_) * timeline_.sampleRate()); }

const std::vector<int16_t>& HeadlessBackend::audio() {
  synth_.renderTo(audio_, sampleNow());
  return audio_;
}

// The search starts at the first undelivered event, so one added with a past time is delivered
// next.
void HeadlessBackend::add(Scripted s) {
  // Keep the script in time order; events of the same time keep the order they were given.
  auto pos = std::upper_bound(script_.begin() + static_cast<std::ptrdiff_t>(next_), script_.end(), s.time,
                              [](double t, const Scripted& e) { return t < e.time; });
  script_.insert(pos, std::move(s));
}

void HeadlessBackend::keyAt(double time, const std::string& dosKey, double happened) {
  add({time, kKey, dosKey, 0, 0, happened});
}
void HeadlessBackend::moveAt(double time, int x, int y, double happened) { add({time, kMove, {}, x, y, happened}); }
void HeadlessBackend::buttonsAt(double time, int buttons, double happened) {
  add({time, kButtons, {}, buttons, 0, happened});
}
void HeadlessBackend::quitAt(double time) { add({time, kQuit, {}, 0, 0}); }

void HeadlessBackend::clickAt(double time, int x, int y, bool stamped) {
  moveAt(time, x, y, stamped ? time : kUnstamped);
  buttonsAt(time, 1, stamped ? time : kUnstamped);
  buttonsAt(time + kClickHoldSeconds, 0, stamped ? time + kClickHoldSeconds : kUnstamped);
}

}  // namespace zv
