/*
 * Maps between Unicode, code page 437 bytes and glyph numbers. The conversions from UTF-8 decode
 * one character at a time and put '?' where there is no match, so the result has one element per
 * decoded character. fontGlyph tries the code page first and then the added letters, whose numbers
 * start at kCp437Glyphs; glyphCharacter undoes this by table look-up.
 */
#include "platform/pc/font.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/host/text.h"
#include "platform/pc/cp437_table.h"

namespace zv {

namespace {

constexpr char32_t kAsciiEnd = 0x80;
constexpr char kUnknown = '?';
constexpr char32_t kReplacement = 0xFFFD;

// (Unicode, byte) pairs sorted by Unicode, for the reverse look-up.
const std::array<std::pair<char32_t, uint8_t>, 256>& reverseTable() {
  // Built and sorted once, on the first call, then shared by later look-ups.
  static const auto table = [] {
    std::array<std::pair<char32_t, uint8_t>, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = {kCp437Unicode[i], static_cast<uint8_t>(i)};
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

char32_t cp437ToUnicode(uint8_t code) { return kCp437Unicode[code]; }

int unicodeToCp437(char32_t ch) {
  // Control characters and DEL are themselves; the table only gives their graphic forms.
  if (ch < kAsciiEnd) return static_cast<int>(ch);
  const auto& t = reverseTable();
  // Byte 0 is the lowest partner ch can have, so the search lands on the first entry for ch if
  // there is one.
  auto it = std::lower_bound(t.begin(), t.end(), std::pair<char32_t, uint8_t>{ch, 0});
  return (it != t.end() && it->first == ch) ? it->second : -1;
}

std::string cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const int code = unicodeToCp437(decodeUtf8(utf8, i));
    out.push_back(code < 0 ? kUnknown : static_cast<char>(code));
  }
  return out;
}

std::string cp437(std::u8string_view utf8) {
  return cp437(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

int fontGlyph(char32_t ch) {
  const int code = unicodeToCp437(ch);
  if (code >= 0) return code;
  for (int i = 0; i < kAddedLetterCount; ++i)
    if (kAddedLetters[i].character == ch) return kCp437Glyphs + i;
  return -1;
}

char32_t glyphCharacter(int glyph) {
  if (glyph >= 0 && glyph < kCp437Glyphs) return kCp437Unicode[glyph];
  if (glyph >= kCp437Glyphs && glyph < kGlyphCount) return kAddedLetters[glyph - kCp437Glyphs].character;
  return kReplacement;
}

GlyphText glyphText(std::string_view utf8) {
  GlyphText out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const int glyph = fontGlyph(decodeUtf8(utf8, i));
    // '?' is ASCII, so its character code is also its glyph number.
    out.push_back(static_cast<char16_t>(glyph < 0 ? kUnknown : glyph));
  }
  return out;
}

GlyphText glyphText(std::u8string_view utf8) {
  return glyphText(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

GlyphText glyphsOfCp437(std::string_view cp437Bytes) {
  GlyphText out;
  out.reserve(cp437Bytes.size());
  // char may be signed: without the uint8_t step, byte 0x82 could widen to 0xFF82 instead of glyph
  // 0x82.
  for (char c : cp437Bytes) out.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  return out;
}

std::string glyphsToUtf8(std::u16string_view glyphs) {
  std::string out;
  // Glyphs below 32 come back as the table's graphic characters, not as the control characters
  // they may have been made from.
  for (char16_t g : glyphs) out += encodeUtf8(glyphCharacter(g));
  return out;
}

}  // namespace zv
