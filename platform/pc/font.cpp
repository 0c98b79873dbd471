/*
 * Maps characters between code page 437 and Unicode. Byte to Unicode is a direct table index; the
 * way back is a binary search in a sorted copy of that table, built on first use. The string
 * conversions decode UTF-8 one character at a time and look each one up.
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

// (Unicode, byte) pairs sorted by Unicode, for the reverse look-up.
const std::array<std::pair<char32_t, uint8_t>, 256>& reverseTable() {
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
  // Byte 0 is the lowest partner a character can have, so the search cannot land past its entry.
  auto it = std::lower_bound(t.begin(), t.end(), std::pair<char32_t, uint8_t>{ch, 0});
  return (it != t.end() && it->first == ch) ? it->second : -1;
}

std::string cp437(std::string_view utf8) {
  std::string out;
  // Each decoded character takes at least one input byte and adds exactly one, so this is always
  // enough.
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

}  // namespace zv
