/*
 * Turns the screen's palette-indexed pixels into packed RGB bytes and has libpng write them as a
 * PNG, to a file or into memory. Both ways share one conversion, which resolves the 16 palette
 * colours once and enlarges by repeating pixels. The file route checks scale and region before
 * converting, and failures come out as exceptions.
 */
#include "platform/pc/png.h"

#include <png.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/files.h"

namespace zv {

namespace {

constexpr int kMaxScale = 16;
constexpr int kChannels = 3;

// Adding 31, half of 63 rounded down, gives the nearest level instead of the one below: 32 gives
// 8191 / 63 = 130, and 63 gives 255.
uint8_t level8(uint8_t level6) { return static_cast<uint8_t>((level6 * 255 + 31) / 63); }

// Checks nothing itself: the rectangle must lie on the screen and the scale be at least 1, or the
// reads leave the pixel array.
std::vector<uint8_t> scaledRgb(const Screen& screen, int left, int top, int width, int height, int scale) {
  std::array<std::array<uint8_t, kChannels>, 16> rgb{};
  for (int a = 0; a < 16; ++a) {
    const Rgb6 c = screen.palette(a);
    rgb[a] = {level8(c.r), level8(c.g), level8(c.b)};
  }
  const size_t outWidth = static_cast<size_t>(width) * scale;
  std::vector<uint8_t> out(outWidth * height * scale * kChannels);
  uint8_t* p = out.data();
  for (int y = 0; y < height * scale; ++y) {
    // Integer division repeats each source row `scale` times: at scale 3, output rows 0 to 2 all
    // read row `top`.
    const uint8_t* row = screen.pixels() + static_cast<size_t>(top + y / scale) * kScreenWidth + left;
    for (size_t x = 0; x < outWidth; ++x) {
      const auto& c = rgb[row[x / scale] & 15];
      p = std::copy(c.begin(), c.end(), p);
    }
  }
  return out;
}

}  // namespace

void writeScreenPng(const Screen& screen, const std::filesystem::path& path, int scale) {
  writeScreenRegionPng(screen, path, 0, 0, kScreenWidth, kScreenHeight, scale);
}

void writeScreenRegionPng(const Screen& screen, const std::filesystem::path& path, int left, int top, int width,
                          int height, int scale) {
  if (scale < 1 || scale > kMaxScale)
    throw std::invalid_argument("PNG scale must be 1 to " + std::to_string(kMaxScale));
  if (left < 0 || top < 0 || width < 1 || height < 1 || left + width > kScreenWidth || top + height > kScreenHeight)
    throw std::invalid_argument("PNG region must lie on the screen");
  const std::vector<uint8_t> rgb = scaledRgb(screen, left, top, width, height, scale);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width * scale);
  image.height = static_cast<png_uint_32>(height * scale);
  image.format = PNG_FORMAT_RGB;
  // The row stride of 0 tells libpng that rows follow each other without padding, as scaledRgb
  // lays them out.
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
  const std::string reason = image.message[0] ? image.message : "cannot write the picture";
  png_image_free(&image);
  if (!ok) throw FileError(path.string(), reason);
}

std::vector<uint8_t> encodeScreenPng(const Screen& screen) {
  const std::vector<uint8_t> rgb = scaledRgb(screen, 0, 0, kScreenWidth, kScreenHeight, 1);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  std::vector<uint8_t> out;
  // The first call measures, the second writes.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) && size > 0) {
    out.resize(size);
    // `size` goes in as the room available and comes back as the bytes written, so the resize
    // trims any excess. A failure empties the buffer, which is what makes the function throw
    // below.
    if (png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) out.resize(size);
    else out.clear();
  }
  const std::string reason = image.message[0] ? image.message : "cannot encode the picture";
  png_image_free(&image);
  if (out.empty()) throw std::runtime_error("PNG: " + reason);
  return out;
}

}  // namespace zv
