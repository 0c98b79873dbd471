/*
 * Parses lines of key, room and text into a map, and builds a language by laying its texts over a
 * copy of the default. The default is parsed once from the embedded files and also serves as the
 * list of permitted keys. Faults in a language's files come back as false with a one-line problem,
 * while a fault in the default itself, or a lookup of an absent key, throws.
 */
#include "lang/catalogue.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "lang/embedded.h"

namespace zv {

namespace {

constexpr std::string_view kDefaultCode = "default";
constexpr int kMaxRoom = 200;

bool validKey(std::string_view key) {
  if (key.empty()) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

// The length of the UTF-8 sequence that starts at text[i], or 0 when it is not one.
size_t utf8Length(std::string_view text, size_t i) {
  auto b = static_cast<unsigned char>(text[i]);
  // The top bits of the lead byte give the length: 0xC5 >> 5 is 6, so two bytes. A continuation
  // byte such as 0x80 matches no case and gives 0.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return 0;
  return n;
}

bool validUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8Length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool unescape(std::string_view raw, std::string& out, std::string& problem) {
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out += raw[i];
      continue;
    }
    // A backslash at the very end gets '\0' here and so falls through to the refusal.
    char next = i + 1 < raw.size() ? raw[i + 1] : '\0';
    if (next == 'n') out += '\n';
    else if (next == 't') out += '\t';
    else if (next == '\\') out += '\\';
    else {
      problem = "a backslash starts \\n, \\t or \\\\ only";
      return false;
    }
    // Steps over the escaped character; the loop's own increment steps over the backslash.
    ++i;
  }
  return true;
}

bool parseNumber(std::string_view s, int& n) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The whole string must be digits of one number: "12a" stops early and fails, and a value too
  // big for int fails through ec.
  return ec == std::errc() && end == s.data() + s.size() && n >= 1 && n <= kMaxRoom;
}

// "-", "COLSxROWS", either followed by ":L".
bool parseRoom(std::string_view room, CatalogueText& t, std::string& problem) {
  // Set before parsing so that every false return below carries it; it is also filled in on
  // success, so look at it only after a failure.
  problem = "the room is '-' or COLSxROWS (1 to " + std::to_string(kMaxRoom) + " each), then :L for a hotkey";
  // The hotkey is cut off first, then the size is read: "12x1:R" gives hotkey "R", 12 columns and
  // 1 row. The letter must be exactly one UTF-8 character and not a space.
  if (size_t colon = room.find(':'); colon != std::string_view::npos) {
    std::string_view letter = room.substr(colon + 1);
    if (letter.empty() || utf8Length(letter, 0) != letter.size() || letter == " ") return false;
    t.hotkey = std::string(letter);
    room = room.substr(0, colon);
  }
  // Columns and rows stay 0, which exempts the text from the room check.
  if (room == "-") return true;
  size_t x = room.find('x');
  if (x == std::string_view::npos) return false;
  return parseNumber(room.substr(0, x), t.columns) && parseNumber(room.substr(x + 1), t.rows);
}

// Changes a to z only, so the bytes of longer UTF-8 sequences pass through untouched.
std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

LanguageFiles shippedFiles(std::string_view code) {
  LanguageFiles files;
  // The outer loop runs over the names, so the files come in reading order whatever the order of
  // the embedded list. An unknown code gives an empty result.
  for (const std::string& name : catalogueFileNames())
    for (const EmbeddedLanguageFile& f : embeddedLanguageFiles())
      if (f.path == std::string(code) + "/" + name) files.emplace_back(name, std::string(f.text));
  return files;
}

}  // namespace

const CatalogueText& Catalogue::entry(std::string_view key) const {
  auto it = texts.find(key);
  if (it == texts.end()) throw std::logic_error("no text '" + std::string(key) + "' in the catalogue");
  return it->second;
}

std::string Catalogue::hotkey(std::string_view key) const { return upperAscii(entry(key).hotkey); }

std::string fillIn(std::string_view text, const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out(text);
  for (const auto& [name, value] : values) {
    const std::string mark = "{" + name + "}";
    // The search resumes after the inserted value, so a value that contains its own mark cannot
    // loop forever. Pairs are applied in turn, and a mark with no pair stays in the text.
    for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + value.size()))
      out.replace(at, mark.size(), value);
  }
  return out;
}

const std::vector<std::string>& catalogueFileNames() {
  static const std::vector<std::string> names = {"game.lang", "cli.lang", "results.lang",
                                                 "report.lang", "page.lang", "plugin.lang"};
  return names;
}

// Stops at the first bad line; entries from the lines before it are already in the catalogue, so a
// caller that needs all or nothing passes a scratch one.
bool readCatalogueFile(std::string_view source, const std::string& file, Catalogue& into, bool replace,
                       std::string& problem) {
  int number = 0;
  auto refuse = [&](const std::string& what) {
    problem = file + ", line " + std::to_string(number) + ": " + what;
    return false;
  };
  if (!validUtf8(source)) {
    problem = file + ": not UTF-8 text";
    return false;
  }
  std::map<std::string, int, std::less<>> seen;
  size_t at = 0;
  while (at < source.size()) {
    size_t end = source.find('\n', at);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(at, end - at);
    // Past the newline, or past the end when the last line has none, which ends the loop; a final
    // newline adds no extra line.
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    size_t tab1 = line.find('\t');
    // Without a first tab npos is passed on, because npos + 1 would wrap to 0 and search the line
    // from its start.
    size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return refuse("a line is KEY, a tab, ROOM, a tab, TEXT");
    std::string_view key = line.substr(0, tab1);
    std::string_view room = line.substr(tab1 + 1, tab2 - tab1 - 1);
    std::string_view raw = line.substr(tab2 + 1);
    if (raw.find('\t') != std::string_view::npos) return refuse("a tab inside a text is written \\t");
    if (!validKey(key)) return refuse("a key is made of a-z, 0-9, '.', '_' and '-'");
    // Covers this file alone, so a key repeated within one file is refused even when replace is
    // true.
    if (auto s = seen.find(key); s != seen.end())
      return refuse("the key " + std::string(key) + " was given on line " + std::to_string(s->second));
    seen.emplace(std::string(key), number);
    CatalogueText t;
    t.file = file;
    t.line = number;
    std::string why;
    if (!parseRoom(room, t, why)) return refuse(why);
    if (!unescape(raw, t.text, why)) return refuse(why);
    auto old = into.texts.find(key);
    if (old != into.texts.end() && !replace) return refuse("the key " + std::string(key) + " is given twice");
    if (old != into.texts.end())
      old->second = std::move(t);
    else
      into.texts.emplace(std::string(key), std::move(t));
  }
  return true;
}

const Catalogue& defaultCatalogue() {
  // Built on the first call and shared afterwards. With replace false, a key found in two default
  // files is refused and ends in the throw.
  static const Catalogue catalogue = [] {
    Catalogue c;
    std::string problem;
    for (const auto& [name, text] : shippedFiles(kDefaultCode))
      if (!readCatalogueFile(text, std::string(kDefaultCode) + "/" + name, c, false, problem))
        throw std::logic_error(problem);
    return c;
  }();
  return catalogue;
}

std::vector<std::string> shippedLanguages() {
  std::vector<std::string> codes;
  for (const EmbeddedLanguageFile& f : embeddedLanguageFiles()) {
    std::string code(f.path.substr(0, f.path.find('/')));
    // A language has one embedded entry per file, so its code turns up repeatedly and is kept
    // once.
    if (code != kDefaultCode && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

std::string unknownLanguageProblem(std::string_view code, const std::vector<std::string>& known) {
  std::string list;
  for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
  return "no language '" + std::string(code) + "': there are " + (list.empty() ? "none" : list);
}

bool loadCatalogue(const std::string& code, const LanguageFiles* files, Catalogue& out, std::string& problem) {
  LanguageFiles shipped;
  // Null means the shipped files; the pointer is then aimed at the local copy so that one loop
  // serves both sources.
  if (!files) {
    shipped = shippedFiles(code);
    if (shipped.empty()) {
      problem = unknownLanguageProblem(code, shippedLanguages());
      return false;
    }
    files = &shipped;
  }
  // Work is done on a copy and moved out at the end, so a failed load leaves out unchanged.
  Catalogue c = defaultCatalogue();
  c.language = code;
  for (const auto& [name, text] : *files) {
    // A fresh catalogue per file: a key repeated inside one file is refused, but a later file's
    // text replaces an earlier one's.
    Catalogue own;
    std::string file = "languages/" + code + "/" + name;
    if (!readCatalogueFile(text, file, own, false, problem)) return false;
    for (auto& [key, t] : own.texts) {
      if (!defaultCatalogue().texts.contains(key)) {
        problem = file + ", line " + std::to_string(t.line) + ": no such key as " + key + " in the default";
        return false;
      }
      c.texts[key] = std::move(t);
    }
  }
  out = std::move(c);
  return true;
}

std::vector<std::string> missingKeys(const std::string& code, const LanguageFiles* files) {
  LanguageFiles shipped = files ? LanguageFiles{} : shippedFiles(code);
  if (!files) files = &shipped;
  Catalogue own;
  std::string problem;
  // The result is ignored: a refused file still counts for the keys read before its bad line, and
  // those after it are reported missing.
  for (const auto& [name, text] : *files) readCatalogueFile(text, code + "/" + name, own, true, problem);
  std::vector<std::string> missing;
  for (const auto& [key, t] : defaultCatalogue().texts)
    if (!own.texts.contains(key)) missing.push_back(key);
  return missing;
}

}  // namespace zv
