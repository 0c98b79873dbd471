// Where a participant's run of a protocol stands, read from the results history, so that a
// session that stopped before the last board (killed, closed, the idle countdown) goes on at the
// first trial it had not finished, and a board cut off is played again from its start.
//
// A run is the boards one participant played of one protocol (the same protocol_sha256) since
// its first trial was last begun: rows are taken in the order they were written, and a row of a
// trial before the one the run stands at begins a new run (a start over, or a new run after the
// end). A trial is finished when one of its rows in the run ended the board while the program
// went on (finishedOutcome); the run stands at the first trial after its finished ones.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "results/tables.h"
#include "state/game.h"
#include "study/protocol.h"

namespace zv {

// Whether a board of this outcome was played to a normal end: completed, its time limit, or
// ended by the participant (K, "Kita lygi", "Is naujo" and its entries) while the protocol went
// on. A board the program ended in (quit, closed, idle) or died in (interrupted) was not.
bool finishedOutcome(std::string_view outcome);

struct RunState {
  bool played = false;  // the participant has a row of this protocol
  int nextTrial = 1;    // the first trial of the last run without a finished board
  std::map<int, int> attempts;  // each trial's highest attempt in any run (a row without one: 1)
  // The attempt a new try at `trial` gets: one more than any before it.
  int nextAttempt(int trial) const;
};

// Takes the rows of one history, in the order written.
class RunTracker {
 public:
  RunTracker(std::string sha256, std::string participant)
      : sha256_(std::move(sha256)), participant_(std::move(participant)) {}
  void add(const BoardResult& row);
  const RunState& state() const { return state_; }

 private:
  std::string sha256_, participant_;
  RunState state_;
};

// The participant's run of the protocol in the game directory's history.
RunState readRunState(const std::filesystem::path& directory, const std::string& sha256,
                      const std::string& participant);

// Where this session's boards begin.
struct RunStart {
  int firstTrial = 1;
  RunState state;  // the attempts before it
  bool play = true;  // false: the protocol was finished and no new run was wanted
  int attempt(int trial) const { return state.nextAttempt(trial); }
};

// Reads the participant's run and decides, by the protocol's `resume` (which --resume sets) or by
// asking on the screen, whether this session goes on where the last one stopped or starts over; a
// protocol already finished says so and starts a new run only when the participant (or
// "restart") wants one. Without a participant code every session is a new run, as is a
// participant's first one, and nothing is asked. `plan` is the plan the session plays, its
// trials numbered by their place in it. A session that plays only some of its boards (`plays`;
// none: all of them) goes on at the first of those its run has not finished, and is a first run
// while none of them has a row.
RunStart startOfRun(Game& g, const Protocol& protocol, const Plan& plan,
                    const std::function<bool(const PlannedBoard&)>& plays = {});

}  // namespace zv
