#include "session/resume.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>

#include "study/study_screens.h"

namespace zv {

bool finishedOutcome(std::string_view outcome) {
  // Listed, not excluded: an outcome added later counts as cut off until it is named here.
  for (const char* done : {outcome::kCompleted, outcome::kTimeLimit, outcome::kEnded, outcome::kNextLevel,
                           outcome::kSameLevel, outcome::kFromLevelOne, outcome::kStartScreen})
    if (outcome == done) return true;
  return false;
}

int RunState::nextAttempt(int trial) const {
  auto it = attempts.find(trial);
  return it == attempts.end() ? 1 : it->second + 1;
}

void RunTracker::add(const BoardResult& row) {
  if (row.trial < 1 || row.protocolSha256 != sha256_ || row.participant != participant_) return;
  state_.played = true;
  int& highest = state_.attempts[row.trial];
  highest = std::max({highest, row.attempt, 1});
  // A run plays its trials in order from where it stands: a trial before that began another.
  if (row.trial < state_.nextTrial) state_.nextTrial = 1;
  if (row.trial == state_.nextTrial && finishedOutcome(row.outcome)) ++state_.nextTrial;
}

RunState readRunState(const std::filesystem::path& directory, const std::string& sha256,
                      const std::string& participant) {
  RunTracker tracker(sha256, participant);
  for (const std::filesystem::path& file : historyFiles(directory))
    readHistoryFile(file, [&](BoardResult&& row) { tracker.add(row); });
  return tracker.state();
}

namespace {

// A run's state as one line for the session record: "<played> <next trial> <trial>:<attempt>...".
std::string runStateText(const RunState& s) {
  std::string out = std::to_string(s.played ? 1 : 0) + " " + std::to_string(s.nextTrial);
  for (auto [trial, attempt] : s.attempts) {
    out += ' ';
    out += std::to_string(trial);
    out += ':';
    out += std::to_string(attempt);
  }
  return out;
}

std::optional<RunState> runStateOf(const std::string& text) {
  std::istringstream in(text);
  RunState s;
  int played = 0;
  if (!(in >> played >> s.nextTrial) || played < 0 || played > 1 || s.nextTrial < 1) return std::nullopt;
  s.played = played == 1;
  for (std::string pair; in >> pair;) {
    size_t colon = pair.find(':');
    int trial = 0, attempt = 0;
    if (colon == std::string::npos) return std::nullopt;
    auto [a, ea] = std::from_chars(pair.data(), pair.data() + colon, trial);
    auto [b, eb] = std::from_chars(pair.data() + colon + 1, pair.data() + pair.size(), attempt);
    if (ea != std::errc() || eb != std::errc() || a != pair.data() + colon || b != pair.data() + pair.size())
      return std::nullopt;
    s.attempts[trial] = attempt;
  }
  return s;
}

}  // namespace

RunStart startOfRun(Game& g, const Protocol& p, const Plan& plan,
                    const std::function<bool(const PlannedBoard&)>& plays) {
  RunStart start;
  if (g.study.participant.empty()) return start;
  // Through the backend, so that a replay, which has not this history beside it, decides as
  // the session did.
  const RunState read = readRunState(g.m.files().directory(), p.sha256, g.study.participant);
  start.state = runStateOf(g.m.backend().historyRead(runStateText(read))).value_or(read);
  // Of the boards this session plays: how many, how many before the first the run has not
  // finished (next; 0: none), whether any has a row.
  uint64_t trials = 0, done = 0;
  bool played = false;
  int next = 0;
  for (const PlannedBoard& b : plan) {
    if (plays && !plays(b)) continue;
    ++trials;
    played = played || start.state.attempts.count(b.trial);
    if (!next && b.trial >= start.state.nextTrial) next = b.trial;
    if (!next) ++done;
  }
  if (!played) return start;
  bool goOn = false;
  if (!next) {
    if (p.resume == ResumeChoice::Ask) {
      start.play = askNewRun(g);
    } else if (p.resume == ResumeChoice::Resume) {
      showStudyText(g, kProtocolFinishedText);
      start.play = false;
    }
  } else {
    goOn = p.resume == ResumeChoice::Resume || (p.resume == ResumeChoice::Ask && askGoOn(g, next, done, trials));
  }
  if (goOn) start.firstTrial = next;
  return start;
}

}  // namespace zv
