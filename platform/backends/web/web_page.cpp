#include "platform/backends/web/web_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "platform/pc/font.h"

namespace zv {

namespace {

// DOM key names the game takes: a control character, or character 0 and a scan code.
struct NamedKey {
  std::string_view name;
  char code;
  bool extended;
};
constexpr std::array<NamedKey, 23> kNamedKeys{{
    {"Escape", 27, false},   {"Enter", 13, false},    {"Backspace", 8, false}, {"Tab", 9, false},
    {"ArrowUp", 72, true},   {"ArrowDown", 80, true}, {"ArrowLeft", 75, true}, {"ArrowRight", 77, true},
    {"Home", 71, true},      {"End", 79, true},       {"PageUp", 73, true},    {"PageDown", 81, true},
    {"Insert", 82, true},    {"Delete", 83, true},    {"F1", 59, true},        {"F2", 60, true},
    {"F3", 61, true},        {"F4", 62, true},        {"F6", 64, true},        {"F7", 65, true},
    {"F8", 66, true},        {"F9", 67, true},        {"F10", 68, true},
}};

// The browser's own keys: reload (F5), full screen (F11) and its tools (F12) whatever the
// modifiers, and with Ctrl alone reload, find, print, save and the address bar.
constexpr std::array<std::string_view, 3> kBrowserKeys{"F5", "F11", "F12"};
constexpr std::string_view kBrowserCtrlLetters = "rfpsl";

// The single Unicode character that `text` spells in UTF-8, if it is exactly one.
std::optional<char32_t> singleCodePoint(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto b = static_cast<unsigned char>(text[0]);
  size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || text.size() != length) return std::nullopt;
  if (length == 1) return b;
  char32_t cp = b & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = cp << 6 | (c & 0x3F);
  }
  return cp;
}

int toScreenAxis(double offset, double extent, int pixels) {
  if (!(extent > 0) || !std::isfinite(offset)) return 0;
  double p = std::floor(offset * pixels / extent);
  return static_cast<int>(std::clamp(p, 0.0, static_cast<double>(pixels - 1)));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

}  // namespace

std::string dosKeyForBrowserKey(std::string_view key, KeyModifiers mods) {
  // The system's own shortcuts (Cmd+R, Cmd+W) stay the browser's.
  if (mods.meta) return {};
  for (std::string_view k : kBrowserKeys)
    if (k == key) return {};
  for (const NamedKey& k : kNamedKeys) {
    if (k.name != key) continue;
    return k.extended ? std::string{'\0', k.code} : std::string(1, k.code);
  }
  auto cp = singleCodePoint(key);
  if (!cp) return {};  // Shift, Dead, Unidentified and the like
  if (mods.ctrl && !mods.alt) {
    // Ctrl+letter gives its control character (Ctrl+X is 24), whatever the case.
    char32_t lower = *cp >= U'A' && *cp <= U'Z' ? *cp + 32 : *cp;
    if (lower >= U'a' && lower <= U'z' && kBrowserCtrlLetters.find(static_cast<char>(lower)) != std::string_view::npos)
      return {};
    if (lower >= U'a' && lower <= U'z') return std::string(1, static_cast<char>(lower - U'a' + 1));
    return {};
  }
  // Alt alone types nothing here; Ctrl+Alt is AltGr on many layouts, which types its character.
  if (mods.alt && !mods.ctrl) return {};
  int code = unicodeToCp437(*cp);
  if (code <= 0 || code > 255) return {};
  return std::string(1, static_cast<char>(code));
}

ScreenPoint canvasToScreen(double offsetX, double offsetY, double cssWidth, double cssHeight) {
  return {toScreenAxis(offsetX, cssWidth, kScreenWidth), toScreenAxis(offsetY, cssHeight, kScreenHeight)};
}

int buttonBitForBrowserButton(int button) {
  switch (button) {
    case 0: return 1;
    case 2: return 2;
    case 1: return 4;
    default: return 0;
  }
}

std::vector<std::string> argumentsFromQuery(std::string_view query) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  std::vector<std::string> args;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    size_t eq = pair.find('=');
    std::string name = percentDecoded(pair.substr(0, eq));
    if (name != "seed" && name != "participant") continue;
    std::string value = eq == std::string_view::npos ? std::string{} : percentDecoded(pair.substr(eq + 1));
    args.push_back("--" + name + "=" + value);
  }
  return args;
}

}  // namespace zv
