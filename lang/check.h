// What a catalogue must hold to be drawn: each text within its room, the cells a screen draws
// over left blank, and each screen's hotkeys letters of their labels, none twice.
#pragma once

#include <string>
#include <vector>

#include "lang/catalogue.h"

namespace zv {

// The UTF-8 characters of a text, each a whole sequence.
std::vector<std::string> characters(const std::string& text);

// One line per text that does not fit its room (numbers filled in at their widest), or covers
// the cells its screen draws over.
std::vector<std::string> roomFaults(const Catalogue& c);

// One line per hotkey that is no keyboard letter or digit, is not in its label's words, or is
// taken twice on one screen.
std::vector<std::string> hotkeyFaults(const Catalogue& c);

// Both, rooms first.
std::vector<std::string> catalogueFaults(const Catalogue& c);

}  // namespace zv
