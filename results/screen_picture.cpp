#include "results/screen_picture.h"

#ifndef ZV_NO_PNG
#include "platform/pc/png.h"
#endif

namespace zv {

namespace {

uint8_t level8(uint8_t level6) { return static_cast<uint8_t>((level6 * 255 + 31) / 63); }

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

}  // namespace

std::string base64(const std::vector<uint8_t>& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = bytes[i] << 16;
    if (rest == 2) v |= bytes[i + 1] << 8;
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += rest == 2 ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

namespace {

constexpr uint32_t kHeaderBytes = 14 + 40 + 16 * 4;
constexpr uint32_t kBiRgb = 0, kBiRle4 = 2;

// The file and info headers and the palette of a 16-colour BMP whose pixels take `pixelBytes`.
void putBmpHeader(std::vector<uint8_t>& out, const Screen& screen, uint32_t compression, uint32_t pixelBytes) {
  out.push_back('B');
  out.push_back('M');
  put32(out, kHeaderBytes + pixelBytes);
  put32(out, 0);
  put32(out, kHeaderBytes);
  put32(out, 40);
  put32(out, kScreenWidth);
  put32(out, kScreenHeight);  // positive: rows from the bottom up
  put16(out, 1);
  put16(out, 4);
  put32(out, compression);
  put32(out, pixelBytes);
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, 16);
  put32(out, 16);
  for (int a = 0; a < 16; ++a) {
    Rgb6 c = screen.palette(a);
    out.push_back(level8(c.b));
    out.push_back(level8(c.g));
    out.push_back(level8(c.r));
    out.push_back(0);
  }
}

// Pixels from `i` on that one run of RLE4's encoded mode draws: one colour, or two alternating.
int runLength(const uint8_t* row, int i) {
  int n = 1;
  while (i + n < kScreenWidth && n < 255 && row[i + n] == row[i + (n % 2)]) ++n;
  return n;
}

void putRle4Row(std::vector<uint8_t>& out, const uint8_t* row) {
  constexpr int kWorthARun = 4;  // shorter runs go in absolute mode, when there are 3 or more of them
  int i = 0;
  while (i < kScreenWidth) {
    int run = runLength(row, i);
    int j = i;
    while (j < kScreenWidth && j - i < 255 && runLength(row, j) < kWorthARun) ++j;
    if (run >= kWorthARun || j - i < 3) {
      uint8_t second = run > 1 ? row[i + 1] : row[i];
      out.push_back(static_cast<uint8_t>(run));
      out.push_back(static_cast<uint8_t>(((row[i] & 15) << 4) | (second & 15)));
      i += run;
      continue;
    }
    int n = j - i;
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(n));
    for (int k = 0; k < n; k += 2)
      out.push_back(static_cast<uint8_t>(((row[i + k] & 15) << 4) | (k + 1 < n ? row[i + k + 1] & 15 : 0)));
    if (((n + 1) / 2) % 2) out.push_back(0);  // absolute runs end on a 16-bit boundary
    i = j;
  }
  out.push_back(0);  // end of the row
  out.push_back(0);
}

}  // namespace

std::vector<uint8_t> encodeScreenBmp(const Screen& screen) {
  constexpr uint32_t kRowBytes = kScreenWidth / 2;  // two pixels a byte; 320 is already a multiple of 4
  constexpr uint32_t kPixelBytes = kRowBytes * kScreenHeight;
  std::vector<uint8_t> out;
  out.reserve(kHeaderBytes + kPixelBytes);
  putBmpHeader(out, screen, kBiRgb, kPixelBytes);
  for (int y = kScreenHeight - 1; y >= 0; --y) {
    const uint8_t* row = screen.pixels() + static_cast<size_t>(y) * kScreenWidth;
    for (int x = 0; x < kScreenWidth; x += 2)
      out.push_back(static_cast<uint8_t>(((row[x] & 15) << 4) | (row[x + 1] & 15)));
  }
  return out;
}

std::vector<uint8_t> encodeScreenBmpRle4(const Screen& screen) {
  std::vector<uint8_t> pixels;
  for (int y = kScreenHeight - 1; y >= 0; --y) putRle4Row(pixels, screen.pixels() + static_cast<size_t>(y) * kScreenWidth);
  pixels.back() = 1;  // the last row's end is the end of the picture
  std::vector<uint8_t> out;
  out.reserve(kHeaderBytes + pixels.size());
  putBmpHeader(out, screen, kBiRle4, static_cast<uint32_t>(pixels.size()));
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

std::string screenPictureUri(const Screen& screen) {
#ifdef ZV_NO_PNG
  // Run-length coded: the graphs are mostly flat colour, and the report must stay small.
  return "data:image/bmp;base64," + base64(encodeScreenBmpRle4(screen));
#else
  return "data:image/png;base64," + base64(encodeScreenPng(screen));
#endif
}

}  // namespace zv
