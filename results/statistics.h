// The figures the results summaries show, computed once for the text summary and the report:
// per participant, per level and layout, the boards completed without the hint key, those
// completed with it and the practice boards apart, none of them ever mixed into another's best.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "results/tables.h"

namespace zv {

struct Figures {
  size_t boards = 0;
  double best = 0, median = 0, latest = 0, meanWrong = 0;
};

using GroupKey = std::pair<int, std::string>;  // level, layout

// A group's boards in file order.
struct GroupTotals {
  std::vector<double> totals;
  long long wrong = 0;
  void add(const BoardResult& b);
  Figures figures() const;
};

enum class BoardKind { Plain, Hinted, Practice, Unfinished };
// Practice first: a practice board is never a test board, however it ended.
BoardKind kindOf(const BoardResult& b);
bool usedHint(const BoardResult& b);

// A board played under a protocol, as the block lists show it: every try of every trial, however
// it ended, in the order played.
struct TrialRow {
  int block = 0;
  std::string blockLabel;
  int trial = 0;
  int attempt = 0;
  int level = 0;
  std::string layout;
  std::string outcome;
  int found = 0;  // a time-limited board: found within the limit
  bool practice = false;
  bool hint = false;
  double totalSeconds = 0;
};

struct ParticipantStats {
  std::string participant;  // empty: the boards without a code
  std::map<GroupKey, GroupTotals> plain, hinted, practice;
  int unfinished = 0;  // test boards that ended before the last number
  int practiceUnfinished = 0;
  std::vector<std::string> protocols;  // "name sha256", distinct, in order
  std::vector<std::string> seeds;      // distinct, in order
  std::optional<BoardResult> latest;   // the latest completed test board
  std::vector<TrialRow> trials;        // the boards with a block or trial, in file order
  size_t completed() const;  // test boards completed, with or without the hint key
  void add(const BoardResult& b);
};

struct Statistics {
  std::vector<ParticipantStats> participants;  // in the order they first appear
  void add(const BoardResult& b);
  ParticipantStats& of(const std::string& participant);
};

double medianOf(std::vector<double> values);

}  // namespace zv
