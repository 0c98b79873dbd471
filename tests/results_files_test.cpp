// The results tables as files: appends of several processes at once, and the pooled export of
// several game directories.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/host/diagnostics.h"
#include "platform/pc/keys.h"
#include "results/history.h"
#include "results/summary.h"
#include "tests/support/scratch.h"

// The tests build their fixtures by adding strings, where GCC 12 warns falsely.
ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN

namespace zv {
namespace {

StudyContext participantP(const std::string& session) {
  StudyContext study;
  study.participant = "P";
  study.session = session;
  return study;
}

namespace fs = std::filesystem;

fs::path freshDir(const std::string& name) { return test::freshDir("results", name); }
using test::readAll;

// Splits on "\n" and puts it back, so a "\r" before it stays and a line compares equal to a header
// or row ending in "\r\n". A last line without a line break gains one, and empty text gives no
// lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l + "\n");
  return out;
}

// Builds one finished or unfinished board from fixed values, so that rows differ only in what a
// test passes in.
BoardResult board(const std::string& session, int n, int level, double total, const std::string& how, int found,
                  std::vector<int> hints = {}) {
  BoardResult r;
  r.started = "2026-01-05T10:00:00+01:00";
  r.level = level;
  r.layout = "split";
  r.totalSeconds = total;
  r.wrongPresses = 1;
  r.hintNumbers = std::move(hints);
  // The first `found` numbers get rising times and the others -1: with found = 3 that is 1000,
  // 2000, 3000, then -1 from number 4 on. The export test looks for exactly this edge at ms_3 and
  // ms_4.
  for (int k = 0; k < 100; ++k) r.findMillis[k] = k < found ? 1000LL * (k + 1) : -1;
  r.participant = "P" + session.substr(0, 1);
  r.session = session;
  r.board = session + "-" + std::to_string(n);
  r.outcome = how;
  r.found = found;
  r.version = "0.1.0";
  r.backend = "window";
  r.display = "scale 2";
  r.ended = "2026-01-05T10:10:00+01:00";
  return r;
}

// Several processes append at once, each its board row and a batch of press rows, through one
// game directory: every file must hold one header and whole rows only.
struct RaceCount {
  // Torn counts each line that is neither the header nor as long as a whole row.
  int headers = 0, rows = 0, torn = 0;
};

// Judges a row by its length alone, so it works only where all expected rows are equally long.
// rowLength includes the line end, because lines() keeps it.
RaceCount count(const fs::path& file, const std::string& header, size_t rowLength) {
  RaceCount c;
  for (const std::string& l : lines(readAll(file))) {
    // The header's last two characters are swapped for CR LF, so a header line with another line
    // ending does not count as one.
    if (l == header.substr(0, header.size() - 2) + "\r\n") ++c.headers;
    else if (l.size() == rowLength) ++c.rows;
    else ++c.torn;
  }
  return c;
}

// Each round forks its writers, holds them at a pipe, lets them append together, waits for all of
// them and only then counts the lines of both files.
TEST(ResultsFiles, ConcurrentAppendsKeepOneHeaderAndWholeRows) {
  constexpr int kRounds = 60;     // fresh directories: every writer's first board at once
  constexpr int kWriters = 4;
  constexpr int kBoardsEach = 2;
  constexpr int kPressRows = 40;  // a press log of several kilobytes in one write
  int appends = 0;
  RaceCount history, presses;
  for (int round = 0; round < kRounds; ++round) {
    fs::path dir = freshDir("race");
    // The pipe is only a starting gate; nothing is written to it. A child's read returns 0 once no
    // process holds the write end, so each child first closes its inherited copy and the parent
    // closes its own after the last fork. A copy left open would keep the children waiting.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(go[1]);
        char c;
        if (::read(go[0], &c, 1) < 0) std::_Exit(3);  // all start together when the pipe closes
        // 31 letters and one digit give every writer a session of 32 characters, which keeps the
        // rows of all writers equally long, as count() needs.
        std::string session = std::string(31, 'a') + static_cast<char>('0' + w);
        bool ok = true;
        // The loop only repeats the append: both passes write the same board id, ending in "-1".
        // Rows are counted, not told apart, so duplicates do no harm here.
        for (int b = 1; b <= kBoardsEach; ++b) {
          std::string rows;
          PressRecord p{"press", 10, -1, 300, 200, "5", 5, "found", "mouse", ""};
          for (int k = 0; k < kPressRows; ++k) rows += pressLogRow(participantP(session), session + "-1", p);
          std::vector<std::string> problems;
          // Both tables go into one call. After a failed append the next one is skipped, and the
          // exit status carries the failure to the parent.
          ok = ok && appendTables(dir,
                                  {{kHistoryFile, historyHeader(), historyRow(board(session, 1, 1, 600, "completed", 100))},
                                   {kPressLogFile, pressLogHeader(), rows}},
                                  problems);
        }
        // The child must end here, or it would go on with the fork loop and the rest of the test.
        // _Exit also skips exit handlers and the flushing of stdio buffers copied from the parent.
        std::_Exit(ok ? 0 : 1);
      }
      children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);
    // All children must have ended before the files are read, or rows still being written would be
    // missed.
    for (pid_t c : children) {
      int status = 0;
      ::waitpid(c, &status, 0);
      // The exit status means something only if the child exited by itself, so a child killed by a
      // signal fails on the first half.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Two tables, 4 writers and 2 boards make 16 appends a round, 960 over the 60 rounds.
    appends += 2 * kWriters * kBoardsEach;
    const std::string session = std::string(31, 'a') + "0";
    // The same record the children write, since the length of its row is the length expected of
    // theirs.
    PressRecord p{"press", 10, -1, 300, 200, "5", 5, "found", "mouse", ""};
    RaceCount h = count(dir / kHistoryFile, historyHeader(), historyRow(board(session, 1, 1, 600, "completed", 100)).size());
    RaceCount l = count(dir / kPressLogFile, pressLogHeader(), pressLogRow(participantP(session), session + "-1", p).size());
    EXPECT_EQ(h.headers, 1) << "round " << round;
    EXPECT_EQ(l.headers, 1) << "round " << round;
    // Sums only the headers beyond the expected one. A file without a header would add -1 and
    // could cancel an extra one elsewhere, which is why each round is also checked by itself
    // above.
    history.headers += h.headers - 1;
    history.rows += h.rows;
    history.torn += h.torn;
    presses.headers += l.headers - 1;
    presses.rows += l.rows;
    presses.torn += l.torn;
    fs::remove_all(dir);
  }
  std::printf("[          ] %d concurrent appends in %d rounds of %d processes: %d extra headers, %d torn rows "
              "(history %d rows, press log %d rows)\n",
              appends, kRounds, kWriters, history.headers + presses.headers, history.torn + presses.torn, history.rows,
              presses.rows);
  EXPECT_EQ(history.headers + presses.headers, 0);
  EXPECT_EQ(history.torn + presses.torn, 0);
  // 60 rounds of 4 writers with 2 boards give 480 history rows; with 40 presses each, the press
  // log holds 19200.
  EXPECT_EQ(history.rows, kRounds * kWriters * kBoardsEach);
  EXPECT_EQ(presses.rows, kRounds * kWriters * kBoardsEach * kPressRows);
}

TEST(ResultsFiles, AForeignHeaderIsLeftAloneAndTheRowsGoBesideIt) {
  fs::path dir = freshDir("foreign");
  const std::string foreign = "name,score\r\nAna,12\r\n";
  { std::ofstream(dir / kHistoryFile, std::ios::binary) << foreign; }
  std::vector<std::string> problems;
  testing::internal::CaptureStderr();
  // Two separate calls, so the second meets both the foreign file and the one the first call made
  // beside it.
  for (int n = 1; n <= 2; ++n)
    EXPECT_TRUE(appendTables(dir, {{kHistoryFile, historyHeader(), historyRow(board("s", n, 1, 5, "ended", 3))}}, problems));
  std::string err = testing::internal::GetCapturedStderr();
  // Writing to the other file counts as success: it goes to stderr but not into the problems.
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(readAll(dir / kHistoryFile), foreign);
  fs::path beside = dir / "rezultatai-nauji.csv";
  auto got = lines(readAll(beside));
  // One header and one row from each call; a second header would make it four lines.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], historyHeader());
  // Said once, naming both files.
  EXPECT_EQ(lines(err).size(), 1u) << err;
  EXPECT_NE(err.find((dir / kHistoryFile).string()), std::string::npos);
  EXPECT_NE(err.find(beside.string()), std::string::npos);
  // --results reads the rows beside it, and says the foreign file holds nothing it can read.
  std::ostringstream out, e;
  EXPECT_EQ(printResults({dir}, ResultsFormat::Text, out, e), 0);
  EXPECT_NE(out.str().find("Its first row is not a header this program writes"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Results from " + beside.string() + "\nNo completed boards recorded.\n2 unfinished boards"),
            std::string::npos)
      << out.str();
  fs::remove_all(dir);
}

// Two participants' directories: one of the earlier version, one with unfinished and hint boards.
struct TwoDirectories {
  fs::path a = freshDir("pool-a"), b = freshDir("pool-b");
  TwoDirectories() {
    std::string old = earlierHistoryHeader();
    BoardResult first = board("x", 1, 1, 700, "completed", 100);
    std::string row = historyRow(first);
    // The earlier form: its first 106 columns.
    size_t cut = 0;
    // Stops with cut one past the 106th comma, so cut - 1 is that comma and the substr below
    // leaves it out. The 106 columns are six leading fields and the 100 times. The row must hold
    // that many commas, and none inside a quoted field.
    for (int commas = 0; commas < 106; ++cut)
      if (row[cut] == ',') ++commas;
    old += row.substr(0, cut - 1) + "\r\n";
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // test reads it.
    std::ofstream(a / kHistoryFile, std::ios::binary) << old;
    // One row of each kind: completed, unfinished with 3 found, and completed with a hint for
    // number 7.
    std::ofstream(b / kHistoryFile, std::ios::binary)
        << historyHeader() << historyRow(board("b", 1, 1, 650, "completed", 100))
        << historyRow(board("b", 2, 2, 12.5, "ended", 3)) << historyRow(board("b", 3, 2, 400, "completed", 100, {7}));
  }
  // Runs also when a failed ASSERT leaves the test early.
  ~TwoDirectories() {
    fs::remove_all(a);
    fs::remove_all(b);
  }
};

TEST(ResultsFiles, ResultsPoolTwoDirectoriesInEachFormat) {
  TwoDirectories dirs;
  std::ostringstream text, csv, json, err;
  EXPECT_EQ(printResults({dirs.a, dirs.b}, ResultsFormat::Text, text, err), 0);
  // Each directory gets its own section. With one board per line, best, median and latest are
  // equal; the hint board stands apart, and the 12.5 second board is only counted.
  EXPECT_EQ(text.str(),
            "Results from " + (dirs.a / kHistoryFile).string() + "\n"
            "level  layout  boards     best   median   latest  wrong presses\n"
            "    1  split        1    700.0    700.0    700.0            1.0\n"
            "\n"
            "Results from " + (dirs.b / kHistoryFile).string() + "\n"
            "level  layout  boards     best   median   latest  wrong presses\n"
            "    1  split        1    650.0    650.0    650.0            1.0\n"
            "Completed with the hint key (never a best time):\n"
            "level  layout  boards     best   median   latest  wrong presses\n"
            "    2  split        1    400.0    400.0    400.0            1.0\n"
            "1 unfinished board not counted.\n");

  EXPECT_EQ(printResults({dirs.a, dirs.b}, ResultsFormat::Csv, csv, err), 0);
  auto rows = lines(csv.str());
  // One header for both directories, then row 1 from the first directory and rows 2 to 4 from the
  // second.
  ASSERT_EQ(rows.size(), 5u);
  std::vector<std::string> columns = splitCsv(rows[0]);
  // The history's 125 columns, with directory put in front and hint_used at the end.
  ASSERT_EQ(columns.size(), 127u);
  EXPECT_EQ(columns.front(), "directory");
  EXPECT_EQ(columns[1], "started");
  EXPECT_EQ(columns.back(), "hint_used");
  // The earlier version's row has only 106 fields in its file, so the export must fill it up to
  // the full width.
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(splitCsv(rows[i]).size(), columns.size()) << rows[i];
  // Finds a field by its column name. The name must exist in the header, or the index would lie
  // past the row's end.
  auto field = [&](size_t row, const std::string& name) {
    auto f = splitCsv(rows[row]);
    return f[static_cast<size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin())];
  };
  EXPECT_EQ(field(1, "directory"), dirs.a.string());
  EXPECT_EQ(field(1, "outcome"), "completed");  // the earlier version's row
  EXPECT_EQ(field(1, "session"), "");
  EXPECT_EQ(field(3, "outcome"), "ended");
  EXPECT_EQ(field(3, "ms_4"), "");
  EXPECT_EQ(field(4, "hint_used"), "true");
  EXPECT_EQ(field(2, "hint_used"), "false");

  EXPECT_EQ(printResults({dirs.a, dirs.b}, ResultsFormat::Json, json, err), 0);
  const std::string j = json.str();
  EXPECT_EQ(j.front(), '[');
  EXPECT_EQ(j.substr(j.size() - 3), "\n]\n");
  // One object per board and no nested ones: 1 from the first directory and 3 from the second.
  EXPECT_EQ(std::count(j.begin(), j.end(), '{'), 4);
  EXPECT_NE(j.find("\"outcome\": \"ended\", \"found\": 3"), std::string::npos) << j.substr(0, 400);
  EXPECT_NE(j.find("\"ms_3\": 3000, \"ms_4\": null"), std::string::npos);
  EXPECT_NE(j.find("\"level\": 2, \"layout\": \"split\", \"total_seconds\": 12.500"), std::string::npos);
  EXPECT_NE(j.find("\"hint_used\": true}"), std::string::npos);
  // All three exports share this stream, so none of them complained.
  EXPECT_EQ(err.str(), "");

  // A directory that is not there is said, the others still printed.
  std::ostringstream out2, err2;
  // The missing directory turns the return value to 1, though the rows of the other one still come
  // out.
  EXPECT_EQ(printResults({dirs.a / "none", dirs.b}, ResultsFormat::Csv, out2, err2), 1);
  EXPECT_NE(err2.str().find("not a directory"), std::string::npos);
  // The header and the second directory's three rows.
  EXPECT_EQ(lines(out2.str()).size(), 4u);
}

TEST(ResultsFiles, KeyNamesForThePressLog) {
  // Keys of two bytes start with a zero byte and need the explicit length; built from a plain
  // literal, the string would end before it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a", "a"},       {"A", "A"},          {" ", "Space"},   {"\r", "Enter"},      {"\x1b", "Escape"},
      {"\x18", "Ctrl+X"}, {",", ","},        {std::string("\0;", 2), "F1"}, {std::string("\0H", 2), "ArrowUp"},
      {"\x84", "ä"},    {"\x7f", "code 127"},
  };
  for (const auto& [dos, name] : cases) EXPECT_EQ(keyName(dos), name) << name;
  // A key that is CSV's own separator or quote stays one field.
  PressRecord p{"press", 1, -1, 2, 3, "", 1, "miss", "key", "\""};
  std::vector<std::string> fields = splitCsv(pressLogRow({}, "b", p));
  // Checked first, so that the index 12 below exists; it is the key column, the thirteenth.
  ASSERT_EQ(fields.size(), splitCsv(pressLogHeader()).size());
  EXPECT_EQ(fields[12], "\"");
}

}  // namespace
}  // namespace zv
ZV_STRING_RESTRICT_FALSE_ALARM_END
