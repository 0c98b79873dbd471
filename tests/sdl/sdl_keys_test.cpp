// The window's keys as DOS key codes.
#include <gtest/gtest.h>

#include <map>
#include <string_view>

#include "platform/backends/sdl/sdl_backend.h"
#include "platform/pc/keys.h"

namespace zv {
namespace {

// One press as SDL reports it and the DOS string it should give; an empty string means that the
// press yields no key.
struct KeyCase {
  const char* name;
  SDL_Scancode code;
  SDL_Keycode sym;
  Uint16 mod;
  std::string want;
};

// Extended keys are a zero byte followed by a scan code. The braces matter: with parentheses the
// zero would be taken as a length and the string would be empty.
std::string ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

TEST(SdlKeys, KeysGoingDownGiveTheirDosCodes) {
  // Ctrl with a letter gives its place in the alphabet, so X, the 24th, is 0x18, with or without
  // Shift. Adding Alt cancels it.
  const KeyCase cases[] = {
      {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, "\x1b"},
      {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, "\r"},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, "\r"},
      {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, "\b"},
      {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, "\t"},
      {"Ctrl+X", SDL_SCANCODE_X, SDLK_x, KMOD_LCTRL, "\x18"},
      {"Ctrl+A", SDL_SCANCODE_A, SDLK_a, KMOD_RCTRL, "\x01"},
      {"Ctrl+Z", SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL | KMOD_SHIFT, "\x1a"},
      {"Ctrl+Alt+X is no key", SDL_SCANCODE_X, SDLK_x, KMOD_LCTRL | KMOD_LALT, ""},
      {"a letter comes as text", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, ""},
      {"Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, ext(72)},
      {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, ext(75)},
      {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, ext(77)},
      {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, ext(80)},
      {"Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, ext(83)},
      {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, ext(59)},
      {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, ext(68)},
      {"F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, ext(134)},
      {"keypad 4 without Num Lock", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NONE, ext(75)},
      {"keypad 4 with Num Lock comes as text", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM, ""},
  };
  for (const KeyCase& c : cases) {
    // Starts as true, so the check below proves that the call writes false itself and does not
    // merely leave the flag alone.
    bool fullscreen = true;
    EXPECT_EQ(dosKeyDown(c.code, c.sym, c.mod, fullscreen), c.want) << c.name;
    EXPECT_FALSE(fullscreen) << c.name;
  }
  bool fullscreen = false;
  // Alt+Enter asks for the fullscreen switch through the flag and returns no key, so the game does
  // not also receive an Enter.
  EXPECT_EQ(dosKeyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, fullscreen), "");
  EXPECT_TRUE(fullscreen);
}

// Every key of the shared table, pressed in the window, gives its DOS code; its scancode is the
// key SDL calls by the name expected here (the keypad's keys by their own names).
TEST(SdlKeys, EveryNamedKeyGivesItsCodeInTheWindow) {
  // Links the table's names to SDL's where neither the keypad nor the function key rule below
  // applies. A new key of that kind needs an entry here, because at() throws on a missing name.
  const std::map<std::string_view, std::string_view> sdlNames = {
      {"Escape", "Escape"}, {"Enter", "Return"},       {"Backspace", "Backspace"}, {"Tab", "Tab"},
      {"ArrowUp", "Up"},    {"ArrowDown", "Down"},     {"ArrowLeft", "Left"},      {"ArrowRight", "Right"},
      {"Home", "Home"},     {"End", "End"},            {"PageUp", "PageUp"},       {"PageDown", "PageDown"},
      {"Insert", "Insert"}, {"Delete", "Delete"},
  };
  for (const NamedKey& k : namedKeys()) {
    SCOPED_TRACE(std::string(k.log));
    if (k.sdlScancode == 0) continue;  // comes as text
    auto code = static_cast<SDL_Scancode>(k.sdlScancode);
    std::string_view sdlName = SDL_GetScancodeName(code);
    // Keypad Enter is tested by its code because it gives the same key whether Num Lock is on or
    // off.
    bool keypad = k.keypadWithoutNumLock || code == SDL_SCANCODE_KP_ENTER;
    if (keypad) {
      EXPECT_EQ(sdlName.substr(0, 7), "Keypad ") << sdlName;
    } else if (k.log.front() == 'F') {
      EXPECT_EQ(sdlName, k.log);
    } else {
      EXPECT_EQ(sdlName, sdlNames.at(k.log));
    }
    bool fullscreen = false;
    EXPECT_EQ(dosKeyDown(code, SDL_GetKeyFromScancode(code), KMOD_NONE, fullscreen), k.dos);
    if (k.keypadWithoutNumLock) {
      // With Num Lock on the same key arrives as text, so a code here as well would count one
      // press twice.
      EXPECT_EQ(dosKeyDown(code, SDL_GetKeyFromScancode(code), KMOD_NUM, fullscreen), "");
    }
  }
}

TEST(SdlKeys, TextBecomesCodePage437Keys) {
  // Each character becomes a key string of its own, in the order typed.
  EXPECT_EQ(dosKeysOfText("a*?"), (std::vector<std::string>{"a", "*", "?"}));
  EXPECT_EQ(dosKeysOfText("\xC2\xB1"), (std::vector<std::string>{"\xF1"}));  // the plus-minus sign
  // The literal is split because the b would otherwise be read as another hex digit. A character
  // with no match is dropped, and the text after it still comes through.
  EXPECT_EQ(dosKeysOfText("\xE2\x82\xAC" "b"), (std::vector<std::string>{"b"}));  // no euro sign in the set
}

}  // namespace
}  // namespace zv
