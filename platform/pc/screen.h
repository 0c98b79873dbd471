// The 640x480 sixteen-colour screen: pixels, palette, text grid and every drawing operation.
// Pure code on memory; the backends only read it to present a frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kTextRows = 30;
constexpr int kTextCols = 80;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

// How restoreBlock combines a saved block with the screen.
enum class BlitMode { Replace, And, Or, Xor, InvertedReplace };

// A saved rectangle of attributes.
struct Block {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row-major, width * height
  bool empty() const { return pixels.empty(); }
  void release() {
    width = height = 0;
    pixels.clear();
    pixels.shrink_to_fit();
  }
};

// One palette entry, each component 0-63.
struct Rgb6 {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb6&) const = default;
};

// The standard sixteen colours of the graphics mode.
const std::array<Rgb6, 16>& standardPalette();

class Screen {
 public:
  Screen();

  // Entering the mode the first time clears the screen, sets the standard palette, text colour 15
  // and the cursor to row 1, column 1. Entering it again changes nothing.
  void setGraphicsMode();
  bool graphicsModeActive() const { return modeActive_; }
  // Whole screen to attribute 0; cursor to row 1, column 1.
  void clearScreen();

  // colour = 65536*blue + 256*green + red, each 0-63.
  void setPalette(int attribute, long colour);
  void setPalette(int attribute, int red, int green, int blue);
  void resetPalette();
  Rgb6 palette(int attribute) const;
  const std::array<Rgb6, 16>& paletteEntries() const { return palette_; }

  // Points are rounded to the nearest pixel (halves to even). Anything off the screen is clipped;
  // a non-finite coordinate draws nothing.
  void setPixel(float x, float y, int colour);
  void setPixel(float x, float y);  // in the text colour
  int readPixel(float x, float y) const;  // 0 off the screen
  void drawLine(float x1, float y1, float x2, float y2, int colour);  // both ends included
  void drawBox(float x1, float y1, float x2, float y2, int colour);   // outline
  void fillBox(float x1, float y1, float x2, float y2, int colour);
  // Fills the 4-connected area around (x, y) bounded by borderColour.
  void floodFill(float x, float y, int fillColour, int borderColour);
  // Angles in radians, anticlockwise as seen on the screen. aspect = vertical / horizontal radius;
  // below 1 the horizontal radius is `radius`, above 1 the vertical one is.
  void drawCircle(float cx, float cy, float radius, int colour, float aspect = 1.0f);
  void drawArc(float cx, float cy, float radius, int colour, float start, float end,
               float aspect = 1.0f);

  // Copies the rectangle with corners (x1, y1), (x2, y2) into `out` (parts off the screen read 0).
  void saveBlock(float x1, float y1, float x2, float y2, Block& out) const;
  // Puts a saved block back with its top-left corner at (x, y).
  void restoreBlock(float x, float y, const Block& block, BlitMode mode);

  // Text on the 80x30 grid; rows and columns count from 1. Strings are code page 437 bytes.
  void moveCursor(int row, int column);
  void setTextColour(int attribute);
  int textColour() const { return textColour_; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorCol_; }
  void printText(std::string_view text, bool endLine);
  // The same for glyph numbers (font.h), which reach the letters beyond code page 437.
  void printText(std::u16string_view glyphs, bool endLine);
  // A blank or minus sign, the shortest form of at most 7 significant digits, one trailing blank.
  void printNumber(double value, bool endLine);
  // A PRINT USING picture such as "###.#".
  void printFormatted(std::string_view picture, double value, bool endLine);

  // Raw access for presenting frames and for tests: 640*480 attributes, row-major.
  const uint8_t* pixels() const { return pixels_.data(); }
  // Bumped by every change of pixels or palette, so a backend presents only what changed.
  uint64_t generation() const { return generation_; }

 private:
  void putCell(int row, int column, int glyph);
  void printGlyph(int glyph);
  void newLine();
  // Angles already made non-negative; start 0 and end 2 pi is the whole ellipse.
  void traceEllipse(double cx, double cy, double radius, int colour, double aspect, double start,
                    double end);
  void touch() { ++generation_; }
  void plot(int x, int y, int colour) {
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight)
      pixels_[static_cast<size_t>(y) * kScreenWidth + x] = static_cast<uint8_t>(colour & 15);
  }

  std::vector<uint8_t> pixels_;
  std::array<Rgb6, 16> palette_;
  bool modeActive_ = false;
  int textColour_ = 15;
  int cursorRow_ = 1;
  int cursorCol_ = 1;
  uint64_t generation_ = 1;
};

// What printNumber prints for a value, e.g. " 5 ", "-2 ", " .5 ".
std::string formatNumber(double value);
// What printFormatted prints, e.g. " 12.3" for "###.#" and 12.34, "%1234.5" when too wide.
std::string formatPicture(std::string_view picture, double value);

}  // namespace zv
