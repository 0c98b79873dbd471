#include "board/buttons.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/pc/numeric.h"

namespace zv {

namespace {

// The board scan takes the numbers, then the menu tab; the menu rows beneath it count only
// while their menu is open. The menu scan takes in row 100, the last number button, by the
// game's rule; a hit there is no command.
constexpr int kBoardRowsFirst = kFirstNumber, kBoardRowsLast = cmd::kMenuTab;
constexpr int kMenuRowsFirst = kLastNumber, kMenuRowsLast = cmd::kToStartScreen;

struct FixedRow {
  int row;
  int16_t x1, y1, x2, y2;
};

// The command buttons of the round screen and its menus, then the start-screen buttons.
// Row 110 is no button and stays zero.
constexpr std::array<FixedRow, 28> kFixedRows{{
    {cmd::kMenuTab, 5, 50, 44, 152},
    {cmd::kRestart, 50, 50, 153, 83},  // game menu
    {cmd::kNextLevel, 50, 83, 153, 115},
    {cmd::kAbout, 50, 115, 153, 148},
    {cmd::kHintScreen, 50, 148, 153, 180},
    {cmd::kQuit, 50, 180, 153, 221},
    {cmd::kSameLevel, 163, 50, 250, 83},  // restart menu
    {cmd::kFromLevelOne, 163, 83, 250, 115},
    {cmd::kToStartScreen, 163, 115, 250, 148},
    {cmd::kStart, 27, 22, 139, 56},  // start screen, top row
    {cmd::kOptionsPage, 139, 22, 251, 56},
    {cmd::kHelpText, 251, 22, 364, 56},
    {cmd::kStartQuit, 364, 22, 477, 56},
    {cmd::kLevel1, 254, 86, 353, 110},
    {cmd::kLevel2, 254, 110, 353, 127},
    {cmd::kLevel3, 254, 126, 353, 143},
    {cmd::kLevel4, 254, 142, 353, 158},
    {cmd::kLevel5, 254, 158, 353, 175},
    {cmd::kAnalysis, 140, 119, 247, 152},
    {cmd::kOptionsHead, 140, 86, 247, 119},
    {cmd::kFace, 596, 436, 616, 456},
    {cmd::kSpiral, 140, 152, 247, 184},  // layout "L"
    {cmd::kSplit, 140, 184, 247, 217},   // layout "E"
    {cmd::kLevel6, 254, 174, 353, 191},
    {cmd::kLevel7, 254, 190, 353, 207},
    {cmd::kLevel8, 254, 206, 353, 223},
    {cmd::kLevel9, 254, 222, 353, 239},
    {cmd::kLevel10, 254, 238, 353, 262},
}};

// ---- Spiral layout ----

// Bounds every button from the third on must keep; the first two always fit.
constexpr float kTopBound = 16, kBottomBound = 479, kLeftBound = 10, kRightBound = 620;

// One attempt's current rectangle and its span.
struct Spiral {
  Game& g;
  float L = 0, R = 0, T = 0, B = 0;
  // Outermost edges of the rectangles made so far, and each one's value before it last moved out.
  float spanLeft = 0, spanRight = 0, spanTop = 0, spanBottom = 0;
  float priorLeft = 0, priorRight = 0, priorTop = 0, priorBottom = 0;

  explicit Spiral(Game& game) : g(game) {}
  float r() { return g.m.randomUnit(); }
};

void extendSpan(Spiral& s) {
  if (s.L < s.spanLeft) {
    s.priorLeft = s.spanLeft;
    s.spanLeft = s.L;
  }
  if (s.R > s.spanRight) {
    s.priorRight = s.spanRight;
    s.spanRight = s.R;
  }
  if (s.T < s.spanTop) {
    s.priorTop = s.spanTop;
    s.spanTop = s.T;
  }
  if (s.B > s.spanBottom) {
    s.priorBottom = s.spanBottom;
    s.spanBottom = s.B;
  }
}

// The edges are copied from one rectangle to the next, never recomputed, so the equalities
// below are exact on purpose.
struct SpiralCase {
  bool (*holds)(const Spiral&);
  void (*place)(Spiral&);
};

constexpr std::array<SpiralCase, 8> kSpiralCases{{
    // Top-right corner reached: first rectangle of the top side.
    {[](const Spiral& s) { return s.R == s.spanRight && s.T == s.spanTop; },
     [](Spiral& s) {
       s.R = s.L;
       s.L = s.R - 15 * s.r() - 40;
       s.B = s.priorTop;
     }},
    // Leftwards along the top; a short overhang past the left span is widened.
    {[](const Spiral& s) { return s.T == s.spanTop && s.B == s.priorTop && s.L > s.spanLeft; },
     [](Spiral& s) {
       s.R = s.L;
       s.L = s.L - 15 * s.r() - 40;
       if (0 <= s.spanLeft - s.L && s.spanLeft - s.L < 20) s.L = s.spanLeft - 35 - 10 * s.r();
     }},
    // Top-left corner reached: first rectangle of the left side.
    {[](const Spiral& s) { return s.L == s.spanLeft && s.T == s.spanTop; },
     [](Spiral& s) {
       s.R = s.priorLeft;
       s.T = s.B;
       s.B = s.B + 35 + 10 * s.r();
     }},
    // Downwards on the left side.
    {[](const Spiral& s) { return s.L == s.spanLeft && s.R == s.priorLeft && s.B < s.spanBottom; },
     [](Spiral& s) {
       s.T = s.B;
       s.B = s.T + 35 + 10 * s.r();
       if (0 <= s.B - s.spanBottom && s.B - s.spanBottom < 20) s.B = s.spanBottom + 35 + 10 * s.r();
     }},
    // Bottom-left corner reached: first rectangle of the bottom side.
    {[](const Spiral& s) { return s.L == s.spanLeft && s.B == s.spanBottom; },
     [](Spiral& s) {
       s.L = s.R;
       s.R = s.L + 40 + 20 * s.r();
       s.T = s.priorBottom;
     }},
    // Rightwards along the bottom.
    {[](const Spiral& s) { return s.R < s.spanRight && s.T == s.priorBottom && s.B == s.spanBottom; },
     [](Spiral& s) {
       s.L = s.R;
       s.R = s.L + 40 + 15 * s.r();
       if (0 <= s.R - s.spanRight && s.R - s.spanRight < 20) s.R = s.spanRight + 35 + 10 * s.r();
     }},
    // Bottom-right corner reached: first rectangle of the right side.
    {[](const Spiral& s) { return s.R == s.spanRight && s.B == s.spanBottom; },
     [](Spiral& s) {
       s.L = s.priorRight;
       s.B = s.T;
       s.T = s.T - 35 - 10 * s.r();
     }},
    // Upwards on the right side.
    {[](const Spiral& s) { return s.L == s.priorRight && s.R == s.spanRight && s.T > s.spanTop; },
     [](Spiral& s) {
       s.B = s.T;
       s.T = s.T - 35 - 10 * s.r();
       if (0 <= s.spanTop - s.T && s.spanTop - s.T < 20) s.T = s.spanTop - 35 - 10 * s.r();
     }},
}};

void storeRow(const Spiral& s, int row) {
  ButtonRecord& b = s.g.ButtonTable[row];
  b.serial = static_cast<int16_t>(row);
  b.x1 = nint16(s.L);
  b.y1 = nint16(s.T);
  b.x2 = nint16(s.R);
  b.y2 = nint16(s.B);
}

void placeCentreButtons(Spiral& s) {
  s.L = 287;
  s.T = 225;
  s.R = s.L + 55 + 20 * s.r();
  s.B = s.T + 45 + 20 * s.r();
  storeRow(s, 1);
  s.spanLeft = s.priorLeft = s.L;
  s.spanRight = s.priorRight = s.R;
  s.spanTop = s.priorTop = s.T;
  s.spanBottom = s.priorBottom = s.B;
  extendSpan(s);

  // The second button, right of the first and taller than it.
  s.L = s.R;
  s.T = s.T - 20 * s.r() - 35;
  s.R = s.R + 40 + 25 * s.r();
  storeRow(s, 2);
  extendSpan(s);
}

bool placeNextButton(Spiral& s) {
  for (const SpiralCase& c : kSpiralCases) {
    if (c.holds(s)) {
      c.place(s);
      return true;
    }
  }
  return false;
}

bool outOfBounds(const Spiral& s) {
  return s.T < kTopBound || s.B > kBottomBound || s.L < kLeftBound || s.R > kRightBound;
}

// ---- Split layout ----

int32_t area(const ButtonRecord& b) {
  return static_cast<int32_t>(std::abs(b.x2 - b.x1)) * static_cast<int32_t>(std::abs(b.y2 - b.y1));
}

// A cut 25 % to 45 % of the way along a side of `length` starting at `start`.
int16_t cutLine(Game& g, int16_t start, int length) {
  return nint16(start + length / 4.0f + g.m.randomUnit() * static_cast<float>(length) / 5.0f);
}

}  // namespace

int largestButton(const Game& g, int n) {
  int best = kFirstNumber;
  for (int row = kFirstNumber + 1; row <= n; ++row)
    if (area(g.ButtonTable[row]) > area(g.ButtonTable[best])) best = row;
  return best;
}

void cutButton(Game& g, int k, int n) {
  ButtonRecord& old = g.ButtonTable[k];
  ButtonRecord& cut = g.ButtonTable[n];
  int w = std::abs(old.x2 - old.x1);
  int h = std::abs(old.y2 - old.y1);
  cut.serial = static_cast<int16_t>(n);
  if (h >= w) {
    int16_t c = cutLine(g, old.y1, h);
    cut.x1 = old.x1;
    cut.y1 = c;
    cut.x2 = old.x2;
    cut.y2 = old.y2;
    old.y2 = c;
  } else {
    int16_t c = cutLine(g, old.x1, w);
    cut.x1 = c;
    cut.y1 = old.y1;
    cut.x2 = old.x2;
    cut.y2 = old.y2;
    old.x2 = c;
  }
}

bool insideButton(const ButtonRecord& r, float x, float y) {
  return r.x1 < x && x < r.x2 && r.y1 < y && y < r.y2;
}

int scanButtons(const Game& g, int first, int last, float x, float y) {
  for (int row = first; row <= last; ++row) {
    if (insideButton(g.ButtonTable[row], x, y)) return row;
  }
  return last + 1;
}

int hitTestBoard(Game& g, float x, float y) {
  int row = scanButtons(g, kBoardRowsFirst, kBoardRowsLast, x, y);
  g.CommandCode = row <= kBoardRowsLast ? row : cmd::kMiss;
  return g.CommandCode;
}

int hitTestMenus(Game& g, float x, float y) {
  g.CommandCode = scanButtons(g, kMenuRowsFirst, kMenuRowsLast, x, y);
  return g.CommandCode;
}

void writeFixedRows(Game& g, int first, int last) {
  for (const FixedRow& f : kFixedRows) {
    if (f.row < first || f.row > last) continue;
    g.ButtonTable[f.row] = ButtonRecord{0, f.x1, f.y1, f.x2, f.y2};
  }
}

bool spiralAttempt(Game& g) {
  Spiral s(g);
  placeCentreButtons(s);
  bool outside = false;
  for (int row = 3; row <= kLastNumber; ++row) {
    // One case always applies; should none ever match, the attempt is thrown away instead of
    // stacking the remaining buttons on the last one.
    if (!placeNextButton(s)) return false;
    extendSpan(s);
    storeRow(s, row);
    if (outOfBounds(s)) outside = true;
  }
  return !outside;
}

void spiralLayout(Game& g) {
  while (!spiralAttempt(g)) {
  }
}

void splitLayout(Game& g) {
  g.ButtonTable[kFirstNumber] = ButtonRecord{1, 80, 30, 610, 440};
  for (int n = kFirstNumber; n < kLastNumber;) {
    int k = largestButton(g, n);
    ++n;
    cutButton(g, k, n);
  }
}

void shuffleButtons(Game& g) {
  for (int k = kLastNumber; k >= 2; --k) {
    int j = 1 + static_cast<int>(std::floor(g.m.randomUnit() * static_cast<float>(k - 1)));
    std::swap(g.ButtonTable[j], g.ButtonTable[k]);
  }
}

}  // namespace zv
