// The results history file and its summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "results/history.h"
#include "results/summary.h"
#include "tests/support/scratch.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Builds history rows from known boards and follows them through the parser, the append to disk
// and the printed summary. sample() makes a board whose numbers can be worked out by hand, and
// appendRow() sends it down the same append path as the game. The tests that touch the disk take a
// scratch directory under their own name and remove it when they finish.
fs::path tempDir(const std::string& name) { return test::freshDir("history", name); }
using test::readAll;

// The times differ in each place, index n holding 1000 * (n + 1) + 7, so index 99 gives 100007 and
// a column shifted by one shows. The hints stay empty unless a test sets them.
BoardResult sample(int level, const std::string& layout, double total, int wrong) {
  BoardResult r;
  r.started = "2026-01-05T10:00:00+01:00";
  r.level = level;
  r.layout = layout;
  r.totalSeconds = total;
  r.wrongPresses = wrong;
  for (int n = 0; n < 100; ++n) r.findMillis[n] = 1000LL * (n + 1) + 7;
  return r;
}

// One board's row added to the history of `dir`, as the game adds it when a board ends.
bool appendRow(const fs::path& dir, const BoardResult& r, std::string& problem) {
  // `problem` gets just the first entry and is left as it was on success; a true result with an
  // entry in the list still counts as a failure.
  std::vector<std::string> problems;
  bool ok = appendTables(dir, {{kHistoryFile, historyHeader(), historyRow(r)}}, problems);
  if (!problems.empty()) problem = problems.front();
  return ok && problems.empty();
}

TEST(History, RowRoundTripsThroughTheParser) {
  BoardResult r = sample(3, "spiral", 612.5, 4);
  r.hintNumbers = {17, 42};
  std::string row = historyRow(r);
  // Fifty characters reach exactly to the end of the hints: 25 for the start time, then the level,
  // the layout, the total with three decimals, the wrong presses, and both hints in one column
  // with a space between.
  EXPECT_EQ(row.substr(0, 50), "2026-01-05T10:00:00+01:00,3,spiral,612.500,4,17 42");
  EXPECT_EQ(row.substr(row.size() - 2), "\r\n");
  auto back = parseHistoryRow(row);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->level, 3);
  EXPECT_EQ(back->layout, "spiral");
  EXPECT_DOUBLE_EQ(back->totalSeconds, 612.5);
  EXPECT_EQ(back->hintNumbers, (std::vector<int>{17, 42}));
  EXPECT_EQ(back->findMillis[99], 100007);
  // The header names every column once: the earlier version's 106 first, the new ones after.
  std::string header = historyHeader();
  // 124 commas part 125 columns: the earlier 106 and the 19 from participant to onset_ms.
  EXPECT_EQ(std::count(header.begin(), header.end(), ','), 124);
  // The earlier header loses its two line-end characters first, since the new one goes on there
  // with a comma. rfind from position 0 can match only at the start.
  EXPECT_EQ(header.rfind(earlierHistoryHeader().substr(0, earlierHistoryHeader().size() - 2), 0), 0u);
  EXPECT_NE(header.find(",ms_1,"), std::string::npos);
  EXPECT_NE(header.find(",ms_100,participant,session,board,seed,outcome,found,version,backend,display,ended,protocol,"
                        "protocol_sha256,block,block_label,trial,attempt,order,practice,onset_ms\r\n"),
            std::string::npos);
}

TEST(History, AppendWritesTheHeaderOnceAndTakesOutACutShortRow) {
  fs::path dir = tempDir("append");
  fs::path file = dir / kHistoryFile;
  std::string problem;
  ASSERT_TRUE(appendRow(dir, sample(1, "split", 700, 0), problem)) << problem;
  ASSERT_TRUE(appendRow(dir, sample(1, "split", 650, 2), problem)) << problem;
  std::string text = readAll(file);
  EXPECT_EQ(text.find("started,"), 0u);
  EXPECT_EQ(text.find("started,", 1), std::string::npos);

  // A write killed half-way leaves a partial last line: the next append takes it out (the killed
  // program's journal still holds the row).
  std::string cut = historyRow(sample(2, "split", 1, 0)).substr(0, 40);
  // The 40 characters stop just after the comma behind the total, with no line end, so a row
  // simply added after them would run on in the same line.
  std::ofstream(file, std::ios::app | std::ios::binary) << cut;
  ASSERT_TRUE(appendRow(dir, sample(2, "spiral", 800, 1), problem)) << problem;
  EXPECT_EQ(readAll(file).find(cut), std::string::npos);

  std::ostringstream out, err;
  EXPECT_EQ(printResultsSummary(file, out, err), 0);
  // Totals of 700 and 650 give the median 675, the mean of the two; 0 and 2 wrong presses average
  // 1.0.
  EXPECT_NE(out.str().find("    1  split        2    650.0    675.0    650.0            1.0\n"), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("    2  spiral       1    800.0    800.0    800.0            1.0\n"), std::string::npos)
      << out.str();
  EXPECT_EQ(out.str().find("damaged"), std::string::npos) << out.str();
  fs::remove_all(dir);
}

TEST(History, AFileThatCannotBeWrittenIsReportedNotThrown) {
  fs::path dir = tempDir("unwritable");
  fs::create_directories(dir / kHistoryFile);  // a directory in its place
  std::string problem;
  EXPECT_FALSE(appendRow(dir, sample(1, "split", 1, 0), problem));
  EXPECT_FALSE(problem.empty());
  fs::remove_all(dir);
}

TEST(History, SummaryOfAFixtureHistory) {
  fs::path dir = tempDir("summary");
  fs::path file = dir / kHistoryFile;
  std::ofstream f(file, std::ios::binary);
  f << historyHeader();
  // Sorted, the totals are 700, 750, 800 and 900, so the median is 775, while the latest is 750 by
  // file order. The wrong presses 3, 1, 3 and 1 average 2.0.
  for (double t : {900.0, 700.0, 800.0, 750.0}) f << historyRow(sample(1, "split", t, t > 760 ? 3 : 1));
  // 1234.25 is exact in binary and lies halfway between two one-decimal values; the expected text
  // has the even digit, 1234.2.
  f << historyRow(sample(10, "spiral", 1234.25, 0));
  // The stream must be closed before the summary reads the file, or buffered rows could still be
  // missing from it.
  f.close();
  std::ostringstream out, err;
  EXPECT_EQ(printResultsSummary(file, out, err), 0);
  EXPECT_EQ(out.str(),
            "Results from " + file.string() + "\n"
            "level  layout  boards     best   median   latest  wrong presses\n"
            "    1  split        4    700.0    775.0    750.0            2.0\n"
            "   10  spiral       1   1234.2   1234.2   1234.2            0.0\n");
  std::ostringstream none;
  // A missing history is not an error: the status is 0 and the message goes to the normal output.
  EXPECT_EQ(printResultsSummary(dir / "missing.csv", none, err), 0);
  EXPECT_NE(none.str().find("No results yet"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zv
