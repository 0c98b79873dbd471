// Presses timed by their input events: the backend's time of each key and button change reaches
// the press log and the board's row, while the game's own rules keep reading the 18.2 Hz clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/host/files.h"
#include "platform/host/replay_scratch.h"
#include "platform/pc/recorder.h"
#include "results/history.h"
#include "session/replay.h"
#include "results/tables.h"
#include "tests/support/rig.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A table's rows as name -> value.
std::vector<std::map<std::string, std::string>> rows(const fs::path& file) {
  std::vector<std::map<std::string, std::string>> rows;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::vector<std::string> columns;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f = splitCsv(line);
    if (columns.empty()) {
      columns = f;
      continue;
    }
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < f.size() && i < columns.size(); ++i) row[columns[i]] = f[i];
    rows.push_back(row);
  }
  return rows;
}

// How long before its delivery each press happened: what a busy loop or a slow pump would leave
// between the input event and the game's reading of it. The last is a key, the rest clicks.
constexpr std::array<double, 6> kLateness = {0.007, 0.023, 0.0415, 0.0008, 0.030, 0.012};

// One board played by the same script of deliveries; with `stamped`, each key and button change
// carries the time it happened. What the game's rules read, and what the tables got.
struct Played {
  std::array<float, 101> found{};  // FoundTimes
  float idleStart = 0;
  uint32_t screen = 0;  // the frame at the end, the running clock on it
  double boardStart = 0;
  std::vector<double> delivered;  // the presses' delivery times, monotonic
  double escAt = 0, answerAt = 0;  // when Esc and the answer to its question were delivered
  std::vector<std::map<std::string, std::string>> presses, path, boards;
  std::string record;
};

Played play(bool stamped) {
  RigOptions options;
  options.seed = 7;
  options.record = true;
  Rig rig(options);
  rig.start();
  rig.run(2);
  rig.key("x");
  rig.run(3);
  rig.key("N");
  rig.run(0.3);
  rig.key("1");
  EXPECT_TRUE(rig.runUntil([&] { return rig.game().events.inPlay(); }, 30));
  rig.run(0.5);
  Played p;
  p.boardStart = rig.game().events.timer().startMonotonic;
  HeadlessBackend& b = rig.backend();
  const auto at = [&](size_t i, double t) { return stamped ? t - kLateness[i] : HeadlessBackend::kUnstamped; };
  double t = rig.now() + 0.5;
  for (size_t i = 0; i < kLateness.size(); ++i, t += 0.7) {
    const ButtonRecord& r = rig.game().ButtonTable[i + 1];
    b.moveAt(t - 0.2, static_cast<int>((r.x1 + r.x2) / 2), static_cast<int>((r.y1 + r.y2) / 2), at(i, t - 0.2));
    p.delivered.push_back(t);
    if (i + 1 == kLateness.size()) {
      b.keyAt(t, "\r", at(i, t));
    } else {
      b.buttonsAt(t, 1, at(i, t));
      b.buttonsAt(t + 0.06, 0, at(i, t + 0.06));
    }
  }
  // Esc over the last number found (a wrong press), its question declined.
  p.escAt = t;
  p.answerAt = t + 1;
  b.keyAt(p.escAt, "\x1b", at(0, p.escAt));
  b.keyAt(p.answerAt, "n", at(1, p.answerAt));
  rig.run(p.answerAt - rig.now() + 1);
  EXPECT_TRUE(b.scriptDone());
  // Idle long enough for the watchdog to open its countdown: it counts from the last press.
  rig.run(24);
  const Game& g = rig.game();
  for (size_t i = 0; i < p.found.size(); ++i) p.found[i] = g.FoundTimes[i];
  p.idleStart = g.round.idleStart;
  p.screen = frameChecksum(rig.screen(), {});
  rig.closeWindow();
  rig.run(1);
  p.presses = rows(rig.directory() / kPressLogFile);
  p.path = rows(rig.directory() / kPathFile);
  p.record = readBytes(rig.recordFile());
  p.boards = rows(rig.directory() / kHistoryFile);
  return p;
}

TEST(Timing, PressesCarryTheirEventsTimesAndTheRulesReadWhatTheyDid) {
  const Played plain = play(false);
  const Played stamped = play(true);
  // The presses, then the Esc press and its question.
  ASSERT_EQ(stamped.presses.size(), kLateness.size() + 2);
  ASSERT_EQ(plain.presses.size(), kLateness.size() + 2);
  const auto boardMs = [&](double t) { return std::round((t - stamped.boardStart) * 1000.0); };
  const auto ms = [](const std::map<std::string, std::string>& r, const char* column) { return std::stod(r.at(column)); };
  for (size_t i = 0; i < kLateness.size(); ++i) {
    const auto& r = stamped.presses[i];
    const double happened = stamped.delivered[i] - kLateness[i];
    // The press log's ms is the event's, rounded to the millisecond, from the board's start.
    EXPECT_EQ(ms(r, "ms"), boardMs(happened)) << "press " << i + 1;
    // The pointer's path has it where its move put it, when the move happened.
    const double moved = stamped.delivered[i] - 0.2 - kLateness[i];
    const bool inPath = std::any_of(stamped.path.begin(), stamped.path.end(), [&](auto& p) {
      return p.at("x") == r.at("x") && p.at("y") == r.at("y") && ms(p, "ms") == boardMs(moved);
    });
    EXPECT_TRUE(inPath) << "the move before press " << i + 1;
    EXPECT_EQ(r.at("result"), "found");
    EXPECT_EQ(r.at("device"), i + 1 == kLateness.size() ? "key" : "mouse");
    // Unstamped, the same press is timed when the game reads it: no earlier than its delivery.
    EXPECT_GE(std::stod(plain.presses[i].at("ms")), std::round((plain.delivered[i] - plain.boardStart) * 1000.0));
    // What the rules read of the clock is the same either way.
    EXPECT_EQ(r.at("clock_s"), plain.presses[i].at("clock_s")) << "press " << i + 1;
  }
  // The question Esc opened, from the Esc's event to its answer's.
  const auto& esc = stamped.presses[kLateness.size()];
  const auto& question = stamped.presses[kLateness.size() + 1];
  EXPECT_EQ(esc.at("key"), "Escape");
  EXPECT_EQ(ms(esc, "ms"), boardMs(stamped.escAt - kLateness[0]));
  EXPECT_EQ(question.at("event"), "quit-dialog");
  EXPECT_EQ(ms(question, "ms"), boardMs(stamped.escAt - kLateness[0]));
  EXPECT_EQ(ms(question, "ms_end"), boardMs(stamped.answerAt - kLateness[1]));
  EXPECT_GE(ms(plain.presses[kLateness.size() + 1], "ms_end"), std::round((plain.answerAt - plain.boardStart) * 1000.0));
  // The board's row takes its finds' ms from the same presses, and its onset from the first frame
  // presented after its start: the virtual clock's reading then, a frame or less after it.
  const auto& boards = stamped.boards;
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(boards[0].at("ms_1"), stamped.presses[0].at("ms"));
  ASSERT_NE(boards[0].at("onset_ms"), "");
  EXPECT_GE(std::stod(boards[0].at("onset_ms")), 0);
  EXPECT_LE(std::stod(boards[0].at("onset_ms")), 17);
  EXPECT_NE(stamped.record.find(" p "), std::string::npos) << "the frame's time, a reading of the record";
  EXPECT_EQ(stamped.found, plain.found);
  EXPECT_EQ(stamped.idleStart, plain.idleStart);
  EXPECT_EQ(stamped.screen, plain.screen) << "the running clock and the idle countdown shown";
  // The record carries the events' times, and a replay times the presses the same.
  EXPECT_EQ(plain.record.find(" i "), std::string::npos);
  EXPECT_NE(stamped.record.find(" i "), std::string::npos);
  std::string problem;
  auto scratch = ScratchDirectory::make(problem);
  ASSERT_TRUE(scratch) << problem;
  copyPictureFiles({}, scratch->path());
  ReplayOutcome out = replayRecord(stamped.record, "timed.zvr", {nullptr, 1, true}, scratch->path());
  EXPECT_FALSE(out.refused) << out.problem;
  EXPECT_EQ(out.difference, "") << "the rows, each press's ms with them, as recorded";
}

}  // namespace
}  // namespace zv
