/*
 * Converts between UTF-8 bytes and code points, makes outside text printable on one line, and
 * wraps from_chars and the C printf and scanf families for std::string. shownText steps through
 * non-ASCII text with decodeUtf8, and the number parsers screen the start of the text before
 * parseWhole insists that all of it was used. Nothing here keeps state between calls.
 */
#include "platform/host/text.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace zv {

char32_t decodeUtf8(std::string_view s, size_t& i) {
  // i passes the lead byte at once, so each failing return below has advanced exactly one byte.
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
    return kReplacementCharacter;
  }
  // Checked before the loop reads ahead: a sequence cut off by the end of the text is refused.
  if (i + more > s.size()) return kReplacementCharacter;
  for (int k = 0; k < more; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return kReplacementCharacter;
    ch = (ch << 6) | (c & 0x3F);
  }
  // Indexed by the number of continuation bytes. C0 80 decodes to 0, below the 0x80 that two bytes
  // must reach, so it is refused as overlong.
  constexpr char32_t kShortest[4] = {0, 0x80, 0x800, 0x10000};
  if (ch < kShortest[more] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return kReplacementCharacter;
  i += more;
  return ch;
}

// The lead byte carries the top bits and each later byte six more: U+0105 becomes C4 85.
std::string encodeUtf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string shownText(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      if (byte == '\n') out += "\\n";
      else if (byte < 0x20 || byte == 0x7F) out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
      else out += static_cast<char>(byte);
      continue;
    }
    const char32_t cp = decodeUtf8(text, i);
    // A real U+FFFD in the text decodes to the same value as a malformed byte; only its own three
    // bytes tell them apart.
    if (cp == kReplacementCharacter && text.substr(at, i - at) != "\xEF\xBF\xBD") {
      out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    } else if (cp >= 0x80 && cp <= 0x9F) {
      out += {'\\', 'u', '0', '0', kHex[cp >> 4], kHex[cp & 0xF]};
    } else {
      out.append(text.substr(at, i - at));
    }
  }
  return out;
}

namespace {

// from_chars stops quietly at the first character that does not fit, so "12a" is caught by
// comparing end; a number out of range is caught by ec.
template <typename Number>
std::optional<Number> parseWhole(std::string_view text) {
  Number value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<long long> parseInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return parseWhole<long long>(text);
}

std::optional<uint64_t> parseUnsigned(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;  // no sign, no blank
  return parseWhole<uint64_t>(text);
}

std::optional<double> parseDecimal(std::string_view text) {
  // A sign or a digit first: from_chars takes no blank, and no '+', but a spelled-out infinity.
  if (text.empty() || !(text.front() == '-' || text.front() == '.' || (text.front() >= '0' && text.front() <= '9')))
    return std::nullopt;
  auto value = parseWhole<double>(text);
  // "-inf" passes the first-character test above and is refused here.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::string formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs a copy taken beforehand.
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (length > 0) {
    // One extra byte for the NUL that vsnprintf writes, which is not copied into the result.
    std::vector<char> buf(static_cast<size_t>(length) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, again);
    out.assign(buf.data(), static_cast<size_t>(length));
  }
  va_end(again);
  return out;
}

int scanned(const std::string& text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsscanf(text.c_str(), format, args);
  va_end(args);
  return n;
}

}  // namespace zv
