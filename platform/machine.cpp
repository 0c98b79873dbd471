#include "platform/machine.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/numeric.h"

namespace zv {

namespace {

// After this many device reads without anything new, the machine waits for input or for the
// next clock tick: nothing the game can see changes before either.
constexpr int kQuietReadsBeforeWait = 8;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr size_t kKeyBufferLimit = 32;
constexpr size_t kMouseQueueLimit = 16;
constexpr int kLatchedReads = 2;
constexpr double kBeepHz = 800.0;
constexpr double kBeepTicks = 0.25 * kTicksPerSecond;

}  // namespace

Machine::Machine(Backend& backend, MachineOptions options)
    : backend_(backend), files_(options.gameDirectory), options_(std::move(options)) {
  random_.seed(options_.fixedSeed.value_or(0));
}

void Machine::checkQuit() {
  if (quit_) throw EndProgram{0};
}

PointerView Machine::pointerView() const { return {pointerVisible(), pointerX_, pointerY_}; }

void Machine::presentIfDue(double now, bool force) {
  PointerView view = pointerView();
  bool changed = screen_.generation() != presentedGeneration_ || view.visible != presentedPointer_.visible ||
                 (view.visible && (view.x != presentedPointer_.x || view.y != presentedPointer_.y));
  if (!changed) return;
  if (!force && lastPresent_ >= 0 && now - lastPresent_ < kFrameSeconds && now >= lastPresent_) return;
  backend_.present(screen_, view);
  presentedGeneration_ = screen_.generation();
  presentedPointer_ = view;
  lastPresent_ = now;
}

void Machine::present() { presentIfDue(backend_.monotonicSeconds(), true); }

void Machine::service(bool news) {
  // The frame changing counts as news: a loop that draws is doing its work, not waiting.
  if (screen_.generation() != lastSeenGeneration_) {
    lastSeenGeneration_ = screen_.generation();
    news = true;
  }
  if (news) {
    quietReads_ = 0;
    return;
  }
  if (++quietReads_ < kQuietReadsBeforeWait) return;
  quietReads_ = 0;
  // Input that came in since the last wait gets a few more reads to be picked up first.
  if (inputArrived_) {
    inputArrived_ = false;
    return;
  }
  presentIfDue(backend_.monotonicSeconds(), true);
  double clock = backend_.clockSeconds();
  double nextTick = (std::floor(clock * kTicksPerSecond) + 1.0) / kTicksPerSecond;
  double wait = std::clamp(nextTick - clock + 1e-6, 0.0005, 0.06);
  backend_.pumpEvents(*this, wait);
  checkQuit();
}

void Machine::beginRead() {
  checkQuit();
  backend_.pumpEvents(*this, 0);
  checkQuit();
  presentIfDue(backend_.monotonicSeconds(), false);
}

std::string Machine::pollKey() {
  beginRead();
  if (keys_.empty()) {
    service(false);
    return {};
  }
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  service(true);
  return key;
}

std::string Machine::waitKey() {
  for (;;) {
    std::string key = pollKey();
    if (!key.empty()) return key.substr(0, 1);
  }
}

float Machine::timerSeconds() {
  beginRead();
  double clock = backend_.clockSeconds();
  int64_t tick = static_cast<int64_t>(std::floor(clock * kTicksPerSecond));
  bool news = tick != lastTick_;
  lastTick_ = tick;
  service(news);
  return static_cast<float>(static_cast<double>(tick) / kTicksPerSecond);
}

float Machine::randomUnit() {
  // 24 random bits: exactly representable in a float, so the value never rounds up to 1.
  return static_cast<float>(random_() >> 40) * (1.0f / 16777216.0f);
}

void Machine::seedRandom(double value) {
  if (options_.fixedSeed) {
    random_.seed(*options_.fixedSeed);
    return;
  }
  random_.seed(std::bit_cast<uint64_t>(value) ^ 0x9E3779B97F4A7C15ULL);
}

void Machine::startBoardSequence() {
  if (!options_.fixedSeed) return;
  const uint64_t seed = *options_.fixedSeed;
  std::seed_seq seq{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                    static_cast<uint32_t>(++boardsStarted_)};
  random_.seed(seq);
}

void Machine::playTone(double frequency, double ticks) {
  double seconds = std::max(0.0, ticks) / kTicksPerSecond;
  // The previous tone must have ended before this one starts.
  for (;;) {
    checkQuit();
    double now = backend_.monotonicSeconds();
    if (now >= toneEnd_) break;
    presentIfDue(now, true);
    backend_.sleepFor(*this, std::min(toneEnd_ - now, 0.01));
  }
  checkQuit();
  backend_.queueTone(frequency, seconds);
  toneEnd_ = backend_.monotonicSeconds() + seconds;
}

void Machine::beep() { playTone(kBeepHz, kBeepTicks); }

void Machine::endProgram() { throw EndProgram{0}; }

void Machine::mouseDriver(int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx) {
  switch (ax) {
    case kMouseReset:
      pointerCounter_ = -1;
      mouseQueue_.clear();
      ax = -1;  // a driver is present
      bx = 3;   // buttons
      break;
    case kMouseShow:
      if (pointerCounter_ < 0) ++pointerCounter_;
      break;
    case kMouseHide:
      if (pointerCounter_ > -32768) --pointerCounter_;
      break;
    case kMouseStatus: {
      beginRead();
      MouseState state{buttons_, pointerX_, pointerY_, touch_};
      if (!mouseQueue_.empty() && latchedReads_ > 0 && latchedReads_ < kLatchedReads && lastStatus_.buttons != 0) {
        // A press that came and went between two reads is read twice, so a loop that sees the
        // press and then waits for its release still finds the release.
        state = lastStatus_;
        ++latchedReads_;
      } else if (!mouseQueue_.empty()) {
        state = mouseQueue_.front();
        mouseQueue_.pop_front();
        latchedReads_ = 1;
      } else {
        latchedReads_ = 0;
      }
      bool news = state.buttons != lastStatus_.buttons || state.x != lastStatus_.x || state.y != lastStatus_.y;
      lastStatus_ = state;
      service(news);
      bx = static_cast<int16_t>(state.buttons);
      cx = static_cast<int16_t>(state.x);
      dx = static_cast<int16_t>(state.y);
      break;
    }
    default:
      break;
  }
}

void Machine::pace(double seconds) {
  checkQuit();
  presentIfDue(backend_.monotonicSeconds(), true);
  if (seconds > 0) backend_.sleepFor(*this, seconds);
  checkQuit();
}

void Machine::keyPressed(const std::string& dosKey) {
  if (dosKey.empty() || keys_.size() >= kKeyBufferLimit) return;
  keys_.push_back(dosKey);
  inputArrived_ = true;
}

void Machine::pointerMoved(int x, int y) {
  pointerX_ = std::clamp(x, 0, kScreenWidth - 1);
  pointerY_ = std::clamp(y, 0, kScreenHeight - 1);
  inputArrived_ = true;
}

void Machine::buttonsChanged(int buttons) {
  buttons &= 7;
  if (buttons == buttons_) return;
  buttons_ = buttons;
  inputArrived_ = true;
  // Each change is kept until it has been read once, so a click shorter than a poll is still seen.
  if (mouseQueue_.size() < kMouseQueueLimit) mouseQueue_.push_back({buttons_, pointerX_, pointerY_, touch_});
}

void Machine::quitRequested() { quit_ = true; }

}  // namespace zv
