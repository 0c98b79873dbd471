// The three results tables as boards played headless fill them: every way a board ends, every
// kind of press and dialog, the board file, and the history of the earlier version.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "platform/host/diagnostics.h"
#include "platform/host/files.h"
#include "platform/pc/numeric.h"
#include "results/history.h"
#include "results/summary.h"
#include "session/board_results.h"
#include "tests/support/player.h"
#include "tests/support/rig.h"

// The tests build their fixtures by adding strings, where GCC 12 warns falsely.
ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN

namespace zv {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A table read back: its header's names and its rows as name -> value.
struct Table {
  std::vector<std::string> columns;
  std::vector<std::map<std::string, std::string>> rows;
  int headers = 0;  // header rows found anywhere
};

Table readTable(const fs::path& file) {
  Table t;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f = splitCsv(line);
    if (t.columns.empty() || f == t.columns) {
      t.columns = f;
      ++t.headers;
      continue;
    }
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < f.size() && i < t.columns.size(); ++i) row[t.columns[i]] = f[i];
    row["#fields"] = std::to_string(f.size());
    t.rows.push_back(row);
  }
  return t;
}

// The player of the results tests: a study's participant, and the three tables read back.
struct Player : test::Player {
  using test::Player::Player;
  bool boardReady() {
    ButtonRecord b = button(100);
    return g().events.inPlay() && g().round.foundCount == 0 && b.x2 > 0 && rig.screen().readPixel(b.x1 + 1, b.y1 + 1) == 15;
  }
  // From the title to the first board of level 1, with the study's context set.
  void startBoard() {
    g().study.participant = "P-01";
    g().study.seed = "1";
    rig.start();
    rig.run(2);
    press("x", 3);
    press("P");
    ASSERT_TRUE(rig.runUntil([&] { return boardReady(); }, 20));
  }
  Table history() { return readTable(rig.directory() / kHistoryFile); }
  Table presses() { return readTable(rig.directory() / kPressLogFile); }
  Table boards() { return readTable(rig.directory() / kBoardFile); }
};

// 32 lowercase hex digits.
bool isSessionId(const std::string& s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

struct Ending {
  const char* outcome;
  std::function<void(Player&)> end;  // ends the board after numbers 1 and 2 were found
  bool programEnds;
};

TEST(ResultsPlay, EveryWayABoardEndsGivesItsRowWithTheTimesFound) {
  const std::vector<Ending> endings = {
      {"ended", [](Player& p) { p.press("K"); }, false},
      {"next-level", [](Player& p) { p.press("M"); p.press("K"); }, false},
      {"same-level", [](Player& p) { p.press("M"); p.press("I"); p.press("T"); }, false},
      {"from-level-one", [](Player& p) { p.press("M"); p.press("I"); p.press("R"); }, false},
      {"start-screen", [](Player& p) { p.press("M"); p.press("I"); p.press("V"); }, false},
      {"quit", [](Player& p) { p.press("\x1b"); p.press("T", 4); }, true},
      {"idle", [](Player& p) { p.rig.run(300 + 40); }, true},
      {"closed", [](Player& p) { p.rig.closeWindow(); }, true},
      // Ctrl+X in the menu's wait for input.
      {"closed", [](Player& p) { p.press("M"); p.press("\x18"); }, true},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.outcome);
    Player p;
    p.startBoard();
    p.clickNumber(1);
    p.clickNumber(2);
    ASSERT_EQ(p.g().round.foundCount, 2);
    e.end(p);
    p.rig.run(1);
    EXPECT_EQ(p.rig.ended(), e.programEnds) << p.rig.failure();
    if (e.programEnds) {
      EXPECT_EQ(p.rig.exitCode(), 0);
    }

    Table h = p.history();
    ASSERT_EQ(h.headers, 1);
    ASSERT_EQ(h.rows.size(), 1u);
    auto& row = h.rows[0];
    EXPECT_EQ(row["#fields"], "125");
    for (const char* column : {"protocol", "protocol_sha256", "block", "block_label", "trial", "attempt", "order", "practice"})
      EXPECT_EQ(row[column], "") << column;
    EXPECT_EQ(row["outcome"], e.outcome);
    EXPECT_EQ(row["found"], "2");
    EXPECT_EQ(row["participant"], "P-01");
    EXPECT_TRUE(isSessionId(row["session"])) << row["session"];
    EXPECT_EQ(row["board"], row["session"] + "-1");
    EXPECT_EQ(row["seed"], "1");
    EXPECT_EQ(row["version"], ZV_VERSION);
    EXPECT_EQ(row["backend"], "headless");
    EXPECT_EQ(row["display"], "scale 1");
    EXPECT_EQ(row["ended"].substr(0, 11), "2026-01-05T");
    EXPECT_EQ(row["level"], "1");
    EXPECT_FALSE(row["ms_1"].empty());
    EXPECT_LT(std::stoll(row["ms_1"]), std::stoll(row["ms_2"]));
    EXPECT_EQ(row["ms_3"], "");
    EXPECT_EQ(row["ms_100"], "");
    EXPECT_GE(std::stod(row["total_seconds"]), std::stoll(row["ms_2"]) / 1000.0 - 0.1);
    EXPECT_TRUE(parseHistoryRow(readBytes(p.rig.directory() / kHistoryFile).substr(historyHeader().size())));

    // The two finds in the press log under the same board id.
    Table log = p.presses();
    int finds = 0;
    for (auto& r : log.rows) {
      EXPECT_EQ(r["board"], row["board"]);
      if (r["result"] == "found") ++finds;
    }
    EXPECT_EQ(finds, 2);
  }
}

TEST(ResultsPlay, ACompletedBoardAndTheNextOneShareTheSession) {
  Player p;
  p.startBoard();
  for (int n = 1; n <= 100; ++n) p.clickNumber(n);
  ASSERT_TRUE(p.rig.runUntil([&] { return p.g().level == 2 && p.boardReady(); }, 10));
  const auto secondBoard = p.g().ButtonTable;
  p.press("K");
  ASSERT_TRUE(p.rig.runUntil([&] { return p.boardReady(); }, 10));
  Table h = p.history();
  ASSERT_EQ(h.rows.size(), 2u);
  EXPECT_EQ(h.rows[0]["outcome"], "completed");
  EXPECT_EQ(h.rows[0]["found"], "100");
  EXPECT_FALSE(h.rows[0]["ms_100"].empty());
  EXPECT_EQ(h.rows[1]["outcome"], "ended");
  EXPECT_EQ(h.rows[1]["level"], "2");
  EXPECT_EQ(h.rows[1]["found"], "0");
  EXPECT_EQ(h.rows[0]["session"], h.rows[1]["session"]);
  EXPECT_EQ(h.rows[1]["board"], h.rows[1]["session"] + "-2");

  // The board file: 100 rectangles per board, each the button table's row of its number; the
  // third board, built after "K", is in it too.
  Table b = p.boards();
  ASSERT_EQ(b.rows.size(), 300u);
  EXPECT_EQ(b.columns, (std::vector<std::string>{"participant", "session", "board", "number", "x1", "y1", "x2", "y2"}));
  for (int n = 1; n <= 100; ++n) {
    auto& r = b.rows[static_cast<size_t>(100 + n - 1)];
    ButtonRecord want = secondBoard[static_cast<size_t>(n)];
    EXPECT_EQ(r["board"], h.rows[1]["board"]);
    EXPECT_EQ(r["number"], std::to_string(n));
    EXPECT_EQ(r["x1"], std::to_string(want.x1));
    EXPECT_EQ(r["y2"], std::to_string(want.y2));
  }
}

TEST(ResultsPlay, ThePressLogHoldsEveryKindOfPressAndEachDialog) {
  Player p;
  p.startBoard();
  const ButtonRecord one = p.button(1);
  p.clickNumber(1);   // found, mouse
  p.clickNumber(7);   // wrong
  p.rig.click(630, 470);  // nothing under the pointer
  p.rig.run(0.2);
  p.pointAt(2);
  p.press("a");       // a key presses the button under the pointer: found
  p.rig.move(630, 470);
  p.rig.run(0.1);
  p.press("M");       // the menu by its key
  p.press("A", 1);    // About from the menu
  p.press("x");       // closes About
  p.press("\x1b");    // the quit dialog, declined over nothing
  p.press("n");
  p.press("M");
  p.press("P", 1);    // the hint screen
  std::string letter = p.g().round.hintKey;
  ASSERT_EQ(letter.size(), 1u);
  p.rig.click(630, 470);  // closes it
  p.rig.run(0.3);
  p.press(letter);    // the hint key finds number 3 by itself
  p.press(letter);
  if (letter == "M") p.press("\x1b");
  ASSERT_EQ(p.g().round.foundCount, 3);
  p.press("K");

  Table log = p.presses();
  EXPECT_EQ(log.columns, (std::vector<std::string>{"participant", "session", "board", "event", "ms", "ms_end", "x",
                                                   "y", "under", "sought", "result", "device", "key", "clock_s",
                                                   "clock_shown"}));
  auto describe = [](std::map<std::string, std::string>& r) {
    return r["event"] + " " + r["under"] + " " + r["sought"] + " " + r["result"] + " " + r["device"] + " " + r["key"];
  };
  std::vector<std::string> got;
  for (auto& r : log.rows) got.push_back(describe(r));
  std::vector<std::string> want = {
      "press 1 1 found mouse ",
      "press 7 2 wrong mouse ",
      "press  2 miss mouse ",
      "press 2 2 found key a",
      "press menu 3 miss key M",
      "menu     ",
      "about     ",
      "press  3 miss key Escape",  // told when pressed, before the question it opens
      "quit-dialog     ",
      "press menu 3 miss key M",
      "menu     ",
      "hint-screen     ",
      // The pointer rests on nothing: the hint's row says so, though it found 3.
      "press  3 hint key " + letter,
  };
  ASSERT_GE(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "row " << i;

  // Times rise, dialogs close after they open, presses have a place and no end.
  double last = -1;
  for (auto& r : log.rows) {
    double ms = std::stod(r["ms"]);
    EXPECT_GE(ms, last) << describe(r);
    last = ms;
    if (r["event"] == "press") {
      EXPECT_EQ(r["ms_end"], "");
      EXPECT_FALSE(r["x"].empty());
    } else {
      EXPECT_GT(std::stod(r["ms_end"]), ms) << describe(r);
      EXPECT_EQ(r["x"], "");
    }
  }
  // The found press of number 1 is the time the history row gives it.
  Table h = p.history();
  ASSERT_EQ(h.rows.size(), 1u);
  EXPECT_EQ(log.rows[0]["ms"], h.rows[0]["ms_1"]);
  EXPECT_EQ(h.rows[0]["wrong_presses"], "1");
  EXPECT_EQ(h.rows[0]["hint_numbers"], "3");
  // A press is logged where the pointer was: the middle of number 1, then the empty corner.
  EXPECT_EQ(log.rows[0]["x"], std::to_string((one.x1 + one.x2) / 2));
  EXPECT_EQ(log.rows[0]["y"], std::to_string((one.y1 + one.y2) / 2));
  EXPECT_EQ(log.rows[2]["x"], "630");
  EXPECT_EQ(log.rows[2]["y"], "470");
  // Each dialog ends when it is left, before the press that follows it, not when the board ends.
  for (size_t i = 0; i < log.rows.size(); ++i) {
    if (log.rows[i]["event"] == "press") continue;
    for (size_t j = i + 1; j < log.rows.size(); ++j) {
      if (log.rows[j]["event"] != "press") continue;
      EXPECT_LE(std::stod(log.rows[i]["ms_end"]), std::stod(log.rows[j]["ms"])) << describe(log.rows[i]);
      break;
    }
  }
}

// Every press is timed when it is pressed and told before the dialog it opens, so the rows taken
// in order of their ms put each opener before its dialog; the Esc whose question ends the program
// keeps its row.
TEST(ResultsPlay, EachPressIsToldBeforeTheDialogItOpens) {
  Player p;
  p.startBoard();
  p.clickNumber(1);
  p.rig.run(1);
  p.pointAt(2);
  p.press("\x1b", 3);  // the question over number 2, declined after 3 s: the key presses 2
  p.press("n");
  ASSERT_EQ(p.g().round.foundCount, 2);
  p.rig.move(630, 470);
  p.rig.run(0.2);
  p.press("M", 2);  // the menu, About from it
  p.press("A", 2);
  p.press("x");
  p.press("M", 1);  // the menu, its quit item, declined
  p.press("B", 2);
  p.press("n");
  const ButtonRecord tab = p.g().ButtonTable[cmd::kMenuTab];
  p.rig.click((tab.x1 + tab.x2) / 2, (tab.y1 + tab.y2) / 2);  // the menu tab clicked
  p.rig.run(1.5);
  p.press("\x1b", 1);  // closes the menu
  p.press("\x1b", 2);  // the question, answered yes
  p.press("T", 4);
  ASSERT_TRUE(p.rig.ended());

  Table log = p.presses();
  std::vector<std::map<std::string, std::string>> rows = log.rows;
  auto ms = [](const std::map<std::string, std::string>& r) { return std::stod(r.at("ms")); };
  // Written in the order they happened: the file's order is that of their ms.
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [&](auto& a, auto& b) { return ms(a) < ms(b); }));
  std::stable_sort(rows.begin(), rows.end(), [&](auto& a, auto& b) { return ms(a) < ms(b); });
  auto describe = [](std::map<std::string, std::string>& r) { return r["event"] + " " + r["key"] + " " + r["ms"]; };
  // What opens each dialog, and so stands right before it.
  const std::map<std::string, std::function<bool(std::map<std::string, std::string>&)>> openers = {
      {"quit-dialog", [](auto& r) { return (r["event"] == "press" && r["key"] == "Escape") || r["event"] == "menu"; }},
      {"menu", [](auto& r) { return r["event"] == "press" && r["under"] == "menu"; }},
      {"about", [](auto& r) { return r["event"] == "menu"; }},
  };
  std::string dialogs;
  for (size_t i = 0; i < rows.size(); ++i) {
    auto& r = rows[i];
    if (r["event"] == "press") {
      // Its ms is when it was pressed, as the game clock's reading of it is (ticks of 55 ms).
      if (!r["key"].empty()) {
        EXPECT_NEAR(ms(r), 1000 * std::stod(r["clock_s"]), 2000 / kTicksPerSecond) << describe(r);
      }
      continue;
    }
    dialogs += r["event"] + " ";
    ASSERT_GT(i, 0u) << describe(r);
    ASSERT_TRUE(openers.count(r["event"])) << describe(r);
    EXPECT_TRUE(openers.at(r["event"])(rows[i - 1])) << describe(r) << " opened by " << describe(rows[i - 1]);
  }
  EXPECT_EQ(dialogs, "quit-dialog menu about menu quit-dialog menu quit-dialog ");
  // The Esc press declined over number 2 found it when it was pressed, and the board's row says so.
  auto esc = std::find_if(rows.begin(), rows.end(), [](auto& r) { return r["key"] == "Escape"; });
  ASSERT_NE(esc, rows.end());
  EXPECT_EQ((*esc)["result"], "found");
  EXPECT_EQ((*esc)["sought"], "2");
  Table h = p.history();
  ASSERT_EQ(h.rows.size(), 1u);
  EXPECT_EQ(h.rows[0]["ms_2"], (*esc)["ms"]);
  EXPECT_EQ(h.rows[0]["outcome"], "quit");
  // The last press is the Esc whose question ended the program, the question the last row.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(describe(rows[rows.size() - 2]).substr(0, 12), "press Escape");
  EXPECT_EQ(rows.back()["event"], "quit-dialog");
}

TEST(ResultsPlay, ADialogOpenWhenTheProgramEndsIsClosedAtTheEnd) {
  Player p;
  p.startBoard();
  p.press("M");
  p.rig.closeWindow();
  p.rig.run(0.5);
  ASSERT_TRUE(p.rig.ended());
  Table log = p.presses();
  ASSERT_EQ(log.rows.size(), 2u);
  EXPECT_EQ(log.rows[1]["event"], "menu");
  EXPECT_FALSE(log.rows[1]["ms_end"].empty());
  EXPECT_GE(std::stod(log.rows[1]["ms_end"]), std::stod(log.rows[1]["ms"]));
  EXPECT_EQ(p.history().rows.at(0)["outcome"], "closed");
}

// An embedding page hands on the rows it is told of: they must be the files' rows, byte for
// byte, in the order written, including a board the program's end cut short.
TEST(ResultsPlay, TheRowsToldAreTheRowsTheFilesGet) {
  Player p;
  std::map<std::string, std::string> told;
  std::map<std::string, int> headers;
  struct Page : RowsListener {
    std::function<void(const std::string&, const std::string&, const std::string&)> told;
    void rowsWritten(const std::string& table, const std::string& header, const std::string& rows) override {
      told(table, header, rows);
    }
  } page;
  page.told = [&](const std::string& table, const std::string& header, const std::string& rows) {
    told[table] += rows;
    if (header == readBytes(p.rig.directory() / table).substr(0, header.size())) ++headers[table];
  };
  boardResults(p.g()).tellRowsTo(page);
  p.startBoard();
  p.clickNumber(1);
  p.press("K");
  ASSERT_TRUE(p.rig.runUntil([&] { return p.boardReady(); }, 10));
  p.clickNumber(1);
  p.press("M");
  p.rig.closeWindow();
  p.rig.run(0.5);
  ASSERT_TRUE(p.rig.ended());

  for (const char* table : {kHistoryFile, kPressLogFile, kBoardFile}) {
    SCOPED_TRACE(table);
    std::string file = readBytes(p.rig.directory() / table);
    size_t headerEnd = file.find("\r\n") + 2;
    EXPECT_EQ(told[table], file.substr(headerEnd));
    EXPECT_GE(headers[table], 2) << "each of the two boards told, with the file's header";
  }
  EXPECT_EQ(p.history().rows.size(), 2u);
}

std::string earlierRow(int level, double total) {
  std::string row = "2025-12-01T09:00:00+01:00," + std::to_string(level) + ",split," + std::to_string(total) + ",1,";
  for (int n = 1; n <= 100; ++n) row += "," + std::to_string(1000 * n);
  return row + "\r\n";
}

TEST(ResultsPlay, AHistoryOfTheEarlierVersionIsRewrittenOnceUnderTheNewHeader) {
  RigOptions o;
  Player p(o);
  const std::string cut = earlierRow(4, 5).substr(0, 30);
  const std::string earlier = earlierHistoryHeader() + earlierRow(1, 700) + earlierRow(2, 650.5) + cut + "\r\n";
  {
    std::ofstream(p.rig.directory() / kHistoryFile, std::ios::binary) << earlier;
  }
  p.startBoard();
  p.clickNumber(1);
  p.press("K");
  ASSERT_TRUE(p.rig.runUntil([&] { return p.boardReady(); }, 10));
  p.press("K");

  std::string text = readBytes(p.rig.directory() / kHistoryFile);
  EXPECT_EQ(text.rfind(historyHeader(), 0), 0u);
  Table h = p.history();
  EXPECT_EQ(h.headers, 1);
  ASSERT_EQ(h.rows.size(), 5u);
  // The earlier rows: their own columns as they were, completed with 100 found.
  EXPECT_EQ(h.rows[0]["total_seconds"], std::to_string(700.0));
  EXPECT_EQ(h.rows[0]["outcome"], "completed");
  EXPECT_EQ(h.rows[0]["found"], "100");
  EXPECT_EQ(h.rows[0]["session"], "");
  EXPECT_EQ(h.rows[1]["ms_100"], "100000");
  EXPECT_NE(text.find(cut + "\r\n"), std::string::npos);  // a damaged line is kept as it was
  EXPECT_EQ(h.rows[3]["outcome"], "ended");
  EXPECT_EQ(h.rows[4]["outcome"], "ended");
  EXPECT_FALSE(fs::exists(p.rig.directory() / (std::string(kHistoryFile) + ".tmp")));

  std::ostringstream out, err;
  EXPECT_EQ(printResultsSummary(p.rig.directory() / kHistoryFile, out, err), 0);
  EXPECT_NE(out.str().find("    1  split        1    700.0    700.0    700.0            1.0\n"), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("2 unfinished boards not counted.\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("1 damaged row skipped.\n"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace zv
ZV_STRING_RESTRICT_FALSE_ALARM_END
