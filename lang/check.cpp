/*
 * Measures a catalogue's texts against the cells and keys that screens give them, and gathers a
 * message per fault instead of stopping at the first. Lengths are counted in characters, not
 * bytes, after placeholders are filled with wide numbers. The gap and hotkey checks look up fixed
 * keys and throw when one is absent, so the catalogue passed in must hold the default's keys, as
 * one built over the default does.
 */
#include "lang/check.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace zv {

namespace {

// The keys' labels whose red letters are the keys of one screen.
const std::map<std::string, std::vector<const char*>> kHotkeyScreens = {
    {"game menu", {"menu.restart", "menu.next", "menu.about", "menu.hint", "menu.quit"}},
    {"restart menu", {"menu.quit", "menu.next", "restart.first", "restart.same", "menu.about", "menu.hint", "restart.start"}},
    {"board", {"menu.tab", "menu.next"}},
    {"graphs", {"graphs.back", "graphs.next"}},
    {"unfinished", {"study.go_on", "study.start_over"}},
    {"finished", {"study.again", "study.finish"}},
};

// Cells that a screen draws over a text: they must stay blank in it (0-based offsets).
struct Gap {
  const char* key;
  // Both ends are included.
  size_t first, last;
};
// The countdown text starts at column 10 and its seconds are printed at column 31, which is offset
// 21; both must move together with this entry.
constexpr Gap kGaps[] = {{"hint.3", 23, 25}, {"countdown.text", 21, 24}};

}  // namespace

// Characters of a UTF-8 text (each a whole sequence).
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    // Bytes of the form 10xxxxxx belong to the character before them, so a two-byte letter becomes
    // one element and counts as one cell.
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// What the room check finds wrong with a catalogue: one line each.
std::vector<std::string> roomFaults(const Catalogue& c) {
  std::vector<std::string> faults;
  // Five digits stand for the widest number, so "{done}" is measured as 5 cells and not as the 6
  // of its mark.
  const std::vector<std::pair<std::string, std::string>> widest = {
      {"done", "99999"}, {"trials", "99999"}, {"trial", "99999"}};
  for (const auto& [key, t] : c.texts) {
    if (t.columns == 0) continue;
    std::vector<std::string> lines;
    std::string text = fillIn(t.text, widest);
    for (size_t at = 0;;) {
      size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    // A one-column room (the menu tab) is read down: its letters are its rows.
    size_t cells = 0;
    for (const std::string& l : lines) cells = std::max(cells, characters(l).size());
    // In a 1x5 room, a four-letter word is one line of 4 cells and fits; a line break there fails.
    bool fits = t.columns == 1 ? lines.size() == 1 && cells <= static_cast<size_t>(t.rows)
                               : cells <= static_cast<size_t>(t.columns) && lines.size() <= static_cast<size_t>(t.rows);
    if (!fits)
      faults.push_back(t.file + ":" + std::to_string(t.line) + ": " + key + " takes " + std::to_string(cells) + "x" +
                       std::to_string(lines.size()) + " cells, its room is " + std::to_string(t.columns) + "x" +
                       std::to_string(t.rows));
  }
  for (const Gap& gap : kGaps) {
    std::vector<std::string> chars = characters(c.text(gap.key));
    // A text that ends before the gap leaves it blank and passes. One message per gap is enough,
    // hence the break.
    for (size_t i = gap.first; i <= gap.last && i < chars.size(); ++i)
      if (chars[i] != " ") {
        faults.push_back(std::string(gap.key) + ": column " + std::to_string(i + 1) + " is drawn over, leave it blank");
        break;
      }
  }
  return faults;
}

std::vector<std::string> hotkeyFaults(const Catalogue& c) {
  std::vector<std::string> faults;
  for (const auto& [screen, labels] : kHotkeyScreens) {
    std::map<std::string, std::string> seen;
    for (const char* label : labels) {
      const CatalogueText& t = c.entry(label);
      // Upper-cased, so "q" and "Q" clash on one screen, while the search in the label's words
      // uses the letter as written.
      std::string key = c.hotkey(label);
      // A letter outside ASCII has more than one byte and fails the size test. The cast is needed
      // because isalnum is undefined for negative values.
      if (key.size() != 1 || !std::isalnum(static_cast<unsigned char>(key[0])))
        faults.push_back(std::string(label) + ": its hotkey is a letter or digit of the keyboard, not '" + t.hotkey + "'");
      else if (t.text.find(t.hotkey) == std::string::npos)
        faults.push_back(std::string(label) + ": '" + t.hotkey + "' is not in its words, so no letter shows red");
      // emplace keeps the first label under a key, which lets the message name both.
      if (auto [it, fresh] = seen.emplace(key, label); !fresh)
        faults.push_back(screen + ": " + it->second + " and " + label + " both take the key " + key);
    }
  }
  return faults;
}


std::vector<std::string> catalogueFaults(const Catalogue& c) {
  std::vector<std::string> faults = roomFaults(c);
  for (std::string& f : hotkeyFaults(c)) faults.push_back(std::move(f));
  return faults;
}

}  // namespace zv
