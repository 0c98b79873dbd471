// The board's events as the game's code tells them, and the results kept from nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "results/board_record.h"
#include "state/board_events.h"
#include "tests/support/csv_rows.h"
#include "tests/support/scratch.h"

namespace zv {
namespace {

// Writes down every event it is told, one line each.
struct Transcript : BoardListener {
  std::vector<std::string> lines;
  void boardBuilt(const BoardBuilt& b) override { lines.push_back("built " + std::to_string(b.number)); }
  void boardStarted(const BoardStarted& b) override { lines.push_back("started " + std::to_string(b.level)); }
  void pressed(const PressRecord& p) override { lines.push_back("press " + p.result); }
  void dialogOpened(int d, const char* event, double) override {
    lines.push_back("open " + std::to_string(d) + " " + event);
  }
  void dialogClosed(int d, double) override { lines.push_back("close " + std::to_string(d)); }
  void pointerRead(double, int x, int y) override { lines.push_back("pointer " + std::to_string(x) + "," + std::to_string(y)); }
  void pageHidden(double ms) override { lines.push_back("hidden " + std::to_string(static_cast<int>(ms))); }
  void pageShown(double ms) override { lines.push_back("shown " + std::to_string(static_cast<int>(ms))); }
  void timeAwayTold() override { lines.push_back("told"); }
  void boardEnded(const BoardEnded& b) override { lines.push_back("ended " + b.outcome); }
  void programEnding(const char* why) override { lines.push_back(std::string("ending ") + why); }
};

PressRecord press(const char* result, int sought, double ms) {
  PressRecord p;
  p.event = "press";
  p.ms = ms;
  p.result = result;
  p.sought = sought;
  p.under = std::to_string(sought);
  p.device = "mouse";
  return p;
}

BoardEnded endedAs(const char* how) {
  BoardEnded e;
  e.outcome = how;
  return e;
}

MachineOptions inDirectory(const std::filesystem::path& dir) {
  MachineOptions o;
  o.gameDirectory = dir;
  return o;
}

struct Events {
  HeadlessBackend backend;
  Machine machine;
  BoardEvents events;
  explicit Events(const std::filesystem::path& dir = {}) : machine(backend, inDirectory(dir)), events(machine) {}
};

// Off the board nothing between a start and an end is told; a board is told from its start to
// its one end; why the program ends is told and kept whatever the board.
TEST(BoardEvents, ABoardIsToldFromItsStartToItsEnd) {
  Events e;
  e.backend.setClockReadCost(0.25);
  Transcript t;
  e.events.listen(t);
  ButtonTableRows buttons{};

  EXPECT_EQ(e.events.dialogOpened("menu"), 0);
  e.events.pressed(press("found", 1, 0));
  e.events.pointerRead(1, 2);
  e.machine.pageHidden(true, 0.5);
  e.machine.pageHidden(false, 0.75);
  e.events.timeAway();
  e.events.ended(endedAs(outcome::kEnded));
  e.events.built(buttons, 3, 0, {});
  EXPECT_FALSE(e.events.inPlay());
  e.events.started(3, 0);
  EXPECT_TRUE(e.events.inPlay());
  const int menu = e.events.dialogOpened("menu");
  const int about = e.events.dialogOpened("about");
  EXPECT_NE(menu, 0);
  EXPECT_NE(about, menu);
  e.events.dialogClosed(about);
  e.events.dialogClosed(menu);
  e.events.pointerRead(5, 6);
  const double start = e.events.timer().startMonotonic;
  e.machine.pageHidden(true, start + 1.5);
  e.events.timeAway();
  e.machine.pageHidden(false, start + 2.25);
  e.events.timeAway();
  e.events.timeAway();
  EXPECT_GT(e.events.millisNow(), 0);
  e.events.pressed(press("wrong", 1, 0));
  e.events.programEnding(outcome::kQuit);
  e.events.ended(endedAs(outcome::kQuit));
  e.events.ended(endedAs(outcome::kClosed));
  e.events.pointerRead(7, 8);
  EXPECT_FALSE(e.events.inPlay());
  EXPECT_STREQ(e.events.endingOutcome(), outcome::kQuit);
  EXPECT_EQ(e.events.boardNumber(), 1);

  const std::vector<std::string> expected = {
      "built 1",  "started 3", "open " + std::to_string(menu) + " menu", "open " + std::to_string(about) + " about",
      "close " + std::to_string(about), "close " + std::to_string(menu), "pointer 5,6", "hidden 1500", "told",
      "shown 2250", "told", "told", "press wrong", "ending quit", "ended quit"};
  EXPECT_EQ(t.lines, expected);
}

// Every listener is told every event, in the order they were added.
TEST(BoardEvents, EachListenerIsToldInTheOrderAdded) {
  Events e;
  std::vector<std::string> order;
  struct Named : BoardListener {
    std::vector<std::string>* order;
    std::string name;
    Named(std::vector<std::string>* o, std::string n) : order(o), name(std::move(n)) {}
    void boardStarted(const BoardStarted&) override { order->push_back(name); }
  };
  Named first(&order, "first");
  e.events.listen(first);
  auto& kept = static_cast<Named&>(e.events.keep(std::make_unique<Named>(&order, "kept")));
  e.events.started(1, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "kept"}));
  EXPECT_EQ(e.events.kept<Named>(), &kept);
  EXPECT_EQ(e.events.kept<Transcript>(), nullptr);
}

// The rows a listener is told, as a page hands them on.
struct ToldRows : RowsListener {
  std::map<std::string, std::vector<std::string>> told;  // each table's calls
  void rowsWritten(const std::string& table, const std::string&, const std::string& rows) override {
    told[table].push_back(rows);
  }
};

// The results are kept from the events alone: a press's row is in its file and told as it
// happens, a dialog holds back what follows it until it closes, a time away is a row once the
// page is shown, and the board's end gives its path and its row, each the same as the files get.
TEST(BoardResults, KeptFromTheEventsAlone) {
  const auto dir = test::freshDir("events", "results");
  Events e(dir);
  StudyContext study;
  study.participant = "P-7";
  study.session = std::string(32, 'a');
  BoardResults results(e.backend, dir, study);
  ToldRows page;
  results.tellRowsTo(page);
  e.events.listen(results);

  ButtonTableRows buttons{};
  for (int n = 1; n <= 100; ++n) buttons[static_cast<size_t>(n)] = {static_cast<int16_t>(n), 1, 2, 3, 4};
  e.events.built(buttons, 2, 1, {});
  ASSERT_EQ(page.told[kBoardFile].size(), 1u);
  EXPECT_EQ(test::readTable(dir / kBoardFile).size(), 100u);

  e.events.started(2, 1);
  const double start = e.events.timer().startMonotonic;
  e.events.pressed(press("found", 1, 120));
  ASSERT_EQ(page.told[kPressLogFile].size(), 1u) << "a press is told as it happens";
  EXPECT_EQ(test::readTable(dir / kPressLogFile).size(), 1u) << "and is in its file before the board ends";

  const int menu = e.events.dialogOpened("menu");
  e.events.pressed(press("wrong", 2, 300));
  e.events.pressed(press("hint", 2, 400));
  EXPECT_EQ(page.told[kPressLogFile].size(), 1u) << "the open menu holds back the presses after it";
  e.events.dialogClosed(menu);
  ASSERT_EQ(page.told[kPressLogFile].size(), 2u);
  const std::string& afterMenu = page.told[kPressLogFile][1];
  EXPECT_EQ(std::count(afterMenu.begin(), afterMenu.end(), '\n'), 3) << "the menu and the two presses, at once";

  e.machine.pageHidden(true, start + 1);
  e.events.timeAway();
  EXPECT_EQ(page.told[kPressLogFile].size(), 2u) << "hidden: its row waits for the page to be shown";
  e.machine.pageHidden(false, start + 3);
  e.events.timeAway();
  ASSERT_EQ(page.told[kPressLogFile].size(), 3u);
  // Two times away learnt at once (the game looked while neither could be told) go together.
  e.machine.pageHidden(true, start + 4);
  e.machine.pageHidden(false, start + 4.5);
  e.machine.pageHidden(true, start + 5);
  e.machine.pageHidden(false, start + 6);
  e.events.timeAway();
  ASSERT_EQ(page.told[kPressLogFile].size(), 4u);
  const std::string& twoAway = page.told[kPressLogFile][3];
  EXPECT_EQ(std::count(twoAway.begin(), twoAway.end(), '\n'), 2);

  e.events.pointerRead(10, 20);
  e.events.pointerRead(30, 40);

  EXPECT_EQ(results.record().wrongPresses, 1);
  EXPECT_EQ(results.record().hintFinds, std::vector<int>{2});
  EXPECT_EQ(results.record().findMillis[1], 120);
  EXPECT_EQ(results.record().findMillis[2], 400);

  BoardEnded end;
  end.outcome = outcome::kEnded;
  end.found = 2;
  end.layoutMode = 1;
  e.events.ended(end);

  const auto presses = test::readTable(dir / kPressLogFile);
  ASSERT_EQ(presses.size(), 7u);
  const std::vector<std::string> events = {"press", "menu", "press", "press", "page-hidden", "page-hidden", "page-hidden"};
  for (size_t i = 0; i < presses.size(); ++i) {
    EXPECT_EQ(presses[i].at("event"), events[i]) << i;
    EXPECT_EQ(presses[i].at("participant"), "P-7") << i;
  }
  EXPECT_EQ(presses[4].at("ms"), "1000");
  EXPECT_EQ(presses[4].at("ms_end"), "3000");
  EXPECT_EQ(presses[6].at("ms"), "5000");
  EXPECT_EQ(presses[6].at("ms_end"), "6000");
  EXPECT_LE(std::stod(presses[1].at("ms")), 300);
  EXPECT_FALSE(presses[1].at("ms_end").empty());

  const auto path = test::readTable(dir / kPathFile);
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[1].at("x"), "30");
  const auto history = test::readTable(dir / kHistoryFile);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].at("outcome"), "ended");
  EXPECT_EQ(history[0].at("level"), "2");
  EXPECT_EQ(history[0].at("layout"), "spiral");
  EXPECT_EQ(history[0].at("found"), "2");
  EXPECT_EQ(history[0].at("wrong_presses"), "1");
  EXPECT_EQ(history[0].at("ms_2"), "400");
  EXPECT_EQ(history[0].at("board"), study.session + "-1");

  // What the listener was told is what the files hold, byte for byte after their headers.
  for (const char* table : {kBoardFile, kPressLogFile, kPathFile, kHistoryFile}) {
    std::string told;
    for (const std::string& rows : page.told[table]) told += rows;
    std::string file = test::readAll(dir / table);
    EXPECT_EQ(told, file.substr(file.find("\r\n") + 2)) << table;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zv
