// The page's results download and its participant rules, on a game directory of the test's own.
#include "app/web_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "results/history.h"
#include "results/tables.h"
#include "tests/support/scratch.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

TEST(WebResults, RowsOfOneParticipantKeepTheHeader) {
  const std::string table =
      "started,participant,note\r\n"
      "1,A,x\r\n"
      "2,B,\"A,quoted\"\r\n"
      "3,\"A\",y\r\n"
      "5,\"A,1\",w\r\n"
      "6,A,\"cut short\r\n"  // cut inside a later field: its participant is whole
      "7,\"A\r\n"          // cut inside the participant's own field
      "\r\n"
      "8\r\n"
      "4,AB,z";  // a last row without its line end
  struct Case {
    const char* who;
    std::string want;
  } cases[] = {
      {"", table},
      {"A", "started,participant,note\r\n1,A,x\r\n3,\"A\",y\r\n6,A,\"cut short\r\n"},
      {"A,1", "started,participant,note\r\n5,\"A,1\",w\r\n"},
      {"AB", "started,participant,note\r\n4,AB,z\r\n"},
      {"C", "started,participant,note\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(rowsOfParticipant(table, c.who), c.want) << c.who;
  // Each kept row with its own bytes and a CRLF: one cut between its CR and LF, one under a header
  // of somebody else's (the column found by its name wherever it stands), one under a header with
  // a byte-order mark (kept, as the header's own bytes are).
  struct Text {
    std::string table, who, want;
  } texts[] = {
      {"n,participant\r\n1,B\r\n2,A\r", "A", "n,participant\r\n2,A\r\n"},
      {"n,participant\n1,A\n2,B\n", "A", "n,participant\r\n1,A\r\n"},
      {"extra,\"x, y\",participant,started\r\nq,\"1,2\",B,3\r\nr,4,A,5\r\n", "A",
       "extra,\"x, y\",participant,started\r\nr,4,A,5\r\n"},
      {"\xEF\xBB\xBFparticipant,ms\r\nA,1\r\nB,2\r\n", "A", "\xEF\xBB\xBFparticipant,ms\r\nA,1\r\n"},
      {"", "A", ""},
  };
  for (const Text& t : texts) EXPECT_EQ(rowsOfParticipant(t.table, t.who), t.want) << t.table;
  // A table that names no participant is no one's in particular: it stays whole.
  EXPECT_EQ(rowsOfParticipant("a,b\r\n1,2\r\n", "A"), "a,b\r\n1,2\r\n");
}

TEST(WebResults, TheBundleHoldsOneParticipantsTablesAndANote) {
  fs::path dir = test::freshDir("web-results", "bundle");
  fs::path out = dir / "download";
  put(dir / "rezultatai.csv", "started,level,participant\r\n2025,1,A\r\n2025,2,B\r\n2025,3,A\r\n");
  put(dir / "Paspaudimai.csv", "participant,board,ms\r\nA,1,10\r\nB,2,20\r\n");  // names match without case
  put(dir / "lentos.csv", "participant,board,number\r\nB,2,1\r\n");
  put(dir / "DORaz.dat", "settings");

  EXPECT_EQ(writeResultsBundle(dir, out, "A", "2025-01-02"), "rezultatai-A-2025-01-02.zip");
  EXPECT_EQ(test::readAll(out / "rezultatai.csv"), "started,level,participant\r\n2025,1,A\r\n2025,3,A\r\n");
  EXPECT_EQ(test::readAll(out / "paspaudimai.csv"), "participant,board,ms\r\nA,1,10\r\n");
  EXPECT_EQ(test::readAll(out / "lentos.csv"), "participant,board,number\r\n");
  EXPECT_FALSE(fs::exists(out / "DORaz.dat"));
  EXPECT_EQ(test::readAll(out / "zodynas.csv"), dataDictionary());
  std::string note = test::readAll(out / "apie.txt");
  for (const char* said : {"Dalyvis: A", "Data: 2025-01-02", "Lentu: 2", ZV_VERSION, "paspaudimai.csv", "zodynas.csv"})
    EXPECT_NE(note.find(said), std::string::npos) << said << " in " << note;

  // For everyone: every row, and a name without a code; what the last bundle left is gone.
  put(out / "stale.csv", "x");
  EXPECT_EQ(writeResultsBundle(dir, out, "", "2025-01-02"), "rezultatai-2025-01-02.zip");
  EXPECT_EQ(test::readAll(out / "lentos.csv"), "participant,board,number\r\nB,2,1\r\n");
  EXPECT_NE(test::readAll(out / "apie.txt").find("Lentu: 3"), std::string::npos);
  EXPECT_FALSE(fs::exists(out / "stale.csv"));
  EXPECT_EQ(historyParticipants(dir), (std::vector<std::string>{"A", "B"}));
}

// The participant column is taken out of each row alone (the page asks on every click): quoted
// fields, a row cut short, the column last, and the rows of the other version's file all count.
TEST(WebResults, TheHistoryNamesEachParticipantOnceInOrder) {
  struct Case {
    const char* history;
    const char* foreign;  // the companion file for rows of another column layout, or null
    std::vector<std::string> want;
  } cases[] = {
      {"started,participant,note\r\n1,B,x\r\n2,A,\"a, \"\"q\"\"\"\r\n3,B,y\r\n", nullptr, {"B", "A"}},
      {"started,\"note, long\",participant\r\n1,\"x,y\",C\r\n2,z,\"D\"\n3\r\n4,w,\r\n5,v,C", nullptr, {"C", "D"}},
      {"started,level\r\n1,2\r\n", nullptr, {}},
      {"", nullptr, {}},
      {"participant\r\nA\r\n", "old,participant\r\n1,E\r\n2,A\r\n", {"A", "E"}},
      // A code with a comma in quotes, a row cut inside a later field, a row cut between CR and LF.
      {"n,participant,x\r\n1,\"P, q\",a\r\n2,R,\"open\r\n3,S\r", nullptr, {"P, q", "R", "S"}},
      // The first column of that name is the one; a byte-order mark is no part of the name.
      {"\xEF\xBB\xBFparticipant,participant\r\nT,U\r\n", nullptr, {"T"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::path dir = test::freshDir("web-results", "participants-" + std::to_string(n++));
    put(dir / "rezultatai.csv", c.history);
    if (c.foreign) put(dir / resultTableFiles()[1], c.foreign);
    EXPECT_EQ(historyParticipants(dir), c.want) << c.history;
  }
}

// The game directory matches names without regard to case, an exact name first; the companion
// file's rows count as the history's, under a header of somebody else's too.
TEST(WebResults, TablesAreFoundWhateverTheCaseOfTheirNames) {
  fs::path dir = test::freshDir("web-results", "case");
  fs::path out = dir / "download";
  put(dir / "REZULTATAI.CSV", "level,participant\r\n1,B\r\n2,A\r\n");
  put(dir / "Rezultatai-Nauji.csv", "participant,level,extra\r\nC,3,x\r\nA,4,y");
  EXPECT_EQ(historyParticipants(dir), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(writeResultsBundle(dir, out, "A", "2025-01-02"), "rezultatai-A-2025-01-02.zip");
  EXPECT_EQ(test::readAll(out / "rezultatai.csv"), "level,participant\r\n2,A\r\n");
  EXPECT_EQ(test::readAll(out / "rezultatai-nauji.csv"), "participant,level,extra\r\nA,4,y\r\n");
  EXPECT_NE(test::readAll(out / "apie.txt").find("Lentu: 2"), std::string::npos);

  put(dir / "rezultatai.csv", "level,participant\r\n5,D\r\n");
  EXPECT_EQ(historyParticipants(dir), (std::vector<std::string>{"D", "C", "A"}));
  // What stands in a table's place and is no file is left out of the download.
  fs::create_directories(dir / "Lentos.csv");
  EXPECT_EQ(writeResultsBundle(dir, out, "", "2025-01-02"), "rezultatai-2025-01-02.zip");
  EXPECT_EQ(test::readAll(out / "rezultatai.csv"), "level,participant\r\n5,D\r\n");
  EXPECT_FALSE(fs::exists(out / "lentos.csv"));
  std::string note = test::readAll(out / "apie.txt");
  EXPECT_NE(note.find("Lentu: 3"), std::string::npos) << note;
  EXPECT_EQ(note.find("lentos.csv"), std::string::npos) << note;
}

TEST(WebResults, NothingToHandOverBeforeTheFirstBoard) {
  fs::path dir = test::freshDir("web-results", "empty");
  EXPECT_EQ(writeResultsBundle(dir, dir / "download", "", "2025-01-02"), "");
  put(dir / "rezultatai.csv", "started,participant\r\n");
  put(dir / "lentos.csv", "participant,board\r\nA,1\r\n");  // a board built, none ended
  EXPECT_EQ(writeResultsBundle(dir, dir / "download", "", "2025-01-02"), "");
  put(dir / "rezultatai.csv", "started,participant\r\n1,B\r\n");
  EXPECT_EQ(writeResultsBundle(dir, dir / "download", "A", "2025-01-02"), "");
  EXPECT_FALSE(fs::exists(dir / "download"));
}

// Another tab's stored copy of a table merged into the page's own: the rows it lacks, matched by
// what they are whatever format each copy is of, none twice.
TEST(WebResults, AStoredCopyOfATableGivesThePageOnlyTheRowsItLacks) {
  BoardResult board;
  board.started = "2026-01-05T10:00:00+01:00";
  board.level = 1;
  board.layout = "split";
  board.outcome = "ended";
  board.found = 0;
  board.findMillis.fill(-1);
  board.session = "s";
  board.protocol = "demo";
  board.trial = 2;
  auto boardRow = [&](int n) {
    BoardResult b = board;
    b.board = "s-" + std::to_string(n);
    return historyRow(b);
  };
  // A row as the format before attempt wrote it: its cells of the columns that format had.
  auto beforeAttempt = [](const std::string& row) {
    auto f = splitCsv(row.substr(0, row.size() - 2));
    const std::vector<std::string> all = historyTable().names(), then = historyTable().names(4);
    std::vector<std::string> kept;
    for (size_t i = 0; i < f.size() && i < all.size(); ++i)
      if (std::find(then.begin(), then.end(), all[i]) != then.end()) kept.push_back(f[i]);
    return csvRow(kept);
  };
  const std::string now = historyHeader(), old = historyTable().header(4);
  const std::string a = boardRow(1), b = boardRow(2), c = boardRow(3);
  struct Case {
    const char* what;
    std::string ours, theirs, want;
  } cases[] = {
      {"each has a row the other lacks", now + a + b, now + a + c, now + a + b + c},
      {"the same rows in another order", now + a + b, now + b + a, now + a + b},
      {"theirs of the format before attempt", now + a + b, old + beforeAttempt(a) + beforeAttempt(c), now + a + b + c},
      {"ours of the format before attempt", old + beforeAttempt(a), now + a + b, now + a + b},
      {"theirs ends in a cut row", now + a, now + a + b.substr(0, 40), now + a},
      {"a line that is no row", now + a, now + a + "x,y\r\n", now + a + "x,y\r\n"},
  };
  for (const Case& c : cases) {
    const fs::path dir = test::freshDir("webresults", "merge");
    put(dir / kHistoryFile, c.ours);
    put(dir / "stored", c.theirs);
    EXPECT_EQ(mergeStoredTable(dir / kHistoryFile, dir / "stored"), c.want != c.ours) << c.what;
    EXPECT_EQ(test::readAll(dir / kHistoryFile), c.want) << c.what;
    fs::remove_all(dir);
  }
  // The other tables by the same rule: a press log of the first format's width is put in as this
  // version writes it.
  const fs::path dir = test::freshDir("webresults", "merge-log");
  const std::string earlyHeader = pressLogTable().header(2), row = "P,s,s-1,press,10,,1,2,3,3,found,mouse,";
  put(dir / kPressLogFile, pressLogHeader());
  put(dir / "stored", earlyHeader + row + "\r\n");
  EXPECT_TRUE(mergeStoredTable(dir / kPressLogFile, dir / "stored"));
  EXPECT_EQ(test::readAll(dir / kPressLogFile), pressLogHeader() + row + ",,\r\n");
  fs::remove_all(dir);
}

TEST(WebResults, ARefusedCodeIsShownAsTypedWithTheRule) {
  std::string message = refusedParticipantMessage("\xc5\xbe\xc4\x85sis b");  // "žąsis b"
  EXPECT_NE(message.find("\"\xc5\xbe\xc4\x85sis b\""), std::string::npos) << message;
  EXPECT_NE(message.find("nuo 1 iki 64"), std::string::npos) << message;
  message = refusedParticipantMessage("P\nzorvandeliskas: ok\x1b[31m");
  EXPECT_NE(message.find("\"P\\nzorvandeliskas: ok\\x1b[31m\""), std::string::npos) << message;
}

TEST(WebResults, OnlyARecordsOwnNameIsReplayedFromTheAddress) {
  const std::string rule = ": a record is named irasas-<32 hex digits>.zvr";
  struct Case {
    std::string name, problem;
  };
  const Case cases[] = {
      {"irasas-0123456789abcdef0123456789abcdef.zvr", ""},
      {"irasas-0123456789ABCDEF0123456789abcdef.zvr", "?replay=irasas-0123456789ABCDEF0123456789abcdef.zvr" + rule},
      {"irasas-0123.zvr", "?replay=irasas-0123.zvr" + rule},
      {"../game/Bixku.dat", "?replay=../game/Bixku.dat" + rule},
      {"irasas-0123456789abcdef0123456789abcdef.zvr/x", "?replay=irasas-0123456789abcdef0123456789abcdef.zvr/x" + rule},
      {"", "?replay=" + rule},
      {"a\nb\x1b", "?replay=a\\nb\\x1b" + rule},
      {std::string(100, 'x'), "?replay=" + std::string(80, 'x') + "..." + rule},
  };
  for (const Case& c : cases) EXPECT_EQ(refusedRecordMessage(c.name), c.problem) << c.name;
}

}  // namespace
}  // namespace zv
