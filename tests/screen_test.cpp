// The software screen: palette, drawing, fills, circles, blocks, text and number formatting.
#include "platform/pc/screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/font.h"

namespace zv {
namespace {

using Point = std::pair<int, int>;
using PointSet = std::set<Point>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kPi = std::numbers::pi;

// Scans the screen row by row through readPixel, so the tests see what a reader of the screen
// sees. The set sorts by x, then y, and comparing two sets compares two drawings pixel for pixel
// in that colour.
PointSet pixelsOf(const Screen& s, int colour) {
  PointSet out;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (s.readPixel(x, y) == colour) out.insert({x, y});
  return out;
}

int countOf(const Screen& s, int colour) { return static_cast<int>(pixelsOf(s, colour).size()); }

// A set is one 8-connected piece.
bool connected(const PointSet& pts) {
  // No pixels at all count as connected, so a test that needs something drawn must check for that
  // separately.
  if (pts.empty()) return true;
  PointSet seen{*pts.begin()};
  std::vector<Point> todo{*pts.begin()};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        Point n{x + dx, y + dy};
        // The insert succeeds only the first time a pixel is met, so a pixel is queued at most
        // once and the loop ends. The centre step (0, 0) is already in the set and adds nothing.
        if (pts.count(n) && seen.insert(n).second) todo.push_back(n);
      }
  }
  return seen.size() == pts.size();
}

// Draws a picture of '#' (border colour 4) and '.' (0) at the top-left corner.
void drawFixture(Screen& s, const std::vector<std::string>& rows) {
  // A '.' writes colour 0 rather than skipping the pixel, so the picture also erases whatever lay
  // under it.
  for (int y = 0; y < static_cast<int>(rows.size()); ++y)
    for (int x = 0; x < static_cast<int>(rows[y].size()); ++x)
      s.setPixel(x, y, rows[y][x] == '#' ? 4 : 0);
}

// Gives one character per pixel and a line break per row, so a failed comparison prints as a
// picture. Colours from 10 up become letters: 12 shows as 'c' and 14 as 'e'.
std::string region(const Screen& s, int x0, int y0, int w, int h) {
  std::string out;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x)
      out += static_cast<char>(s.readPixel(x, y) < 10 ? '0' + s.readPixel(x, y)
                                                      : 'a' + s.readPixel(x, y) - 10);
    out += '\n';
  }
  return out;
}

// ---- palette and mode ----

TEST(ScreenPalette, GraphicsModeStartsCleanOnceAndKeepsItsStateAfter) {
  Screen s;
  s.fillBox(0, 0, 9, 9, 5);
  s.setTextColour(3);
  s.moveCursor(4, 4);
  s.setPalette(1, 7L);
  // The first switch to graphics mode wipes the pixels, palette, text colour and cursor set above.
  s.setGraphicsMode();
  EXPECT_EQ(countOf(s, 0), kScreenWidth * kScreenHeight);
  EXPECT_EQ(s.paletteEntries(), standardPalette());
  EXPECT_EQ(s.textColour(), 15);
  EXPECT_EQ(std::make_pair(s.cursorRow(), s.cursorColumn()), std::make_pair(1, 1));

  s.fillBox(0, 0, 9, 9, 5);
  s.setPalette(2, 1, 2, 3);
  s.setTextColour(6);
  // The second switch must leave everything alone, so code may ask for graphics mode again without
  // losing its picture.
  s.setGraphicsMode();
  EXPECT_EQ(s.readPixel(5, 5), 5);
  EXPECT_EQ(s.palette(2), (Rgb6{1, 2, 3}));
  EXPECT_EQ(s.textColour(), 6);
}

TEST(ScreenPalette, StandardColours) {
  const auto& p = standardPalette();
  EXPECT_EQ(p[0], (Rgb6{0, 0, 0}));
  EXPECT_EQ(p[1], (Rgb6{0, 0, 42}));
  EXPECT_EQ(p[6], (Rgb6{42, 21, 0}));
  EXPECT_EQ(p[8], (Rgb6{21, 21, 21}));
  EXPECT_EQ(p[12], (Rgb6{63, 21, 21}));
  EXPECT_EQ(p[15], (Rgb6{63, 63, 63}));
}

TEST(ScreenPalette, LongColourIsBlueGreenRedAndOutOfRangeIsSafe) {
  Screen s;
  // The low byte is red, the next green and the third blue, so 3 * 65536 + 2 * 256 + 1 gives red
  // 1, green 2, blue 3.
  s.setPalette(8, 65536L * 3 + 256L * 2 + 1);
  EXPECT_EQ(s.palette(8), (Rgb6{1, 2, 3}));
  s.setPalette(8, 65536L * 200 + 256L * 64 + 99);  // levels above 63 stop at 63
  EXPECT_EQ(s.palette(8), (Rgb6{63, 63, 63}));
  // Separate levels are clamped at both ends: 70 becomes 63 and -5 becomes 0, while 30 is kept.
  s.setPalette(8, 70, -5, 30);
  EXPECT_EQ(s.palette(8), (Rgb6{63, 0, 30}));
  const auto before = s.paletteEntries();
  // A slot outside 0 to 15, or a negative colour, drops the whole call instead of being clamped,
  // so no entry moves.
  s.setPalette(16, 5L);
  s.setPalette(-1, 5L);
  s.setPalette(3, -1L);
  EXPECT_EQ(s.paletteEntries(), before);
  s.resetPalette();
  EXPECT_EQ(s.paletteEntries(), standardPalette());
}

TEST(ScreenPalette, GenerationMovesWithEveryChange) {
  Screen s;
  auto g = s.generation();
  // Stores the current generation as it compares, so a call reports only what happened since the
  // previous call.
  auto changed = [&] {
    bool c = s.generation() != g;
    g = s.generation();
    return c;
  };
  s.setPixel(1, 1, 3);
  EXPECT_TRUE(changed());
  s.setPalette(3, 1, 1, 1);
  EXPECT_TRUE(changed());
  s.printText("x", false);
  EXPECT_TRUE(changed());
  s.drawCircle(50, 50, 5, 2);
  EXPECT_TRUE(changed());
  // Reading a pixel and moving the cursor alter no pixel or palette entry, so together they must
  // leave the generation as it was.
  s.readPixel(1, 1);
  s.moveCursor(3, 3);
  EXPECT_FALSE(changed());
}

// Text printed again over itself leaves every pixel as it was, so it is no change; the same
// text in another colour, or another text, is one.
TEST(ScreenPalette, ReprintingTheSameTextIsNoChange) {
  Screen s;
  // The generation is noted after the colour and cursor are set, so the result reflects printText
  // alone. Going back to the same cell makes the second print land exactly on the first.
  auto print = [&](const char* text, int colour) {
    s.setTextColour(colour);
    s.moveCursor(2, 5);
    auto before = s.generation();
    s.printText(text, false);
    return s.generation() != before;
  };
  EXPECT_TRUE(print(" 0 : 0 : 7 ", 7));
  EXPECT_FALSE(print(" 0 : 0 : 7 ", 7));
  EXPECT_TRUE(print(" 0 : 0 : 8 ", 7));
  EXPECT_TRUE(print(" 0 : 0 : 8 ", 12));
  EXPECT_FALSE(print(" 0 : 0 : 8 ", 12));
}

// ---- points, lines, boxes ----

TEST(ScreenPoints, RoundHalvesToEvenAndIgnoreOffScreenAndNonFinite) {
  Screen s;
  // Halves go to the even neighbour: 2.5 falls to 2, but 3.5 rises to 4.
  s.setPixel(2.5f, 3.5f, 7);  // (2, 4)
  EXPECT_EQ(s.readPixel(2, 4), 7);
  // Reading rounds as drawing does, so 2.4 and 3.6 reach the same pixel (2, 4).
  EXPECT_EQ(s.readPixel(2.4f, 3.6f), 7);
  s.setPixel(-1, 0, 7);
  s.setPixel(640, 0, 7);
  s.setPixel(kNaN, 0, 7);
  s.setPixel(1e30f, 1e30f, 7);
  s.setPixel(5, 5, 0x1F);  // colours keep their low four bits
  EXPECT_EQ(s.readPixel(5, 5), 15);
  // One pixel of colour 7 is left from five calls, so the four bad positions were dropped and not
  // moved to the nearest edge.
  EXPECT_EQ(countOf(s, 7), 1);
  EXPECT_EQ(s.readPixel(-1, 0), 0);
  EXPECT_EQ(s.readPixel(kNaN, 0), 0);
  s.setTextColour(9);
  // Without a colour argument the pixel takes the current text colour.
  s.setPixel(6, 6);
  EXPECT_EQ(s.readPixel(6, 6), 9);
}

struct LineCase {
  float x1, y1, x2, y2;
};

TEST(ScreenLines, IncludeBothEndsStayConnectedAndIgnoreDirection) {
  // Covers flat, upright, diagonal, shallow and steep lines, some running left or up, and a line
  // whose two ends are the same pixel.
  const LineCase cases[] = {
      {10, 10, 50, 10},  {10, 10, 10, 60},  {10, 10, 40, 40},   {10, 10, 200, 37},
      {10, 10, 23, 300}, {300, 20, 12, 75}, {100, 400, 101, 3}, {7, 7, 7, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    Screen a, b;
    a.drawLine(c.x1, c.y1, c.x2, c.y2, 3);
    b.drawLine(c.x2, c.y2, c.x1, c.y1, 3);
    const PointSet pts = pixelsOf(a, 3);
    // Swapping the ends must not change which pixel is picked where the line passes midway between
    // two, or redrawing a line backwards would leave stray pixels.
    EXPECT_EQ(pts, pixelsOf(b, 3));
    EXPECT_TRUE(pts.count({int(c.x1), int(c.y1)}));
    EXPECT_TRUE(pts.count({int(c.x2), int(c.y2)}));
    const int span = std::max(std::abs(int(c.x2 - c.x1)), std::abs(int(c.y2 - c.y1)));
    // From (10, 10) to (200, 37) the longer side is 190, so 191 pixels are expected. The single
    // point has span 0 and one pixel.
    EXPECT_EQ(static_cast<int>(pts.size()), span + 1);  // one pixel per step of the major axis
    EXPECT_TRUE(connected(pts));
  }
}

TEST(ScreenLines, PixelsStayWithinHalfAPixelOfTheTrueLine) {
  Screen s;
  s.drawLine(3, 5, 250, 94, 1);
  // One pixel in each column from 3 to 250, each within half a pixel of the exact line.
  std::set<int> columns;
  for (auto [x, y] : pixelsOf(s, 1)) {
    // The slope is (94 - 5) / (250 - 3), or 89 / 247, measured from the left end at (3, 5).
    const double exact = 5 + (x - 3) * 89.0 / 247.0;
    EXPECT_LE(std::fabs(y - exact), 0.5 + 1e-9) << x;
    EXPECT_TRUE(columns.insert(x).second) << "two pixels in column " << x;
  }
  // Both ends count, so 250 - 3 + 1 makes 248 columns. With no column repeated and the two end
  // columns checked below, none is missing.
  ASSERT_EQ(columns.size(), 248u);
  EXPECT_EQ(*columns.begin(), 3);
  EXPECT_EQ(*columns.rbegin(), 250);
}

TEST(ScreenLines, ClipToTheScreenWithoutHangingOnHugeOrBadCoordinates) {
  Screen s;
  // The ends lie far beyond the range of an int, so the line has to be clipped before it is
  // stepped or converted; just the 640 visible pixels remain.
  s.drawLine(-1e30f, 100, 1e30f, 100, 2);
  EXPECT_EQ(countOf(s, 2), kScreenWidth);
  s.drawLine(-20, -20, 1e30f, 1e30f, 3);  // the diagonal through the origin
  const PointSet diag = pixelsOf(s, 3);
  // The diagonal enters at (0, 0) and leaves at (479, 479), where the screen's height runs out
  // first.
  EXPECT_EQ(diag.size(), 480u);
  for (auto [x, y] : diag) EXPECT_EQ(x, y);
  s.drawLine(700, 0, 800, 479, 4);  // wholly off the right side
  s.drawLine(kNaN, 0, 10, 10, 4);
  s.drawLine(0, 0, 10, kInf, 4);
  EXPECT_EQ(countOf(s, 4), 0);
  Screen partial;
  partial.drawLine(-10, 5, 20, 5, 6);
  // Columns 0 to 20 are visible, which makes 21 pixels; the ten to the left of the screen are cut
  // off.
  EXPECT_EQ(pixelsOf(partial, 6).size(), 21u);
  EXPECT_TRUE(pixelsOf(partial, 6).count({0, 5}));
}

TEST(ScreenBoxes, OutlineAndFillAreInclusiveWithCornersInAnyOrder) {
  Screen s;
  s.drawBox(30, 20, 10, 40, 5);  // 21 x 21
  // Each side is 21 pixels long, but the corners are shared, so the outline has 4 * 20 = 80 pixels
  // and not 84.
  EXPECT_EQ(countOf(s, 5), 4 * 20);
  for (Point p :
       {Point{10, 20}, Point{30, 20}, Point{10, 40}, Point{30, 40}, Point{20, 20}, Point{10, 30}})
    EXPECT_EQ(s.readPixel(p.first, p.second), 5);
  EXPECT_EQ(s.readPixel(20, 30), 0);
  s.fillBox(60, 50, 51, 41, 6);
  // Both corners belong to the box: 51 to 60 by 41 to 50 is 10 * 10 pixels.
  EXPECT_EQ(countOf(s, 6), 100);
  EXPECT_EQ(s.readPixel(51, 41), 6);
  EXPECT_EQ(s.readPixel(60, 50), 6);
  EXPECT_EQ(s.readPixel(61, 50), 0);
}

TEST(ScreenBoxes, ClipAndSurviveHugeAndNonFiniteCorners) {
  Screen s;
  s.fillBox(-1e30f, -1e30f, 1e30f, 1e30f, 9);
  EXPECT_EQ(countOf(s, 9), kScreenWidth * kScreenHeight);
  // Edges are clipped away, not pulled in to the screen border, so an outline around the whole
  // screen shows nothing, while the fill above covers it.
  s.drawBox(-1e30f, -1e30f, 1e30f, 1e30f, 1);  // every edge lies beyond the screen
  EXPECT_EQ(countOf(s, 1), 0);
  s.drawBox(-5, -5, 10, 10, 2);  // only the right and bottom edges show
  // The right edge shows rows 0 to 10 and the bottom edge columns 0 to 10. They share (10, 10),
  // hence the minus one.
  EXPECT_EQ(countOf(s, 2), 11 + 11 - 1);
  s.fillBox(kNaN, 0, 10, 10, 3);
  s.drawBox(0, 0, kInf, 10, 3);
  EXPECT_EQ(countOf(s, 3), 0);
  s.fillBox(630, 470, 700, 500, 4);
  EXPECT_EQ(countOf(s, 4), 10 * 10);
}

// ---- flood fill ----

const std::vector<std::string> kMaze = {
    "##########", "#...#....#", "#.#.#.##.#", "#.#...#..#",
    "#.#####.##", "#....##.#.", "######.#..", "......#...",
};

TEST(ScreenFlood, FillsTheFourConnectedAreaOnly) {
  Screen s;
  s.fillBox(0, 0, 20, 20, 7);  // outside the maze: 7, not a border
  drawFixture(s, kMaze);
  s.setPixel(3, 3, 2);  // a pixel of another colour inside the area is filled too
  // Only colour 4 stops the fill. The pixel of colour 2 is neither a wall nor left standing, and
  // the path must run through the maze by side steps, not diagonals.
  s.floodFill(1, 1, 12, 4);
  const std::string expect =
      "4444444444\n"
      "4ccc4cccc4\n"
      "4c4c4c44c4\n"
      "4c4ccc4cc4\n"
      "4c44444c44\n"
      "4cccc44c40\n"
      "4444440400\n"  // (6, 6) and (8, 6) touch the area only at a corner
      "0000004000\n";
  EXPECT_EQ(region(s, 0, 0, 10, 8), expect);
}

TEST(ScreenFlood, StopsAtTheBorderOrDoesNothingOnIt) {
  Screen s;
  drawFixture(s, kMaze);
  s.floodFill(0, 0, 12, 4);  // starts on a border pixel
  s.floodFill(-1, 5, 12, 4);
  s.floodFill(kNaN, 5, 12, 4);
  EXPECT_EQ(countOf(s, 12), 0);
  // Filled pixels now look just like walls. The fill must still reach the whole area, such as (3,
  // 3), and leave (9, 5) outside the walls alone.
  s.floodFill(1, 1, 4, 4);  // fill colour equal to the border: the area joins the walls
  EXPECT_EQ(s.readPixel(3, 3), 4);
  EXPECT_EQ(s.readPixel(9, 5), 0);
}

TEST(ScreenFlood, FloodsTheWholeClearedScreenWithTheBorderColour) {
  Screen s;
  s.setGraphicsMode();
  s.printText("12:00", false);  // text is not a border, so it is filled over
  // Nothing on the screen has colour 8, so the screen edges are the only limit and every pixel is
  // filled.
  s.floodFill(1, 1, 8, 8);
  EXPECT_EQ(countOf(s, 8), kScreenWidth * kScreenHeight);
}

// ---- circles and arcs ----

double distanceFrom(Point p, double cx, double cy, double rx, double ry) {
  // Distance along the ray from the centre between the pixel and the curve, in pixels.
  const double dx = p.first - cx, dy = p.second - cy;
  const double len = std::hypot(dx, dy);
  // The centre has no direction to measure along, so the larger radius is returned as its
  // distance.
  if (len == 0) return std::max(rx, ry);
  // The factor k stretches the pixel's offset until it lands on the curve. For offset (3, 4) and
  // both radii 10, the length is 5 and k is 2, so the curve is 5 pixels away.
  const double k = 1.0 / std::sqrt((dx * dx) / (rx * rx) + (dy * dy) / (ry * ry));
  return std::fabs(len - k * len);
}

TEST(ScreenCircles, OutlinesLieOnTheCurveAndHaveNoGaps) {
  struct Case {
    float radius, aspect;
  };
  const Case cases[] = {{1, 1},     {2, 1},     {3, 1},     {5, 1},       {10, 1},
                        {37, 1},    {120, 1},   {230, 1},   {300, 0.75f}, {3, 0.5f},
                        {40, 0.3f}, {40, 2.5f}, {200, 1.8f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " aspect " << c.aspect);
    Screen s;
    const double cx = 320, cy = 240;
    s.drawCircle(cx, cy, c.radius, 11, c.aspect);
    // The radius belongs to the longer axis. Radius 40 with aspect 0.3 gives 40 across and 12
    // down; with aspect 2.5 it gives 16 across and 40 down.
    const double rx = c.aspect <= 1 ? c.radius : c.radius / c.aspect;
    const double ry = c.aspect <= 1 ? c.radius * c.aspect : c.radius;
    const PointSet pts = pixelsOf(s, 11);
    ASSERT_FALSE(pts.empty());
    EXPECT_TRUE(connected(pts));
    for (Point p : pts)
      EXPECT_LE(distanceFrom(p, cx, cy, rx, ry), 0.75) << p.first << "," << p.second;
    // The limits start at the opposite ends of the screen, so the first pixel replaces all four.
    int l = 640, r = 0, t = 480, b = 0;
    for (auto [x, y] : pts)
      l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    // The reach from the centre is the radius rounded with halves going down. A vertical radius of
    // 1.5 gives ceil(1.0) = 1, so the shape is 3 rows high.
    EXPECT_EQ(r - l, 2 * int(std::ceil(rx - 0.5)));
    EXPECT_EQ(b - t, 2 * int(std::ceil(ry - 0.5)));
    EXPECT_EQ(l + r, 2 * 320);  // symmetric about the centre
    EXPECT_EQ(t + b, 2 * 240);
  }
}

TEST(ScreenCircles, EyeWithAspectHalfIsSevenWideAndThreeHigh) {
  Screen s;
  s.drawCircle(17, 12, 3, 14, 0.5f);
  // The region starts at (13, 10), which puts the centre (17, 12) in the middle of the picture,
  // and colour 14 appears as 'e'.
  EXPECT_EQ(region(s, 13, 10, 9, 5),
            "000000000\n"
            "00eeeee00\n"
            "0e00000e0\n"
            "00eeeee00\n"
            "000000000\n");
}

TEST(ScreenArcs, CoverOnlyTheirAngleRangeAnticlockwiseAsSeen) {
  struct Case {
    float start, end;
  };
  // The third arc starts at 5.5 and ends at 0.5, so it passes through angle zero. The last has
  // negative angles and must cover the same range as 4 to 5.4.
  const Case cases[] = {{0.2f, 1.3f}, {4, 5.4f}, {5.5f, 0.5f}, {2, 2.6f}, {-4, -5.4f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
    Screen s;
    s.drawArc(300, 200, 60, 13, c.start, c.end);
    const double a0 = std::fabs(c.start), a1 = std::fabs(c.end);
    const PointSet pts = pixelsOf(s, 13);
    EXPECT_TRUE(connected(pts));
    for (auto [x, y] : pts) {
      double a = std::atan2(-(y - 200.0), x - 300.0);  // screen y grows downward
      // atan2 answers from -pi to pi; the lower half is moved up a turn so that it compares with
      // angles from 0 to 2 pi.
      if (a < 0) a += 2 * kPi;
      const double tol = 1.0 / 60;  // one pixel of angle at this radius
      // When the start is larger than the end, the range is two pieces, from the start up to a
      // full turn and from zero up to the end, so either test may hold.
      const bool inside = a0 <= a1 ? (a >= a0 - tol && a <= a1 + tol)
                                   : (a >= a0 - tol || a <= a1 + tol || a >= 2 * kPi - tol);
      EXPECT_TRUE(inside) << x << "," << y << " at " << a;
    }
    for (double a : {a0, a1}) {
      // Works out where the arc should end. For angle 0.2 that is (358.8, 188.1), rounded to (359,
      // 188); a pixel one step away also passes, since rounding can differ.
      const Point end{int(std::lround(300 + 60 * std::cos(a))),
                      int(std::lround(200 - 60 * std::sin(a)))};
      bool near = false;
      for (auto [x, y] : pts) near |= std::abs(x - end.first) <= 1 && std::abs(y - end.second) <= 1;
      EXPECT_TRUE(near) << "no pixel at the end " << a;
    }
  }
}

TEST(ScreenArcs, ShortArcStillShowsAndFullTurnIsTheCircle) {
  Screen s;
  // The length is the radius times the angle, 10 * 0.1, and so short an arc must not vanish
  // between two steps.
  s.drawArc(100, 100, 10, 5, 4, 4.1f);  // one pixel of arc
  EXPECT_GE(countOf(s, 5), 1);
  Screen arc, circle;
  // The end angle is the float closest to a full turn. It must not be folded back to about zero,
  // which would leave a dot in place of the circle.
  arc.drawArc(100, 100, 25, 5, 0, 6.2831855f);
  circle.drawCircle(100, 100, 25, 5);
  EXPECT_EQ(pixelsOf(arc, 5), pixelsOf(circle, 5));
}

TEST(ScreenCircles, BadOrHugeValuesAreSafe) {
  Screen s;
  s.drawCircle(kNaN, 100, 10, 1);
  s.drawCircle(100, 100, kInf, 1);
  s.drawArc(100, 100, 10, 1, kNaN, 1);
  s.drawCircle(1e30f, 1e30f, 1e30f, 1);
  s.drawCircle(320, 240, 1e30f, 1);
  // The finite huge circles have outlines far off the screen and the others have a NaN or infinite
  // argument, so no call may leave a pixel.
  EXPECT_EQ(countOf(s, 1), 0);
  // A huge circle whose top edge crosses the middle of the screen.
  s.drawCircle(320, 240 + 1e6f, 1e6f, 2);
  const PointSet pts = pixelsOf(s, 2);
  ASSERT_FALSE(pts.empty());
  // The top edge is at y = 240. Across the 320 columns to either side it drops by about 320 * 320
  // / 2000000, or 0.05 pixel, so it looks like a flat line.
  for (auto [x, y] : pts) EXPECT_NEAR(y, 240, 1) << x;
  s.drawCircle(50, 50, 0, 3);
  EXPECT_EQ(pixelsOf(s, 3), (PointSet{{50, 50}}));
}

// ---- blocks ----

TEST(ScreenBlocks, SaveAndReplaceRoundTripsWithCornersInAnyOrder) {
  Screen s;
  s.fillBox(10, 10, 19, 14, 3);
  s.setPixel(12, 11, 9);
  Block b;
  s.saveBlock(19, 14, 10, 10, b);
  // The size counts both corners: 19 - 10 + 1 = 10 by 14 - 10 + 1 = 5, though the bottom-right
  // corner was given first.
  EXPECT_EQ(b.width, 10);
  EXPECT_EQ(b.height, 5);
  const std::string saved = region(s, 10, 10, 10, 5);
  s.restoreBlock(100, 200, b, BlitMode::Replace);
  EXPECT_EQ(region(s, 100, 200, 10, 5), saved);
  EXPECT_EQ(s.readPixel(99, 200), 0);
  EXPECT_EQ(s.readPixel(110, 200), 0);
}

TEST(ScreenBlocks, AllFiveModesCombineWithTheScreen) {
  struct Case {
    BlitMode mode;
    int result;
  };
  // The source is 1010 and the screen 1100: And gives 1000, Or 1110 and Xor 0110. The inverted
  // source is 0101, kept to four bits.
  const Case cases[] = {{BlitMode::Replace, 10},
                        {BlitMode::And, 8},
                        {BlitMode::Or, 14},
                        {BlitMode::Xor, 6},
                        {BlitMode::InvertedReplace, 5}};
  for (const auto& c : cases) {
    Screen s;
    s.fillBox(0, 0, 3, 3, 10);  // source 1010
    Block b;
    s.saveBlock(0, 0, 3, 3, b);
    s.fillBox(50, 50, 53, 53, 12);  // screen 1100
    s.restoreBlock(50, 50, b, c.mode);
    EXPECT_EQ(s.readPixel(50, 50), c.result) << static_cast<int>(c.mode);
    EXPECT_EQ(s.readPixel(53, 53), c.result);
    EXPECT_EQ(s.readPixel(54, 53), 0);
  }
}

TEST(ScreenBlocks, OffScreenPartsReadZeroAndAreClippedOnRestore) {
  Screen s;
  s.fillBox(0, 0, 639, 479, 7);
  Block b;
  s.saveBlock(-2, -3, 1, 0, b);
  ASSERT_EQ(b.width, 4);
  ASSERT_EQ(b.height, 4);
  EXPECT_EQ(b.pixels[0], 0);
  // Pixels are stored row by row. The block starts at (-2, -3), so screen pixel (0, 0) is in row
  // 3, column 2, at index 3 * 4 + 2.
  EXPECT_EQ(b.pixels[3 * 4 + 2], 7);  // (0, 0)
  EXPECT_EQ(b.pixels[3 * 4 + 1], 0);  // (-1, 0)

  Screen t;
  Block full;
  s.saveBlock(0, 0, 9, 9, full);
  t.restoreBlock(635, 475, full, BlitMode::Replace);
  t.restoreBlock(-5, -5, full, BlitMode::Or);
  t.restoreBlock(1e30f, 0, full, BlitMode::Replace);
  t.restoreBlock(kNaN, 0, full, BlitMode::Replace);
  // Each of the two visible copies overlaps the screen by 5 by 5 pixels, at opposite corners. The
  // huge and NaN positions add nothing.
  EXPECT_EQ(countOf(t, 7), 25 + 25);
  EXPECT_EQ(t.readPixel(639, 479), 7);
  EXPECT_EQ(t.readPixel(4, 4), 7);
  EXPECT_EQ(t.readPixel(5, 5), 0);

  Block huge;
  s.saveBlock(-1e30f, -1e30f, 1e30f, 1e30f, huge);  // bounded, not a crash
  // A saved block may be no larger than nine screens' worth of pixels, so huge corners cannot ask
  // for unlimited memory.
  EXPECT_LE(huge.pixels.size(), size_t(9) * kScreenWidth * kScreenHeight);
  s.saveBlock(kNaN, 0, 5, 5, huge);
  // The block still held pixels from the call before, so a bad corner must empty it and not leave
  // the old picture in it.
  EXPECT_TRUE(huge.empty());
}

// ---- text ----

TEST(ScreenText, CellsShowTheGlyphInTheTextColourOnAttributeZero) {
  Screen s;
  s.fillBox(0, 0, 639, 479, 9);
  s.setTextColour(14);
  s.moveCursor(3, 5);
  // The last characters are added one by one because a zero byte inside a literal would end the
  // string early. Codes such as 0x1B and 0 must print as glyphs, not act as controls.
  const std::string text = std::string("A") + char(0x10) + char(0x1B) + char(219) + char(0);
  s.printText(text, false);
  for (size_t i = 0; i < text.size(); ++i) {
    const int x0 = (5 - 1 + int(i)) * kCellWidth, y0 = 2 * kCellHeight;
    const auto ch = static_cast<uint8_t>(text[i]);
    for (int dy = 0; dy < kCellHeight; ++dy)
      for (int dx = 0; dx < kCellWidth; ++dx) {
        // The highest bit of a font row is its leftmost pixel. Unlit pixels must turn to 0 over
        // the background of 9, so a cell fully replaces what it covers.
        const bool lit = kFont8x16[ch][dy] & (0x80 >> dx);
        ASSERT_EQ(s.readPixel(x0 + dx, y0 + dy), lit ? 14 : 0)
            << "char " << int(ch) << " " << dx << "," << dy;
      }
  }
  EXPECT_EQ(s.readPixel(4 * kCellWidth - 1, 2 * kCellHeight), 9);  // the cell before is untouched
  EXPECT_EQ(s.cursorColumn(), 5 + int(text.size()));
  EXPECT_EQ(s.cursorRow(), 3);
}

TEST(ScreenText, LinesEndWrapPastColumnEightyAndScrollBelowRowThirty) {
  Screen s;
  s.moveCursor(2, 79);
  s.printText("ab", false);
  EXPECT_EQ(std::make_pair(s.cursorRow(), s.cursorColumn()),
            std::make_pair(2, 81));  // full, not yet wrapped
  // The wrap waits until another character arrives: c goes to row 3, column 1, and the cursor
  // stops at column 2.
  s.printText("c", false);
  EXPECT_EQ(std::make_pair(s.cursorRow(), s.cursorColumn()), std::make_pair(3, 2));
  s.printText("d", true);
  EXPECT_EQ(std::make_pair(s.cursorRow(), s.cursorColumn()), std::make_pair(4, 1));
  s.moveCursor(5, 80);
  // The e fills column 80 and leaves a wrap waiting. Ending the line must use up that wrap; doing
  // both would land on row 7.
  s.printText("e", true);  // a full row ends the line once
  EXPECT_EQ(std::make_pair(s.cursorRow(), s.cursorColumn()), std::make_pair(6, 1));

  Screen t;
  t.fillBox(0, 16, 7, 31, 5);    // row 2, column 1
  t.fillBox(0, 464, 7, 479, 6);  // row 30, column 1
  t.moveCursor(30, 1);
  // An empty text still ends the line, and on row 30 that scrolls the screen up by one cell of 16
  // pixels.
  t.printText("", true);
  EXPECT_EQ(std::make_pair(t.cursorRow(), t.cursorColumn()), std::make_pair(30, 1));
  EXPECT_EQ(t.readPixel(3, 3), 5);    // row 2 moved to row 1
  EXPECT_EQ(t.readPixel(3, 455), 6);  // row 30 moved to row 29
  EXPECT_EQ(t.readPixel(3, 470), 0);  // the new bottom row is blank
  t.moveCursor(30, 80);
  t.printText("xy", false);  // wrapping off the last row scrolls too
  EXPECT_EQ(std::make_pair(t.cursorRow(), t.cursorColumn()), std::make_pair(30, 2));
  // The x fills column 80 and the y forces a second scroll, so the block of colour 6 has moved
  // from row 29 to row 28.
  EXPECT_EQ(t.readPixel(3, 439), 6);
}

TEST(ScreenText, CursorIsClampedToTheGrid) {
  struct Case {
    int row, col, wantRow, wantCol;
  };
  // Row and column are clamped separately, to 1 to 30 and 1 to 80, so a bad row does not disturb a
  // good column.
  const Case cases[] = {{0, 0, 1, 1}, {31, 81, 30, 80}, {-5, 40, 1, 40}, {15, 200, 15, 80}};
  for (const auto& c : cases) {
    Screen s;
    s.moveCursor(c.row, c.col);
    EXPECT_EQ(std::make_pair(s.cursorRow(), s.cursorColumn()), std::make_pair(c.wantRow, c.wantCol))
        << c.row << "," << c.col;
  }
}

TEST(ScreenText, NumbersAndPicturesPrintTheirTextAtTheCursor) {
  Screen a, b;
  a.moveCursor(4, 10);
  a.printNumber(-12.5, true);
  a.printFormatted("###.#", 3.14159, false);
  b.moveCursor(4, 10);
  b.printText("-12.5 ", true);
  b.printText("  3.1", false);
  EXPECT_EQ(pixelsOf(a, 15), pixelsOf(b, 15));
  // The first print ends its line and moves to row 5; the picture then prints five characters,
  // leaving the cursor at column 6.
  EXPECT_EQ(std::make_pair(a.cursorRow(), a.cursorColumn()), std::make_pair(5, 6));
}

// ---- number formatting ----

TEST(ScreenNumbers, ShortestFormOfSevenSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // A number has a space or minus in front and a space behind, with no zero before the point. It
  // turns to E form when seven digits cannot hold it: .0000001 still fits, 0.00000001 does not.
  // Rounding comes first, so 9999999.5 becomes 1E+07.
  const Case cases[] = {
      {5, " 5 "},
      {-2, "-2 "},
      {0, " 0 "},
      {-0.0, " 0 "},
      {100, " 100 "},
      {12.5, " 12.5 "},
      {1.0 / 3, " .3333333 "},
      {2.0 / 3, " .6666667 "},
      {0.5, " .5 "},
      {-0.25, "-.25 "},
      {12.34f, " 12.34 "},  // a single-precision value prints as it was written
      {123456.75, " 123456.8 "},
      {9999999, " 9999999 "},
      {9999999.5, " 1E+07 "},
      {1e7, " 1E+07 "},
      {12345678, " 1.234568E+07 "},
      {-3e12, "-3E+12 "},
      {0.0000001, " .0000001 "},
      {0.00000001, " 1E-08 "},
      {0.000012345678, " 1.234568E-05 "},
      {0.001234, " .001234 "},
      {std::numeric_limits<double>::quiet_NaN(), " NaN "},
      {std::numeric_limits<double>::infinity(), " Inf "},
      {-std::numeric_limits<double>::infinity(), "-Inf "},
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
}

TEST(ScreenNumbers, PicturesRoundAlignAndFlagValuesTooWide) {
  struct Case {
    const char* picture;
    double value;
    const char* text;
  };
  // Rounding comes before the width check: 999.96 becomes 1000.0, six characters where five fit,
  // so it is printed in full after a '%'. Likewise -0.04 rounds to zero and loses its sign.
  const Case cases[] = {
      {"###.#", 12.34, " 12.3"},
      {"###.#", 0.5, "  0.5"},
      {"###.#", -12.3, "-12.3"},
      {"###.#", 12.25, " 12.3"},  // halves away from zero
      {"###.#", -12.25, "-12.3"},
      {"###.#", 0, "  0.0"},
      {"###.#", -0.04, "  0.0"},
      {"###.#", 999.94, "999.9"},
      {"###.#", 999.96, "%1000.0"},
      {"###.#", 1234.5, "%1234.5"},
      {"###.#", -123.4, "%-123.4"},
      {"#.#", -0.5, "-.5"},  // no room for the zero: the sign takes its place
      {".##", 0.5, ".50"},
      {"##", 3.5, " 4"},
      {"##", 123, "%123"},
      {"##.", 12, "12."},
      {"###.#", std::numeric_limits<double>::quiet_NaN(), "%NaN"},
      {"###.#", 1e30, "%1000000000000000019884624838656.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatPicture(c.picture, c.value), c.text) << c.picture << " " << c.value;
}

}  // namespace
}  // namespace zv
