// What --replay --check proves: a record that stops (a killed session's) fails unless --partial
// is asked, which says how far it got; given the session's directory, every row the record names
// must be in its tables, unchanged, and they may hold no other row of that session.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "platform/host/replay_scratch.h"
#include "results/tables.h"
#include "session/replay.h"
#include "tests/support/rig.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void clickNumber(Rig& rig, int n) {
  const ButtonRecord& b = rig.game().ButtonTable[static_cast<size_t>(n)];
  rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
}

// A session of two boards: the first completed, the second left by the quit question. Its
// record, its session id and a copy of the four tables it wrote.
struct Session {
  std::string record;
  std::string id;
  std::map<std::string, std::string> tables;

  static Session play() {
    RigOptions options;
    options.seed = 7;
    options.record = true;
    Rig rig(options);
    rig.start();
    rig.run(2);
    rig.key("x");
    rig.run(3);
    for (const char* k : {"N", "A", "1"}) {  // the options page: graphs on, level 1
      rig.key(k);
      rig.run(0.3);
    }
    auto boardShown = [&] { return rig.game().events.inPlay(); };
    EXPECT_TRUE(rig.runUntil(boardShown, 30));
    rig.run(0.5);
    for (int n = 1; n <= 100; ++n) {
      clickNumber(rig, n);
      rig.run(0.05);
    }
    rig.run(3);
    rig.click(600, 300);  // the first graph, then the second
    rig.run(2);
    rig.key("T");
    EXPECT_TRUE(rig.runUntil(boardShown, 30));
    rig.run(0.5);
    for (int n = 1; n <= 5; ++n) clickNumber(rig, n);
    rig.key("\x1b");
    rig.run(1);
    rig.key("t");
    rig.runUntil([&] { return rig.ended(); }, 30);
    EXPECT_TRUE(rig.ended());
    Session s;
    s.record = readBytes(rig.recordFile());
    s.id = rig.game().study.session;
    for (const Table* t : allTables()) s.tables[t->file] = readBytes(rig.directory() / t->file);
    return s;
  }
};

const Session& session() {
  static const Session s = Session::play();
  return s;
}

// Checks `record` in a scratch directory of pictures, with the tables `tables` (none: not checked).
ReplayOutcome check(const std::string& record, bool partial, const std::map<std::string, std::string>* tables) {
  std::string problem;
  auto scratch = ScratchDirectory::make(problem);
  EXPECT_TRUE(scratch) << problem;
  copyPictureFiles({}, scratch->path());
  auto beside = ScratchDirectory::make(problem);
  EXPECT_TRUE(beside) << problem;
  RecordCheck c;
  c.partial = partial;
  if (tables) {
    for (const auto& [name, bytes] : *tables)
      if (!bytes.empty()) writeBytes(beside->path() / name, bytes);
    c.tables = beside->path();
  }
  return checkRecord(record, "s.zvr", scratch->path(), c);
}

size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// The line of `table` (its header line 0) whose text holds `holding`, changed by `change`.
std::string changedRow(const std::string& table, const std::string& holding,
                       const std::function<std::string(const std::string&)>& change) {
  size_t at = table.find(holding);
  EXPECT_NE(at, std::string::npos) << holding;
  size_t start = table.rfind('\n', at) + 1, end = table.find('\n', at) + 1;
  return table.substr(0, start) + change(table.substr(start, end - start)) + table.substr(end);
}

// The cell of `column` in the line `line` of a table (by its header).
std::string cellOf(const std::string& table, const std::string& line, const std::string& column) {
  std::vector<std::string> header = splitCsv(table.substr(0, table.find('\r')));
  std::vector<std::string> cells = splitCsv(line.substr(0, line.find('\r')));
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i] == column) return cells.at(i);
  ADD_FAILURE() << column;
  return {};
}

TEST(RecordCheck, AWholeRecordAndItsTablesCheckIdentical) {
  const Session& s = session();
  ReplayOutcome r = check(s.record, false, &s.tables);
  ASSERT_FALSE(r.refused) << r.problem;
  EXPECT_EQ(r.difference, "");
  EXPECT_TRUE(r.tablesChecked);
  // Every row the session wrote: two board rows, the presses, two boards' buttons, the path.
  size_t rows = 0;
  for (const auto& [name, bytes] : s.tables) rows += lineCount(bytes) - 1;
  EXPECT_EQ(r.rowsNamed, rows);
  EXPECT_GT(rows, 300u);
  // --partial asks nothing of a record that has its end.
  EXPECT_EQ(check(s.record, true, &s.tables).difference, "");
}

// A record that stops: cut inside a line (the program died writing it) or after a whole line.
TEST(RecordCheck, ARecordThatStopsFailsAndPartialSaysHowFarItGot) {
  const std::string& record = session().record;
  const size_t half = record.size() / 2;
  const size_t wholeHalf = lineCount(record.substr(0, half));
  const std::string endless = record.substr(0, record.rfind('\n', record.size() - 2) + 1);
  struct Case {
    const char* name;
    std::string record;
    std::string failure;  // of --check
    size_t lastLine;      // of --check --partial
  };
  const Case cases[] = {
      {"cut in half", record.substr(0, half),
       "line " + std::to_string(wholeHalf + 1) + ": cut short inside the line, the record stops without its end",
       wholeHalf},
      {"cut after its half's last whole line", record.substr(0, record.rfind('\n', half - 1) + 1),
       "line " + std::to_string(wholeHalf) + ": the record stops there, without its end line", wholeHalf},
      {"without its end line", endless,
       "line " + std::to_string(lineCount(endless)) + ": the record stops there, without its end line",
       lineCount(endless)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayOutcome whole = check(c.record, false, nullptr);
    EXPECT_FALSE(whole.refused) << whole.problem;
    EXPECT_EQ(whole.difference.substr(0, c.failure.size()), c.failure);
    EXPECT_NE(whole.difference.find("--partial"), std::string::npos) << whole.difference;
    ReplayOutcome partial = check(c.record, true, nullptr);
    EXPECT_EQ(partial.difference, "");
    EXPECT_TRUE(partial.cutShort);
    EXPECT_EQ(partial.lastLine, c.lastLine);
    EXPECT_GT(partial.frames, 0);
    EXPECT_GT(partial.lastMs, 0);
  }
}

// The tables changed after the session: the first difference is named by table, board and column.
TEST(RecordCheck, TablesThatDifferFromTheRecordFailNamingWhere) {
  const Session& s = session();
  const std::string board1 = s.id + "-1", board2 = s.id + "-2";
  const std::string& history = s.tables.at(kHistoryFile);
  const std::string firstRow = history.substr(history.find('\n') + 1, history.find('\n', history.find('\n') + 1) -
                                                                          history.find('\n'));
  const std::string seconds = cellOf(history, firstRow, "total_seconds");
  ASSERT_FALSE(seconds.empty());
  auto changed = [&](const std::string& table, const std::function<std::string(const std::string&)>& change) {
    std::map<std::string, std::string> t = s.tables;
    t[table] = change(t[table]);
    return t;
  };
  struct Case {
    const char* name;
    std::map<std::string, std::string> tables;
    bool partial;
    std::string difference;  // its start
  };
  const Case cases[] = {
      {"a board's total_seconds changed",
       changed(kHistoryFile,
               [&](const std::string& t) {
                 return changedRow(t, board1 + ",", [&](const std::string& row) {
                   std::string r = row;
                   r.replace(r.find("," + seconds + ","), seconds.size() + 2, ",1" + seconds + ",");
                   return r;
                 });
               }),
       false, "rezultatai.csv, board " + board1 + ", column total_seconds: 1" + seconds + " in the table, " + seconds},
      {"a press taken out",
       changed(kPressLogFile, [&](const std::string& t) { return changedRow(t, board2 + ",", [](auto&) { return ""; }); }),
       false, "paspaudimai.csv, board " + board2 + ": a row the record names is not in the table"},
      {"a row of the session added",
       changed(kBoardFile,
               [&](const std::string& t) { return changedRow(t, board1 + ",", [](const std::string& row) { return row + row; }); }),
       false, "lentos.csv, board " + board1 + ": a row of the session that the record does not name"},
      {"a row added is no row after the end of a whole record",
       changed(kHistoryFile,
               [&](const std::string& t) { return changedRow(t, board2 + ",", [](const std::string& row) { return row + row; }); }),
       true, "rezultatai.csv, board " + board2 + ": a row of the session that the record does not name"},
      {"a table gone", changed(kPathFile, [](auto&) { return ""; }), false, "kelias.csv: not in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayOutcome r = check(s.record, c.partial, &c.tables);
    ASSERT_FALSE(r.refused) << r.problem;
    EXPECT_EQ(r.difference.substr(0, c.difference.size()), c.difference);
  }
  // Rows of another session are none of the record's business.
  std::map<std::string, std::string> other = s.tables;
  std::string foreign = changedRow(history, board1 + ",", [&](const std::string& row) {
    std::string r = row;
    for (size_t at; (at = r.find(s.id)) != std::string::npos;) r.replace(at, s.id.size(), std::string(32, 'a'));
    return row + r;
  });
  other[kHistoryFile] = foreign;
  EXPECT_EQ(check(s.record, false, &other).difference, "");
}

// A killed session's record with the tables it left: the rows of the board it stopped in that
// came after its last line (the row the next start gave that board) are let be; a changed row of
// an earlier board is not.
TEST(RecordCheck, APartialRecordChecksTheRowsItNames) {
  const Session& s = session();
  // Cut in the second board, after its second click.
  size_t cut = s.record.rfind(" b 1\n");
  for (int i = 0; i < 3; ++i) cut = s.record.rfind(" b 1\n", cut - 1);
  const std::string record = s.record.substr(0, s.record.find('\n', cut) + 1);
  ReplayOutcome r = check(record, true, &s.tables);
  EXPECT_EQ(r.difference, "");
  EXPECT_TRUE(r.tablesChecked);
  EXPECT_GT(r.rowsAfterItsEnd, 0u);
  std::map<std::string, std::string> changed = s.tables;
  changed[kPressLogFile] =
      changedRow(changed[kPressLogFile], s.id + "-1,", [](const std::string& row) {
        return row.substr(0, row.size() - 2) + "9\r\n";  // the last cell
      });
  const std::string where = "paspaudimai.csv, board " + s.id + "-1, column ";
  EXPECT_EQ(check(record, true, &changed).difference.substr(0, where.size()), where);
}

}  // namespace
}  // namespace zv
