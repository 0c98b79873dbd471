// The button table: the hit rule and its scans, the fixed rows, the two layouts and the shuffle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "board/buttons.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"

namespace zv {
namespace {

// A game whose random sequence starts from `seed`.
struct Table {
  explicit Table(uint64_t seed = 1)
      : machine(backend, MachineOptions{std::filesystem::temp_directory_path(), seed}), g(machine) {
    // The argument does not matter here: with a seed in the options the sequence starts from that
    // seed, whatever number is passed. Two tables with the same seed therefore draw the same
    // values.
    g.m.seedRandom(0);
  }
  // The order of these members matters. They are built top to bottom, the machine takes the
  // backend and the game takes the machine, and they are destroyed in reverse.
  HeadlessBackend backend;
  Machine machine;
  Game g;
};

// The comparisons are strict, so rectangles that merely share an edge do not overlap: with a.x2 =
// 139 and b.x1 = 139, b.x1 < a.x2 is false.
bool overlap(const ButtonRecord& a, const ButtonRecord& b) {
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

std::string describe(int row, const ButtonRecord& b) {
  return "row " + std::to_string(row) + " (" + std::to_string(b.x1) + "," + std::to_string(b.y1) + ")-(" +
         std::to_string(b.x2) + "," + std::to_string(b.y2) + ")";
}

// No overlap, no side under `minSide`, and every row inside the box.
void expectSoundLayout(const Game& g, int left, int top, int right, int bottom, int minSide) {
  // Layout buttons live in rows 1 to 100. Row 0 and the fixed rows above 100 stay out of the
  // check.
  for (int i = 1; i <= 100; ++i) {
    const ButtonRecord& a = g.ButtonTable[i];
    SCOPED_TRACE(describe(i, a));
    EXPECT_GE(a.x2 - a.x1, minSide);
    EXPECT_GE(a.y2 - a.y1, minSide);
    EXPECT_GE(a.x1, left);
    EXPECT_LE(a.x2, right);
    EXPECT_GE(a.y1, top);
    EXPECT_LE(a.y2, bottom);
    // Starting at i + 1 compares each pair once and keeps a row from being tested against itself.
    for (int j = i + 1; j <= 100; ++j)
      EXPECT_FALSE(overlap(a, g.ButtonTable[j])) << describe(j, g.ButtonTable[j]);
  }
}

// ---- Hit rule and scans ----

TEST(ButtonHitRule, PointsAgainstFixedRows) {
  Table t;
  writeFixedRows(t.g, 111, 129);
  struct Case {
    float x, y;
    int expected;
    const char* what;
  } cases[] = {
      {80, 40, 111, "inside the first top button"},
      {27, 40, 130, "on the left border"},
      {80, 22, 130, "on the top border"},
      {139, 40, 130, "on the edge shared by 111 and 112"},
      {139.5f, 40, 112, "just past the shared edge"},
      {200, 40, 112, "inside the second top button"},
      {300, 127, 117, "row 116's bottom line lies inside row 117"},
      {300, 126, 116, "row 117's top line lies inside row 116"},
      {606, 446, 122, "the face"},
      {600, 300, 130, "on no button"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A scan that finds nothing returns one past its last row, hence 130 for the range 111 to 129.
    // Border points belong to no button, so x = 139 misses both 111 and 112.
    EXPECT_EQ(scanButtons(t.g, 111, 129, c.x, c.y), c.expected);
  }
}

TEST(ButtonHitRule, ZeroRowsHoldNoPoint) {
  Table t;
  writeFixedRows(t.g, 101, 129);
  // Rows 100 and 110 are zero here; (0, 0) is on their degenerate outline.
  EXPECT_EQ(scanButtons(t.g, 110, 110, 0, 0), 111);
  // Both corners of a zero row are (0, 0), and a point on the outline is not inside, so even that
  // point misses.
  EXPECT_FALSE(insideButton(t.g.ButtonTable[0], 0, 0));
  // The scan passes the zero row 100 and goes on to row 101, whose rectangle (5,50)-(44,152) holds
  // (30, 100).
  EXPECT_EQ(scanButtons(t.g, 100, 109, 30, 100), 101);
}

// ---- Fixed rows ----

TEST(ButtonFixedRows, WritesOnlyTheAskedRowsAndNeverRow110) {
  Table t;
  // 777 marks rows that must stay untouched: the neighbours on either side of the range 102 to
  // 106, and row 110.
  t.g.ButtonTable[101].x1 = 777;
  t.g.ButtonTable[107].x1 = 777;
  t.g.ButtonTable[110].x1 = 777;
  writeFixedRows(t.g, 102, 106);
  EXPECT_EQ(t.g.ButtonTable[101].x1, 777);
  EXPECT_EQ(t.g.ButtonTable[107].x1, 777);
  const ButtonRecord& r106 = t.g.ButtonTable[106];
  EXPECT_EQ((std::array<int, 5>{r106.serial, r106.x1, r106.y1, r106.x2, r106.y2}),
            (std::array<int, 5>{0, 50, 180, 153, 221}));

  writeFixedRows(t.g, 101, 129);
  // The range 101 to 129 spans row 110, yet the marker survives, so the writer has to step over
  // that row.
  EXPECT_EQ(t.g.ButtonTable[110].x1, 777);
  const ButtonRecord& r101 = t.g.ButtonTable[101];
  EXPECT_EQ((std::array<int, 4>{r101.x1, r101.y1, r101.x2, r101.y2}), (std::array<int, 4>{5, 50, 44, 152}));
  for (int row : {101, 109, 111, 122, 129}) {
    const ButtonRecord& b = t.g.ButtonTable[row];
    SCOPED_TRACE(describe(row, b));
    EXPECT_LT(b.x1, b.x2);
    EXPECT_LT(b.y1, b.y2);
  }
  // Rows 100 and 130 border the written range. The table began zeroed, so a nonzero x2 would
  // reveal a write past either end.
  EXPECT_EQ(t.g.ButtonTable[100].x2, 0);
  EXPECT_EQ(t.g.ButtonTable[130].x2, 0);
}

// ---- Spiral layout ----

TEST(SpiralLayout, EveryFinishedLayoutIsSoundAndStartsAtTheCentre) {
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Table t(seed);
    spiralLayout(t.g);
    const ButtonRecord& first = t.g.ButtonTable[1];
    EXPECT_EQ(first.x1, 287);
    EXPECT_EQ(first.y1, 225);
    for (int i = 1; i <= 100; ++i) EXPECT_EQ(t.g.ButtonTable[i].serial, i);
    expectSoundLayout(t.g, 10, 16, 620, 479, 20);
    // Stops at the first bad seed, so its messages are not buried under those of later seeds.
    if (HasFailure()) return;
  }
}

TEST(SpiralLayout, NeighboursShareEdges) {
  // The second button stands right of the first, taller, on the same bottom line.
  Table t(7);
  spiralLayout(t.g);
  const ButtonRecord& a = t.g.ButtonTable[1];
  const ButtonRecord& b = t.g.ButtonTable[2];
  EXPECT_EQ(b.x1, a.x2);
  EXPECT_EQ(b.y2, a.y2);
  // y grows downwards, so with equal bottom lines the smaller y1 belongs to the taller button.
  EXPECT_LT(b.y1, a.y1);
  // Every button touches the one made before it along a shared edge.
  for (int i = 2; i <= 100; ++i) {
    const ButtonRecord& p = t.g.ButtonTable[i - 1];
    const ButtonRecord& q = t.g.ButtonTable[i];
    bool touches = q.x1 == p.x2 || q.x2 == p.x1 || q.y1 == p.y2 || q.y2 == p.y1;
    EXPECT_TRUE(touches) << describe(i - 1, p) << " " << describe(i, q);
  }
}

// Returns the lowest such seed, or nothing if all 500 succeed at once. A fresh table per seed
// makes the attempt start at the beginning of that seed's sequence.
std::optional<uint64_t> seedWhoseFirstAttemptFails() {
  for (uint64_t seed = 1; seed <= 500; ++seed) {
    Table t(seed);
    if (!spiralAttempt(t.g)) return seed;
  }
  return std::nullopt;
}

TEST(SpiralLayout, AnAttemptOutOfBoundsIsThrownAwayWholeAndRedrawn) {
  std::optional<uint64_t> seed = seedWhoseFirstAttemptFails();
  ASSERT_TRUE(seed) << "no seed in 1..500 has a failing first attempt";

  // The layout must equal the first good attempt of the same random sequence, made afresh.
  Table manual(*seed);
  // Counts the attempt that ends the loop as well. The seed was picked because its first attempt
  // fails, so the total must reach at least 2.
  int attempts = 1;
  while (!spiralAttempt(manual.g)) ++attempts;
  EXPECT_GE(attempts, 2);

  // The same seed replays the same draws. The rows match only if the layout carries on through the
  // sequence after a failure, without reseeding or drawing extra numbers in between.
  Table layout(*seed);
  spiralLayout(layout.g);
  for (int i = 1; i <= 100; ++i) {
    const ButtonRecord& a = layout.g.ButtonTable[i];
    const ButtonRecord& b = manual.g.ButtonTable[i];
    EXPECT_TRUE(a.serial == b.serial && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2)
        << describe(i, a) << " vs " << describe(i, b);
  }
  expectSoundLayout(layout.g, 10, 16, 620, 479, 20);
}

TEST(SpiralLayout, SomeThrownAwayAttemptLeavesOnlyItsLastButtonOutside) {
  // Bounds are tested for every button up to the last one: an attempt whose only offending
  // button is number 100 still fails.
  bool found = false;
  for (uint64_t seed = 1; seed <= 4000 && !found; ++seed) {
    Table t(seed);
    if (spiralAttempt(t.g)) continue;
    // The exact opposite of the box test used for finished layouts. A row left at zero also counts
    // as outside, because y1 = 0 is below 16.
    auto outside = [&](int i) {
      const ButtonRecord& b = t.g.ButtonTable[i];
      return b.y1 < 16 || b.y2 > 479 || b.x1 < 10 || b.x2 > 620;
    };
    bool earlierInside = true;
    for (int i = 3; i < 100; ++i) earlierInside = earlierInside && !outside(i);
    // Row 100 must be the sole offender among rows 3 to 100, so the failed result can be put down
    // to the last button.
    found = earlierInside && outside(100);
  }
  EXPECT_TRUE(found);
}

// ---- Split layout ----

TEST(SplitLayout, TilesTheBoxExactly) {
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Table t(seed);
    splitLayout(t.g);
    long sum = 0;
    for (int i = 1; i <= 100; ++i) {
      const ButtonRecord& b = t.g.ButtonTable[i];
      EXPECT_EQ(b.serial, i);
      sum += static_cast<long>(b.x2 - b.x1) * (b.y2 - b.y1);
    }
    // The box runs from (80, 30) to (610, 440), so its sides are 530 and 410 and its area is
    // 217300.
    EXPECT_EQ(sum, 530L * 410L);
    // Inside the box and pairwise disjoint with that total area: the box is tiled.
    expectSoundLayout(t.g, 80, 30, 610, 440, 1);
    if (HasFailure()) return;
  }
}

TEST(SplitLayout, TheLargestRowIsCutAndTiesGoToTheLowestRow) {
  Table t;
  auto& rows = t.g.ButtonTable;
  rows[1] = ButtonRecord{1, 0, 0, 10, 10};    // 100
  rows[2] = ButtonRecord{2, 0, 0, 20, 10};    // 200
  rows[3] = ButtonRecord{3, 0, 0, 10, 20};    // 200, a tie
  rows[4] = ButtonRecord{4, 0, 0, 15, 10};    // 150
  // The second argument is the last row considered, so here row 1 wins without competition.
  EXPECT_EQ(largestButton(t.g, 1), 1);
  EXPECT_EQ(largestButton(t.g, 4), 2);
  // Its area beats 200 by one, the smallest margin that can take the place of an earlier row.
  rows[5] = ButtonRecord{5, 0, 0, 201, 1};    // 201, strictly larger
  EXPECT_EQ(largestButton(t.g, 5), 5);
  EXPECT_EQ(largestButton(t.g, 4), 2) << "rows past n are not looked at";
}

TEST(SplitLayout, ASquareIsCutAcrossAndAWideRowDown) {
  struct Case {
    ButtonRecord row;
    bool across;
  } cases[] = {
      {{1, 100, 100, 200, 200}, true},   // square
      {{1, 100, 100, 180, 300}, true},   // tall
      {{1, 100, 100, 301, 300}, false},  // one pixel wider than tall
  };
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    for (const Case& c : cases) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " " + describe(1, c.row));
      Table t(seed);
      t.g.ButtonTable[1] = c.row;
      // Cuts row 1 in two: the first part stays in row 1 and the rest goes to row 7, which gets
      // its own number as serial.
      cutButton(t.g, 1, 7);
      const ButtonRecord& kept = t.g.ButtonTable[1];
      const ButtonRecord& made = t.g.ButtonTable[7];
      EXPECT_EQ(made.serial, 7);
      EXPECT_EQ(kept.serial, 1);
      // Sizes come from the original rectangle, since the cut has already shrunk row 1.
      int w = c.row.x2 - c.row.x1, h = c.row.y2 - c.row.y1;
      if (c.across) {
        // The upper part keeps the row; the cut lies 25 % to 45 % of the height down.
        EXPECT_EQ(made.y1, kept.y2);
        EXPECT_TRUE(kept.x1 == c.row.x1 && kept.y1 == c.row.y1 && kept.x2 == c.row.x2);
        EXPECT_TRUE(made.x1 == c.row.x1 && made.x2 == c.row.x2 && made.y2 == c.row.y2);
        // The limits round outwards to allow for whole pixels. A height of 200 gives 50 to 90; in
        // the wide case a width of 201 gives 50 to 91, as 45 % is 90.45.
        EXPECT_GE(kept.y2 - c.row.y1, h / 4);
        EXPECT_LE(kept.y2 - c.row.y1, (h * 45 + 99) / 100);
      } else {
        EXPECT_EQ(made.x1, kept.x2);
        EXPECT_TRUE(kept.x1 == c.row.x1 && kept.y1 == c.row.y1 && kept.y2 == c.row.y2);
        EXPECT_TRUE(made.y1 == c.row.y1 && made.x2 == c.row.x2 && made.y2 == c.row.y2);
        EXPECT_GE(kept.x2 - c.row.x1, w / 4);
        EXPECT_LE(kept.x2 - c.row.x1, (w * 45 + 99) / 100);
      }
    }
  }
}

// ---- Shuffle ----

TEST(ShuffleButtons, NoRectangleStaysInItsRowAndNoneIsLost) {
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Table t(seed);
    splitLayout(t.g);
    // 101 entries let the row number serve as the index; entry 0 is not checked.
    std::array<ButtonRecord, 101> before{};
    std::copy(t.g.ButtonTable.begin(), t.g.ButtonTable.begin() + 101, before.begin());
    shuffleButtons(t.g);
    std::array<bool, 101> seen{};
    for (int i = 1; i <= 100; ++i) {
      const ButtonRecord& b = t.g.ButtonTable[i];
      // These two are assertions that end the test, because the serial is used below as an index
      // into seen and before.
      ASSERT_GE(b.serial, 1);
      ASSERT_LE(b.serial, 100);
      EXPECT_NE(b.serial, i);
      // A hundred serials within 1 to 100 and without a repeat must include each number once, so
      // no rectangle is lost.
      EXPECT_FALSE(seen[b.serial]);
      seen[b.serial] = true;
      // The whole row travelled with its serial.
      const ButtonRecord& origin = before[b.serial];
      EXPECT_TRUE(b.x1 == origin.x1 && b.y1 == origin.y1 && b.x2 == origin.x2 && b.y2 == origin.y2);
    }
    if (HasFailure()) return;
  }
}

TEST(ShuffleButtons, GivesOneCycleThroughAllHundredRows) {
  Table t(5);
  spiralLayout(t.g);
  shuffleButtons(t.g);
  // Following serials from row 1 visits every row before coming back.
  int row = 1, steps = 0;
  // The step limit ends the walk if the serials fall into a loop that misses row 1; steps then
  // stands at 101 and the check fails.
  do {
    row = t.g.ButtonTable[row].serial;
    ++steps;
  } while (row != 1 && steps <= 100);
  // A shorter cycle comes back early: if rows 1 and 2 had merely swapped, the walk would end after
  // 2 steps.
  EXPECT_EQ(steps, 100);
}

}  // namespace
}  // namespace zv
