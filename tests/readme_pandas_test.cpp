// The README's pandas example, run on the files of a board played headless with a hint, dialogs,
// an idle warning inside the menu and the page hidden across the menu's close, gives the search
// times worked out here from the press log by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/host/diagnostics.h"
#include "results/history.h"
#include "tests/support/csv_rows.h"
#include "tests/support/readme_examples.h"
#include "tests/support/rig.h"

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN

namespace zv {
namespace {

namespace fs = std::filesystem;

using test::pythonWithPandas;
using test::Row;
using test::readTable;
using test::searchTimesByHand;

TEST(ReadmePandas, TheExampleGivesTheSearchTimesOfThePressLog) {
  const std::string python = pythonWithPandas();
  if (python.empty()) GTEST_SKIP() << "python3 with pandas (Debian's python3-pandas) is not installed: the README's example is not run";
  const std::string example = test::readmeExample("history-pandas");
  ASSERT_FALSE(example.empty()) << "no history-pandas example in the README";

  Rig rig;  // no participant: the example keeps such boards
  Game& g = rig.game();
  auto click = [&](int n) {
    ButtonRecord b = g.ButtonTable[static_cast<size_t>(n)];
    rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
    rig.run(0.4);
  };
  auto press = [&](const std::string& key, double settle) {
    rig.key(key);
    rig.run(settle);
  };
  rig.start();
  rig.run(2);
  press("x", 3);
  press("P", 0.1);
  ASSERT_TRUE(rig.runUntil([&] { return g.events.inPlay() && g.ButtonTable[100].x2 > 0 && g.round.hintKey == "~ "; }, 20));
  rig.run(0.5);
  for (int n = 1; n <= 3; ++n) click(n);
  press("M", 1);              // the menu, left open until the idle warning comes up in it
  rig.run(300);
  press("x", 2);              // cancels the warning; the menu is still open
  rig.setPageHidden(true);
  rig.run(1);
  press("\x1b", 1.5);         // closes the menu while the page is hidden
  rig.setPageHidden(false);
  for (int n = 4; n <= 10; ++n) click(n);
  press("M", 0.3);
  press("P", 2);              // the hint screen
  const std::string letter = g.round.hintKey;
  ASSERT_EQ(letter.size(), 1u);
  rig.click(630, 470);        // closes it over nothing
  rig.run(0.5);
  press(letter, 0.8);         // finds 11 by itself
  press(letter, 0.3);
  if (letter == "M") press("\x1b", 0.3);  // that letter opens the menu too
  press("\x1b", 1.2);         // the quit question, declined
  press("n", 0.3);
  for (int n = 12; n <= 100; ++n) click(n);
  ASSERT_TRUE(rig.runUntil([&] { return g.level == 2 && g.events.inPlay(); }, 20));
  rig.closeWindow();
  rig.run(0.5);
  ASSERT_TRUE(rig.ended());

  const fs::path dir = rig.directory();
  std::vector<Row> boards = readTable(dir / kHistoryFile);
  ASSERT_EQ(boards.size(), 2u);
  ASSERT_EQ(boards[0].at("outcome"), "completed");
  ASSERT_EQ(boards[0].at("hint_numbers"), "11");
  const std::string board = boards[0].at("board");
  std::vector<Row> log = readTable(dir / kPressLogFile);
  std::map<int, double> want = searchTimesByHand(log, board);
  ASSERT_EQ(want.size(), 100u);
  int kinds = 0;
  for (const char* event : {"menu", "idle-warning", "page-hidden", "hint-screen", "quit-dialog"})
    kinds += std::any_of(log.begin(), log.end(), [&](const Row& r) { return r.at("event") == event; });
  ASSERT_EQ(kinds, 5) << "the board lacks one of the away spans it should have";

  {
    std::ofstream script(dir / "example.py", std::ios::binary);
    script << example << "\nsearches[[\"board\", \"sought\", \"search_ms\"]].to_csv(\"searches.csv\", index=False)\n"
           << "means.reset_index().to_csv(\"means.csv\", index=False)\n";
  }
  const std::string command = "cd '" + dir.string() + "' && " + python + " example.py > example.out 2> example.err";
  int status = std::system(command.c_str());
  std::ifstream err(dir / "example.err");
  ASSERT_EQ(status, 0) << std::string(std::istreambuf_iterator<char>(err), {});

  std::vector<Row> got = readTable(dir / "searches.csv");
  ASSERT_EQ(got.size(), 100u);  // the completed board's finds, the hint's included; not the closed board
  double sum = 0;
  for (const Row& r : got) {
    EXPECT_EQ(r.at("board"), board);
    int n = std::stoi(r.at("sought"));
    EXPECT_DOUBLE_EQ(std::stod(r.at("search_ms")), want.at(n)) << "number " << n;
    sum += want.at(n);
  }
  // The search after the hint runs from the hint's own find; the menu's search has no away time.
  EXPECT_LT(want.at(4), 3000);
  EXPECT_LT(want.at(12), 3000);
  std::vector<Row> means = readTable(dir / "means.csv");
  ASSERT_EQ(means.size(), 1u);
  EXPECT_EQ(means[0].at("participant"), "");
  EXPECT_EQ(means[0].at("level"), "1");
  EXPECT_EQ(means[0].at("hint_used"), "True");
  EXPECT_NEAR(std::stod(means[0].at("search_ms")), sum / 100, 1e-6);
}

}  // namespace
}  // namespace zv
ZV_STRING_RESTRICT_FALSE_ALARM_END
