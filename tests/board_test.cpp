// Drawing a board: the magnified number faces, the colours of every level, the raised frame and
// the build of a whole board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/buttons.h"
#include "platform/host/diagnostics.h"
#include "platform/pc/font.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/pc/png.h"
#include "tests/support/rig.h"
#include "tests/support/bench.h"

namespace zv {
namespace {

constexpr int kGrey = 8;

// The machine's seed as given, the game's own random numbers from 0.
struct Bench : test::Bench {
  explicit Bench(uint64_t seed = 1) : test::Bench({.seed = seed, .timeLimit = 600}) { g.m.seedRandom(0); }
};

void fillScreen(Screen& s, int colour) { s.fillBox(0, 0, kScreenWidth - 1, kScreenHeight - 1, colour); }

// Whether font pixel (x, y) of the scratch print of `number` is set: " n " then one more blank.
ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
bool glyphPixel(int number, int x, int y) {
  std::string text = " " + std::to_string(number) + "  ";
  auto ch = static_cast<unsigned char>(text[static_cast<size_t>(x / 8)]);
  return (kFont8x16[ch][y] >> (7 - x % 8)) & 1;
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

// One cell of a face drawn large enough to read back: its window pixel and its colour on screen.
struct FaceCell {
  int wx, wy;  // the window pixel it magnifies
  float px, py;
  bool glyph;
  int colour;
};

constexpr float kCellW = 12, kCellH = 10;
constexpr float kFaceX = 60, kFaceY = 100;

struct BigFace {
  float x1, y1, x2, y2;
  std::vector<FaceCell> cells;
};

// Draws `number` at `level` on a button whose cells are 12 x 10 pixels and reads every cell back
// at its centre. The per-button colours are chosen first, as the build does.
BigFace drawBigFace(Game& g, int number, int level, int& face, int& digit) {
  g.level = level;
  setSamplingWindow(g, number);
  int left = static_cast<int>(g.samplingWindow.left), right = static_cast<int>(g.samplingWindow.right);
  int top = static_cast<int>(g.samplingWindow.top), bottom = static_cast<int>(g.samplingWindow.bottom);
  BigFace f{kFaceX, kFaceY, kFaceX + (right - left) * kCellW, kFaceY + (bottom - top) * kCellH, {}};
  chooseButtonColours(g, face, digit);
  drawNumberFace(g, f.x1, f.x2, f.y1, f.y2, number, face, digit);
  for (int x = left; x < right; ++x) {
    for (int y = top; y < bottom; ++y) {
      float px = f.x1 + (x - left) * kCellW, py = f.y1 + (y - top) * kCellH;
      int colour = g.scr.readPixel(px + kCellW / 2, py + kCellH / 2);
      f.cells.push_back({x, y, px, py, glyphPixel(number, x, y), colour});
    }
  }
  return f;
}

// ---- Sampling window and face geometry ----

TEST(NumberFace, SamplingWindowWidensWithTheDigits) {
  Bench b;
  struct Case {
    int number;
    float right;
  } cases[] = {{1, 18}, {9, 18}, {10, 26}, {99, 26}, {100, 38}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    setSamplingWindow(b.g, c.number);
    EXPECT_EQ(b.g.samplingWindow.left, 5);
    EXPECT_EQ(b.g.samplingWindow.top, 0);
    EXPECT_EQ(b.g.samplingWindow.bottom, 14);
    EXPECT_EQ(b.g.samplingWindow.right, c.right);
  }
}

TEST(NumberFace, CellsCoverTheButtonExactlyAndNothingElse) {
  struct Case {
    float x1, y1, x2, y2;
    int number;
    const char* what;
  } cases[] = {
      {100, 100, 256, 240, 7, "whole-pixel cells"},
      {50, 200, 83, 237, 42, "fractional cells"},
      {300, 300, 315, 330, 100, "100 on a button 15 wide: cells narrower than a pixel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    fillScreen(b.g.scr, kGrey);
    b.g.level = 1;
    setSamplingWindow(b.g, c.number);
    int face = 7, digit = 0;
    drawNumberFace(b.g, c.x1, c.x2, c.y1, c.y2, c.number, face, digit);
    int stray = 0, unpainted = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        int colour = b.g.scr.readPixel(x, y);
        bool inside = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
        if (inside && colour != 7 && colour != 0) ++unpainted;
        if (!inside && colour != kGrey) ++stray;
      }
    }
    EXPECT_EQ(unpainted, 0);
    EXPECT_EQ(stray, 0) << "the scratch print must be covered and no cell may leave the button";
    EXPECT_EQ(b.g.scr.textColour(), kGrey);
  }
}

TEST(NumberFace, SamplesTheWindowColumnByColumn) {
  Bench b;
  setSamplingWindow(b.g, 100);
  int face = 7, digit = 0;
  b.g.level = 1;
  drawNumberFace(b.g, 300, 315, 300, 330, 100, face, digit);
  // 33 columns (5-37) of 14 rows (0-13): 462 samples, the rows of a column one after another.
  EXPECT_EQ(b.g.pixelX[1], 5);
  EXPECT_EQ(b.g.pixelY[1], 0);
  EXPECT_EQ(b.g.pixelX[2], 5);
  EXPECT_EQ(b.g.pixelY[2], 1);
  EXPECT_EQ(b.g.pixelX[15], 6);
  EXPECT_EQ(b.g.pixelY[15], 0);
  EXPECT_EQ(b.g.pixelX[462], 37);
  EXPECT_EQ(b.g.pixelY[462], 13);
  EXPECT_EQ(b.g.pixelX[463], 0) << "nothing past the window";
  // A glyph pixel reads as the text colour, a blank one as 0.
  for (int j = 1; j <= 462; ++j) {
    int x = static_cast<int>(b.g.pixelX[j]), y = static_cast<int>(b.g.pixelY[j]);
    ASSERT_EQ(b.g.pixelColour[j] != 0, glyphPixel(100, x, y)) << x << "," << y;
  }
}

// ---- The colours of each level ----

struct LevelRule {
  int level;
  // Levels 1-5: the face and digit colour of the whole button.
  std::function<bool(int face, int digit)> pair;
  // Levels 6-10: the colour of one cell.
  std::function<bool(const FaceCell&, const BigFace&)> cell;
  std::set<int> varied;  // every value the random colours must take over many buttons
};

bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

const std::vector<LevelRule>& levelRules() {
  static const std::vector<LevelRule> rules = {
      {1, [](int f, int d) { return f == 7 && d == 0; }, nullptr, {7}},
      {2, [](int f, int d) { return (f == 7 || f == 8) && d == 0; }, nullptr, {7, 8}},
      {3, [](int f, int d) { return f == 0 && inRange(d, 1, 14); }, nullptr,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {4, [](int f, int d) { return inRange(f, 0, 14) && d == (f >= 2 ? f - 2 : 2); }, nullptr,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {5, [](int f, int d) { return inRange(f, 1, 14) && inRange(d, 0, 14) && std::abs(f - d) >= 2; }, nullptr,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {6, nullptr,
       [](const FaceCell& c, const BigFace& f) {
         if (c.glyph) return c.colour == 0;
         return c.colour == (c.px < f.x1 + (f.x2 - f.x1) / 2 ? 7 : 8);
       },
       {7, 8}},
      {7, nullptr,
       [](const FaceCell& c, const BigFace& f) {
         if (!c.glyph) return c.colour == 0;
         return c.colour == (c.py < f.y1 + (f.y2 - f.y1) / 2 ? 8 : 7);
       },
       {7, 8}},
      {8, nullptr, [](const FaceCell& c, const BigFace&) { return c.glyph ? c.colour == 0 : c.colour == 7 || c.colour == 8; },
       {7, 8}},
      {9, nullptr, [](const FaceCell& c, const BigFace&) { return c.glyph ? c.colour == 7 || c.colour == 8 : c.colour == 0; },
       {7, 8}},
      {10, nullptr,
       [](const FaceCell& c, const BigFace&) {
         return c.glyph ? c.colour == 0 : c.colour == 9 || c.colour == 10 || c.colour == 12 || c.colour == 14;
       },
       {9, 10, 12, 14}},
  };
  return rules;
}

TEST(LevelColours, EveryLevelColoursFaceAndGlyphByItsRule) {
  for (const LevelRule& rule : levelRules()) {
    SCOPED_TRACE("level " + std::to_string(rule.level));
    std::set<int> seen;
    for (uint64_t seed = 1; seed <= 150; ++seed) {
      Bench b(seed);
      int number = 1 + static_cast<int>(seed % 100);
      int face = 0, digit = 0;
      BigFace f = drawBigFace(b.g, number, rule.level, face, digit);
      SCOPED_TRACE("seed " + std::to_string(seed) + " number " + std::to_string(number));
      if (rule.pair) {
        // One face colour and one digit colour for the whole button.
        std::set<int> faces, digits;
        for (const FaceCell& c : f.cells) (c.glyph ? digits : faces).insert(c.colour);
        ASSERT_EQ(faces.size(), 1u);
        ASSERT_EQ(digits.size(), 1u);
        int fc = *faces.begin(), dc = *digits.begin();
        ASSERT_TRUE(rule.pair(fc, dc)) << "face " << fc << " digits " << dc;
        seen.insert(rule.level == 3 ? dc : fc);
        if (rule.level == 5) seen.insert(dc);
      } else {
        for (const FaceCell& c : f.cells) {
          ASSERT_TRUE(rule.cell(c, f)) << "cell " << c.wx << "," << c.wy << " colour " << c.colour;
          if (c.colour != 0) seen.insert(c.colour);
        }
        // Colours that the level never varies stay as the board started them.
        if (rule.level == 6 || rule.level == 8 || rule.level == 10) {
          EXPECT_EQ(digit, 0);
        }
        if (rule.level == 7 || rule.level == 9) {
          EXPECT_EQ(face, 0);
        }
      }
    }
    EXPECT_EQ(seen, rule.varied);
  }
}

TEST(LevelColours, LevelFiveReplacesAClashByAPairThreeApart) {
  // Over many buttons some first draw clashes; the replacement is face 4-14 with digits 3 lower.
  int replaced = 0;
  for (uint64_t seed = 1; seed <= 400; ++seed) {
    Bench b(seed);
    Bench replay(seed);
    float r1 = replay.g.m.randomUnit(), r2 = replay.g.m.randomUnit();
    int first = static_cast<int>(std::nearbyint(13 * r1 + 1)), second = static_cast<int>(std::nearbyint(14 * r2));
    b.g.level = 5;
    int face = 0, digit = 0;
    chooseButtonColours(b.g, face, digit);
    if (std::abs(first - second) < 2) {
      ++replaced;
      EXPECT_TRUE(inRange(face, 4, 14)) << face;
      EXPECT_EQ(digit, face - 3);
    } else {
      EXPECT_EQ(face, first);
      EXPECT_EQ(digit, second);
    }
  }
  EXPECT_GT(replaced, 0);
}

TEST(LevelColours, RandomDrawsPerCellIncludeBlankCells) {
  // Levels 8 and 9 draw once for every cell, 10 three times; the others never draw per cell.
  struct Case {
    int level;
    int drawsPerCell;
  } cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 1}, {9, 1}, {10, 3}};
  const int cells = 13 * 14;  // a number 1-9
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    Bench b(21), replay(21);
    b.g.level = c.level;
    setSamplingWindow(b.g, 4);
    int face = 0, digit = 0;
    drawNumberFace(b.g, 100, 230, 100, 240, 4, face, digit);
    for (int i = 0; i < cells * c.drawsPerCell; ++i) replay.g.m.randomUnit();
    EXPECT_EQ(b.g.m.randomUnit(), replay.g.m.randomUnit());
  }
}

TEST(LevelColours, LevelTenDrawsItsThreeBitsInOrderColumnByColumn) {
  Bench b(33), replay(33);
  int face = 0, digit = 0;
  BigFace f = drawBigFace(b.g, 58, 10, face, digit);
  // Cells in sampling order: column by column, every cell drawing a, b, c.
  for (const FaceCell& c : f.cells) {
    auto bit = [&] { return static_cast<int>(std::floor(2 * replay.g.m.randomUnit())); };
    int a = bit(), bb = bit(), cc = bit();
    if (c.glyph) continue;
    ASSERT_EQ(c.colour, 9 + a * (1 + bb * (2 + 2 * cc))) << "cell " << c.wx << "," << c.wy;
  }
}

// ---- The raised frame ----

std::string region(const Screen& s, int x1, int y1, int x2, int y2) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) out += kDigits[s.readPixel(x, y)];
    out += '\n';
  }
  return out;
}

TEST(ButtonFrame, WhiteAndLightGreyTopLeftGreyBottomRight) {
  Bench b;
  fillScreen(b.g.scr, 3);
  drawButtonFrame(b.g, 10, 10, 20, 18);
  EXPECT_EQ(region(b.g.scr, 10, 10, 20, 18),
            "33333333333\n"
            "3FFFFFFFF83\n"
            "3F777777783\n"
            "3F733333783\n"
            "3F733333783\n"
            "3F733333783\n"
            "3F777777783\n"
            "3F888888883\n"
            "33333333333\n");
}

// ---- Building a whole board ----

struct BoardCase {
  int level;
  int layoutMode;
};

class WholeBoard : public ::testing::TestWithParam<BoardCase> {};

// Colours a board of each level may show besides the frames (0, 7, 8, 15).
std::set<int> extraColours(int level) {
  switch (level) {
    case 3:
    case 4:
    case 5:
      return {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14};
    case 10:
      return {9, 10, 12, 14};
    default:
      return {};
  }
}

TEST_P(WholeBoard, GreyBackgroundFramedButtonsAndTheLevelsColours) {
  BoardCase c = GetParam();
  Bench b(7);
  b.g.level = c.level;
  b.g.layoutMode = static_cast<int16_t>(c.layoutMode);
  buildBoard(b.g);
  const Screen& s = b.g.scr;

  std::filesystem::create_directories(ZV_SCREENSHOT_DIR);
  writeScreenPng(s, std::filesystem::path(ZV_SCREENSHOT_DIR) /
                        ("board_level" + std::to_string(c.level) + (c.layoutMode == 1 ? "_spiral" : "_split") + ".png"));

  EXPECT_EQ(s.palette(kGrey), (Rgb6{21, 21, 21}));
  EXPECT_EQ(s.textColour(), kGrey);
  EXPECT_EQ(b.g.samplingWindow.right, 38) << "the sampling window keeps the last number's";

  // Everything outside the buttons is the background, the scratch corner included.
  std::vector<bool> onButton(kScreenWidth * kScreenHeight, false);
  for (int n = 1; n <= 100; ++n) {
    const ButtonRecord& r = b.g.ButtonTable[n];
    for (int y = r.y1; y <= r.y2; ++y)
      for (int x = r.x1; x <= r.x2; ++x) onButton[static_cast<size_t>(y * kScreenWidth + x)] = true;
  }
  std::set<int> colours;
  int stray = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      int colour = s.readPixel(x, y);
      if (onButton[static_cast<size_t>(y * kScreenWidth + x)])
        colours.insert(colour);
      else if (colour != kGrey)
        ++stray;
    }
  }
  EXPECT_EQ(stray, 0);

  // Every button has its black outline and its raised frame.
  for (int n = 1; n <= 100; ++n) {
    const ButtonRecord& r = b.g.ButtonTable[n];
    int cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
    SCOPED_TRACE("button " + std::to_string(n));
    EXPECT_EQ(s.readPixel(r.x1, cy), 0);
    EXPECT_EQ(s.readPixel(r.x2, cy), 0);
    EXPECT_EQ(s.readPixel(cx, r.y1), 0);
    EXPECT_EQ(s.readPixel(r.x1 + 1, cy), 15);
    EXPECT_EQ(s.readPixel(cx, r.y1 + 1), 15);
    EXPECT_EQ(s.readPixel(r.x1 + 2, cy), 7);
    EXPECT_EQ(s.readPixel(r.x2 - 1, cy), kGrey);
    EXPECT_EQ(s.readPixel(cx, r.y2 - 1), kGrey);
    if (HasFailure()) return;
  }

  std::set<int> allowed = {0, 7, 8, 15};
  std::set<int> extra = extraColours(c.level);
  allowed.insert(extra.begin(), extra.end());
  for (int colour : colours) EXPECT_TRUE(allowed.count(colour)) << "colour " << colour;
  for (int colour : extra) EXPECT_TRUE(colours.count(colour)) << "colour " << colour << " never drawn";
}

std::vector<BoardCase> allBoards() {
  std::vector<BoardCase> cases;
  for (int layout : {0, 1})
    for (int level = 1; level <= 10; ++level) cases.push_back({level, layout});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(LevelsAndLayouts, WholeBoard, ::testing::ValuesIn(allBoards()),
                         [](const ::testing::TestParamInfo<BoardCase>& info) {
                           return "Level" + std::to_string(info.param.level) +
                                  (info.param.layoutMode == 1 ? "Spiral" : "Split");
                         });

TEST(BuildBoard, KeysPressedDuringTheBuildAreReadAndDropped) {
  Bench quiet(9), pressed(9);
  for (Bench* b : {&quiet, &pressed}) {
    b->g.level = 5;
    b->g.layoutMode = 1;
  }
  double t0 = pressed.backend.now();
  for (double dt : {0.2, 0.5, 0.8, 1.1}) pressed.backend.keyAt(t0 + dt, dt < 0.6 ? "a" : std::string("\0K", 2));
  buildBoard(quiet.g);
  buildBoard(pressed.g);
  EXPECT_EQ(pressed.machine.pendingKeys(), 0u);
  EXPECT_TRUE(pressed.backend.scriptDone());
  EXPECT_EQ(std::memcmp(quiet.g.scr.pixels(), pressed.g.scr.pixels(), kScreenWidth * kScreenHeight), 0);
}

// Esc during the build opens the quit confirmation; declining it lets the build go on.
struct EscRun {
  bool built = false;
  Rig rig;
  void start() {
    rig.start([this](Game& g) {
      g.scr.setGraphicsMode();
      g.level = 1;
      g.layoutMode = 0;
      buildBoard(g);
      built = true;
    });
    // Wait for the first button to appear, then press Esc.
    bool drawing = rig.runUntil(
        [this] {
          const ButtonRecord& r = rig.game().ButtonTable[1];
          return r.x2 > 0 && rig.screen().readPixel(r.x1 + 1, (r.y1 + r.y2) / 2) == 15;
        },
        30);
    ASSERT_TRUE(drawing);
    rig.key("\x1b");
    // Longer than the rest of the build would take without the dialog.
    rig.run(3.0);
  }
};

TEST(BuildBoard, EscOpensTheQuitConfirmationAndDecliningGoesOn) {
  EscRun run;
  run.start();
  EXPECT_FALSE(run.built) << "the build waits for the answer";
  run.rig.key("n");
  run.rig.runUntil([&] { return run.rig.ended(); }, 30);
  ASSERT_TRUE(run.rig.ended());
  EXPECT_TRUE(run.built);
  EXPECT_EQ(run.rig.exitCode(), 0);

  // Level 1 draws nothing at random, so the board is exactly the one built without the dialog.
  Bench reference(1);
  reference.g.level = 1;
  buildBoard(reference.g);
  EXPECT_EQ(std::memcmp(reference.g.scr.pixels(), run.rig.screen().pixels(), kScreenWidth * kScreenHeight), 0);
}

TEST(BuildBoard, EscThenYesEndsTheProgramDuringTheBuild) {
  EscRun run;
  run.start();
  run.rig.key("T");
  run.rig.runUntil([&] { return run.rig.ended(); }, 60);
  ASSERT_TRUE(run.rig.ended());
  EXPECT_FALSE(run.built);
  EXPECT_EQ(run.rig.exitCode(), 0);
}

}  // namespace
}  // namespace zv
