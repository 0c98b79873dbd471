#include "platform/pc/screen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "platform/host/diagnostics.h"
#include "platform/pc/font.h"
#include "platform/pc/numeric.h"

namespace zv {

namespace {

constexpr int kMaxLevel = 63;
constexpr int kAttributeCount = 16;
constexpr int kGlyphTopBit = 0x80;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Beyond this a line is clipped in floating point first, so the integer stepping never overflows.
constexpr double kIntegerLineLimit = 1e6;
// Significant digits of a printed number, as for a single-precision value.
constexpr int kPrintDigits = 7;

constexpr std::array<Rgb6, 16> kStandardPalette{{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

uint8_t level6(long v) { return static_cast<uint8_t>(std::clamp<long>(v, 0, kMaxLevel)); }

bool finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Rounds a coordinate after pinning it just outside the screen, which keeps what is visible of a
// box the same and makes any finite value safe to convert.
int pinnedCoord(double v, int size) {
  return static_cast<int>(nint(std::clamp(v, -1.0, double(size))));
}

std::pair<int, int> ordered(int a, int b) { return a <= b ? std::pair{a, b} : std::pair{b, a}; }

int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Clips a segment to [lo, hi] on both axes, false when nothing is left. A clipped end is put
// exactly on the edge it crossed, so far-away ends lose no precision along that edge.
bool clipSegment(double& x1, double& y1, double& x2, double& y2, double xlo, double xhi, double ylo,
                 double yhi) {
  enum : unsigned { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };
  auto code = [&](double x, double y) {
    return (x < xlo ? kLeft : x > xhi ? kRight : 0u) | (y < ylo ? kTop : y > yhi ? kBottom : 0u);
  };
  // Each pass puts one end on one more edge; four edges per end bound the passes.
  for (int pass = 0; pass < 8; ++pass) {
    const unsigned c1 = code(x1, y1), c2 = code(x2, y2);
    if ((c1 | c2) == 0) return true;
    if (c1 & c2) return false;
    const bool first = c1 != 0;
    const unsigned c = first ? c1 : c2;
    double& x = first ? x1 : x2;
    double& y = first ? y1 : y2;
    const double ox = first ? x2 : x1, oy = first ? y2 : y1;
    // Interpolating from the end nearer the edge keeps the result within rounding of the line.
    auto onEdge = [](double edge, double a, double b, double pa, double pb) {
      const bool aNear = std::fabs(edge - a) <= std::fabs(edge - b);
      return aNear ? pa + (pb - pa) * ((edge - a) / (b - a))
                   : pb + (pa - pb) * ((edge - b) / (a - b));
    };
    if (c & (kLeft | kRight)) {
      const double edge = (c & kLeft) ? xlo : xhi;
      y = onEdge(edge, x, ox, y, oy);
      x = edge;
    } else {
      const double edge = (c & kTop) ? ylo : yhi;
      x = onEdge(edge, y, oy, x, ox);
      y = edge;
    }
  }
  return code(x1, y1) == 0 && code(x2, y2) == 0;
}

// Offsets from a centre round towards it on a tie, so a shape is the same wherever it stands.
double roundOffset(double t) { return std::ceil(t - 0.5); }

// Angles beyond a full turn stop at it, which also keeps a single-precision 2 pi from
// wrapping round to a sliver of arc.
double normaliseAngle(double a) { return std::min(std::fabs(a), kTwoPi); }

bool angleInArc(double a, double start, double end) {
  return start <= end ? (a >= start && a <= end) : (a >= start || a <= end);
}

// The text of a number rounded to `digits` significant digits: its digits without trailing
// zeros and the decimal exponent of the first one.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

Decimal toDecimal(double magnitude, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, magnitude);
  Decimal d;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') d.digits.push_back(*p);
  if (*p == 'e') d.exponent = std::atoi(p + 1);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
std::string exponentForm(const Decimal& d) {
  std::string s = d.digits.substr(0, 1);
  if (d.digits.size() > 1) s += "." + d.digits.substr(1);
  char buf[16];
  std::snprintf(buf, sizeof buf, "E%c%02d", d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
  return s + buf;
}

std::string fixedForm(const Decimal& d) {
  const int n = static_cast<int>(d.digits.size());
  if (d.exponent < 0) return "." + std::string(-d.exponent - 1, '0') + d.digits;
  const int whole = d.exponent + 1;
  if (n <= whole) return d.digits + std::string(whole - n, '0');
  return d.digits.substr(0, whole) + "." + d.digits.substr(whole);
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

}  // namespace

const std::array<Rgb6, 16>& standardPalette() { return kStandardPalette; }

Screen::Screen() : pixels_(kScreenWidth * kScreenHeight, 0), palette_(standardPalette()) {}

void Screen::setGraphicsMode() {
  if (modeActive_) return;
  modeActive_ = true;
  clearScreen();
  resetPalette();
  textColour_ = 15;
}

void Screen::clearScreen() {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  cursorRow_ = 1;
  cursorCol_ = 1;
  touch();
}

void Screen::setPalette(int attribute, long colour) {
  // A negative colour (-1 by custom) leaves the attribute as it is.
  if (colour < 0) return;
  setPalette(attribute, int(level6(colour & 0xFF)), int(level6((colour >> 8) & 0xFF)),
             int(level6((colour >> 16) & 0xFF)));
}

void Screen::setPalette(int attribute, int red, int green, int blue) {
  if (attribute < 0 || attribute >= kAttributeCount) return;
  palette_[attribute] = {level6(red), level6(green), level6(blue)};
  touch();
}

void Screen::resetPalette() {
  palette_ = standardPalette();
  touch();
}

Rgb6 Screen::palette(int attribute) const { return palette_[attribute & 15]; }

void Screen::setPixel(float x, float y, int colour) {
  int px, py;
  if (!pixelCoord(x, px) || !pixelCoord(y, py)) return;
  plot(px, py, colour);
  touch();
}

void Screen::setPixel(float x, float y) { setPixel(x, y, textColour_); }

int Screen::readPixel(float x, float y) const {
  int px, py;
  if (!pixelCoord(x, px) || !pixelCoord(y, py)) return 0;
  if (px < 0 || px >= kScreenWidth || py < 0 || py >= kScreenHeight) return 0;
  return pixels_[static_cast<size_t>(py) * kScreenWidth + px];
}

void Screen::drawLine(float x1f, float y1f, float x2f, float y2f, int colour) {
  double x1 = x1f, y1 = y1f, x2 = x2f, y2 = y2f;
  if (!finite({x1, y1, x2, y2})) return;
  const double lim = kIntegerLineLimit;
  if (std::max({std::fabs(x1), std::fabs(y1), std::fabs(x2), std::fabs(y2)}) > lim &&
      !clipSegment(x1, y1, x2, y2, -1, kScreenWidth, -1, kScreenHeight))
    return;
  int64_t ax = int64_t(nint(x1)), ay = int64_t(nint(y1));
  int64_t bx = int64_t(nint(x2)), by = int64_t(nint(y2));
  const bool steep = std::llabs(by - ay) > std::llabs(bx - ax);
  if (steep) {
    std::swap(ax, ay);
    std::swap(bx, by);
  }
  // Step along the major axis from its smaller end, so both directions draw the same pixels.
  if (ax > bx) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  const int64_t n = bx - ax, d = by - ay;
  const int64_t majorSize = steep ? kScreenHeight : kScreenWidth;
  for (int64_t t = std::max<int64_t>(ax, 0); t <= std::min<int64_t>(bx, majorSize - 1); ++t) {
    const int64_t m = n == 0 ? ay : ay + floorDiv(2 * (t - ax) * d + n, 2 * n);
    if (steep)
      plot(int(m), int(t), colour);
    else
      plot(int(t), int(m), colour);
  }
  touch();
}

void Screen::drawBox(float x1, float y1, float x2, float y2, int colour) {
  if (!finite({x1, y1, x2, y2})) return;
  int l = pinnedCoord(x1, kScreenWidth), r = pinnedCoord(x2, kScreenWidth);
  int t = pinnedCoord(y1, kScreenHeight), b = pinnedCoord(y2, kScreenHeight);
  drawLine(l, t, r, t, colour);
  drawLine(l, b, r, b, colour);
  drawLine(l, t, l, b, colour);
  drawLine(r, t, r, b, colour);
}

void Screen::fillBox(float x1, float y1, float x2, float y2, int colour) {
  if (!finite({x1, y1, x2, y2})) return;
  auto [l, r] = ordered(pinnedCoord(x1, kScreenWidth), pinnedCoord(x2, kScreenWidth));
  auto [t, b] = ordered(pinnedCoord(y1, kScreenHeight), pinnedCoord(y2, kScreenHeight));
  l = std::max(l, 0);
  r = std::min(r, kScreenWidth - 1);
  t = std::max(t, 0);
  b = std::min(b, kScreenHeight - 1);
  if (l > r || t > b) return;
  for (int y = t; y <= b; ++y) {
    auto row = pixels_.begin() + static_cast<std::ptrdiff_t>(y) * kScreenWidth;
    std::fill(row + l, row + r + 1, static_cast<uint8_t>(colour & 15));
  }
  touch();
}

void Screen::floodFill(float xf, float yf, int fillColour, int borderColour) {
  int sx, sy;
  if (!pixelCoord(xf, sx) || !pixelCoord(yf, sy)) return;
  if (sx < 0 || sx >= kScreenWidth || sy < 0 || sy >= kScreenHeight) return;
  const uint8_t border = uint8_t(borderColour & 15);
  const uint8_t fill = uint8_t(fillColour & 15);
  auto at = [](int x, int y) { return static_cast<size_t>(y) * kScreenWidth + x; };
  // Filled pixels may keep a colour other than the border's, so visits are tracked apart.
  std::vector<uint8_t> seen(pixels_.size(), 0);
  auto open = [&](int x, int y) { return !seen[at(x, y)] && pixels_[at(x, y)] != border; };
  std::vector<std::pair<int, int>> seeds{{sx, sy}};
  while (!seeds.empty()) {
    auto [x, y] = seeds.back();
    seeds.pop_back();
    if (!open(x, y)) continue;
    int l = x, r = x;
    while (l > 0 && open(l - 1, y)) --l;
    while (r < kScreenWidth - 1 && open(r + 1, y)) ++r;
    for (int i = l; i <= r; ++i) {
      seen[at(i, y)] = 1;
      pixels_[at(i, y)] = fill;
    }
    for (int ny : {y - 1, y + 1}) {
      if (ny < 0 || ny >= kScreenHeight) continue;
      for (int i = l; i <= r; ++i)
        if (open(i, ny) && (i == l || !open(i - 1, ny))) seeds.emplace_back(i, ny);
    }
  }
  touch();
}

void Screen::drawCircle(float cx, float cy, float radius, int colour, float aspect) {
  traceEllipse(cx, cy, radius, colour, aspect, 0.0, kTwoPi);
}

void Screen::drawArc(float cx, float cy, float radius, int colour, float start, float end,
                     float aspect) {
  if (!finite({start, end})) return;
  traceEllipse(cx, cy, radius, colour, aspect, normaliseAngle(start), normaliseAngle(end));
}

// Every screen column and every screen row that crosses the ellipse contributes its crossing
// points, which keeps the outline connected at any radius and bounds the work by the screen size.
void Screen::traceEllipse(double cx, double cy, double radius, int colour, double aspect,
                          double start, double end) {
  if (!finite({cx, cy, radius, aspect})) return;
  radius = std::fabs(radius);
  aspect = std::fabs(aspect);
  const double rx = aspect <= 1 ? radius : radius / aspect;
  const double ry = aspect <= 1 ? radius * aspect : radius;
  cx = nint(cx);
  cy = nint(cy);
  const bool whole = start == 0 && end == kTwoPi;
  auto put = [&](double ex, double ey, double px, double py) {
    if (!whole) {
      double a = std::atan2(-ey * rx, ex * ry);
      if (a < 0) a += kTwoPi;
      if (!angleInArc(a, start, end)) return;
    }
    if (px >= 0 && px < kScreenWidth && py >= 0 && py < kScreenHeight)
      plot(int(px), int(py), colour);
  };
  const double xFrom = std::max(std::ceil(cx - rx), 0.0),
               xTo = std::min(std::floor(cx + rx), double(kScreenWidth - 1));
  for (double x = xFrom; x <= xTo; ++x) {
    const double u = rx > 0 ? (x - cx) / rx : 0;
    const double t = ry * std::sqrt(std::max(0.0, 1 - u * u));
    put(x - cx, -t, x, cy - roundOffset(t));
    put(x - cx, t, x, cy + roundOffset(t));
  }
  const double yFrom = std::max(std::ceil(cy - ry), 0.0),
               yTo = std::min(std::floor(cy + ry), double(kScreenHeight - 1));
  for (double y = yFrom; y <= yTo; ++y) {
    const double v = ry > 0 ? (y - cy) / ry : 0;
    const double s = rx * std::sqrt(std::max(0.0, 1 - v * v));
    put(-s, y - cy, cx - roundOffset(s), y);
    put(s, y - cy, cx + roundOffset(s), y);
  }
  if (!whole) {
    // The ends themselves, so that even an arc shorter than a pixel shows.
    for (double a : {start, end}) {
      const double px = cx + nint(rx * std::cos(a)), py = cy - nint(ry * std::sin(a));
      if (px >= 0 && px < kScreenWidth && py >= 0 && py < kScreenHeight)
        plot(int(px), int(py), colour);
    }
  }
  touch();
}

void Screen::saveBlock(float x1, float y1, float x2, float y2, Block& out) const {
  out.release();
  if (!finite({x1, y1, x2, y2})) return;
  // A block may reach off the screen, but never more than a screen's size beyond it.
  auto pin = [](double v, int size) {
    return int(nint(std::clamp(v, -double(size), 2.0 * size - 1)));
  };
  const auto [l, r] = ordered(pin(x1, kScreenWidth), pin(x2, kScreenWidth));
  const auto [t, b] = ordered(pin(y1, kScreenHeight), pin(y2, kScreenHeight));
  out.width = r - l + 1;
  out.height = b - t + 1;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int y = std::max(t, 0); y <= std::min(b, kScreenHeight - 1); ++y)
    for (int x = std::max(l, 0); x <= std::min(r, kScreenWidth - 1); ++x)
      out.pixels[static_cast<size_t>(y - t) * out.width + (x - l)] =
          pixels_[static_cast<size_t>(y) * kScreenWidth + x];
}

void Screen::restoreBlock(float xf, float yf, const Block& block, BlitMode mode) {
  int x0, y0;
  if (block.empty() || !pixelCoord(xf, x0) || !pixelCoord(yf, y0)) return;
  const int yFrom = std::max(y0, 0),
            yTo = std::min<int64_t>(int64_t(y0) + block.height - 1, kScreenHeight - 1);
  const int xFrom = std::max(x0, 0),
            xTo = std::min<int64_t>(int64_t(x0) + block.width - 1, kScreenWidth - 1);
  for (int y = yFrom; y <= yTo; ++y) {
    for (int x = xFrom; x <= xTo; ++x) {
      const uint8_t src = block.pixels[static_cast<size_t>(y - y0) * block.width + (x - x0)] & 15;
      uint8_t& dst = pixels_[static_cast<size_t>(y) * kScreenWidth + x];
      switch (mode) {
        case BlitMode::Replace:
          dst = src;
          break;
        case BlitMode::And:
          dst = dst & src;
          break;
        case BlitMode::Or:
          dst = dst | src;
          break;
        case BlitMode::Xor:
          dst = dst ^ src;
          break;
        case BlitMode::InvertedReplace:
          dst = uint8_t(15 - src);
          break;
      }
    }
  }
  touch();
}

void Screen::moveCursor(int row, int column) {
  cursorRow_ = std::clamp(row, 1, kTextRows);
  cursorCol_ = std::clamp(column, 1, kTextCols);
}

void Screen::setTextColour(int attribute) { textColour_ = attribute & 15; }

void Screen::printText(std::string_view text, bool endLine) {
  for (char c : text) printGlyph(static_cast<uint8_t>(c));
  if (endLine) newLine();
}

void Screen::printText(std::u16string_view glyphs, bool endLine) {
  // A number past the font's glyphs is drawn as the font draws an unknown character.
  for (char16_t g : glyphs) printGlyph(g < kGlyphCount ? g : '?');
  if (endLine) newLine();
}

void Screen::printGlyph(int glyph) {
  // The wrap waits for the next character, so filling a row to its end does not scroll.
  if (cursorCol_ > kTextCols) newLine();
  putCell(cursorRow_, cursorCol_, glyph);
  ++cursorCol_;
}

void Screen::printNumber(double value, bool endLine) { printText(formatNumber(value), endLine); }

void Screen::printFormatted(std::string_view picture, double value, bool endLine) {
  printText(formatPicture(picture, value), endLine);
}

void Screen::putCell(int row, int column, int glyph) {
  const int x0 = (column - 1) * kCellWidth, y0 = (row - 1) * kCellHeight;
  // Text reprinted as it stands is no change: loops that refresh a clock or a count on every
  // pass must not look busy to the machine.
  bool changed = false;
  for (int dy = 0; dy < kCellHeight; ++dy) {
    const uint8_t bits = kFont8x16[glyph][dy];
    uint8_t* row = &pixels_[static_cast<size_t>(y0 + dy) * kScreenWidth + static_cast<size_t>(x0)];
    for (int dx = 0; dx < kCellWidth; ++dx) {
      const uint8_t colour = static_cast<uint8_t>((bits & (kGlyphTopBit >> dx)) ? textColour_ : 0);
      changed |= row[dx] != colour;
      row[dx] = colour;
    }
  }
  if (changed) touch();
}

void Screen::newLine() {
  cursorCol_ = 1;
  if (cursorRow_ < kTextRows) {
    ++cursorRow_;
    return;
  }
  const size_t rowBytes = static_cast<size_t>(kCellHeight) * kScreenWidth;
  std::copy(pixels_.begin() + rowBytes, pixels_.end(), pixels_.begin());
  std::fill(pixels_.end() - rowBytes, pixels_.end(), 0);
  touch();
}

std::string formatNumber(double value) {
  if (std::isnan(value)) return " NaN ";
  const std::string sign = std::signbit(value) && value != 0 ? "-" : " ";
  if (std::isinf(value)) return sign + "Inf ";
  if (value == 0) return " 0 ";
  const Decimal d = toDecimal(std::fabs(value), kPrintDigits);
  const int n = static_cast<int>(d.digits.size());
  const bool tooLarge = d.exponent >= kPrintDigits;
  const bool tooSmall = d.exponent < 0 && (-d.exponent - 1) + n > kPrintDigits;
  return sign + (tooLarge || tooSmall ? exponentForm(d) : fixedForm(d)) + " ";
}

std::string formatPicture(std::string_view picture, double value) {
  const size_t point = picture.find('.');
  const bool hasPoint = point != std::string_view::npos;
  const auto beforePoint = picture.substr(0, hasPoint ? point : picture.size());
  const int wholePlaces = static_cast<int>(std::count(beforePoint.begin(), beforePoint.end(), '#'));
  const int decimals =
      hasPoint ? static_cast<int>(std::count(picture.begin() + point + 1, picture.end(), '#')) : 0;
  if (std::isnan(value)) return "%NaN";
  if (std::isinf(value)) return value < 0 ? "%-Inf" : "%Inf";
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(std::fabs(value) * scale) / scale;  // halves away from zero
  std::vector<char> buf(std::snprintf(nullptr, 0, "%#.*f", decimals, rounded) + 1);
  std::snprintf(buf.data(), buf.size(), hasPoint ? "%#.*f" : "%.*f", decimals, rounded);
  std::string digits = buf.data();
  const std::string sign = (value < 0 && rounded != 0) ? "-" : "";
  const int wholeLength = static_cast<int>(hasPoint ? digits.find('.') : digits.size());
  int needed = static_cast<int>(sign.size()) + wholeLength;
  std::string shown = digits;
  if (needed > wholePlaces && hasPoint && digits.starts_with("0.")) {
    shown.erase(0, 1);  // the zero before the point only when there is room for it
    --needed;
  }
  if (needed > wholePlaces) return "%" + sign + digits;
  const std::string text = sign + shown;
  const size_t width = std::max(picture.size(), text.size());
  return std::string(width - text.size(), ' ') + text;
}

}  // namespace zv
