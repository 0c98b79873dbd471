// The rows of a board's press log that mark time spent away from the board: its dialogs, the
// idle warning, and the page being hidden.
#pragma once

#include <cstddef>

#include "state/game.h"

namespace zv {

inline double millisOnBoard(const Game& g, double monotonicSeconds) {
  return (monotonicSeconds - g.record.boardStartMonotonic) * 1000.0;
}

// Logs a dialog of the board from when it opens until it closes, however it is left (the
// program ending in it closes it too). Off the board it logs nothing.
class DialogLog {
 public:
  DialogLog(Game& g, const char* event) : g_(g), index_(g.record.pressLog.size()), logged_(g.record.boardInPlay) {
    if (!logged_) return;
    PressRecord p;
    p.event = event;
    p.ms = boardMillis(g);
    g.record.pressLog.push_back(std::move(p));
  }
  ~DialogLog() {
    if (!logged_) return;
    if (index_ < g_.record.pressLog.size() && g_.record.pressLog[index_].msEnd < 0)
      g_.record.pressLog[index_].msEnd = boardMillis(g_);
    keepRows(g_);
  }
  DialogLog(const DialogLog&) = delete;
  DialogLog& operator=(const DialogLog&) = delete;

  // The rows it held back go to the press log now (through the hook the results code sets: the
  // dialogs are drawn by parts that know nothing of the files).
  static void keepRows(Game& g) {
    if (!g.record.keepBoardEvents) return;
    try {
      g.record.keepBoardEvents(g);
    } catch (...) {
      // The program may be ending through here; the board's end writes the rows.
    }
  }

 private:
  Game& g_;
  size_t index_;
  bool logged_;
};

// From the board's start, the times the page was hidden are logged as they become known.
inline void startLoggingTimeAway(Game& g) {
  g.record.awaySeen = g.m.timeAway().size();
  g.record.awayOpenRow = kNoRow;
}

// Puts the times the page was hidden since the last call into the press log: a "page-hidden" row
// from when it was hidden until it was shown again (still open while it is hidden).
inline void logTimeAway(Game& g) {
  if (!g.record.boardInPlay) return;
  const std::vector<TimeAway>& away = g.m.timeAway();
  if (g.record.awayOpenRow != kNoRow && g.record.awayOpenRow < g.record.pressLog.size() && g.record.awaySeen > 0 &&
      away[g.record.awaySeen - 1].end >= 0) {
    g.record.pressLog[g.record.awayOpenRow].msEnd = millisOnBoard(g, away[g.record.awaySeen - 1].end);
    g.record.awayOpenRow = kNoRow;
  }
  for (; g.record.awaySeen < away.size(); ++g.record.awaySeen) {
    const TimeAway& a = away[g.record.awaySeen];
    PressRecord p;
    p.event = "page-hidden";
    p.ms = millisOnBoard(g, a.start);
    if (a.end >= 0) p.msEnd = millisOnBoard(g, a.end);
    else g.record.awayOpenRow = g.record.pressLog.size();
    g.record.pressLog.push_back(std::move(p));
  }
  DialogLog::keepRows(g);
}

}  // namespace zv
