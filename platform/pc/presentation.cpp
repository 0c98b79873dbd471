/*
 * Turns the screen's attribute bytes into 32-bit pixels and works out which parts of a frame need
 * showing again. Both converters look up the low four bits of each byte in a table built from the
 * palette at every call, so a palette change needs no cache cleared. ChangedAreas keeps the
 * attributes, palette and pointer of its last update, so an update whose areas are not shown loses
 * those changes. Its rectangles suit the converters that take an area, and the arrow and the onset
 * patch are drawn over converted pixels. The rest are clock, wait and speaker helpers.
 */
#include "platform/pc/presentation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/pc/numeric.h"

namespace zv {

namespace {

constexpr double kPitClockHz = 1193182.0;
constexpr double kLowestToneHz = 20.0;
constexpr double kHighestToneHz = 20000.0;
// An hour is 3,600,000 ms, which fits an int, so waitMilliseconds can convert even an infinite
// wait.
constexpr double kLongestWaitSeconds = 3600.0;
constexpr uint32_t kOpaque = 0xFF000000u;

// The classic arrow: 'B' black outline, 'W' white, '.' clear.
constexpr std::string_view kArrow[kPointerHeight] = {
    "B...........", "BB..........", "BWB.........", "BWWB........", "BWWWB.......", "BWWWWB......",
    "BWWWWWB.....", "BWWWWWWB....", "BWWWWWWWB...", "BWWWWWWWWB..", "BWWWWWBBBBB.", "BWWBWWB.....",
    "BWB.BWWB....", "BB..BWWB....", "B....BWWB...", ".....BWWB...", "......BB....",
};

std::array<Rgb8, 16> expandedPalette(const Screen& screen) {
  std::array<Rgb8, 16> colours{};
  for (int a = 0; a < 16; ++a) colours[static_cast<size_t>(a)] = expandColour(screen.palette(a));
  return colours;
}

constexpr size_t kFramePixels = static_cast<size_t>(kScreenWidth) * kScreenHeight;

}  // namespace

Rgb8 expandColour(Rgb6 c) { return {expandLevel(c.r), expandLevel(c.g), expandLevel(c.b)}; }

// Writes byte by byte, so the result does not depend on the machine's byte order; `rgba` must hold
// four bytes for every screen pixel.
void frameToRgba(const Screen& screen, uint8_t* rgba) {
  std::array<std::array<uint8_t, 4>, 16> colours{};
  auto palette = expandedPalette(screen);
  for (size_t a = 0; a < 16; ++a) colours[a] = {palette[a].r, palette[a].g, palette[a].b, 255};
  const uint8_t* pixels = screen.pixels();
  for (size_t i = 0; i < kFramePixels; ++i) std::copy_n(colours[pixels[i] & 15].data(), 4, rgba + 4 * i);
}

void frameToArgb(const Screen& screen, uint32_t* argb) { frameToArgb(screen, argb, kWholeScreen); }

// An empty rectangle is left out, since its position would stretch the box. {10,10,5,5} and
// {20,12,4,10} give {10,10,14,12}.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

// Cutting the left or top edge also shortens the rectangle: x = -3 with w = 12 becomes x = 0 with
// w = 9.
PixelRect clipToScreen(const PixelRect& r) {
  int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  int x1 = std::min(r.x + r.w, kScreenWidth), y1 = std::min(r.y + r.h, kScreenHeight);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// `argb` is always the whole-screen buffer, not one the size of `area`; pixels outside the area
// keep their old values.
void frameToArgb(const Screen& screen, uint32_t* argb, const PixelRect& area) {
  const PixelRect r = clipToScreen(area);
  if (r.empty()) return;
  uint32_t colours[16];
  auto palette = expandedPalette(screen);
  for (size_t a = 0; a < 16; ++a)
    colours[a] = kOpaque | uint32_t{palette[a].r} << 16 | uint32_t{palette[a].g} << 8 | palette[a].b;
  const uint8_t* pixels = screen.pixels();
  for (int y = r.y; y < r.y + r.h; ++y) {
    const size_t row = static_cast<size_t>(y) * kScreenWidth;
    for (size_t i = row + static_cast<size_t>(r.x), end = i + static_cast<size_t>(r.w); i < end; ++i)
      argb[i] = colours[pixels[i] & 15];
  }
}

void frameToRgba(const Screen& screen, uint8_t* rgba, const PixelRect& area) {
  const PixelRect r = clipToScreen(area);
  if (r.empty()) return;
  uint32_t colours[16];
  auto palette = expandedPalette(screen);
  // RGBA bytes as one little-endian word.
  for (size_t a = 0; a < 16; ++a)
    colours[a] = kOpaque | uint32_t{palette[a].b} << 16 | uint32_t{palette[a].g} << 8 | palette[a].r;
  const uint8_t* pixels = screen.pixels();
  for (int y = r.y; y < r.y + r.h; ++y) {
    const size_t row = static_cast<size_t>(y) * kScreenWidth;
    // Copied with memcpy because `rgba` is a byte buffer and need not be aligned for 32-bit
    // stores.
    for (size_t i = row + static_cast<size_t>(r.x), end = i + static_cast<size_t>(r.w); i < end; ++i)
      std::memcpy(rgba + 4 * i, &colours[pixels[i] & 15], 4);
  }
}

PointerInk pointerInk(int x, int y) {
  if (x < 0 || y < 0 || x >= kPointerWidth || y >= kPointerHeight) return PointerInk::Clear;
  char c = kArrow[y][static_cast<size_t>(x)];
  return c == 'B' ? PointerInk::Black : c == 'W' ? PointerInk::White : PointerInk::Clear;
}

// The array starts zeroed, so clear pixels stay fully transparent.
std::array<uint8_t, 4 * kPointerWidth * kPointerHeight> pointerRgba() {
  std::array<uint8_t, 4 * kPointerWidth * kPointerHeight> rgba{};
  for (int y = 0; y < kPointerHeight; ++y) {
    for (int x = 0; x < kPointerWidth; ++x) {
      PointerInk ink = pointerInk(x, y);
      if (ink == PointerInk::Clear) continue;
      uint8_t level = ink == PointerInk::White ? 255 : 0;
      size_t i = 4 * (static_cast<size_t>(y) * kPointerWidth + static_cast<size_t>(x));
      rgba[i] = rgba[i + 1] = rgba[i + 2] = level;
      rgba[i + 3] = 255;
    }
  }
  return rgba;
}

// Overwrites the pixels under the arrow without saving them; to erase it, the area must be
// converted again from the screen.
void drawPointer(uint32_t* argb, int x0, int y0) {
  for (int dy = 0; dy < kPointerHeight; ++dy) {
    int y = y0 + dy;
    if (y < 0 || y >= kScreenHeight) continue;
    for (int dx = 0; dx < kPointerWidth; ++dx) {
      int x = x0 + dx;
      PointerInk ink = pointerInk(dx, dy);
      if (x < 0 || x >= kScreenWidth || ink == PointerInk::Clear) continue;
      argb[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)] =
          ink == PointerInk::White ? 0xFFFFFFFFu : kOpaque;
    }
  }
}

PixelRect pointerArea(int x, int y) { return clipToScreen({x, y, kPointerWidth, kPointerHeight}); }

// The end is fixed once, so a pumpEvents that returns early does not lengthen the wait. `stop` may
// be null and is looked at before each turn; a wait of zero or less gives the backend no turn.
void pumpFor(Backend& backend, InputSink& sink, double seconds, const bool* stop) {
  const double end = backend.monotonicSeconds() + seconds;
  while (!(stop && *stop)) {
    double left = end - backend.monotonicSeconds();
    if (!(left > 0)) break;  // also a NaN wait, which would never end
    backend.pumpEvents(sink, left);
  }
}

namespace {

uint64_t word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The tile asserts below make the row length a multiple of eight, so no pixel is left over.
bool sameRow(const uint8_t* a, const uint8_t* b) {
  uint64_t diff = 0;
  for (int i = 0; i < kScreenWidth; i += 8) diff |= word(a + i) ^ word(b + i);
  return diff == 0;
}

constexpr int kTileColumns = kScreenWidth / ChangedAreas::kTileWidth;
constexpr int kTileRows = kScreenHeight / ChangedAreas::kTileHeight;
static_assert(kTileColumns * ChangedAreas::kTileWidth == kScreenWidth && kTileRows * ChangedAreas::kTileHeight == kScreenHeight);
static_assert(ChangedAreas::kTileWidth % 8 == 0, "tiles are compared eight pixels at a time");

// The box round a tile's changed pixels (in the tile's columns), empty while `right` < `left`.
struct TileBox {
  // These starting values lose to the first min and max, so the first changed pixel sets both
  // sides.
  int left = ChangedAreas::kTileWidth, right = -1, top = 0, bottom = 0;
};

}  // namespace

// The returned list is reused: the next update overwrites it. Its rectangles may overlap, as the
// pointer's are added apart from the tiles'.
const std::vector<PixelRect>& ChangedAreas::update(const Screen& screen, const PointerView& pointer) {
  areas_.clear();
  const uint8_t* now = screen.pixels();
  const PointerView was = pointer_;
  // Stored before the early return below, so the next update compares with this pointer after a
  // full repaint too.
  pointer_ = pointer;
  // A new palette recolours pixels whose attribute bytes stay the same, which the comparison below
  // cannot see. An empty copy means there is no earlier frame to compare with.
  if (attributes_.empty() || screen.paletteEntries() != palette_) {
    attributes_.assign(now, now + kFramePixels);
    palette_ = screen.paletteEntries();
    areas_.push_back(kWholeScreen);
    return areas_;
  }
  for (int band = 0; band < kTileRows; ++band) {
    std::array<TileBox, kTileColumns> boxes{};
    const int top = band * kTileHeight;
    for (int y = top; y < top + kTileHeight; ++y) {
      const size_t row = static_cast<size_t>(y) * kScreenWidth;
      uint8_t* shown = attributes_.data() + row;
      if (sameRow(now + row, shown)) continue;
      for (int t = 0; t < kTileColumns; ++t) {
        for (int i = t * kTileWidth, end = i + kTileWidth; i < end; i += 8) {
          uint64_t diff = word(now + row + static_cast<size_t>(i)) ^ word(shown + i);
          if (diff == 0) continue;
          // Little-endian: the lowest byte that differs is the leftmost pixel.
          TileBox& b = boxes[static_cast<size_t>(t)];
          const int from = i - t * kTileWidth;
          // Rows come in ascending order, so the first difference fixes the top and the latest one
          // moves the bottom, which is exclusive.
          if (b.right < b.left) b.top = y;
          b.bottom = y + 1;
          // If only the third pixel of the word at `from` = 0 differs, 16 to 23 low zero bits give
          // left = 2, and 40 to 47 high ones give right = 7 - 5 = 2.
          b.left = std::min(b.left, from + std::countr_zero(diff) / 8);
          b.right = std::max(b.right, from + 7 - std::countl_zero(diff) / 8);
        }
      }
      // Only after all tiles of the row are compared, since they need the old bytes.
      std::memcpy(shown, now + row, kScreenWidth);
    }
    for (int t = 0; t < kTileColumns; ++t) {
      const TileBox& b = boxes[static_cast<size_t>(t)];
      if (b.right >= b.left) areas_.push_back({t * kTileWidth + b.left, b.top, b.right - b.left + 1, b.bottom - b.top});
    }
  }
  const bool moved = pointer.visible != was.visible || (pointer.visible && (pointer.x != was.x || pointer.y != was.y));
  if (moved) {
    // The old place must be shown again without the arrow and the new one with it; a hidden
    // pointer adds neither.
    for (const PointerView& p : {was, pointer}) {
      const PixelRect area = pointerArea(p.x, p.y);
      if (p.visible && !area.empty()) areas_.push_back(area);
    }
  }
  return areas_;
}

PixelRect ChangedAreas::bounds() const {
  PixelRect all;
  for (const PixelRect& a : areas_) all = unite(all, a);
  return all;
}

// Gives the pitch a whole timer divisor can produce, or 0 for silence. For 800 Hz, 1193182 / 800 =
// 1491.48 rounds to 1491, which sounds at about 800.26 Hz.
double speakerFrequency(double hz) {
  if (!(hz >= kLowestToneHz) || hz > kHighestToneHz) return 0;  // also NaN
  double divisor = std::clamp(std::round(kPitClockHz / hz), 1.0, 65535.0);
  double actual = kPitClockHz / divisor;
  return actual > kHighestToneHz ? 0 : actual;
}

double localTimeOfDay() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ts.tv_nsec / 1e9;
}

// Wraps at midnight: 86390 s plus 25 s gives 15 s. fmod keeps the sign, so a negative sum gives 0
// rather than wrapping backwards, as does NaN.
double timeOfDayAfter(double atStart, double elapsed) {
  double t = std::fmod(atStart + elapsed, kSecondsPerDay);
  return t >= 0 && t < kSecondsPerDay ? t : 0;
}

// Rounds up so that a wait does not end before its time: 0.0161 s becomes 17 ms. Zero, negative
// and NaN waits become 1 ms.
int waitMilliseconds(double seconds) {
  if (!(seconds > 0)) return 1;
  return std::max(1, static_cast<int>(std::ceil(std::min(seconds, kLongestWaitSeconds) * 1000)));
}

// Moves the patch on by one frame and tells whether it must be repainted: on the first frame, or
// when its colour changes. An onset while it is still white restarts the time but reports no
// change.
bool OnsetFlash::nextFrame(double now) {
  if (!enabled_) return false;
  const bool was = white_, first = !drawn_;
  if (onsetNext_) {
    onsetNext_ = false;
    white_ = true;
    onsetAt_ = now;
  } else if (white_ && !(now - onsetAt_ < kFlashSeconds && now >= onsetAt_)) {
    // Reached only on a frame after the onset's, so the onset frame is white however short the
    // flash. A clock reading before the onset ends it too.
    white_ = false;
  }
  drawn_ = true;
  return first || white_ != was;
}

// Must run after the frame's pixels are converted, or the conversion would cover the patch.
void OnsetFlash::draw(uint32_t* frame) const {
  if (!enabled_) return;
  const uint32_t ink = white_ ? kWhite : kBlack;
  for (int y = kArea.y; y < kArea.y + kArea.h; ++y)
    std::fill_n(frame + static_cast<size_t>(y) * kScreenWidth + kArea.x, kArea.w, ink);
}

}  // namespace zv
