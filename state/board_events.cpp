/*
 * Turns what the game's code reports about a board into calls on its listeners, with times in
 * milliseconds from the board's start. started() takes the clock reading those times are reckoned
 * from and opens play; ended() closes it, and out of play presses, dialogs, pointer readings,
 * times away and polls are dropped. The time of the first frame may not be known at the start, so
 * polled() and ended() ask for it again.
 */
#include "state/board_events.h"

#include <algorithm>
#include <cmath>

#include "platform/pc/machine.h"

namespace zv {

// listeners_ holds a plain pointer to the listener itself, which stays where it is when kept_
// grows.
BoardListener& BoardEvents::keep(std::unique_ptr<BoardListener> listener) {
  kept_.push_back(std::move(listener));
  listen(*kept_.back());
  return *kept_.back();
}

void BoardEvents::built(const ButtonTableRows& buttons, int level, int layoutMode, const ProtocolPlace& place) {
  BoardBuilt b;
  b.number = ++boardNumber_;
  b.level = level;
  b.layoutMode = layoutMode;
  b.buttons = &buttons;
  b.place = place;
  tell([&](BoardListener& l) { l.boardBuilt(b); });
}

void BoardEvents::started(int level, int layoutMode) {
  BoardStarted b;
  b.clock.startMonotonic = m_.monotonicSeconds();
  b.clock.startUnix = m_.backend().unixSeconds();
  b.level = level;
  b.layoutMode = layoutMode;
  clock_ = b.clock;
  // Times away already known count as told. One still open now is not told at all, its end
  // included, because awayOpen_ starts false.
  awaySeen_ = m_.timeAway().size();
  awayOpen_ = false;
  inPlay_ = true;
  stepInputs_ = m_.inputsRead();
  openDialogs_.clear();
  // The board is whole on the screen now: its onset is the frame that first shows it.
  shownTold_ = false;
  m_.watchFrame();
  tell([&](BoardListener& l) { l.boardStarted(b); });
  tellShown();
}

void BoardEvents::tellShown() {
  // NaN means the watched frame has no time yet, so a later call tries again.
  if (shownTold_ || std::isnan(m_.watchedFrameTime())) return;
  shownTold_ = true;
  const double ms = clock_.millis(m_.watchedFrameTime());
  tell([&](BoardListener& l) { l.boardShown(ms); });
}

void BoardEvents::pressed(const PressRecord& press) {
  if (!inPlay_) return;
  tell([&](BoardListener& l) { l.pressed(press); });
}

int BoardEvents::dialogOpened(const char* event) {
  if (!inPlay_) return 0;
  const int dialog = ++lastDialog_;
  const double ms = millisOfInputSince(stepInputs_);
  openDialogs_.emplace_back(dialog, m_.inputsRead());
  tell([&](BoardListener& l) { l.dialogOpened(dialog, event, ms); });
  return dialog;
}

void BoardEvents::dialogClosed(int dialog) {
  if (!inPlay_ || dialog == 0) return;
  // If the dialog is not in the list, the count stays the present one and the closing takes the
  // time now.
  uint64_t since = m_.inputsRead();
  for (auto it = openDialogs_.begin(); it != openDialogs_.end(); ++it)
    if (it->first == dialog) {
      since = it->second;
      openDialogs_.erase(it);
      break;
    }
  const double ms = millisOfInputSince(since);
  tell([&](BoardListener& l) { l.dialogClosed(dialog, ms); });
}

void BoardEvents::pointerRead(int x, int y) {
  if (!inPlay_) return;
  const double ms = clock_.millis(m_.pointerTime());
  tell([&](BoardListener& l) { l.pointerRead(ms, x, y); });
}

void BoardEvents::timeAway() {
  if (!inPlay_) return;
  const std::vector<TimeAway>& away = m_.timeAway();
  const auto shown = [&](double end) {
    const double ms = clock_.millis(end);
    tell([&](BoardListener& l) { l.pageShown(ms); });
  };
  // The end of the last time away told comes before newer ones, so hidden and shown alternate. An
  // end below 0 means still hidden.
  if (awayOpen_ && awaySeen_ > 0 && away[awaySeen_ - 1].end >= 0) {
    awayOpen_ = false;
    shown(away[awaySeen_ - 1].end);
  }
  for (; awaySeen_ < away.size(); ++awaySeen_) {
    const TimeAway& a = away[awaySeen_];
    const double ms = clock_.millis(a.start);
    tell([&](BoardListener& l) { l.pageHidden(ms); });
    if (a.end >= 0) shown(a.end);
    else awayOpen_ = true;
  }
  tell([](BoardListener& l) { l.timeAwayTold(); });
}

void BoardEvents::polled() {
  if (!inPlay_) return;
  stepInputs_ = m_.inputsRead();
  tellShown();
  const double ms = millisNow();
  tell([&](BoardListener& l) { l.polled(ms); });
}

void BoardEvents::ended(const BoardEnded& board) {
  if (!inPlay_) return;
  tellShown();
  tell([&](BoardListener& l) { l.boardEnded(board); });
  inPlay_ = false;
}

void BoardEvents::programEnding(const char* outcome) {
  endingOutcome_ = outcome;
  tell([&](BoardListener& l) { l.programEnding(outcome); });
}

double BoardEvents::millisNow() const { return clock_.millis(m_.monotonicSeconds()); }

double BoardEvents::millisOfInputSince(uint64_t inputs) const {
  if (m_.inputsRead() == inputs) return millisNow();
  // An input from just before the clock started would come out negative; it counts as 0.
  return std::max(0.0, clock_.millis(m_.lastInputTime()));
}

}  // namespace zv
