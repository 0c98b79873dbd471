// The 8x16 text font: the code page 437 glyphs compiled in at build time from the Debian console
// font, followed by the letters fontgen draws from them (font_letters.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/font_letters.h"

namespace zv {

inline constexpr int kCp437Glyphs = 256;
inline constexpr int kGlyphCount = kCp437Glyphs + kAddedLetterCount;

// Glyph n < 256 is code page 437 byte n; glyph 256 + i is kAddedLetters[i]. 16 rows each; bit 7
// of a row byte is the leftmost pixel.
extern const uint8_t kFont8x16[kGlyphCount][16];

// Text as glyph numbers, one per cell: what the screen draws when a text needs letters beyond code
// page 437. For code page 437 text each element is the byte cp437() gives.
using GlyphText = std::u16string;

// The Unicode character that a code page 437 byte stands for.
char32_t cp437ToUnicode(uint8_t code);
// The code page 437 byte of a Unicode character, or -1 when it has none.
int unicodeToCp437(char32_t ch);
// UTF-8 text (as written in the sources) to code page 437 bytes; unknown characters become '?'.
std::string cp437(std::string_view utf8);
// The same for u8"..." literals.
std::string cp437(std::u8string_view utf8);

// The glyph the font draws a Unicode character with (its code page 437 byte when it has one), or -1.
int fontGlyph(char32_t ch);
// The Unicode character a glyph stands for; U+FFFD for a number the font has no glyph at.
char32_t glyphCharacter(int glyph);
// UTF-8 text to glyphs; characters the font lacks become '?'.
GlyphText glyphText(std::string_view utf8);
GlyphText glyphText(std::u8string_view utf8);
// Code page 437 bytes as glyphs, to join them to glyph text.
GlyphText glyphsOfCp437(std::string_view cp437Bytes);
// Glyphs back to UTF-8.
std::string glyphsToUtf8(std::u16string_view glyphs);

}  // namespace zv
