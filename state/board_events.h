// What happens to a board, as the game's code says it: built, its clock started, a press, a
// dialog opened and closed, a reading of the pointer, the page hidden and shown, the board ended,
// the program ending. Whoever keeps a record of the boards (the results tables, a test) listens;
// the code that says it knows nothing of who does, and none of it changes the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "state/records.h"

namespace zv {

class Machine;

// When the board's clock started, and the one reckoning of time on the board from it.
struct BoardTimer {
  double startMonotonic = 0;  // monotonic seconds
  double startUnix = 0;       // the wall clock then, for the board's row
  double seconds(double monotonicSeconds) const { return monotonicSeconds - startMonotonic; }
  double millis(double monotonicSeconds) const { return seconds(monotonicSeconds) * 1000.0; }
};

// A board was built on the screen: its rectangles are in the button table.
struct BoardBuilt {
  int number = 0;  // boards built in this run, from 1
  int level = 0;
  int layoutMode = 0;  // 1: spiral
  const ButtonTableRows* buttons = nullptr;
  ProtocolPlace place;  // where it stands in a protocol; empty without one
};

// The board's clock started: the board is in play.
struct BoardStarted {
  BoardTimer clock;
  int level = 0;
  int layoutMode = 0;
};

// The board in play ended.
struct BoardEnded {
  std::string outcome;  // outcome::...
  int found = 0;        // the highest number found
  float foundAllSeconds = 0;  // the game clock's time of the hundredth find
  float roundStart = 0;       // the game clock when the board started
  int layoutMode = 0;
};

// Told of a board's events. Every method has a default that ignores it. The events between a
// board's start and its end (presses, dialogs, readings, times away) come only while it is in play.
class BoardListener {
 public:
  virtual ~BoardListener() = default;
  virtual void boardBuilt(const BoardBuilt& /*board*/) {}
  virtual void boardStarted(const BoardStarted& /*board*/) {}
  // The frame that first showed the whole board was presented, `ms` from the board's start.
  virtual void boardShown(double /*ms*/) {}
  // A press on the board, as its press log row.
  virtual void pressed(const PressRecord& /*press*/) {}
  // A dialog over the board opened ("menu", "about"...); `dialog` names it until it closes.
  virtual void dialogOpened(int /*dialog*/, const char* /*event*/, double /*ms*/) {}
  virtual void dialogClosed(int /*dialog*/, double /*ms*/) {}
  // The board read the pointer at (x, y).
  virtual void pointerRead(double /*ms*/, int /*x*/, int /*y*/) {}
  virtual void pageHidden(double /*ms*/) {}
  virtual void pageShown(double /*ms*/) {}
  // The times away the machine knows of now are all told (those learnt together come together).
  virtual void timeAwayTold() {}
  // The board's loop went round once: what waits for time to pass (the pointer's last reading
  // of a frame) may go on now.
  virtual void polled(double /*ms*/) {}
  virtual void boardEnded(const BoardEnded& /*board*/) {}
  // The program is ending, and why (outcome::kQuit, kIdle); the board in play, if any, is ended
  // by the code that catches the end.
  virtual void programEnding(const char* /*outcome*/) {}
};

// The one way the game's code tells the board's events: stamps them with the board's clock and
// hands them to each listener in the order they were added.
class BoardEvents {
 public:
  explicit BoardEvents(Machine& machine) : m_(machine) {}
  BoardEvents(const BoardEvents&) = delete;
  BoardEvents& operator=(const BoardEvents&) = delete;

  // A listener that outlives the events' use, or one they keep for the game's life.
  void listen(BoardListener& listener) { listeners_.push_back(&listener); }
  BoardListener& keep(std::unique_ptr<BoardListener> listener);
  // The kept listener of this type, or null.
  template <class T>
  T* kept() const {
    for (const auto& l : kept_)
      if (auto* t = dynamic_cast<T*>(l.get())) return t;
    return nullptr;
  }

  void built(const ButtonTableRows& buttons, int level, int layoutMode, const ProtocolPlace& place);
  // The board's clock starts now.
  void started(int level, int layoutMode);
  void pressed(const PressRecord& press);
  // Returns what names the dialog for dialogClosed; 0 off the board (it is not told).
  int dialogOpened(const char* event);
  void dialogClosed(int dialog);
  void pointerRead(int x, int y);
  // The times the page was hidden that the machine learnt of since the last call: when it was
  // hidden, and when it was shown again once it was.
  void timeAway();
  void polled();
  // Reads no device: safe while the program is ending.
  void ended(const BoardEnded& board);
  void programEnding(const char* outcome);

  bool inPlay() const { return inPlay_; }
  int boardNumber() const { return boardNumber_; }
  const BoardTimer& timer() const { return clock_; }
  // The board's ms now.
  double millisNow() const;
  // Why the program is ending, when it said so; null otherwise.
  const char* endingOutcome() const { return endingOutcome_; }

 private:
  template <class F>
  void tell(F&& f) {
    for (BoardListener* l : listeners_) f(*l);
  }
  Machine& m_;
  std::vector<BoardListener*> listeners_;
  std::vector<std::unique_ptr<BoardListener>> kept_;
  BoardTimer clock_;
  bool inPlay_ = false;
  int boardNumber_ = 0;
  int lastDialog_ = 0;
  // A dialog opened or closed by input the game read since the loop's last step, or since the
  // dialog opened, takes that input's time: the keys and button changes read up to then.
  uint64_t stepInputs_ = 0;
  bool shownTold_ = false;
  void tellShown();
  std::vector<std::pair<int, uint64_t>> openDialogs_;
  double millisOfInputSince(uint64_t inputs) const;
  const char* endingOutcome_ = nullptr;
  // The machine's times away already told (or there before the board started), and whether the
  // last told is still open.
  size_t awaySeen_ = 0;
  bool awayOpen_ = false;
};

}  // namespace zv
