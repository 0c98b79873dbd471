// A new player's whole session, played headless through keys, clicks and the clock.
#include <gtest/gtest.h>

#include <fstream>

#include "board/board.h"
#include "platform/host/files.h"
#include "platform/pc/numeric.h"
#include "results/history.h"
#include "tests/support/player.h"
#include "tests/support/rig.h"

namespace zv {
namespace {

using test::Player;

std::string readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SessionPlay, ANewPlayerFromTitleToQuit) {
  Rig rig;
  Player p{rig};
  rig.start();

  // Title: the banner and stars until a key.
  p.settle(3);
  ASSERT_FALSE(rig.ended()) << rig.failure();
  p.press("x");
  p.settle(3);

  // Start screen: the options page, analysis on, level 1.
  EXPECT_TRUE(std::filesystem::exists(rig.directory() / "DORaz.dat"));
  p.press("N");
  p.press("A");
  p.press("1");
  p.settle();
  EXPECT_EQ(p.g().level, 1);
  EXPECT_EQ(p.g().analysisOn, 1);
  {
    std::string settings = readBytes(rig.directory() / "DORaz.dat");
    ASSERT_EQ(settings.size(), 130u);
    EXPECT_EQ(settings[0], 1);
  }

  // A whole board, found by clicks in order.
  p.playWholeBoard();
  rig.run(0.5);
  const Rgb6 firstGraph{4, 4, 10}, secondGraph{5, 5, 12};
  ASSERT_TRUE(rig.runUntil([&] { return p.showingGraph(firstGraph); }, 5));
  EXPECT_GT(p.g().FoundTimes[100], p.g().FoundTimes[1]);
  for (int n = 2; n <= 100; ++n) ASSERT_GE(p.g().FoundTimes[n], p.g().FoundTimes[n - 1]);

  // The board is in the history before the graphs show.
  std::string history = readBytes(rig.directory() / kHistoryFile);
  EXPECT_EQ(history.rfind("started,", 0), 0u);
  EXPECT_NE(history.find(",1,"), std::string::npos);

  rig.click(600, 300);  // leave the first graph
  ASSERT_TRUE(rig.runUntil([&] { return p.showingGraph(secondGraph); }, 5));
  rig.click(275, 439);  // ATGAL: the first graph again
  ASSERT_TRUE(rig.runUntil([&] { return p.showingGraph(firstGraph); }, 5));
  rig.click(600, 300);
  ASSERT_TRUE(rig.runUntil([&] { return p.showingGraph(secondGraph); }, 5));
  p.press("T");  // onward: the next board, one level higher
  p.settle();
  EXPECT_EQ(p.g().level, 2);
  EXPECT_EQ(rig.screen().palette(0), standardPalette()[0]);

  // The hint screen arms a letter; the letter then finds the sought number by itself.
  rig.move(600, 10);  // away from every button
  p.press("M");
  p.press("P");
  std::string letter = p.g().round.hintKey;
  ASSERT_EQ(letter.size(), 1u);
  EXPECT_NE(letter, "K");
  rig.click(600, 10);  // closes the hint screen
  EXPECT_EQ(p.g().round.foundCount, 0);
  p.press(letter);
  p.press(letter);  // the hold ends on the same letter
  EXPECT_EQ(p.g().round.foundCount, 1);
  p.press(letter);  // used up: nothing more
  p.press(letter);
  EXPECT_EQ(p.g().round.foundCount, 1);

  // About, then back to the start screen through the restart menu.
  p.press("M");
  p.press("A");
  EXPECT_FALSE(rig.ended());
  p.press("x");
  p.press("M");
  p.press("I");
  p.press("V");
  p.settle();

  // Help with both pages.
  p.press("T");
  p.settle(1);
  p.press("?");
  p.settle(1);
  p.press("x");
  p.settle();

  // Quit, confirmed.
  p.press("B");
  p.settle(1);
  p.press("t");
  rig.runUntil([&] { return rig.ended(); }, 30);
  EXPECT_TRUE(rig.ended());
  EXPECT_EQ(rig.exitCode(), 0) << rig.failure();
}

// A completed board in the history: wrong presses, a hint find, and find times in milliseconds
// that agree with the game clock's ticks.
TEST(SessionPlay, ACompletedBoardIsRecordedWithItsDetails) {
  Rig rig;
  Player p{rig};
  rig.start();
  p.settle(2);
  p.press("x");
  p.settle(3);
  p.press("P");  // level 1, split layout, no graphs
  p.settle();
  p.clickNumber(50);
  p.clickNumber(70);  // two wrong presses
  rig.move(600, 10);
  p.press("M");
  p.press("P");
  std::string letter = p.g().round.hintKey;
  rig.click(600, 10);
  p.press(letter);
  p.press(letter);  // number 1 found by the hint key
  ASSERT_EQ(p.g().round.foundCount, 1);
  if (letter == "M") p.press("\x1b");  // the letter M also opened the menu: close it
  for (int n = 2; n <= 100; ++n) {
    p.clickNumber(n);
    ASSERT_EQ(p.g().round.foundCount, n) << "number " << n;
  }
  rig.run(1);
  const auto foundTimes = p.g().FoundTimes;

  std::ifstream in(rig.directory() / kHistoryFile, std::ios::binary);
  std::string header, line, extra;
  ASSERT_TRUE(std::getline(in, header));
  EXPECT_EQ(header + "\n", historyHeader());
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_FALSE(std::getline(in, extra));  // one completed board, one row
  auto row = parseHistoryRow(line);
  ASSERT_TRUE(row) << line;
  EXPECT_EQ(row->started.substr(0, 11), "2026-01-05T");
  EXPECT_EQ(row->level, 1);
  EXPECT_EQ(row->layout, "split");
  EXPECT_EQ(row->wrongPresses, 2);
  EXPECT_EQ(row->hintNumbers, std::vector<int>{1});
  EXPECT_NEAR(row->totalSeconds, foundTimes[100], 1e-3);
  const double tick = 1.0 / kTicksPerSecond;
  for (int n = 1; n <= 100; ++n) {
    if (n > 1) {
      EXPECT_GT(row->findMillis[n - 1], row->findMillis[n - 2]) << n;
    }
    EXPECT_NEAR(row->findMillis[n - 1] / 1000.0, foundTimes[n], tick + 0.001) << n;
  }
}

// With a fixed seed every player gets the same boards, however long each watched the title.
TEST(SessionPlay, AFixedSeedGivesTheSameBoardsWhateverCameBefore) {
  auto firstBoard = [](double titleSeconds, uint64_t seed) {
    RigOptions options;
    options.seed = seed;
    Rig rig(options);
    rig.start();
    rig.run(titleSeconds);
    rig.key(" ");
    rig.run(3);
    rig.key("P");
    rig.run(4);
    auto rows = rig.game().ButtonTable;
    return std::vector<ButtonRecord>(rows.begin() + 1, rows.begin() + 101);
  };
  auto same = [](const std::vector<ButtonRecord>& a, const std::vector<ButtonRecord>& b) {
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].x1 != b[i].x1 || a[i].y1 != b[i].y1 || a[i].x2 != b[i].x2 || a[i].y2 != b[i].y2) return false;
    return true;
  };
  auto shortWatch = firstBoard(1, 7);
  EXPECT_TRUE(same(shortWatch, firstBoard(9.5, 7)));
  EXPECT_FALSE(same(shortWatch, firstBoard(1, 8)));

  // What tools/board_layout tells the window test: the first board laid out on its own.
  HeadlessBackend backend;
  Machine machine(backend, MachineOptions{std::filesystem::temp_directory_path(), 7});
  Game alone(machine);
  machine.startBoardSequence();
  layOutButtons(alone);
  EXPECT_TRUE(same(shortWatch, std::vector<ButtonRecord>(alone.ButtonTable.begin() + 1, alone.ButtonTable.begin() + 101)));
}

}  // namespace
}  // namespace zv
