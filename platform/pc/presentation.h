// What every backend that shows the machine to a person does alike: the palette's 6-bit levels
// as 8-bit colours, the pointer's arrow, the speaker's pitch, the clock of the day, written once
// for the window and the page, and the comparison that tells both what changed of the frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/pc/backend.h"
#include "platform/pc/screen.h"

namespace zv {

// A 6-bit DAC level (0-63) as an 8-bit one: 63 gives 255, 0 gives 0.
constexpr uint8_t expandLevel(uint8_t v) { return static_cast<uint8_t>(((v & 63) << 2) | ((v & 63) >> 4)); }

struct Rgb8 {
  uint8_t r, g, b;
};
Rgb8 expandColour(Rgb6 c);

// Every pixel of the screen through its palette, as 640x480 RGBA bytes (opaque).
void frameToRgba(const Screen& screen, uint8_t* rgba);
// The same as 640x480 ARGB words (0xAARRGGBB, opaque).
void frameToArgb(const Screen& screen, uint32_t* argb);

// A rectangle of screen pixels.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const PixelRect&) const = default;
};
constexpr PixelRect kWholeScreen{0, 0, kScreenWidth, kScreenHeight};
// The smallest rectangle holding both (an empty one adds nothing).
PixelRect unite(const PixelRect& a, const PixelRect& b);

// Only the pixels of `area` (inside the screen), into frames laid out as the ones above.
void frameToRgba(const Screen& screen, uint8_t* rgba, const PixelRect& area);
void frameToArgb(const Screen& screen, uint32_t* argb, const PixelRect& area);

// The pointer: a 12x17 arrow whose hot spot is its tip, the top left corner.
constexpr int kPointerWidth = 12;
constexpr int kPointerHeight = 17;
enum class PointerInk : uint8_t { Clear, Black, White };
PointerInk pointerInk(int x, int y);  // Clear outside the arrow
// The arrow as 12x17 RGBA bytes, clear where it shows the frame.
std::array<uint8_t, 4 * kPointerWidth * kPointerHeight> pointerRgba();
// Draws the arrow with its tip at (x, y) into a 640x480 ARGB frame, clipped at the edges.
void drawPointer(uint32_t* argb, int x, int y);
// The pixels the arrow covers with its tip at (x, y), clipped to the screen.
PixelRect pointerArea(int x, int y);

// What a person was last shown, to tell which parts of the next frame differ from it: a backend
// then converts, uploads and shows only those. Compared in tiles of 32x16 pixels: a starfield
// changes a pixel or two all over the screen, where one rectangle round every change would be
// the whole screen.
class ChangedAreas {
 public:
  static constexpr int kTileWidth = 32, kTileHeight = 16;

  // The areas of screen and pointer that differ from what was shown last, and takes the frame
  // as shown: at most one a tile (the box round its changed pixels), then the places the pointer
  // left and took when it moved, showed or hid (a backend that draws no pointer passes a hidden
  // one). The whole screen alone the first time and when the palette changed; none when nothing
  // changed. Areas of the pointer may overlap those of the tiles.
  const std::vector<PixelRect>& update(const Screen& screen, const PointerView& pointer = {});
  // The smallest rectangle holding every area of the last update (empty when there was none).
  PixelRect bounds() const;

 private:
  std::vector<uint8_t> attributes_;  // empty before the first frame
  std::array<Rgb6, 16> palette_{};
  PointerView pointer_{};
  std::vector<PixelRect> areas_;
};

// A lab's photodiode mark, on request only (the window's --flash-corner, the page's ?flash=1): a
// square in the screen's bottom right corner that a backend draws over the game's frame, never
// into the game's screen (its checksums and the session record stay as they are). It is white
// from the frame that first shows a board whole until the first frame presented kFlashSeconds
// or more after it, so a display that drops a frame still shows it; black on every other frame.
class OnsetFlash {
 public:
  static constexpr PixelRect kArea{kScreenWidth - 32, kScreenHeight - 32, 32, 32};
  static constexpr double kFlashSeconds = 0.05;
  // Opaque white and black, the same word in the ARGB and the RGBA layout.
  static constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

  explicit OnsetFlash(bool enabled = false) : enabled_(enabled) {}
  bool enabled() const { return enabled_; }
  // The next frame presented is a board's onset.
  void markOnset() { onsetNext_ = true; }
  // Before each present, at `now` on the backend's steady clock: whether the square changes
  // colour with this frame (its area must then be shown though the game's pixels there did not
  // change). The first frame changes it to black.
  bool nextFrame(double now);
  bool white() const { return white_; }
  // Draws the square into a 640x480 frame of either layout.
  void draw(uint32_t* frame) const;

 private:
  bool enabled_ = false;
  bool onsetNext_ = false;
  bool drawn_ = false;  // a frame has had the square
  bool white_ = false;
  double onsetAt_ = 0;
};

// The frequency the PC timer makes for a requested one (1193182 Hz over a whole divisor), or 0
// for a silence: 0, negative, NaN and anything out of hearing.
double speakerFrequency(double hz);

// Local seconds since midnight, to what the system clock gives.
double localTimeOfDay();
// The clock of the day `elapsed` seconds after it read `atStart`, wrapped into [0, 86400).
double timeOfDayAfter(double atStart, double elapsed);
// A wait of `seconds` in whole milliseconds for an event wait: at least 1, at most an hour.
int waitMilliseconds(double seconds);

// A backend's sleepFor: takes input until `seconds` have passed on its steady clock, each wait
// for events as long as what is left; stops early once `stop` turns true (the window closed).
void pumpFor(Backend& backend, InputSink& sink, double seconds, const bool* stop = nullptr);

}  // namespace zv
