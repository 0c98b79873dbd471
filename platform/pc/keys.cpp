/*
 * Holds the key table and answers look-ups in it by browser name and by DOS code. Searches run
 * from the top and stop at the first match, so row order decides between rows that share a code or
 * name. The codes are string views with explicit lengths because many begin with a zero byte,
 * which would end a C string. A DOS key without a row still gets a name, worked out from its byte
 * value.
 */
#include "platform/pc/keys.h"

#include <array>

#include "platform/host/text.h"
#include "platform/pc/font.h"

namespace zv {

namespace {

using namespace std::string_view_literals;

// SDL's scancodes are the USB HID usage ids: the window's test checks each against SDL's names.
constexpr std::array kNamedKeys = {
    NamedKey{"\x1b"sv, 41, "Escape", "Escape"},
    NamedKey{"\r"sv, 40, "Enter", "Enter"},
    NamedKey{"\r"sv, 88, "", "Enter"},  // the keypad's Enter
    NamedKey{"\b"sv, 42, "Backspace", "Backspace"},
    NamedKey{"\t"sv, 43, "Tab", "Tab"},
    NamedKey{" "sv, 0, " ", "Space"},
    NamedKey{"\0\x48"sv, 82, "ArrowUp", "ArrowUp"},
    NamedKey{"\0\x50"sv, 81, "ArrowDown", "ArrowDown"},
    NamedKey{"\0\x4b"sv, 80, "ArrowLeft", "ArrowLeft"},
    NamedKey{"\0\x4d"sv, 79, "ArrowRight", "ArrowRight"},
    NamedKey{"\0\x47"sv, 74, "Home", "Home"},
    NamedKey{"\0\x4f"sv, 77, "End", "End"},
    NamedKey{"\0\x49"sv, 75, "PageUp", "PageUp"},
    NamedKey{"\0\x51"sv, 78, "PageDown", "PageDown"},
    NamedKey{"\0\x52"sv, 73, "Insert", "Insert"},
    NamedKey{"\0\x53"sv, 76, "Delete", "Delete"},
    NamedKey{"\0\x3b"sv, 58, "F1", "F1"},
    NamedKey{"\0\x3c"sv, 59, "F2", "F2"},
    NamedKey{"\0\x3d"sv, 60, "F3", "F3"},
    NamedKey{"\0\x3e"sv, 61, "F4", "F4"},
    NamedKey{"\0\x3f"sv, 62, "F5", "F5"},
    NamedKey{"\0\x40"sv, 63, "F6", "F6"},
    NamedKey{"\0\x41"sv, 64, "F7", "F7"},
    NamedKey{"\0\x42"sv, 65, "F8", "F8"},
    NamedKey{"\0\x43"sv, 66, "F9", "F9"},
    NamedKey{"\0\x44"sv, 67, "F10", "F10"},
    NamedKey{"\0\x85"sv, 68, "F11", "F11"},
    NamedKey{"\0\x86"sv, 69, "F12", "F12"},
    // The keypad without Num Lock moves like the grey keys.
    NamedKey{"\0\x47"sv, 95, "", "Home", true},
    NamedKey{"\0\x48"sv, 96, "", "ArrowUp", true},
    NamedKey{"\0\x49"sv, 97, "", "PageUp", true},
    NamedKey{"\0\x4b"sv, 92, "", "ArrowLeft", true},
    NamedKey{"\0\x4d"sv, 94, "", "ArrowRight", true},
    NamedKey{"\0\x4f"sv, 89, "", "End", true},
    NamedKey{"\0\x50"sv, 90, "", "ArrowDown", true},
    NamedKey{"\0\x51"sv, 91, "", "PageDown", true},
    NamedKey{"\0\x52"sv, 98, "", "Insert", true},
    NamedKey{"\0\x53"sv, 99, "", "Delete", true},
};

}  // namespace

std::span<const NamedKey> namedKeys() { return kNamedKeys; }

const NamedKey* namedKeyForBrowser(std::string_view browserName) {
  // Rows without a browser name hold an empty string, so an empty query would otherwise match the
  // first of them.
  if (browserName.empty()) return nullptr;
  for (const NamedKey& k : kNamedKeys)
    if (k.browser == browserName) return &k;
  return nullptr;
}

// Built once, on the first call, and kept for the life of the program, so the reference stays
// valid. Names are quoted without escaping: a new row's browser name must not contain a quote or a
// backslash.
const std::string& browserKeyNamesJson() {
  static const std::string json = [] {
    std::string out = "[";
    for (const NamedKey& k : kNamedKeys) {
      if (k.browser.empty()) continue;
      // A size above 1 means a name already follows the bracket, so a comma is due.
      out += (out.size() > 1 ? ",\"" : "\"") + std::string(k.browser) + "\"";
    }
    return out + "]";
  }();
  return json;
}

std::string keyName(const std::string& dosKey) {
  if (dosKey.empty()) return {};
  // A DOS key is one character, or character 0 and a scan code.
  std::string_view dos = std::string_view(dosKey).substr(0, dosKey[0] == '\0' ? 2 : 1);
  for (const NamedKey& k : kNamedKeys)
    if (k.dos == dos) return std::string(k.log);
  // Unsigned, so that bytes from 0x80 up don't turn negative and fall into the control-code tests
  // below.
  auto c = static_cast<unsigned char>(dosKey[0]);
  // An extended key with no row: a zero byte followed by 0x1E gives "scan 30".
  if (c == 0 && dosKey.size() > 1) return "scan " + std::to_string(static_cast<unsigned char>(dosKey[1]));
  // Byte 24 gives 'A' + 23, so "Ctrl+X". Backspace, Tab and Enter also lie in this range, but the
  // table has already named them.
  if (c >= 1 && c <= 26) return std::string("Ctrl+") + static_cast<char>('A' + c - 1);
  // What remains here is a lone zero byte, 28 to 31 and 127, since 27 is Escape in the table.
  if (c < 0x20 || c == 0x7F) return "code " + std::to_string(c);
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  return encodeUtf8(cp437ToUnicode(c));
}

}  // namespace zv
