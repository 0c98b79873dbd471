// "The machine": the screen and the DOS devices the game uses (keyboard, clock, speaker, random
// numbers, mouse driver, files), driven by a backend.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/pc/backend.h"
#include "platform/host/files.h"
#include "platform/pc/screen.h"

namespace zv {

// Thrown by endProgram and caught in main, so every destructor runs.
struct EndProgram {
  int code = 0;
};

// The mouse driver's function numbers.
enum MouseFunction : int16_t { kMouseReset = 0, kMouseShow = 1, kMouseHide = 2, kMouseStatus = 3 };

// A time the page was hidden, in monotonic seconds; `end` is negative while it lasts.
struct TimeAway {
  double start = 0;
  double end = -1;
};

struct MachineOptions {
  std::filesystem::path gameDirectory = ".";
  // When set, every seedRandom starts the sequence from this seed instead of the clock.
  std::optional<uint64_t> fixedSeed;
};

class Machine : public InputSink {
 public:
  Machine(Backend& backend, MachineOptions options);

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  GameFiles& files() { return files_; }
  Backend& backend() { return backend_; }

  // Keyboard. "" when no key waits; one character; or character 0 and the scan code.
  std::string pollKey();
  // Waits for one key and returns its first character.
  std::string waitKey();

  // Seconds since midnight, in steps of one timer tick (about 1/18.2 s).
  float timerSeconds();
  // A steady clock in seconds, for measurements the game itself never shows.
  double monotonicSeconds() { return backend_.monotonicSeconds(); }
  double unixSeconds() { return backend_.unixSeconds(); }

  // Uniform in [0, 1).
  float randomUnit();
  void seedRandom(double value);
  // With a fixed seed, the random sequence of every board starts afresh from the seed and the
  // board's number, so the n-th board is the same whatever came before it (the length of the title
  // animation, hint letters...). Without a fixed seed it changes nothing.
  void startBoardSequence();
  // The board's sequence from its own seed: the sequence the first board of a run with that
  // fixed seed gets, whatever came before.
  void startBoardSequence(uint64_t boardSeed);

  // Waits until the previous tone has ended, then returns at once; this tone starts at the very
  // end of the previous one. `ticks` is the duration in timer ticks; frequency 0 is a silence.
  void playTone(double frequency, double ticks);
  void beep();
  // At the end of the program: lets the tones already queued play out (the closing beep).
  void finishTones() { backend_.finishTones(); }

  [[noreturn]] void endProgram();

  // The mouse driver: function in ax (0 reset, 1 show, 2 hide, 3 status); status returns the
  // button bits in bx and the position in cx, dx.
  void mouseDriver(int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx);
  bool pointerVisible() const { return pointerCounter_ >= 0; }

  // Shows the frame, then waits until `seconds` after the previous pace was due: the steady
  // pace of animations a person should see, whatever each step costs.
  void pace(double seconds);
  // Shows the current frame now.
  void present();
  // Watches for the first frame that shows the screen as it is now: the next one presented, or
  // the one shown last when nothing has changed since. watchedFrameTime() is when it was
  // presented (Backend::presentedSeconds), NaN until it is.
  // A backend that learns a frame's time only later (the page, at its next animation frame) is
  // asked again at every pump and before the next frame, until it tells it.
  void watchFrame();
  double watchedFrameTime() const { return watchedFrame_; }

  // InputSink
  void keyPressed(const std::string& dosKey) override;
  void pointerMoved(int x, int y) override;
  void buttonsChanged(int buttons) override;
  void quitRequested() override;
  void pointerIsTouch(bool touch) override { touch_ = touch; }
  void pageHidden(bool hidden, double monotonicSeconds) override;
  void inputTime(double monotonicSeconds) override { stamp_ = monotonicSeconds; }

  // Every time the page was hidden since the machine started, in order.
  const std::vector<TimeAway>& timeAway() const { return timeAway_; }

  // For tests and the rig: what the game would read next.
  size_t pendingKeys() const { return keys_.size(); }
  int buttons() const { return buttons_; }
  int pointerX() const { return pointerX_; }
  int pointerY() const { return pointerY_; }
  // Whether the button state the game read last came from a touch rather than a mouse.
  bool lastReadByTouch() const { return lastStatus_.touch; }
  // When the key the game read last, or the button change of the button state it read last,
  // happened on the steady clock: its input event's time, or now when the backend gave none.
  double keyTime() { return timeOr(lastKeyAt_); }
  double buttonsTime() { return timeOr(lastStatus_.at); }
  // When the pointer got where the game read it last: its move event's time, or now.
  double pointerTime() { return timeOr(lastStatus_.movedAt); }
  // Keys and button changes the game has read, and when the last of them happened (or now).
  uint64_t inputsRead() const { return inputsRead_; }
  double lastInputTime() { return timeOr(lastInputAt_); }

 private:
  // Ends every device read. `news` tells whether the read saw something new; after a few
  // reads without news the machine waits for input or for the next clock tick, so that the
  // game's busy loops cost almost no CPU while keeping their shape.
  void service(bool news);
  // Start of every device read: take pending input, end the program if asked, show the frame.
  void beginRead();
  // Hands the backend a turn (waiting up to `wait` seconds) and notes the clock ticks that passed
  // while it had it, when it came back late.
  void pump(double wait);
  int64_t clockTick();
  void oweSkippedTicks(int64_t before, int64_t after);
  void presentIfDue(double now, bool force);
  void checkQuit();
  PointerView pointerView() const;
  // The stamp of the next key or button change, taken by it.
  double takeStamp();
  double timeOr(double at) { return std::isnan(at) ? backend_.monotonicSeconds() : at; }

  Backend& backend_;
  Screen screen_;
  GameFiles files_;
  MachineOptions options_;

  struct PendingKey {
    std::string key;
    uint64_t afterMoves;  // pointer moves taken in before the key came
    int x, y;             // where the pointer was then
    double at;            // its event's time; NaN: not given
    double movedAt;       // the time of the move that left the pointer there
  };
  std::deque<PendingKey> keys_;
  struct MouseState {
    int buttons, x, y;
    uint64_t moves;  // pointer moves taken in up to this state
    bool touch = false;
    double at = std::numeric_limits<double>::quiet_NaN();  // the change's event time; NaN: not given
    double movedAt = std::numeric_limits<double>::quiet_NaN();  // the last move's before it
  };
  std::deque<MouseState> mouseQueue_;  // button changes not yet read, so short clicks are seen
  int latchedReads_ = 0;               // reads of the button state last taken from the queue
  int buttons_ = 0;
  int pointerX_ = 320;
  int pointerY_ = 240;
  int pointerCounter_ = -1;
  bool quit_ = false;
  bool touch_ = false;
  bool inputArrived_ = false;  // since the last wait
  uint64_t moves_ = 0;             // pointer moves taken in so far
  uint64_t reportedMoves_ = 0;     // of them, those the last pointer read has reported
  bool pointerReadSinceKeyRead_ = false;
  std::vector<TimeAway> timeAway_;
  static constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();
  double stamp_ = kNoTime;      // the backend's time for the next key or button change
  double buttonsAt_ = kNoTime;  // the last button change's
  double lastKeyAt_ = kNoTime;  // the key the game read last's
  double movedAt_ = kNoTime;    // the last pointer move's
  uint64_t inputsRead_ = 0;
  double lastInputAt_ = kNoTime;

  std::mt19937_64 random_;
  uint64_t boardsStarted_ = 0;
  double toneEnd_ = 0;  // steady clock time at which the last queued tone ends

  int quietReads_ = 0;
  int64_t lastTick_ = -1;  // the tick the game read last
  // The original polled without pause and so saw every tick; a wake-up that comes a little late
  // hands the game the ticks it slept through, each for a few clock reads, before the current
  // one. A longer gap is one jump of the clock.
  bool catchingUp_ = false;
  int64_t owedTick_ = 0;  // the next tick to hand
  int owedReads_ = 0;     // clock reads that have been handed owedTick_
  MouseState lastStatus_{-1, -1, -1, 0};
  uint64_t lastSeenGeneration_ = 0;
  uint64_t presentedGeneration_ = 0;
  PointerView presentedPointer_{};
  double lastPresent_ = -1;
  double paceDue_ = -1;  // monotonic time the last paced step was due
  double lastPresented_ = std::numeric_limits<double>::quiet_NaN();  // the last frame's presentedSeconds
  bool watchingFrame_ = false;
  bool framePending_ = false;  // the watched frame is shown, its time not yet told
  void askFrameTime();
  double watchedFrame_ = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace zv
