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

void keep(const zv::Screen& screen) {
  attributes.assign(screen.pixels(), screen.pixels() + static_cast<size_t>(zv::kScreenWidth) * zv::kScreenHeight);
  for (int a = 0; a < 16; ++a) {
    zv::Rgb6 c = screen.palette(a);
    palette[3 * a] = c.r;
    palette[3 * a + 1] = c.g;
    palette[3 * a + 2] = c.b;
  }
  ++frames;
}

const bool installed = (zv::observeShownFrames(keep), true);

}  // namespace

extern "C" {

// The attributes (0-15) of the frame last shown, 640x480 row by row; null before the first.
EMSCRIPTEN_KEEPALIVE const uint8_t* zv_test_attributes() { return installed && !attributes.empty() ? attributes.data() : nullptr; }

// The palette of that frame: 16 x red, green, blue (0-63).
EMSCRIPTEN_KEEPALIVE const uint8_t* zv_test_palette() { return palette.data(); }

// How many frames the page has been shown.
EMSCRIPTEN_KEEPALIVE int zv_test_frames() { return frames; }

}  // extern "C"
