// Turns a PSF1 8x16 console font with a Unicode table into a C++ array, and fails when a glyph
// the game needs is missing or sits at another code than code page 437 puts it. The letters beyond
// code page 437 are drawn here from their base letters and marks the font itself has, so they
// share its strokes: the caron is its circumflex upside down, the dot above is the dot of its i.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/pc/cp437_table.h"
#include "platform/pc/font_letters.h"

namespace {

constexpr int kRows = 16;
using Bitmap = std::array<uint8_t, kRows>;
// A mark's rows, top first, as they stand in the cell's columns.
using Mark = std::vector<uint8_t>;

// The last row of a capital's mark of one or two rows, its letter starting a blank row below (as
// the font's own Ä has it).
constexpr int kCapitalMarkBottom = 1;
// A small letter's mark ends one blank row above the letter (as its é has it).
constexpr int kMarkGap = 1;

int fail(const std::string& message) {
  std::fprintf(stderr, "fontgen: %s\n", message.c_str());
  return 1;
}

int topRow(const Bitmap& b) {
  for (int r = 0; r < kRows; ++r)
    if (b[r]) return r;
  return kRows;
}

int bottomRow(const Bitmap& b) {
  for (int r = kRows - 1; r >= 0; --r)
    if (b[r]) return r;
  return -1;
}

uint8_t allColumns(const Bitmap& b) {
  uint8_t bits = 0;
  for (uint8_t row : b) bits |= row;
  return bits;
}

// Columns from the left (bit 7 is column 0).
int leftColumn(uint8_t bits) {
  for (int c = 0; c < 8; ++c)
    if (bits & (0x80 >> c)) return c;
  return 8;
}

int rightColumn(uint8_t bits) {
  for (int c = 7; c >= 0; --c)
    if (bits & (0x80 >> c)) return c;
  return -1;
}

uint8_t shifted(uint8_t bits, int right) {
  return static_cast<uint8_t>(right >= 0 ? bits >> right : bits << -right);
}

// The rows of `b` from its top down to the first blank row: the dot of an i, the accent of an â.
Mark firstStroke(const Bitmap& b) {
  Mark m;
  for (int r = topRow(b); r < kRows && b[r]; ++r) m.push_back(b[r]);
  return m;
}

// A mark centred over the letter's columns, a half column rounded to the right as the font's
// own accents are.
Mark centred(const Mark& mark, const Bitmap& letter) {
  uint8_t markBits = 0;
  for (uint8_t row : mark) markBits |= row;
  const uint8_t letterBits = allColumns(letter);
  const int twice = leftColumn(letterBits) + rightColumn(letterBits) - leftColumn(markBits) - rightColumn(markBits);
  const int right = twice >= 0 ? (twice + 1) / 2 : -((-twice) / 2);
  Mark out;
  for (uint8_t row : mark) out.push_back(shifted(row, right));
  return out;
}

// A letter made shorter by `count` rows, its foot kept where it was. The row that goes is one
// most like a neighbour (a long straight stroke loses least), a thinner one before a bar (an E
// keeps its middle bar), the middle before the ends.
Bitmap squeezed(const Bitmap& letter, int count) {
  std::vector<uint8_t> rows(letter.begin() + topRow(letter), letter.begin() + bottomRow(letter) + 1);
  for (int k = 0; k < count; ++k) {
    const double middle = (static_cast<double>(rows.size()) - 1) / 2;
    int best = -1;
    double bestCost = 1e9;
    for (size_t r = 1; r + 1 < rows.size(); ++r) {
      const int likeNeighbour =
          std::min(__builtin_popcount(rows[r] ^ rows[r - 1]), __builtin_popcount(rows[r] ^ rows[r + 1]));
      const double cost = likeNeighbour * 1000 + __builtin_popcount(rows[r]) * 10 + std::abs(static_cast<double>(r) - middle);
      if (cost < bestCost) bestCost = cost, best = static_cast<int>(r);
    }
    rows.erase(rows.begin() + best);
  }
  Bitmap out{};
  const int bottom = bottomRow(letter);
  for (size_t i = 0; i < rows.size(); ++i) out[bottom + 1 - rows.size() + i] = rows[i];
  return out;
}

bool isCapital(char base) { return base >= 'A' && base <= 'Z'; }

// Puts `mark` above `letter`, its last row at `markBottom`, squeezing the letter if the two would
// touch; centred over the letter unless it was made to its measure.
Bitmap withMarkAbove(Bitmap letter, const Mark& mark, int markBottom, bool centre = true) {
  const int room = topRow(letter) - (markBottom + 1 + kMarkGap);
  if (room < 0) letter = squeezed(letter, -room);
  const Mark placed = centre ? centred(mark, letter) : mark;
  for (size_t i = 0; i < placed.size(); ++i) letter[markBottom + 1 - placed.size() + i] |= placed[i];
  return letter;
}

// The ogonek hangs from the right end of the letter's foot, turns left and ends pointing right.
Bitmap withOgonek(Bitmap letter) {
  const int foot = bottomRow(letter);
  const int right = rightColumn(letter[foot]);
  const int hook[][2] = {{right - 2, right - 1}, {right - 3, right - 2}, {right - 2, right}};
  for (int i = 0; i < 3; ++i)
    for (int c = hook[i][0]; c <= hook[i][1]; ++c) letter[foot + 1 + i] |= static_cast<uint8_t>(0x80 >> c);
  return letter;
}

// A bar as wide as the letter's top, a column in from each side when that is wider than six.
Mark macronFor(const Bitmap& letter) {
  const uint8_t top = letter[topRow(letter)];
  int left = leftColumn(top), right = rightColumn(top);
  if (right - left + 1 > 6) ++left, --right;
  uint8_t bar = 0;
  for (int c = left; c <= right; ++c) bar |= static_cast<uint8_t>(0x80 >> c);
  return {bar};
}

struct Marks {
  Mark caron, dot;
};

// Rows of the letter's body: from below the last blank row above its foot (an i without its dot).
int bodyTop(const Bitmap& b) {
  int r = bottomRow(b);
  while (r > 0 && b[r - 1]) --r;
  return r;
}

// The mark a code page 437 letter has over its small base letter: é's acute over e.
Mark borrowedMark(const Bitmap& accented, const Bitmap& small) {
  Mark m;
  for (int r = 0; r < bodyTop(small) - kMarkGap; ++r)
    if (accented[r] || !m.empty()) m.push_back(accented[r]);
  while (!m.empty() && !m.back()) m.pop_back();
  return m;
}

// A slash one pixel thick across the stem, halfway up it.
Bitmap withStroke(Bitmap letter) {
  const int middle = (bodyTop(letter) + bottomRow(letter)) / 2;
  const int stem = leftColumn(letter[middle]);
  const int slash[][2] = {{-1, stem + 3}, {0, stem + 2}, {1, stem - 1}, {2, stem - 2}};
  for (const auto& [row, column] : slash)
    if (column >= 0 && column < 8) letter[middle + row] |= static_cast<uint8_t>(0x80 >> column);
  return letter;
}

Bitmap drawLetter(const zv::AddedLetter& l, const std::vector<Bitmap>& font, const Marks& marks) {
  const Bitmap& base = font[static_cast<uint8_t>(l.base)];
  const bool capital = isCapital(l.base);
  // A capital's mark of one or two rows ends at row 1 (the font's Ä); one of three at row 2 (its É).
  auto markBottom = [&](const Mark& m) {
    return capital ? std::max(kCapitalMarkBottom, static_cast<int>(m.size()) - 1) : bodyTop(base) - 1 - kMarkGap;
  };
  switch (l.mark) {
    case zv::Diacritic::Ogonek: return withOgonek(base);
    case zv::Diacritic::Caron: {
      // A capital has two rows for it, as the font's Ä has for its dots.
      Mark caron = marks.caron;
      if (capital && caron.size() > 2) caron.resize(2);
      return withMarkAbove(base, caron, markBottom(caron));
    }
    case zv::Diacritic::DotAbove: return withMarkAbove(base, marks.dot, markBottom(marks.dot));
    case zv::Diacritic::Macron: {
      const Mark bar = macronFor(base);
      return withMarkAbove(base, bar, markBottom(bar), false);
    }
    case zv::Diacritic::Borrowed: {
      int from = -1;
      for (int c = 0x80; c < 256 && from < 0; ++c)
        if (zv::kCp437Unicode[c] == l.from) from = c;
      if (from < 0) break;
      const char small = capital ? static_cast<char>(l.base - 'A' + 'a') : l.base;
      // é's acute is taken over e, not over the letter it goes on.
      const char over = l.from == U'é' ? 'e' : small;
      const Mark m = borrowedMark(font[from], font[static_cast<uint8_t>(over)]);
      return withMarkAbove(base, m, markBottom(m));
    }
    case zv::Diacritic::Stroke: return withStroke(base);
  }
  std::fprintf(stderr, "fontgen: no mark for U+%04X\n", static_cast<unsigned>(l.character));
  std::exit(1);
}

void show(const std::vector<Bitmap>& glyphs, const std::vector<int>& which) {
  for (int r = 0; r < kRows; ++r) {
    for (int g : which) {
      for (int c = 0; c < 8; ++c) std::fputc(glyphs[g][r] & (0x80 >> c) ? '#' : '.', stderr);
      std::fputs("  ", stderr);
    }
    std::fputc('\n', stderr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool showAdded = argc == 4 && std::string(argv[3]) == "--show";
  if (argc != 3 && !showAdded) return fail("usage: fontgen FONT.psf.gz OUT.cpp [--show]");
  gzFile in = gzopen(argv[1], "rb");
  if (!in) return fail(std::string("cannot open ") + argv[1]);
  std::vector<uint8_t> data;
  uint8_t buf[4096];
  int n;
  while ((n = gzread(in, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
  gzclose(in);

  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) return fail("not a PSF1 font");
  const int mode = data[2];
  const int height = data[3];
  const int glyphs = (mode & 1) ? 512 : 256;
  if (height != kRows) return fail("the font is not 8x16");
  const size_t tableStart = 4 + static_cast<size_t>(glyphs) * height;
  if (data.size() < tableStart) return fail("the font file is cut short");
  if (!(mode & 2)) return fail("the font has no Unicode table to check it against");

  // Unicode characters of each glyph.
  std::vector<std::set<char32_t>> unicode(glyphs);
  size_t p = tableStart;
  for (int g = 0; g < glyphs && p + 1 < data.size(); ++g) {
    bool sequence = false;
    while (p + 1 < data.size()) {
      char32_t u = data[p] | (data[p + 1] << 8);
      p += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) sequence = true;
      if (!sequence) unicode[g].insert(u);
    }
  }

  // Every printable glyph must stand for its code page 437 character. 0x10 may be either
  // right-pointing triangle.
  int wrong = 0;
  for (int c = 1; c < 256; ++c) {
    char32_t want = zv::kCp437Unicode[c];
    if (c == 0xFF) continue;  // no-break space: any blank glyph serves
    bool ok = unicode[c].count(want) || (c == 0x10 && unicode[c].count(0x25B6));
    if (!ok) {
      std::fprintf(stderr, "fontgen: glyph 0x%02X is not U+%04X\n", c, static_cast<unsigned>(want));
      ++wrong;
    }
  }
  if (wrong) return fail("the font lacks code page 437 glyphs the game needs");

  std::vector<Bitmap> font(256);
  for (int g = 0; g < 256; ++g)
    for (int r = 0; r < kRows; ++r) font[g][r] = data[4 + g * kRows + r];

  // The caron is the circumflex of â (0x83) turned over; the dot is the one of i.
  Marks marks;
  marks.caron = firstStroke(font[0x83]);
  std::reverse(marks.caron.begin(), marks.caron.end());
  marks.dot = firstStroke(font['i']);
  if (marks.caron.empty() || marks.dot.empty()) return fail("the font's â or i has no mark to take");
  for (const zv::AddedLetter& l : zv::kAddedLetters) font.push_back(drawLetter(l, font, marks));

  if (showAdded) {
    for (int i = 0; i < zv::kAddedLetterCount; ++i) {
      std::fprintf(stderr, "U+%04X from '%c'\n", static_cast<unsigned>(zv::kAddedLetters[i].character),
                   zv::kAddedLetters[i].base);
      show(font, {static_cast<uint8_t>(zv::kAddedLetters[i].base), 256 + i});
    }
  }

  FILE* out = std::fopen(argv[2], "w");
  if (!out) return fail(std::string("cannot write ") + argv[2]);
  std::fprintf(out, "// Generated by fontgen from %s. Do not edit.\n", argv[1]);
  std::fprintf(out, "#include \"platform/pc/font.h\"\n\nnamespace zv {\n\n");
  std::fprintf(out, "const uint8_t kFont8x16[kGlyphCount][16] = {\n");
  for (const Bitmap& g : font) {
    std::fprintf(out, "    {");
    for (int r = 0; r < kRows; ++r) std::fprintf(out, "0x%02X%s", g[r], r < kRows - 1 ? ", " : "");
    std::fprintf(out, "},\n");
  }
  std::fprintf(out, "};\n\n}  // namespace zv\n");
  std::fclose(out);
  return 0;
}
