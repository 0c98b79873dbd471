// The keys the game knows by name, in one table: the DOS code a key gives (one character, or
// character 0 and a scan code), the SDL scancode that gives it in the window, the name the
// browser gives it (KeyboardEvent.key) and its name in the press log. The window, the page and
// the press log all read this table, so a key cannot mean one thing in one and another elsewhere.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace zv {

struct NamedKey {
  std::string_view dos;
  // SDL's scancode (the USB usage id of the key); 0 for a key that the window gets as text.
  int sdlScancode;
  // KeyboardEvent.key; empty for a key the browser names as another row does.
  std::string_view browser;
  std::string_view log;
  // A keypad key that moves like its grey twin only while Num Lock is off; with it on, the
  // window gets its digit as text.
  bool keypadWithoutNumLock = false;
};

// Every named key; a DOS code may appear in more than one row (Enter and the keypad's Enter).
std::span<const NamedKey> namedKeys();

// The row of a browser key name, or null.
const NamedKey* namedKeyForBrowser(std::string_view browserName);

// The browser names of the named keys, as a JSON array of strings (for the page's script).
const std::string& browserKeyNamesJson();

// The name of a DOS key for the press log: "a", "Space", "Enter", "F1", "Ctrl+X"...
std::string keyName(const std::string& dosKey);

}  // namespace zv
