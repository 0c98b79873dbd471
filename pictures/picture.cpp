#include "pictures/picture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/host/files.h"
#include "platform/pc/numeric.h"

namespace zv {

namespace {

constexpr int kEmptyCount = 5;
constexpr double kMaxCount = 32767;  // pixel numbers are 16-bit
constexpr int kMaxColour = 15;
constexpr int kToneHz = 4000;
constexpr double kToneTicks = 1;
// The dissolve is paced so that a person sees it build up: about 20 steps of 15 ms.
constexpr int kDissolveSteps = 20;
constexpr double kDissolveStepSeconds = 0.015;

// Only an empty or missing file (or one whose bytes 0-3 and 128-131 are all zero) fails.
bool looksMissing(Game& g, const std::string& fileName) {
  RecordFile probe(g.m.files(), fileName);  // creates a missing file empty, by the game's rule
  float first = probe.readSingle(1);
  float second = probe.readSingle(2);
  probe.close();
  return first == 0 && second == 0;
}

void resizePicture(Game& g, int count) {
  g.pictureColour.assign(static_cast<size_t>(count) + 1, 0);
  g.pictureOrder.assign(static_cast<size_t>(count) + 1, 0);
}

int16_t pictureColourOf(const std::string& fileName, double value) {
  double colour = nint(value);
  if (!(colour >= 0 && colour <= kMaxColour)) throw FileError(fileName, "picture colour out of range");
  return static_cast<int16_t>(colour);
}

// Stores `run` pixels of one colour after pixel q; pixels beyond `count` are dropped. A run is
// counted, not stepped through, so a huge run length costs nothing.
void storeRun(Game& g, int count, double& q, double run, int16_t colour) {
  if (!(run > 0)) return;
  double room = std::max(0.0, count - q);
  int stored = static_cast<int>(std::min(run, room));
  for (int i = 1; i <= stored; ++i) {
    auto k = static_cast<size_t>(q) + static_cast<size_t>(i);
    g.pictureColour[k] = colour;
    g.pictureOrder[k] = static_cast<int16_t>(k);
  }
  q += run;
}

void readPixelStream(Game& g, NumberReader& in, const std::string& fileName, int count) {
  double q = 0;
  do {
    double v = in.next();
    if (v >= 0) {
      storeRun(g, count, q, 1, pictureColourOf(fileName, v));
    } else {
      double run = nint(std::fabs(v));
      storeRun(g, count, q, run, pictureColourOf(fileName, in.next()));
    }
  } while (!in.atEnd());
}

// The order entries 1..count that exist in the arrays.
int drawableCount(const Game& g, int count) {
  int size = static_cast<int>(std::min(g.pictureOrder.size(), g.pictureColour.size()));
  return std::clamp(count, 0, std::max(0, size - 1));
}

void drawPixels(Game& g, int count, float top, float bottom, float left, bool transparent) {
  int n = drawableCount(g, count);
  int step = std::max(1, n / kDissolveSteps);
  bool drawnSincePace = false;
  for (int d = 1; d <= n; ++d) {
    int k = g.pictureOrder[static_cast<size_t>(d)];
    if (k >= 1 && k <= n) {
      int colour = g.pictureColour[static_cast<size_t>(k)];
      if (!transparent || colour != 0) {
        auto [x, y] = pixelPosition(k, top, bottom, left);
        g.scr.setPixel(x, y, colour);
        drawnSincePace = true;
      }
    }
    if (d % step == 0 && drawnSincePace) {
      g.m.pace(kDissolveStepSeconds);
      drawnSincePace = false;
    }
  }
}

}  // namespace

int readPicture(Game& g, const std::string& fileName, Rect& at) {
  if (looksMissing(g, fileName)) {
    reportMissingFile(g);
    return emptyPicture(g);
  }
  NumberReader in(g.m.files(), fileName);
  in.next();  // the first item means nothing to the reader
  double n = in.next();
  if (n < kEmptyCount) {
    n = kEmptyCount;
    reportMissingFile(g);
  }
  if (!(nint(n) <= kMaxCount)) throw FileError(fileName, "picture count out of range");
  int count = static_cast<int>(nint(n));
  resizePicture(g, count);
  // The game's rule compares before rounding: a count of 5.3 still reads its stream.
  if (n == kEmptyCount) {
    in.close();
    return kEmptyCount;
  }
  at.left = static_cast<float>(in.next());
  at.right = static_cast<float>(in.next());
  at.top = static_cast<float>(in.next());
  at.bottom = static_cast<float>(in.next());
  readPixelStream(g, in, fileName, count);
  in.close();
  return count;
}

int emptyPicture(Game& g) {
  resizePicture(g, kEmptyCount);
  return kEmptyCount;
}

void reportMissingFile(Game& g) {
  g.scr.printText("", true);
  g.scr.printText("", true);
  g.scr.setTextColour(12);
  g.m.playTone(kToneHz, kToneTicks);
  g.scr.printText("TRUKSTA FAILO! PROGRAMA NEGALI NORMALIAI DIRBTI!", true);
  g.scr.setTextColour(4);
  g.scr.printText("", true);
  g.scr.printText("Ar noresite testi?(t/n)", true);
  if (upperKey(g.m.waitKey()) == "T") return;
  g.scr.clearScreen();
  g.m.endProgram();
}

void shufflePictureOrder(Game& g, int count) {
  int n = std::clamp(count, 0, std::max(0, static_cast<int>(g.pictureOrder.size()) - 1));
  for (int i = 0; i < n; ++i) {
    int m = n - i;
    double r = g.m.randomUnit();
    // Always a partner strictly below m: the result is one single cycle through all entries.
    int j = 1 + static_cast<int>(std::floor(r * (m - 1)));
    std::swap(g.pictureOrder[static_cast<size_t>(j)], g.pictureOrder[static_cast<size_t>(m)]);
  }
}

std::pair<float, float> pixelPosition(int k, float top, float bottom, float left) {
  double w = nint(static_cast<double>(bottom) - top + 1);
  // Columns of no height place nothing rather than divide by zero.
  if (!(w >= 1)) {
    constexpr float kNowhere = std::numeric_limits<float>::quiet_NaN();
    return {kNowhere, kNowhere};
  }
  double kk = k;
  double s = std::fmod(kk, w) == 0 ? 0 : 1;
  double x = nint(std::floor(kk / w) + s + left - 1);
  double y = nint(kk - w * std::floor((kk - 1) / w) + top - 1);
  return {static_cast<float>(x), static_cast<float>(y)};
}

void drawPicture(Game& g, int count, float top, float bottom, float left) {
  drawPixels(g, count, top, bottom, left, false);
}

void drawPictureTransparent(Game& g, int count, float top, float bottom, float left) {
  drawPixels(g, count, top, bottom, left, true);
}

void releasePicture(Game& g) {
  g.pictureColour.clear();
  g.pictureColour.shrink_to_fit();
  g.pictureOrder.clear();
  g.pictureOrder.shrink_to_fit();
}

}  // namespace zv
