#include "platform/pc/machine.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/pc/numeric.h"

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
// Tick numbers of one day, 0 from midnight.
constexpr int64_t kTicksInDay = static_cast<int64_t>(kSecondsPerDay * kTicksPerSecond) + 1;
// A tick owed after a late wake-up lasts this many clock reads: a poll step of any loop reads the
// clock at most three times, so every step's reads see each tick, as when polling without pause.
constexpr int kReadsPerOwedTick = 4;
// Lateness the game is handed tick by tick, at most: 1.5 s. A loop that polled without pause
// never came late, so catching up serves only the rules that must see each tick (the running
// clock shows every second, the countdown reprints and ends in a second's first 0.07 s), and
// while it runs the game's clock is behind the steady one that times the presses. Lateness
// worth that is short: a busy machine wakes a thread tens of milliseconds late, a browser wakes
// a hidden tab's timers once a second. Anything longer is the machine stopped (a stopped
// process, a laptop that slept, a paused virtual machine), which the original saw as one jump
// of the clock: the idle watchdog then opens its countdown at once and the countdown counts its
// 26 s from there. The same bound keeps a clock that runs faster than the game can read it (a
// test clock at 200 times) from leaving the game further behind at every wake-up.
constexpr int64_t kMostOwedTicks = static_cast<int64_t>(1.5 * kTicksPerSecond);

int64_t nextTick(int64_t tick) { return tick + 1 >= kTicksInDay ? 0 : tick + 1; }
// Ticks from `from` forward to `to`, across midnight.
int64_t ticksFrom(int64_t from, int64_t to) { return to >= from ? to - from : to + kTicksInDay - from; }

}  // namespace

Machine::Machine(Backend& backend, MachineOptions options)
    : backend_(backend), files_(options.gameDirectory), options_(std::move(options)) {
  random_.seed(options_.fixedSeed.value_or(0));
}

void Machine::checkQuit() {
  if (quit_) throw EndProgram{0};
}

PointerView Machine::pointerView() const { return {pointerVisible(), pointerX_, pointerY_}; }

void Machine::askFrameTime() {
  if (!framePending_) return;
  const double t = backend_.presentedSeconds();
  if (std::isnan(t)) return;
  framePending_ = false;
  // The frames presented since, if any, were shown by the same one.
  watchedFrame_ = lastPresented_ = t;
}

void Machine::presentIfDue(double now, bool force) {
  // Before anything else is shown: the backend tells the time of the frame shown last.
  askFrameTime();
  PointerView view = pointerView();
  bool changed = screen_.generation() != presentedGeneration_ || view.visible != presentedPointer_.visible ||
                 (view.visible && (view.x != presentedPointer_.x || view.y != presentedPointer_.y));
  if (!changed) return;
  if (!force && lastPresent_ >= 0 && now - lastPresent_ < kFrameSeconds && now >= lastPresent_) return;
  if (watchingFrame_) backend_.nextFrameIsOnset();
  backend_.present(screen_, view);
  // Read only when watched: a session record keeps each reading.
  if (watchingFrame_) {
    watchedFrame_ = backend_.presentedSeconds();
    lastPresented_ = watchedFrame_;
    watchingFrame_ = false;
    framePending_ = std::isnan(watchedFrame_);
  } else {
    lastPresented_ = std::numeric_limits<double>::quiet_NaN();
  }
  presentedGeneration_ = screen_.generation();
  presentedPointer_ = view;
  lastPresent_ = now;
}

void Machine::present() { presentIfDue(backend_.monotonicSeconds(), true); }

void Machine::watchFrame() {
  watchedFrame_ = std::numeric_limits<double>::quiet_NaN();
  watchingFrame_ = true;
  // Nothing changed since the frame shown last: that one shows it, when its time is known or
  // still to come.
  if (screen_.generation() == presentedGeneration_ && (!std::isnan(lastPresented_) || framePending_)) {
    watchedFrame_ = lastPresented_;
    watchingFrame_ = false;
    return;
  }
  framePending_ = false;
}

void Machine::service(bool news) {
  // Ticks still owed come at once: the game is behind the clock.
  if (catchingUp_) news = true;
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
  double tickDue = (std::floor(clock * kTicksPerSecond) + 1.0) / kTicksPerSecond;
  double wait = std::clamp(tickDue - clock + 1e-6, 0.0005, 0.06);
  pump(wait);
  checkQuit();
}

void Machine::beginRead() {
  checkQuit();
  pump(0);
  checkQuit();
  presentIfDue(backend_.monotonicSeconds(), false);
}

int64_t Machine::clockTick() {
  auto tick = static_cast<int64_t>(std::floor(backend_.clockSeconds() * kTicksPerSecond));
  return std::clamp<int64_t>(tick, 0, kTicksInDay - 1);
}

void Machine::pump(double wait) {
  const int64_t before = clockTick();
  backend_.pumpEvents(*this, wait);
  oweSkippedTicks(before, clockTick());
  askFrameTime();
}

void Machine::oweSkippedTicks(int64_t before, int64_t after) {
  const int64_t gap = ticksFrom(before, after);
  // A clock that went back owes nothing.
  if (lastTick_ < 0 || gap > kTicksInDay / 2) return;
  // One tick on is what a wait for the next tick should give.
  if (gap >= 2 && !catchingUp_) {
    catchingUp_ = true;
    owedTick_ = nextTick(before);
    owedReads_ = 0;
  }
  // Behind by more than the bound, however it came (one long stall, or short ones piling up
  // faster than they are handed): the clock jumps to now, and what was owed is dropped.
  if (catchingUp_ && ticksFrom(owedTick_, after) > kMostOwedTicks) catchingUp_ = false;
}

std::string Machine::pollKey() {
  beginRead();
  bool readsPointer = pointerReadSinceKeyRead_;
  pointerReadSinceKeyRead_ = false;
  if (keys_.empty()) {
    service(false);
    return {};
  }
  // Input is taken in at every read, so a move and the key after it may both arrive after the
  // loop has read the pointer: the key waits until a pointer read has reported the move, or it
  // would press where the pointer was before. A loop that reads no pointer gets it at once.
  if (readsPointer && keys_.front().afterMoves > reportedMoves_) {
    service(true);
    return {};
  }
  std::string key = std::move(keys_.front().key);
  lastKeyAt_ = keys_.front().at;
  lastInputAt_ = lastKeyAt_;
  ++inputsRead_;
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
  int64_t tick = clockTick();
  // Owed ticks run until the clock's own, including those that pass while they are handed.
  if (catchingUp_ && ticksFrom(owedTick_, tick) > kTicksInDay / 2) catchingUp_ = false;  // it went back
  if (catchingUp_) {
    const int64_t now = tick;
    tick = owedTick_;
    if (++owedReads_ >= kReadsPerOwedTick) {
      owedReads_ = 0;
      if (owedTick_ == now) catchingUp_ = false;
      else owedTick_ = nextTick(owedTick_);
    }
  }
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

void Machine::startBoardSequence(uint64_t boardSeed) {
  std::seed_seq seq{static_cast<uint32_t>(boardSeed), static_cast<uint32_t>(boardSeed >> 32), 1u};
  random_.seed(seq);
}

void Machine::playTone(double frequency, double ticks) {
  double seconds = std::max(0.0, ticks) / kTicksPerSecond;
  checkQuit();
  // The tone is handed over before the wait, so the audio side already holds it when the
  // previous one ends: it follows without a gap however late this thread notices that end.
  const double previousEnd = toneEnd_;
  backend_.queueTone(frequency, seconds);
  toneEnd_ = std::max(backend_.monotonicSeconds(), previousEnd) + seconds;
  // The call itself returns only once the previous tone has ended.
  for (;;) {
    checkQuit();
    double now = backend_.monotonicSeconds();
    if (now >= previousEnd) break;
    presentIfDue(now, true);
    backend_.sleepFor(*this, std::min(previousEnd - now, 0.01));
  }
  checkQuit();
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
      MouseState state{buttons_, pointerX_, pointerY_, moves_, touch_, buttonsAt_, movedAt_};
      if (!mouseQueue_.empty() && latchedReads_ > 0 && latchedReads_ < kLatchedReads && lastStatus_.buttons != 0) {
        // A press that came and went between two reads is read twice, so a loop that sees the
        // press and then waits for its release still finds the release.
        state = lastStatus_;
        ++latchedReads_;
      } else if (!mouseQueue_.empty()) {
        state = mouseQueue_.front();
        mouseQueue_.pop_front();
        latchedReads_ = 1;
        lastInputAt_ = state.at;
        ++inputsRead_;
      } else {
        latchedReads_ = 0;
        // A key still waiting for the moves before it to be read: report where they left the
        // pointer, even when it has moved on since.
        if (!keys_.empty() && keys_.front().afterMoves > reportedMoves_) {
          const PendingKey& k = keys_.front();
          state = {buttons_, k.x, k.y, k.afterMoves, false, buttonsAt_, k.movedAt};
        }
      }
      bool news = state.buttons != lastStatus_.buttons || state.x != lastStatus_.x || state.y != lastStatus_.y;
      lastStatus_ = state;
      reportedMoves_ = state.moves;
      pointerReadSinceKeyRead_ = true;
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
  double now = backend_.monotonicSeconds();
  presentIfDue(now, true);
  if (seconds > 0) {
    // The next frame is due one step after this one was due, so the work of a frame does not
    // lengthen it. Late by more than a step (a stall, or a new animation), the steps start
    // afresh from now rather than catching up in a burst.
    if (paceDue_ < 0 || now - paceDue_ > seconds || paceDue_ - now > seconds) paceDue_ = now;
    paceDue_ += seconds;
    double left = paceDue_ - backend_.monotonicSeconds();
    if (left > 0) backend_.sleepFor(*this, left);
  }
  checkQuit();
}

double Machine::takeStamp() {
  const double at = stamp_;
  stamp_ = kNoTime;
  return at;
}

void Machine::keyPressed(const std::string& dosKey) {
  const double at = takeStamp();
  if (dosKey.empty() || keys_.size() >= kKeyBufferLimit) return;
  keys_.push_back({dosKey, moves_, pointerX_, pointerY_, at, movedAt_});
  inputArrived_ = true;
}

void Machine::pointerMoved(int x, int y) {
  x = std::clamp(x, 0, kScreenWidth - 1);
  y = std::clamp(y, 0, kScreenHeight - 1);
  const double at = takeStamp();
  if (x != pointerX_ || y != pointerY_) {
    ++moves_;
    movedAt_ = at;
  }
  pointerX_ = x;
  pointerY_ = y;
  inputArrived_ = true;
}

void Machine::buttonsChanged(int buttons) {
  buttons &= 7;
  const double at = takeStamp();
  if (buttons == buttons_) return;
  buttons_ = buttons;
  buttonsAt_ = at;
  inputArrived_ = true;
  // Each change is kept until it has been read once, so a click shorter than a poll is still seen.
  if (mouseQueue_.size() < kMouseQueueLimit) mouseQueue_.push_back({buttons_, pointerX_, pointerY_, moves_, touch_, at, movedAt_});
}

void Machine::quitRequested() { quit_ = true; }

void Machine::pageHidden(bool hidden, double monotonicSeconds) {
  const bool away = !timeAway_.empty() && timeAway_.back().end < 0;
  if (hidden && !away) timeAway_.push_back({monotonicSeconds, -1});
  if (!hidden && away) timeAway_.back().end = std::max(monotonicSeconds, timeAway_.back().start);
  inputArrived_ = true;
}

}  // namespace zv
