/*
 * Holds the palette effects and the small drawings that other screens call. The fades change the
 * palette entry of attribute 8 and touch no pixel, so everything drawn in that grey dims or
 * brightens together. The smiley and the dot pattern are computed from fixed numbers and keep no
 * state between calls.
 */
#include "screens/ornaments.h"

#include <cmath>
#include <cstdlib>

#include "platform/pc/numeric.h"

namespace zv {

namespace {

constexpr int kBackgroundAttribute = 8;
constexpr int kGreyFull = 21;        // the standard grey of attribute 8
constexpr int kGreyDownEnd = 4;      // the down fade stops short of black
constexpr int kGreyUpStart = 5;
constexpr float kPauseSeconds = 0.01f;

void setGrey(Game& g, int level) { g.scr.setPalette(kBackgroundAttribute, level, level, level); }

enum class Shape { Circle, Arc };

// Offsets are added to the point given to `drawSmiley`. Circles ignore `start` and `end`.
struct SmileyPart {
  Shape shape;
  float dx, dy;  // centre, from the offset point
  float radius;
  float start, end;
  float aspect;
};

// Face, eyes, the two edges of the mouth.
constexpr SmileyPart kSmileyParts[] = {
    {Shape::Circle, 21, 16, 10, 0, 0, 1},
    {Shape::Circle, 17, 12, 3, 0, 0, 0.5f},
    {Shape::Circle, 25, 12, 3, 0, 0, 0.5f},
    {Shape::Arc, 21, 10, 10, 4, 5.4f, 1},
    {Shape::Arc, 21, 14, 10, 4, 5.4f, 1},
};

// The short arcs that fill the mouth: three centres for every step of the angle.
constexpr float kMouthDashCentres[] = {11, 12, 13};
constexpr float kMouthDashX = 21, kMouthDashRadius = 10;
constexpr float kMouthDashStart = 4, kMouthDashLength = 0.1f;
constexpr float kMouthDashStep = 0.3f, kMouthDashLast = 1.4f;

void drawPart(Game& g, const SmileyPart& p, float x0, float y0, int colour) {
  if (p.shape == Shape::Circle)
    g.scr.drawCircle(x0 + p.dx, y0 + p.dy, p.radius, colour, p.aspect);
  else
    g.scr.drawArc(x0 + p.dx, y0 + p.dy, p.radius, colour, p.start, p.end, p.aspect);
}

}  // namespace

// Pixels keep their attributes while they look black, so they can still be read back. Attribute 0
// is left alone.
void blankPalette(Game& g) {
  for (int attribute = 1; attribute <= 15; ++attribute) g.scr.setPalette(attribute, 0, 0, 0);
}

void fadeGreyDown(Game& g) {
  for (int level = kGreyFull; level >= kGreyDownEnd; --level) {
    setGrey(g, level);
    shortPause(g);
  }
}

// Starts one level above where the down fade ends and finishes at the standard grey, so the two
// join without a repeated level.
void fadeGreyUp(Game& g) {
  for (int level = kGreyUpStart; level <= kGreyFull; ++level) {
    setGrey(g, level);
    shortPause(g);
  }
}

// Spins until more than the pause has passed, reading no input itself.
void shortPause(Game& g) {
  float start = g.m.timerSeconds();
  while (elapsed(start, g.m.timerSeconds()) <= kPauseSeconds) {
  }
}

// Gives the same colour for the same point, 0 meaning no dot. The mask grows near the diagonal x =
// y and falls to 0 where y is far larger than x; the added 1 avoids a division by zero on the
// diagonal. At (11, 11) the wave gives 3, changed to 8, the mask is 11, and 8 & 11 leaves 8.
int patternColour(int x, int y) {
  double fx = x, fy = y;
  int c = static_cast<int>(std::floor(std::fabs(5.0 * std::sin((fx + fy) / 2.0) * std::cos(fx * fy / 50.0))));
  if (c == 3) c = 8;
  int m = static_cast<int>(nint(fx / (std::fabs(fx - fy) + 1.0)));
  return c & m;
}

void drawSmiley(Game& g, float x0, float y0, float colour) {
  int c = static_cast<int>(nint(colour));
  for (const SmileyPart& p : kSmileyParts) drawPart(g, p, x0, y0, c);
  // Five steps, 0 to 1.2, so the last dash ends at 5.3, inside the mouth edges that end at 5.4.
  for (float o = 0; o <= kMouthDashLast; o += kMouthDashStep) {
    for (float dy : kMouthDashCentres)
      g.scr.drawArc(x0 + kMouthDashX, y0 + dy, kMouthDashRadius, c, kMouthDashStart + o,
                    kMouthDashStart + kMouthDashLength + o);
  }
}

}  // namespace zv
