// What every backend that shows the machine to a person does alike: the palette's 6-bit levels
// as 8-bit colours, the pointer's arrow, the speaker's pitch, the clock of the day. Written once
// here so that the window and the page cannot drift apart.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen.h"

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

// The pointer: a 12x17 arrow whose hot spot is its tip, the top left corner.
constexpr int kPointerWidth = 12;
constexpr int kPointerHeight = 17;
enum class PointerInk : uint8_t { Clear, Black, White };
PointerInk pointerInk(int x, int y);  // Clear outside the arrow
// The arrow as 12x17 RGBA bytes, clear where it shows the frame.
std::array<uint8_t, 4 * kPointerWidth * kPointerHeight> pointerRgba();
// Draws the arrow with its tip at (x, y) into a 640x480 ARGB frame, clipped at the edges.
void drawPointer(uint32_t* argb, int x, int y);

// The frequency the PC timer makes for a requested one (1193182 Hz over a whole divisor), or 0
// for a silence: 0, negative, NaN and anything out of hearing.
double speakerFrequency(double hz);

// Local seconds since midnight, to what the system clock gives.
double localTimeOfDay();
// The clock of the day `elapsed` seconds after it read `atStart`, wrapped into [0, 86400).
double timeOfDayAfter(double atStart, double elapsed);
// A wait of `seconds` in whole milliseconds for an event wait: at least 1, at most an hour.
int waitMilliseconds(double seconds);

}  // namespace zv
