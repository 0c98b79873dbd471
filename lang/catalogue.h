// The words a person reads, per language: a catalogue of texts by key, read from the files of
// languages/CODE/ (the format is in languages/README.md). The built-in default is
// languages/default/, compiled into the program: the game's own words, byte for byte.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv {

struct CatalogueText {
  std::string text;  // UTF-8, escapes undone
  int columns = 0, rows = 0;  // the cells of 8x16 it has on its screen; 0: not measured
  std::string hotkey;  // the letter drawn red (its key), as written; empty: none
  std::string file;  // where it was read, for messages
  int line = 0;
};

class Catalogue {
 public:
  std::string language;  // the code; empty for the built-in default
  std::map<std::string, CatalogueText, std::less<>> texts;

  // The text of a key. A key the default lacks is a fault of the program: it throws.
  const CatalogueText& entry(std::string_view key) const;
  const std::string& text(std::string_view key) const { return entry(key).text; }
  // The key a label's red letter stands for, upper-cased as the game compares keys.
  std::string hotkey(std::string_view key) const;
};

// Reads one file's lines into the catalogue. A key already there is replaced when replace is
// true (a language over the default), refused otherwise. False with a one-line problem.
bool readCatalogueFile(std::string_view source, const std::string& file, Catalogue& into, bool replace,
                       std::string& problem);

// The built-in default (languages/default/).
const Catalogue& defaultCatalogue();

// The languages compiled into the program, sorted ("en", "lt"); the default is not one.
std::vector<std::string> shippedLanguages();

// A language's files as read from a directory: name ("game.lang") and text.
using LanguageFiles = std::vector<std::pair<std::string, std::string>>;

// The catalogue of a language: the default with the language's texts over it, from the shipped
// files, or from files (a lab's languages/CODE/) when given. A key the default lacks is refused.
bool loadCatalogue(const std::string& code, const LanguageFiles* files, Catalogue& out, std::string& problem);

// The keys the default has and the language does not (they fall back to the default's words).
std::vector<std::string> missingKeys(const std::string& code, const LanguageFiles* files);

// The one line that refuses an unknown code, naming the codes there are.
std::string unknownLanguageProblem(std::string_view code, const std::vector<std::string>& known);

// The text with each "{name}" replaced by its value.
std::string fillIn(std::string_view text, const std::vector<std::pair<std::string, std::string>>& values);

// The catalogue files a language may hold, in reading order.
const std::vector<std::string>& catalogueFileNames();

}  // namespace zv
