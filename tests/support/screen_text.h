// Reading text back from the screen in tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/pc/font.h"
#include "platform/pc/screen.h"

namespace zv {

using PixelFilter = std::function<bool(int x, int y)>;

// Reads back `length` text cells from (row, column) whose glyph pixels have `colour`; other
// colours count as blank, and a cell that matches no glyph reads '?'. A pixel that `dots` names
// may also be a dot of that colour, so there only a pixel of another colour is told apart.
inline std::string textAt(const Screen& s, int row, int column, int length, int colour,
                          const PixelFilter& dots = {}) {
  std::string out;
  for (int c = column; c < column + length; ++c) {
    int x0 = (c - 1) * kCellWidth, y0 = (row - 1) * kCellHeight;
    char found = '?';
    for (int ch = 32; ch < 256 && found == '?'; ++ch) {
      bool same = true;
      for (int y = 0; y < kCellHeight && same; ++y) {
        for (int x = 0; x < kCellWidth && same; ++x) {
          bool lit = s.readPixel(x0 + x, y0 + y) == colour;
          if (lit && dots && dots(x0 + x, y0 + y)) continue;
          same = ((kFont8x16[ch][y] >> (7 - x)) & 1) == lit;
        }
      }
      if (same) found = static_cast<char>(ch);
    }
    out += found;
  }
  return out;
}

// The glyph numbers of `length` cells from (row, column) drawn in `colour`; -1 for a cell that
// matches no glyph of the font. `dots` as for textAt.
inline std::vector<int> glyphsAt(const Screen& s, int row, int column, int length, int colour,
                                 const PixelFilter& dots = {}) {
  std::vector<int> out;
  for (int c = column; c < column + length; ++c) {
    const int x0 = (c - 1) * kCellWidth, y0 = (row - 1) * kCellHeight;
    int found = -1;
    for (int g = 32; g < kGlyphCount && found < 0; ++g) {
      bool same = true;
      for (int y = 0; y < kCellHeight && same; ++y)
        for (int x = 0; x < kCellWidth && same; ++x) {
          const bool lit = s.readPixel(x0 + x, y0 + y) == colour;
          if (lit && dots && dots(x0 + x, y0 + y)) continue;
          same = ((kFont8x16[g][y] >> (7 - x)) & 1) == lit;
        }
      if (same) found = g;
    }
    out.push_back(found);
  }
  return out;
}

}  // namespace zv
