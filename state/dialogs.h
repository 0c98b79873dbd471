// The board's events that mark time spent away from the board: its dialogs, the idle warning,
// and the page being hidden.
#pragma once

#include <cstddef>
#include <vector>

#include "state/game.h"

namespace zv {

// Tells a dialog of the board from when it opens until it closes, however it is left (the
// program ending in it closes it too). Off the board it tells nothing.
class DialogLog {
 public:
  DialogLog(Game& g, const char* event) : events_(g.events), dialog_(g.events.dialogOpened(event)) {}
  ~DialogLog() {
    try {
      events_.dialogClosed(dialog_);
    } catch (...) {
      // The program may be ending through here; the board's end writes the rows.
    }
  }
  DialogLog(const DialogLog&) = delete;
  DialogLog& operator=(const DialogLog&) = delete;

 private:
  BoardEvents& events_;
  int dialog_;
};

// From the board's start, the times the page was hidden are told as they become known.
inline void startLoggingTimeAway(Game& g) {
  g.events.awaySeen = g.m.timeAway().size();
  g.events.awayOpen = false;
}

// Tells the times the page was hidden since the last call: when it was hidden, and when it was
// shown again once it was.
inline void logTimeAway(Game& g) {
  BoardEvents& e = g.events;
  if (!e.inPlay()) return;
  const std::vector<TimeAway>& away = g.m.timeAway();
  if (e.awayOpen && e.awaySeen > 0 && away[e.awaySeen - 1].end >= 0) {
    e.awayOpen = false;
    e.pageShown(away[e.awaySeen - 1].end);
  }
  for (; e.awaySeen < away.size(); ++e.awaySeen) {
    const TimeAway& a = away[e.awaySeen];
    e.pageHidden(a.start);
    if (a.end >= 0) e.pageShown(a.end);
    else e.awayOpen = true;
  }
}

}  // namespace zv
