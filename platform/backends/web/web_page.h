// What the browser page hands the game and back, as plain functions: DOM key names to DOS key
// codes, canvas positions to screen pixels and the page's query string. No browser call in here,
// so every rule is tested natively. The frame, the pointer and the tones come from the
// presentation core shared with the window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/presentation.h"
#include "platform/pc/scaling.h"

namespace zv {

struct KeyModifiers {
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

// The DOS key code for a keydown with DOM `key` (as KeyboardEvent.key spells it, UTF-8), or ""
// when the game takes nothing from it (the page then leaves the key to the browser).
std::string dosKeyForBrowserKey(std::string_view key, KeyModifiers mods);

// Where the game's pointer rests after a finger is lifted: no button holds it (every hit test is
// strict), so a key of the key bar after a tap presses nothing.
inline constexpr ScreenPoint kTouchRestPoint{0, 0};

// The screen pixel under a position (offsetX, offsetY) inside a canvas shown at cssWidth x
// cssHeight; positions off the canvas clamp to its nearest edge.
ScreenPoint canvasToScreen(double offsetX, double offsetY, double cssWidth, double cssHeight);

// The mouse button bit (1 left, 2 right, 4 middle) of MouseEvent.button, or 0 for other buttons.
int buttonBitForBrowserButton(int button);

// The page's query string ("?seed=1&participant=P1&x=2", with or without '?') as command-line
// arguments of the options the page takes ("--seed=1", "--participant=P1", "--order=2"); other
// parameters are ignored.
std::vector<std::string> argumentsFromQuery(std::string_view query);
// How the page's messages name the option of such an argument: "?seed=" for "--seed=1".
std::string pageParameterName(std::string_view argument);

}  // namespace zv
