// The session record's frame checksum, apart from the rest of the record: it runs on every frame,
// and the page compiles it for speed.
#include "platform/pc/recorder.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <array>

#include "platform/pc/screen.h"

namespace zv {

uint32_t frameChecksum(const Screen& screen, const PointerView& pointer) {
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  XXH3_64bits_update(&state, screen.pixels(), static_cast<size_t>(kScreenWidth) * kScreenHeight);
  std::array<uint8_t, 16 * 3> palette{};
  for (size_t i = 0; i < 16; ++i) {
    const Rgb6& c = screen.paletteEntries()[i];
    palette[3 * i] = c.r;
    palette[3 * i + 1] = c.g;
    palette[3 * i + 2] = c.b;
  }
  XXH3_64bits_update(&state, palette.data(), palette.size());
  // Where the pointer is matters only while it is drawn.
  const int32_t view[3] = {pointer.visible ? 1 : 0, pointer.visible ? pointer.x : 0, pointer.visible ? pointer.y : 0};
  XXH3_64bits_update(&state, view, sizeof view);
  return static_cast<uint32_t>(XXH3_64bits_digest(&state));
}

}  // namespace zv
