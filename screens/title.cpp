/*
 * Builds a large banner out of the title's own letters. The title is printed with a black palette,
 * its pixels are read into the sample arrays of `Game`, and each one is drawn again as a block
 * with a mirror image below. Stars then move behind the banner until a key or button ends them,
 * and the blocks vanish in random order. The steps must keep this order, because the arrays pass
 * from sampling to banner to dissolve and change meaning on the way.
 */
#include "screens/title.h"

#include <array>
#include <cmath>
#include <optional>

#include "input/mouse.h"
#include "input/wait.h"
#include "platform/pc/numeric.h"
#include "screens/ornaments.h"

namespace zv {

namespace {

constexpr const char* kTitle = "ZORVANDELISKAS";
constexpr int kTitleRow = 10, kTitleColumn = 10;
constexpr int kSampleTop = 145, kSampleBottom = 156;
constexpr int kSampleLeft = 70, kSampleRight = 182;
constexpr int kSampleCount = (kSampleBottom - kSampleTop + 1) * (kSampleRight - kSampleLeft + 1);
// Samples are numbered from 1, so slot 1356 itself must exist; hence "less than" and not "at
// most".
static_assert(kSampleCount == 1356 && kSampleCount < kSampleSlots);

// Row colour of each sampled row, top to bottom; 4, 7 and 8 stay free for the bar, edges and stars.
constexpr std::array<int, 12> kRowColours = {1, 2, 3, 5, 6, 9, 10, 11, 12, 13, 14, 15};
// The attributes turned blue once the banner is drawn, brightest first.
constexpr std::array<int, 11> kBannerAttributes = {1, 2, 3, 5, 6, 9, 10, 11, 12, 13, 14};

constexpr int kEdgeColour = 7;
constexpr int kBarColour = 4;
constexpr float kMirrorAxis = 400;  // a block at Y is mirrored to 400 - Y

constexpr int kStarCount = 160;
constexpr float kStarCentreX = 280, kStarCentreY = 200;
constexpr float kStarResetRadius = 350;
constexpr float kStarStep = 3;
constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kDissolveBlocksPerFrame = 23;  // 1356 blocks in about a second
constexpr float kClosingPause = 0.2f;

struct Point {
  int x, y;
};

// The position is the centre plus `dist` times the direction. The direction is not of unit length,
// so stars with a short one move more slowly. `last` is empty until the star has first been drawn.
struct Star {
  float dirX = 0, dirY = 0, dist = 0;
  int colour = 0;
  std::optional<Point> last;
};

// Neighbouring samples land 4 pixels apart: x 70 to 182 becomes 70 to 518, and y 145 to 156
// becomes 145 to 189. The mirror then takes 211 to 255, which leaves room for the bar at 200.
float blockX(float x) { return 4 * x - 210; }
float blockY(float y) { return 4 * y - 435; }

// Needs `blankPalette` first; it is the palette that hides the text, while its attributes remain
// readable.
void printTitleInvisibly(Game& g) {
  g.scr.moveCursor(kTitleRow, kTitleColumn);
  g.scr.printText(kTitle, true);
}

// Fills samples 1..1356 row by row: the point, the attribute read and the row colour.
void sampleTitle(Game& g) {
  int n = 0;
  for (int y = kSampleTop; y <= kSampleBottom; ++y) {
    for (int x = kSampleLeft; x <= kSampleRight; ++x) {
      ++n;
      g.pixelX[n] = static_cast<float>(x);
      g.pixelY[n] = static_cast<float>(y);
      g.pixelColour[n] = g.scr.readPixel(x, y);
      g.pixelRowColour[n] = kRowColours[y - kSampleTop];
    }
  }
}

// Draws each sample four times larger, with its mirror image; from here on pixelX and pixelY
// hold the block positions, which the dissolve reads and rearranges.
void drawBanner(Game& g) {
  Screen& s = g.scr;
  for (int n = 1; n <= kSampleCount; ++n) {
    float X = blockX(g.pixelX[n]);
    float Y = blockY(g.pixelY[n]);
    bool lit = g.pixelColour[n] != 0;
    int edge = lit ? kEdgeColour : 0;
    if (lit) {
      int c = g.pixelRowColour[n];
      s.fillBox(X - 1, Y, X + 3, Y + 3, c);
      s.fillBox(X - 1, kMirrorAxis - Y, X + 3, kMirrorAxis + 3 - Y, c);
    }
    // The next sample's block begins in this same column and paints over the edge, so the edge
    // survives just where a lit run ends on the right. This relies on samples going from left to
    // right.
    s.drawLine(X + 3, Y, X + 3, Y + 3, edge);
    s.drawLine(X + 3, kMirrorAxis - Y, X + 3, kMirrorAxis + 3 - Y, edge);
    g.pixelX[n] = X;
    g.pixelY[n] = Y;
  }
}

void drawBar(Screen& s, int bar, int edge) {
  s.drawBox(75, 200, 525, 204, bar);
  s.drawLine(76, 201, 76, 203, edge);
  s.drawLine(526, 200, 526, 204, edge);
}

void setBannerPalette(Screen& s) {
  for (size_t t = 1; t <= kBannerAttributes.size(); ++t) {
    // Falls from 49 for t = 1 to 22 for t = 11.
    int blue = static_cast<int>(std::floor(std::abs(std::cos(static_cast<double>(t) / 10)) * 50));
    s.setPalette(kBannerAttributes[t - 1], 0, 0, blue);
  }
}

// For t from 0 up to 4. Between 1 and 2 the star repeats the colour of the one launched before it,
// which makes neighbours in the array match more often.
int starColour(float t, int previous) {
  if (t < 1) return 8;
  if (t > 2 && t <= 3) return 7;
  if (t > 3 && t <= 3.8f) return 15;
  if (t > 3.8f) return 4;
  return previous;  // 1 <= t <= 2
}

std::array<Star, kStarCount + 1> launchStars(Game& g) {
  std::array<Star, kStarCount + 1> stars{};
  int previous = 0;
  for (int k = 1; k <= kStarCount; ++k) {
    // Separate variables fix the order of the draws; inside one expression the compiler could
    // choose it, and the same seed could give other stars.
    float r1 = g.m.randomUnit(), r2 = g.m.randomUnit(), r3 = g.m.randomUnit();
    float r4 = g.m.randomUnit(), r5 = g.m.randomUnit(), r6 = g.m.randomUnit();
    Star& st = stars[k];
    st.dirX = std::cos(static_cast<float>(k) + r1) * r2;
    st.dirY = std::sin(static_cast<float>(k) + r3) * r4;
    st.dist = r5 * 400;
    st.colour = previous = starColour(r6 * 4, previous);
  }
  return stars;
}

// Distance restarts between 50 and 350. Colour and `last` are kept, so the old dot can still be
// wiped.
void newCourse(Game& g, Star& st, int k) {
  float r1 = g.m.randomUnit(), r2 = g.m.randomUnit(), r3 = g.m.randomUnit();
  float r4 = g.m.randomUnit(), r5 = g.m.randomUnit();
  st.dist = r1 * 300 + 50;
  st.dirX = std::cos(static_cast<float>(k) + 3 * r2) * r3;
  st.dirY = std::sin(static_cast<float>(k) + 3 * r4) * r5;
}

// Stars are set only on black pixels, so they pass behind the banner, its mirror and the bar.
void moveStar(Game& g, Star& st, int k) {
  st.dist += kStarStep;
  float X = st.dist * st.dirX + kStarCentreX;
  float Y = st.dist * st.dirY + kStarCentreY;
  float dx = X - kStarCentreX, dy = Y - kStarCentreY;
  // X and Y are already computed, so this frame still uses the old place and the new course shows
  // from the next one.
  if (std::sqrt(dx * dx + dy * dy) > kStarResetRadius) newCourse(g, st, k);
  Screen& s = g.scr;
  // Wiped before the target is read: a slow star may land on the same pixel again and would
  // otherwise be stopped by its own dot.
  if (st.last) s.setPixel(static_cast<float>(st.last->x), static_cast<float>(st.last->y), 0);
  int px = 0, py = 0;
  if (!pixelCoord(X, px) || !pixelCoord(Y, py)) return;
  if (px < 0 || px >= kScreenWidth || py < 0 || py >= kScreenHeight) return;
  if (s.readPixel(static_cast<float>(px), static_cast<float>(py)) != 0) return;
  s.setPixel(static_cast<float>(px), static_cast<float>(py), st.colour);
  st.last = Point{px, py};
}

// True when a mouse button or a key ends the animation; Ctrl+X ends the program.
bool starfieldDismissed(Game& g) {
  int buttons = 0;
  float x = 0, y = 0;
  mouseStatus(g, buttons, x, y);
  if (buttons != 0) return true;
  std::string key = g.m.pollKey();
  if (key == std::string(1, kCtrlX)) {
    g.scr.clearScreen();
    g.m.endProgram();
  }
  return !key.empty();
}

void waitPastClosingPause(Game& g) {
  float start = g.m.timerSeconds();
  while (elapsed(start, g.m.timerSeconds()) <= kClosingPause) {
  }
}

}  // namespace

void runTitleScreen(Game& g) {
  Screen& s = g.scr;
  blankPalette(g);
  printTitleInvisibly(g);
  sampleTitle(g);
  s.clearScreen();
  s.resetPalette();
  // The banner and bar must be on the screen before the stars start, since stars yield to pixels
  // that are not black.
  drawBanner(g);
  drawBar(s, kBarColour, kEdgeColour);
  setBannerPalette(s);
  runStarfield(g);
  dissolveTitle(g);
  waitPastClosingPause(g);
  s.setGraphicsMode();
  s.clearScreen();
  s.resetPalette();
}

void runStarfield(Game& g) {
  g.m.seedRandom(g.m.timerSeconds());
  auto stars = launchStars(g);
  float idleStart = g.m.timerSeconds(), now = 0;
  float seenX = 0, seenY = 0;
  for (;;) {
    checkIdle(g, idleStart, now);
    int buttons = 0;
    float x = 0, y = 0;
    mouseStatus(g, buttons, x, y);
    // Pointer movement restarts the idle clock. Keys and buttons need no such step because they
    // end the loop.
    if (x != seenX || y != seenY) idleStart = g.m.timerSeconds();
    seenX = x;
    seenY = y;
    for (int k = 1; k <= kStarCount; ++k) moveStar(g, stars[k], k);
    if (starfieldDismissed(g)) return;
    g.m.pace(kFrameSeconds);
  }
}

void dissolveTitle(Game& g) {
  Screen& s = g.scr;
  for (int i = 0; i < kSampleCount; ++i) {
    // Blocks 1 to L are still to be erased. The chosen one is replaced by the block in slot L and
    // L shrinks, so each goes exactly once without a list of those done. With L = 1356 and a
    // random 0.5, j is 678; block 1356 moves there and the next round picks from 1355.
    int L = kSampleCount - i;
    // In double, so that j never reaches past L.
    int j = 1 + static_cast<int>(std::floor(static_cast<double>(g.m.randomUnit()) * (L - 1)));
    float X = g.pixelX[j], Y = g.pixelY[j];
    // Wider than the block itself, so the edge line goes too. The overlap into neighbours does no
    // harm, as they all end up black.
    s.fillBox(X - 1, Y - 1, X + 5, Y + 4, 0);
    s.fillBox(X - 1, kMirrorAxis - 1 - Y, X + 5, kMirrorAxis + 4 - Y, 0);
    g.pixelX[j] = g.pixelX[L];
    g.pixelY[j] = g.pixelY[L];
    if ((i + 1) % kDissolveBlocksPerFrame == 0) g.m.pace(kFrameSeconds);
  }
  drawBar(s, 0, 0);
}

}  // namespace zv
