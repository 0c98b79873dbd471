/*
 * Files each board under its participant and, within that, under totals kept per level and layout.
 * Statistics::add finds or creates the participant, whose own add notes the protocol, seed and
 * trial row before sorting the board by kind. Figures are worked out from the stored totals on
 * request, so boards must be added in file order for the latest ones to be right.
 */
#include "results/statistics.h"

#include <algorithm>

namespace zv {

// Sorts its own copy, so the caller's file order survives: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5. An
// empty list gives 0.
double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void GroupTotals::add(const BoardResult& b) {
  totals.push_back(b.totalSeconds);
  wrong += b.wrongPresses;
}

Figures GroupTotals::figures() const {
  Figures f;
  f.boards = totals.size();
  if (totals.empty()) return f;
  f.best = *std::min_element(totals.begin(), totals.end());
  f.median = medianOf(totals);
  f.latest = totals.back();
  f.meanWrong = static_cast<double>(wrong) / static_cast<double>(totals.size());
  return f;
}

bool usedHint(const BoardResult& b) { return !b.hintNumbers.empty(); }

BoardKind kindOf(const BoardResult& b) {
  if (b.practice) return BoardKind::Practice;
  if (b.outcome != outcome::kCompleted) return BoardKind::Unfinished;
  return usedHint(b) ? BoardKind::Hinted : BoardKind::Plain;
}

size_t ParticipantStats::completed() const {
  size_t n = 0;
  for (const auto* groups : {&plain, &hinted})
    for (const auto& [key, g] : *groups) n += g.totals.size();
  return n;
}

void ParticipantStats::add(const BoardResult& b) {
  if (!b.protocol.empty()) {
    std::string p = b.protocol + (b.protocolSha256.empty() ? "" : " " + b.protocolSha256);
    if (std::find(protocols.begin(), protocols.end(), p) == protocols.end()) protocols.push_back(p);
  }
  if (!b.seed.empty() && std::find(seeds.begin(), seeds.end(), b.seed) == seeds.end()) seeds.push_back(b.seed);
  if (b.block > 0 || b.trial > 0)
    trials.push_back({b.block, b.blockLabel, b.trial, b.attempt, b.level, b.layout, b.outcome, b.found, b.practice,
                      usedHint(b), b.totalSeconds});
  GroupKey key{b.level, b.layout};
  switch (kindOf(b)) {
    case BoardKind::Practice:
      if (b.outcome == outcome::kCompleted) practice[key].add(b);
      else ++practiceUnfinished;
      // Practice and unfinished boards return here and below, so neither can become `latest`.
      return;
    case BoardKind::Unfinished: ++unfinished; return;
    case BoardKind::Hinted: hinted[key].add(b); break;
    case BoardKind::Plain: plain[key].add(b); break;
  }
  latest = b;
}

// The reference holds only until another participant is added, which may move the vector's
// elements.
ParticipantStats& Statistics::of(const std::string& participant) {
  for (ParticipantStats& p : participants)
    if (p.participant == participant) return p;
  participants.push_back({});
  participants.back().participant = participant;
  return participants.back();
}

void Statistics::add(const BoardResult& b) { of(b.participant).add(b); }

}  // namespace zv
