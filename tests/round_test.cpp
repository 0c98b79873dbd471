// The round loop of one board: finds in order, wrong and empty presses, keys at the pointer,
// the pressed looks, the hint key, the game clock and the hit tests.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/buttons.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/pc/numeric.h"
#include "session/board_results.h"
#include "session/round.h"
#include "tests/support/rig.h"
#include "tests/support/bench.h"

namespace zv {
namespace {

constexpr int kSplit = 0, kSpiral = 1;

struct Point {
  int x, y;
};

Point centreOf(const ButtonRecord& r) { return {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2}; }

std::vector<uint8_t> pixelsOf(const Screen& s, int x1, int y1, int x2, int y2) {
  std::vector<uint8_t> out;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) out.push_back(static_cast<uint8_t>(s.readPixel(x, y)));
  return out;
}

std::vector<uint8_t> buttonPixels(const Screen& s, const ButtonRecord& r) {
  return pixelsOf(s, r.x1, r.y1, r.x2, r.y2);
}

// Text cells of row 1 from `first` to `last`, as pixels.
std::vector<uint8_t> topRowCells(const Screen& s, int first, int last) {
  return pixelsOf(s, (first - 1) * kCellWidth, 0, last * kCellWidth - 1, kCellHeight - 1);
}

// The same cells of a fresh screen with `text` printed at row 1, column `column`.
std::vector<uint8_t> printedCells(const std::string& text, int column, int colour, int first, int last) {
  Screen ref;
  ref.setGraphicsMode();
  ref.setTextColour(colour);
  ref.moveCursor(1, column);
  ref.printText(text, true);
  return topRowCells(ref, first, last);
}

// A board drawn and in play: only what the round needs (graphics mode, the menu rows, a board).
class RoundRig {
 public:
  explicit RoundRig(int level = 1, int layout = kSplit, RigOptions options = {}) : rig(std::move(options)) {
    rig.start([this, level, layout](Game& g) {
      g.scr.setGraphicsMode();
      writeFixedRows(g, 101, 109);
      g.level = level;
      g.layoutMode = static_cast<int16_t>(layout);
      buildBoard(g);
      built = true;
      playBoard(g);
      returned = true;
    });
    EXPECT_TRUE(rig.runUntil([this] { return built.load(); }, 120));
    rig.run(0.2);  // the round starts
  }

  Game& g() { return rig.game(); }
  const ButtonRecord& row(int n) { return g().ButtonTable[static_cast<size_t>(n)]; }
  Point centre(int n) { return centreOf(row(n)); }
  // A point of button n outside the quit dialog's yes area, where any key would quit.
  Point awayFromYes(int n) {
    const ButtonRecord& b = row(n);
    for (int y = b.y1 + 1; y < b.y2; ++y)
      for (int x = b.x1 + 1; x < b.x2; ++x)
        if (!(x > 210 && x < 254 && y > 170 && y < 196)) return {x, y};
    return centre(n);
  }
  // Held longer than the clock tick the idle game may be waiting for, so the press is always
  // read while the button is still down.
  void click(Point p) {
    rig.move(p.x, p.y);
    rig.setButtons(1);
    rig.run(0.1);
    rig.setButtons(0);
    rig.run(0.1);
  }
  void clickNumber(int n) { click(centre(n)); }
  void keyAt(Point p, const std::string& key) {
    rig.move(p.x, p.y);
    rig.run(0.05);
    rig.key(key);
    rig.run(0.1);
  }
  bool boardOver() { return rig.runUntil([this] { return returned.load(); }, 2); }

  Rig rig;
  std::atomic<bool> built{false};
  std::atomic<bool> returned{false};
};

// Where no number button lies in the split layout (x 80-610, y 30-440), away from the tab.
constexpr Point kEmptySpot{40, 300};
// Inside game-menu entry 1 (row 102) while no menu is open, and outside every number button.
constexpr Point kHiddenMenuEntry{60, 66};

struct CompletionCase {
  const char* name;
  int level;
  int layout;
  double startClock;
};

void PrintTo(const CompletionCase& c, std::ostream* os) { *os << c.name; }

class CompleteBoard : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(CompleteBoard, EveryNumberInOrderFindsAllHundred) {
  const CompletionCase& c = GetParam();
  RigOptions options;
  options.startClock = c.startClock;
  RoundRig r(c.level, c.layout, options);
  for (int n = 1; n <= 100; ++n) {
    r.clickNumber(n);
    ASSERT_EQ(r.g().round.foundCount, n) << "after clicking number " << n;
  }
  ASSERT_TRUE(r.boardOver());
  Game& g = r.g();
  EXPECT_EQ(g.round.nextNumber, 101);
  const BoardRecord& record = boardResults(g).record();
  EXPECT_EQ(record.wrongPresses, 0);
  EXPECT_TRUE(record.hintFinds.empty());
  for (int n = 1; n <= 100; ++n) {
    EXPECT_GT(g.FoundTimes[static_cast<size_t>(n)], g.FoundTimes[static_cast<size_t>(n - 1)]) << n;
    EXPECT_GT(record.findMillis[static_cast<size_t>(n)], record.findMillis[static_cast<size_t>(n - 1)]) << n;
  }
  // A click every 0.2 s: the board took about twenty seconds, by either clock.
  EXPECT_NEAR(g.FoundTimes[100], 20.2, 0.5);
  EXPECT_NEAR(record.findMillis[100], 1000.0 * g.FoundTimes[100], 100);
  // The count reads 100 in columns 77-79, blanks in 76 and 80.
  EXPECT_EQ(topRowCells(r.rig.screen(), 76, 80), printedCells(" 100 ", 76, 15, 76, 80));
}

INSTANTIATE_TEST_SUITE_P(Boards, CompleteBoard,
                         ::testing::Values(CompletionCase{"Level1Split", 1, kSplit, 10 * 3600.0},
                                           CompletionCase{"Level1Spiral", 1, kSpiral, 10 * 3600.0},
                                           CompletionCase{"Level10Split", 10, kSplit, 10 * 3600.0},
                                           CompletionCase{"Level10Spiral", 10, kSpiral, 10 * 3600.0},
                                           // the clock passes midnight during the board: the find
                                           // times still rise, so the graphs never see a negative one
                                           CompletionCase{"AcrossMidnight", 1, kSplit, 86400.0 - 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Round, PressesOffTheSoughtNumberCountNothing) {
  RoundRig r;
  Game& g = r.g();
  const ButtonRecord b = r.row(1);
  Point mid = r.centre(1);
  auto before = pixelsOf(r.rig.screen(), 0, 16, kScreenWidth - 1, kScreenHeight - 1);
  const Point nothing[] = {
      {b.x1, mid.y},       // the outline of the sought button
      {mid.x, b.y2},       // its bottom line, shared with the button below
      {b.x1, b.y1},        // a corner
      kEmptySpot,          // no button at all
      kHiddenMenuEntry,    // a menu entry while no menu is open
  };
  for (Point p : nothing) {
    r.click(p);
    EXPECT_EQ(g.round.foundCount, 0) << p.x << "," << p.y;
    EXPECT_EQ(boardResults(g).record().wrongPresses, 0) << p.x << "," << p.y;
  }
  EXPECT_EQ(pixelsOf(r.rig.screen(), 0, 16, kScreenWidth - 1, kScreenHeight - 1), before);
  float timeBefore = g.FoundTimes[1];
  r.clickNumber(5);
  EXPECT_EQ(g.round.foundCount, 0);
  EXPECT_EQ(g.round.nextNumber, 1);
  EXPECT_EQ(boardResults(g).record().wrongPresses, 1);
  EXPECT_EQ(g.FoundTimes[1], timeBefore);

  // Held down over empty board, then slid onto the sought number: found while still held.
  r.rig.move(kEmptySpot.x, kEmptySpot.y);
  r.rig.setButtons(1);
  r.rig.run(0.3);
  r.rig.move(mid.x, mid.y);
  r.rig.run(0.1);
  EXPECT_EQ(g.round.foundCount, 1);
  r.rig.setButtons(0);
  r.rig.run(0.1);
  EXPECT_EQ(g.round.foundCount, 1);
  EXPECT_FALSE(r.returned);
}

// However a press on nothing is made, the code it leaves names no command of any screen, so no
// check that follows the hit test can take it for "to the start screen".
TEST(Round, AMissNeverLeadsToTheStartScreen) {
  RoundRig r;
  Game& g = r.g();
  auto expectNoCommand = [&](const char* what) {
    EXPECT_FALSE(g.CommandCode >= kFirstNumber && g.CommandCode <= cmd::kNoStartButton)
        << what << ": " << g.CommandCode;
  };
  r.click(kEmptySpot);
  expectNoCommand("a click on no button");
  r.click(kHiddenMenuEntry);
  expectNoCommand("a click on a menu entry while no menu is open");
  r.keyAt(kEmptySpot, "v");  // the menu's key for the start screen, here a press at the pointer
  expectNoCommand("a key on no button");
  r.keyAt(kHiddenMenuEntry, "V");
  expectNoCommand("a key on a hidden menu entry");
  r.rig.move(kEmptySpot.x, kEmptySpot.y);
  r.rig.setButtons(1);
  r.rig.run(0.5);
  expectNoCommand("the left button held on no button");
  r.rig.setButtons(0);
  r.rig.run(0.1);

  EXPECT_FALSE(r.returned);
  EXPECT_EQ(g.toStartScreen, 0);
  EXPECT_EQ(g.round.boardOutcome, "");
  ASSERT_EQ(boardResults(g).record().pressLog.size(), 5u);
  for (const PressRecord& p : boardResults(g).record().pressLog) {
    EXPECT_EQ(p.result, "miss");
    EXPECT_EQ(p.under, "");
  }
  r.clickNumber(1);
  EXPECT_EQ(g.round.foundCount, 1) << "the board goes on";
}

TEST(Round, PressedLookWhileHeldAndTheFaceRestoredAfter) {
  RoundRig r;
  Game& g = r.g();
  const ButtonRecord b = r.row(1);
  Point p = r.centre(1);
  auto before = buttonPixels(r.rig.screen(), b);
  r.rig.move(p.x, p.y);
  r.rig.setButtons(1);
  r.rig.run(0.1);
  EXPECT_EQ(g.round.foundCount, 1);  // counted at the press, before the release
  const Screen& s = r.rig.screen();
  EXPECT_EQ(s.readPixel(b.x1 + 1, p.y), 8);  // sunken: dark at the left,
  EXPECT_EQ(s.readPixel(b.x2 - 1, p.y), 15);  // white at the right
  r.rig.setButtons(0);
  r.rig.run(0.1);
  EXPECT_EQ(buttonPixels(r.rig.screen(), b), before);
}

TEST(Round, AnyKeyCountsAsAPressAtThePointer) {
  RoundRig r;
  Game& g = r.g();
  // Esc asks to quit first; "n" declines, and the Esc still presses at the pointer.
  const std::vector<std::vector<std::string>> keys = {
      {"a"}, {"z"}, {" "}, {"\r"}, {std::string("\0K", 2)}, {"1"}, {"\x1b", "n"}};
  int n = 0;
  for (const auto& sequence : keys) {
    ++n;
    Point p = r.awayFromYes(n);
    r.rig.move(p.x, p.y);
    r.rig.run(0.05);
    for (const std::string& k : sequence) {
      r.rig.key(k);
      r.rig.run(0.2);
    }
    ASSERT_EQ(g.round.foundCount, n) << "key " << sequence.front();
  }
  // "*" presses too, and switches the pressed look; again to switch it back.
  EXPECT_EQ(g.pressHighlight, 1);
  r.keyAt(r.centre(++n), "*");
  EXPECT_EQ(g.round.foundCount, n);
  EXPECT_EQ(g.pressHighlight, -1);
  r.keyAt(kEmptySpot, "*");
  EXPECT_EQ(g.pressHighlight, 1);
  EXPECT_EQ(boardResults(g).record().wrongPresses, 0);
  // A key on a wrong number is a wrong press.
  r.keyAt(r.centre(n + 2), "x");
  EXPECT_EQ(boardResults(g).record().wrongPresses, 1);
  EXPECT_EQ(g.round.foundCount, n);
  // "k" ends the board at once, even on the sought number.
  r.keyAt(r.centre(n + 1), "k");
  ASSERT_TRUE(r.boardOver());
  EXPECT_EQ(g.round.foundCount, n);
  EXPECT_EQ(g.level, 1);
  EXPECT_EQ(g.toStartScreen, 0);
}

// A key given together with the move before it presses where the move went, at whatever device
// read of the poll step the two arrive (the pauses between them fall on different reads).
TEST(Round, KeyRightAfterAMovePressesWhereThePointerWent) {
  RoundRig r;
  Game& g = r.g();
  for (int n = 1; n <= 100; ++n) {
    Point p = r.centre(n);
    r.rig.move(p.x, p.y);
    r.rig.key("x");
    r.rig.run(0.05 + 0.0007 * n);
    ASSERT_EQ(g.round.foundCount, n) << "the key after the move to number " << n;
  }
  EXPECT_EQ(boardResults(g).record().wrongPresses, 0);
  ASSERT_TRUE(r.boardOver());
}

TEST(Round, HintKeyFindsTheSoughtNumberOnce) {
  RoundRig r;
  Game& g = r.g();
  EXPECT_EQ(g.round.hintKey, kHintDisarmed);
  g.round.hintKey = "Q";
  r.keyAt(kEmptySpot, "q");
  EXPECT_EQ(g.round.foundCount, 1);  // found at once; the button is held down
  EXPECT_EQ(g.round.hintKey, "Q");
  r.keyAt(kEmptySpot, "Q");  // ends the hold
  EXPECT_NE(g.round.hintKey, "Q");
  // Used up: neither the letter nor Ctrl+A presses the sought number again.
  r.keyAt(kEmptySpot, "q");
  r.keyAt(kEmptySpot, "\x01");
  EXPECT_EQ(g.round.foundCount, 1);
  EXPECT_EQ(boardResults(g).record().wrongPresses, 0);

  // Armed anew, with the pointer on the next number: a click that ends the hold presses there.
  g.round.hintKey = "Q";
  Point next = r.centre(3);
  r.keyAt(next, "q");
  EXPECT_EQ(g.round.foundCount, 2);
  r.click(next);
  EXPECT_EQ(g.round.foundCount, 3);
  EXPECT_EQ(boardResults(g).record().hintFinds, (std::vector<int>{1, 2}));
  EXPECT_LT(g.FoundTimes[1], g.FoundTimes[2]);
  EXPECT_FALSE(r.returned);
}

TEST(Round, BoardStartResetsTheRecordsAndDisarmsTheHint) {
  Rig rig;
  std::atomic<bool> playing{false};
  rig.start([&](Game& g) {
    g.scr.setGraphicsMode();
    writeFixedRows(g, 101, 109);
    g.level = 1;
    buildBoard(g);
    g.round.hintKey = "Q";
    boardResults(g).record().wrongPresses = 7;
    boardResults(g).record().hintFinds = {4};
    boardResults(g).record().findMillis.fill(5);
    g.round.foundCount = 42;
    playing = true;
    playBoard(g);
  });
  ASSERT_TRUE(rig.runUntil([&] { return playing.load(); }, 120));
  rig.run(0.2);
  Game& g = rig.game();
  EXPECT_EQ(g.round.hintKey, kHintDisarmed);
  EXPECT_EQ(boardResults(g).record().wrongPresses, 0);
  EXPECT_TRUE(boardResults(g).record().hintFinds.empty());
  EXPECT_EQ(boardResults(g).record().findMillis[50], 0);
  EXPECT_EQ(g.round.foundCount, 0);
  EXPECT_EQ(g.round.nextNumber, 1);
}

// ---- The game clock ----

struct Bench : test::Bench {
  explicit Bench(double startClock) : test::Bench({.startClock = startClock, .timeLimit = 60}) {}
};

std::string clockText(int h, int m, int s) {
  return " " + std::to_string(h) + " : " + std::to_string(m) + " : " + std::to_string(s) + " ";
}

struct ClockCase {
  const char* name;
  double startClock;
  float boardAge;  // seconds the board has run at the first reading
  int h, m, s;     // a time the display must show during the next three seconds
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class GameClock : public ::testing::TestWithParam<ClockCase> {};

// Walks the clock for three seconds: the text changes only in the first 0.06 s of a second,
// and then shows the board's elapsed time.
TEST_P(GameClock, RefreshesInTheFirstTickOfEachSecond) {
  const ClockCase& c = GetParam();
  Bench b(c.startClock);
  Game& g = b.g;
  g.round.roundStart = g.m.timerSeconds() - c.boardAge;
  if (g.round.roundStart < 0) g.round.roundStart += 86400;
  const double end = b.backend.now() + 3;
  std::set<int> seconds;  // whole seconds of the clock in which the text was refreshed
  bool shown = false;
  auto previous = topRowCells(g.scr, 1, 16);
  while (b.backend.now() < end) {
    updateClock(g);
    auto cells = topRowCells(g.scr, 1, 16);
    float fraction = g.round.clockNow - std::floor(g.round.clockNow);
    if (fraction < 0.06f) {
      double e = static_cast<double>(g.round.clockNow) - g.round.roundStart;
      if (e < 0) e += 86400;
      int whole = static_cast<int>(std::floor(e));
      std::string text = clockText(whole / 3600, whole / 60 % 60, whole % 60);
      // Printed over the last text without clearing it: only its own cells are known.
      int width = static_cast<int>(text.size());
      ASSERT_EQ(topRowCells(g.scr, 1, width), printedCells(text, 1, 7, 1, width)) << "showing" << text;
      seconds.insert(static_cast<int>(std::floor(g.round.clockNow)));
      shown = shown || text == clockText(c.h, c.m, c.s);
    } else {
      ASSERT_EQ(cells, previous) << "redrawn at " << g.round.clockNow;
    }
    previous = cells;
  }
  EXPECT_GE(seconds.size(), 3u);
  EXPECT_TRUE(shown) << clockText(c.h, c.m, c.s);
}

INSTANTIATE_TEST_SUITE_P(Times, GameClock,
                         ::testing::Values(ClockCase{"TwelveMinutesFive", 10 * 3600.0 + 0.3, 724.5f, 0, 12, 5},
                                           ClockCase{"OneHour", 10 * 3600.0 + 0.7, 3599.5f, 1, 0, 0},
                                           // started before midnight, read after it
                                           ClockCase{"AcrossMidnight", 86400.0 - 0.8, 1.0f, 0, 0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A board nobody touches: the clock text is refreshed in the first tick of every second, yet
// reprinting the same text is no work for the machine, so it sleeps from tick to tick.
TEST(Round, AWaitingBoardSleepsBetweenTicks) {
  RoundRig r;
  HeadlessBackend& be = r.rig.backend();
  const double seconds = 10;
  const int64_t wakeUps = be.wakeUps(), reads = be.awakeReads();
  auto clockBefore = topRowCells(r.g().scr, 1, 16);
  r.rig.run(seconds);
  const double ticks = seconds * kTicksPerSecond;
  const double wakeUpsPerTick = static_cast<double>(be.wakeUps() - wakeUps) / ticks;
  const double readsPerTick = static_cast<double>(be.awakeReads() - reads) / ticks;
  EXPECT_GE(wakeUpsPerTick, 0.9);
  EXPECT_LE(wakeUpsPerTick, 3.0);
  // A spinning tick would make thousands of reads.
  EXPECT_LE(readsPerTick, 40.0);
  EXPECT_NE(topRowCells(r.g().scr, 1, 16), clockBefore) << "the clock went on";
  EXPECT_FALSE(r.rig.ended());
}

// ---- Hit tests and the pressed looks, on a table of a few rows ----

TEST(HitTests, RangesAndWhatNoHitGives) {
  Bench b(36000);
  Game& g = b.g;
  writeFixedRows(g, 101, 109);
  g.ButtonTable[5] = {9, 10, 60, 40, 100};      // under the menu tab (x 5-44, y 50-152)
  g.ButtonTable[100] = {3, 400, 300, 450, 350};
  struct Case {
    float x, y;
    int board, menus;
  };
  constexpr int kMiss = cmd::kMiss;
  const Case cases[] = {
      {20, 80, 5, 101},       // number and tab overlap: the board scan takes the number first
      {20, 130, 101, 101},    // the tab alone
      {425, 325, 100, 100},   // number 100 is in both ranges
      {100, 66, kMiss, 102},  // "Is naujo": a menu entry is no button of the board
      {200, 130, kMiss, 109}, // "Ivada"
      {100, 200, kMiss, 106}, // "Baigti" answers below its image, down to y 220
      {40, 80, 101, 101},     // row 5's right edge: the tab beside it
      {44, 130, kMiss, 110},  // the tab's right edge: no row
      {600, 20, kMiss, 110},  // nothing at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hitTestBoard(g, c.x, c.y), c.board) << c.x << "," << c.y;
    EXPECT_EQ(g.CommandCode, c.board);
    EXPECT_EQ(hitTestMenus(g, c.x, c.y), c.menus) << c.x << "," << c.y;
    EXPECT_EQ(g.CommandCode, c.menus);
  }
}

struct LookCase {
  const char* name;
  int highlight;
  int tint;
};

void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

class PressedLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(PressedLook, FaceMovesOneRightAndDownInASunkenFrame) {
  const LookCase& c = GetParam();
  Bench b(36000);
  Game& g = b.g;
  Screen& s = g.scr;
  const ButtonRecord r{1, 100, 120, 160, 170};
  g.ButtonTable[7] = r;
  for (int y = r.y1; y <= r.y2; ++y)
    for (int x = r.x1; x <= r.x2; ++x) s.setPixel(x, y, (3 * x + y) % 16);
  s.drawBox(r.x1, r.y1, r.x2, r.y2, 0);
  drawButtonFrame(g, r.x1, r.y1, r.x2, r.y2);
  Screen before = s;
  g.CommandCode = 7;
  g.pressHighlight = c.highlight;
  g.round.pressColour = c.tint;
  showPressed(g);
  for (int y = r.y1 + 3; y <= r.y2 - 3; ++y)
    for (int x = r.x1 + 3; x <= r.x2 - 3; ++x) {
      int old = before.readPixel(x - 1, y - 1);
      int expect = c.highlight == 1 ? (old & c.tint) : old;
      ASSERT_EQ(s.readPixel(x, y), expect) << x << "," << y;
    }
  for (int y = r.y1 + 2; y <= r.y2 - 2; ++y) {
    EXPECT_EQ(s.readPixel(r.x1 + 1, y), 8);
    EXPECT_EQ(s.readPixel(r.x1 + 2, y), 7);
    EXPECT_EQ(s.readPixel(r.x2 - 1, y), 15);
  }
  for (int x = r.x1 + 2; x <= r.x2 - 1; ++x) EXPECT_EQ(s.readPixel(x, r.y2 - 1), 15);
  EXPECT_EQ(s.readPixel(r.x1 + 5, r.y1 + 1), 8);
  EXPECT_EQ(pixelsOf(s, 0, 0, 639, r.y1 - 1), pixelsOf(before, 0, 0, 639, r.y1 - 1));
  showReleased(g);
  EXPECT_EQ(pixelsOf(s, 0, 0, 639, 479), pixelsOf(before, 0, 0, 639, 479));
}

INSTANTIATE_TEST_SUITE_P(Looks, PressedLook,
                         ::testing::Values(LookCase{"Found", 1, 2}, LookCase{"Wrong", 1, 1},
                                           LookCase{"MenuTab", 1, 7}, LookCase{"Plain", -1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv
