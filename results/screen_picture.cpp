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

std::vector<uint8_t> encodeScreenBmp(const Screen& screen) {
  constexpr uint32_t kHeaderBytes = 14 + 40 + 16 * 4;
  constexpr uint32_t kRowBytes = kScreenWidth / 2;  // two pixels a byte; 320 is already a multiple of 4
  constexpr uint32_t kPixelBytes = kRowBytes * kScreenHeight;
  std::vector<uint8_t> out;
  out.reserve(kHeaderBytes + kPixelBytes);
  out.push_back('B');
  out.push_back('M');
  put32(out, kHeaderBytes + kPixelBytes);
  put32(out, 0);
  put32(out, kHeaderBytes);
  put32(out, 40);
  put32(out, kScreenWidth);
  put32(out, kScreenHeight);  // positive: rows from the bottom up
  put16(out, 1);
  put16(out, 4);
  put32(out, 0);  // no compression
  put32(out, kPixelBytes);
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
  for (int y = kScreenHeight - 1; y >= 0; --y) {
    const uint8_t* row = screen.pixels() + static_cast<size_t>(y) * kScreenWidth;
    for (int x = 0; x < kScreenWidth; x += 2)
      out.push_back(static_cast<uint8_t>(((row[x] & 15) << 4) | (row[x + 1] & 15)));
  }
  return out;
}

std::string screenPictureUri(const Screen& screen) {
#ifdef ZV_NO_PNG
  return "data:image/bmp;base64," + base64(encodeScreenBmp(screen));
#else
  return "data:image/png;base64," + base64(encodeScreenPng(screen));
#endif
}

}  // namespace zv
