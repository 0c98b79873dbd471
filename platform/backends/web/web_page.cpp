#include "platform/backends/web/web_page.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/host/text.h"
#include "platform/pc/font.h"
#include "platform/pc/keys.h"

namespace zv {

namespace {

// The browser's own keys with Ctrl alone: reload, find, print, save and the address bar (F5, F11
// and F12 have no browser name in the key table, so they stay the browser's whatever the
// modifiers).
constexpr std::string_view kBrowserCtrlLetters = "rfpsl";

// The single Unicode character that `text` spells in UTF-8, if it is exactly one.
std::optional<char32_t> singleCodePoint(std::string_view text) {
  if (text.empty()) return std::nullopt;
  size_t i = 0;
  char32_t cp = decodeUtf8(text, i);
  if (i != text.size() || cp == kReplacementCharacter) return std::nullopt;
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
  // The space bar is a character like the others below: Ctrl or Alt with it types nothing.
  if (const NamedKey* k = namedKeyForBrowser(key); k && k->dos != " ") return std::string(k->dos);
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
    // ?flash=1: the photodiode's square (--flash-corner); any other value leaves it off.
    if (name == "flash") {
      if (eq != std::string_view::npos && percentDecoded(pair.substr(eq + 1)) == "1") args.emplace_back("--flash-corner");
      continue;
    }
    if (name != "seed" && name != "participant" && name != "resume" && name != "order" && name != "lang") continue;
    std::string value = eq == std::string_view::npos ? std::string{} : percentDecoded(pair.substr(eq + 1));
    args.push_back("--" + std::string(name == "lang" ? "language" : name) + "=" + value);
  }
  return args;
}

std::string pageParameterName(std::string_view argument) {
  if (!argument.starts_with("--")) return {};
  argument.remove_prefix(2);
  if (argument == "flash-corner") return "?flash=";
  std::string name(argument.substr(0, argument.find('=')));
  return "?" + (name == "language" ? std::string("lang") : name) + "=";
}

}  // namespace zv
