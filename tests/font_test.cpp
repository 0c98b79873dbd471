// Code page 437 conversion and the compiled-in font.
#include "platform/pc/font.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | (c >> 6));
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xE0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
  return s;
}

TEST(FontCp437, ScreenSymbolsMapToTheirBytes) {
  struct Case {
    std::u8string_view text;
    std::string bytes;
  };
  const Case cases[] = {
      {u8"Is naujo", "Is naujo"},
      {u8"┌──┐", "\xDA\xC4\xC4\xBF"},
      {u8"│├┤└┘", "\xB3\xC3\xB4\xC0\xD9"},
      {u8"►←█", "\x10\x1B\xDB"},
      {u8"±≈", "\xF1\xF7"},
      {u8"ÇüéÄ", "\x80\x81\x82\x8E"},
      {u8"ą€😀", "???"},        // no byte for these
      {u8"\r\x1b", "\r\x1b"},  // control characters stay what they are
  };
  for (const auto& c : cases) EXPECT_EQ(cp437(c.text), c.bytes) << c.bytes;
  EXPECT_EQ(cp437("a\xFF"
                  "b\xE2\x94"),
            "a?b??");                       // a stray byte, a cut-off sequence
  EXPECT_EQ(cp437("\xC0\xB3"), "??");       // an overlong form is not a '3'
  EXPECT_EQ(cp437("\xED\xA0\x80"), "???");  // nor is a surrogate a character
}

TEST(FontCp437, EveryByteRoundTripsThroughItsUnicodeCharacter) {
  for (int b = 0; b < 256; ++b) {
    const char32_t u = cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_EQ(unicodeToCp437(u), b) << b;
    EXPECT_EQ(cp437(utf8(u)), std::string(1, char(b))) << b;
  }
  EXPECT_EQ(unicodeToCp437(U'ą'), -1);
  EXPECT_EQ(unicodeToCp437(0x7F), 0x7F);
}

TEST(FontGlyphs, BlankBlockAndLetterLookRight) {
  int lit = 0;
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(kFont8x16[' '][row], 0);
    EXPECT_EQ(kFont8x16[0xDB][row], 0xFF);  // the full block
    lit += __builtin_popcount(kFont8x16['A'][row]);
  }
  EXPECT_GT(lit, 15);
  EXPECT_NE(kFont8x16['A'][7], kFont8x16['B'][7]);
}

}  // namespace
}  // namespace zv
