// Presses reach the file as they happen, and a board whose program died gets its row at the next
// start; a board's start is taken when it starts.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "results/history.h"
#include "platform/host/system_time.h"
#include "results/write_through.h"
#include "tests/support/rig.h"
#include "tests/support/scratch.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

std::vector<std::vector<std::string>> dataRows(const fs::path& file) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(test::readAll(file));
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) rows.push_back(splitCsv(line));
  return rows;
}

bool boardShown(Rig& rig) {
  const ButtonRecord& b = rig.game().ButtonTable[100];
  return rig.game().events.inPlay() && b.x2 > 0 && rig.screen().readPixel(b.x1 + 1, b.y1 + 1) == 15;
}

void toFirstBoard(Rig& rig) {
  rig.start();
  rig.run(2);
  rig.type("x");
  rig.run(3);
  rig.type("P");
  rig.runUntil([&] { return boardShown(rig); }, 10);
}

void clickNumber(Rig& rig, int n) {
  const ButtonRecord& b = rig.game().ButtonTable[static_cast<size_t>(n)];
  rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
}

TEST(WriteThrough, ABoardWhoseProgramDiedGetsAnInterruptedRowFromItsPresses) {
  fs::path dir = test::freshDir("through", "killed");
  copyPictureFiles({}, dir);
  pid_t child = ::fork();
  if (child == 0) {
    RigOptions o;
    o.directory = dir;
    Rig rig(o);
    toFirstBoard(rig);
    for (int n = 1; n <= 5; ++n) clickNumber(rig, n);
    clickNumber(rig, 9);  // a wrong press
    rig.run(1);
    std::_Exit(0);  // dies as if killed: no destructor, no row
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));

  // Every press is on disk already; the board has no row yet.
  auto presses = dataRows(dir / kPressLogFile);
  ASSERT_EQ(presses.size(), 6u);
  EXPECT_FALSE(fs::exists(dir / kHistoryFile));

  for (int start = 0; start < 2; ++start) {  // a second start adds nothing
    RigOptions o;
    o.directory = dir;
    Rig rig(o);
    rig.start();
    rig.run(2);
  }
  auto rows = dataRows(dir / kHistoryFile);
  ASSERT_EQ(rows.size(), 1u);
  std::string line = test::readAll(dir / kHistoryFile).substr(historyHeader().size());
  auto row = parseHistoryRow(line.substr(0, line.size() - 2), HistoryForm::Current);
  ASSERT_TRUE(row) << line;
  EXPECT_EQ(row->outcome, "interrupted");
  EXPECT_EQ(row->found, 5);
  EXPECT_EQ(row->wrongPresses, 1);
  EXPECT_EQ(row->board, presses[0][2]);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(std::to_string(row->findMillis[n]), presses[n][4]) << "ms_" << n + 1;
  EXPECT_EQ(row->findMillis[5], -1);
  EXPECT_EQ(row->level, 1);
  EXPECT_GT(row->totalSeconds, 0);
  EXPECT_LE(row->started, row->ended);
  EXPECT_EQ(dataRows(dir / kPressLogFile).size(), 6u);
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".zurnalas-")) << "a journal was left";
  fs::remove_all(dir);
}

// What the journal says of the board in play must make a row at any moment, also between its
// build and its clock's start, while the game still holds the last board's finds.
TEST(WriteThrough, TheJournalsBoardLinesMakeRowsAfterABoardWithFinds) {
  Rig rig;
  toFirstBoard(rig);
  for (int n = 1; n <= 3; ++n) clickNumber(rig, n);
  rig.type("K");
  rig.runUntil([&] { return boardShown(rig) && rig.game().level == 2; }, 10);
  std::istringstream journal(test::readAll(rig.directory() / journalName(rig.game().study.session)));
  int boardLines = 0;
  for (std::string line; std::getline(journal, line);) {
    if (!line.starts_with("board,")) continue;
    ++boardLines;
    std::string row = line.substr(line.find(',', 6) + 1);
    row.pop_back();  // the CR
    auto parsed = parseHistoryRow(row, HistoryForm::Current);
    ASSERT_TRUE(parsed) << row;
    EXPECT_EQ(parsed->level, 2);
    EXPECT_EQ(parsed->found, 0);
  }
  EXPECT_EQ(boardLines, 2);  // when built, and when its clock started
}

TEST(WriteThrough, TheStartIsTakenWhenTheBoardStartsWhateverTheWallClockDoes) {
  Rig rig;
  toFirstBoard(rig);
  double startUnix = rig.game().events.timer().startUnix;
  clickNumber(rig, 1);
  rig.backend().shiftWallClock(-2 * 3600);  // set back two hours in the middle of the board
  rig.type("K");
  rig.run(1);
  auto rows = dataRows(rig.directory() / kHistoryFile);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], isoLocalTime(startUnix));
}

}  // namespace
}  // namespace zv
