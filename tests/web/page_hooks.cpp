// Built into the test page only: keeps the frame last shown, by attribute and palette, so that
// the browser test can compare it with the headless run's.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/backends/web/web_backend.h"
#include "platform/pc/screen.h"

namespace {

std::vector<uint8_t> attributes;
std::array<uint8_t, 48> palette{};
int frames = 0;
// The first frame shown with more than one colour on it (the page's inline picture is its).
std::vector<uint8_t> firstAttributes;
std::array<uint8_t, 48> firstPalette{};

bool oneColour(const std::vector<uint8_t>& a, const std::array<uint8_t, 48>& p) {
  auto colour = [&p](uint8_t v) { return std::array<uint8_t, 3>{p[3 * (v & 15)], p[3 * (v & 15) + 1], p[3 * (v & 15) + 2]}; };
  for (uint8_t v : a)
    if (colour(v) != colour(a[0])) return false;
  return true;
}

void keep(const zv::Screen& screen) {
  attributes.assign(screen.pixels(), screen.pixels() + static_cast<size_t>(zv::kScreenWidth) * zv::kScreenHeight);
  for (int a = 0; a < 16; ++a) {
    zv::Rgb6 c = screen.palette(a);
    palette[3 * a] = c.r;
    palette[3 * a + 1] = c.g;
    palette[3 * a + 2] = c.b;
  }
  ++frames;
  if (firstAttributes.empty() && !oneColour(attributes, palette)) {
    firstAttributes = attributes;
    firstPalette = palette;
  }
}

const bool installed = (zv::observeShownFrames(keep), true);

}  // namespace

extern "C" {

// The attributes (0-15) of the frame last shown, 640x480 row by row; null before the first.
EMSCRIPTEN_KEEPALIVE const uint8_t* zv_test_attributes() { return installed && !attributes.empty() ? attributes.data() : nullptr; }

// The palette of that frame: 16 x red, green, blue (0-63).
EMSCRIPTEN_KEEPALIVE const uint8_t* zv_test_palette() { return palette.data(); }

// The first frame shown with more than one colour, and its palette, as the two above; null before it.
EMSCRIPTEN_KEEPALIVE const uint8_t* zv_test_first_attributes() { return firstAttributes.empty() ? nullptr : firstAttributes.data(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* zv_test_first_palette() { return firstPalette.data(); }

// How many frames the page has been shown.
EMSCRIPTEN_KEEPALIVE int zv_test_frames() { return frames; }

}  // extern "C"
