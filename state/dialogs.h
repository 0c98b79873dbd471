// The dialogs of a board (the menu, the about and hint screens, the quit question, the idle
// warning), told as board events from when they open until they close.
#pragma once

#include "state/board_events.h"

namespace zv {

// Tells a dialog of the board from when it opens until it closes, however it is left (the
// program ending in it closes it too). Off the board it tells nothing.
class DialogLog {
 public:
  DialogLog(BoardEvents& events, const char* event) : events_(events), dialog_(events.dialogOpened(event)) {}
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

}  // namespace zv
