// The 8x16 code page 437 text font, compiled in at build time from the Debian console font.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

// 256 glyphs in code page 437 order, 16 rows each; bit 7 of a row byte is the leftmost pixel.
extern const uint8_t kFont8x16[256][16];

// The Unicode character that a code page 437 byte stands for.
char32_t cp437ToUnicode(uint8_t code);
// The code page 437 byte of a Unicode character, or -1 when it has none.
int unicodeToCp437(char32_t ch);
// UTF-8 text (as written in the sources) to code page 437 bytes; unknown characters become '?'.
std::string cp437(std::string_view utf8);
// The same for u8"..." literals.
std::string cp437(std::u8string_view utf8);

}  // namespace zv
