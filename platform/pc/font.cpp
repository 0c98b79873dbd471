#include "platform/pc/font.h"

#include <algorithm>
#include <array>
#include <utility>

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

// Decodes one UTF-8 character at s[i], advancing i; malformed input gives U+FFFD for one byte.
char32_t decodeUtf8(std::string_view s, size_t& i) {
  constexpr char32_t kBad = 0xFFFD;
  const auto lead = static_cast<unsigned char>(s[i++]);
  if (lead < 0x80) return lead;
  int more;
  char32_t ch;
  if ((lead & 0xE0) == 0xC0) {
    more = 1;
    ch = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2;
    ch = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3;
    ch = lead & 0x07;
  } else {
    return kBad;
  }
  if (i + more > s.size()) return kBad;
  for (int k = 0; k < more; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return kBad;
    ch = (ch << 6) | (c & 0x3F);
  }
  constexpr char32_t kShortest[4] = {0, 0x80, 0x800, 0x10000};
  if (ch < kShortest[more] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return kBad;
  i += more;
  return ch;
}

}  // namespace

char32_t cp437ToUnicode(uint8_t code) { return kCp437Unicode[code]; }

int unicodeToCp437(char32_t ch) {
  // Control characters and DEL are themselves; the table only gives their graphic forms.
  if (ch < kAsciiEnd) return static_cast<int>(ch);
  const auto& t = reverseTable();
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

}  // namespace zv
