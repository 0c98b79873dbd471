/*
 * Reads a study protocol from JSON, checks it field by field and turns it into the sequence of
 * boards a run plays. parseProtocol goes over the bytes twice, once into a document and once
 * through DocumentFacts for what that document loses; readDocument then builds the Protocol. The
 * first problem found is thrown as a Refusal and comes back as a line of text. During the reading
 * two thread-local variables give the messages access to the file's own text. Plan's iterator
 * walks the blocks in a chosen order, board by board, and writePlanText prints that walk for each
 * order.
 */
#include "study/protocol.h"

#include <charconv>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/host/files.h"
#include "platform/host/text.h"
#include "platform/pc/font.h"
#include "study/sha256.h"

namespace zv {

namespace {

using nlohmann::json;

// A problem found in the document: where (a JSON pointer) and what.
struct Refusal {
  std::string pointer;
  std::string what;
};

// Throwing ends the reading at the first problem. parseProtocol catches the Refusal and puts the
// file's name and the pointer before the words. Since it does not return, a function with a result
// can end in a call to it.
[[noreturn]] void refuse(const std::string& pointer, const std::string& what) { throw Refusal{pointer, what}; }

// Escapes a member name as a JSON pointer needs it: "a/b~c" becomes "a~1b~0c", so a slash inside a
// name is not taken for a step down.
std::string pointerKey(const std::string& key) {
  std::string out;
  for (char c : key) out += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
  return out;
}

// What the parsed document no longer shows, read in a second pass over its text. The parser reads
// 1e3 and a whole number beyond 64 bits as floating point, as it does 2.5: the text of each such
// number as written, by its JSON pointer, says which it was. And it keeps the last of two members
// of one name without a word: the first name given twice is kept here.
class DocumentFacts : public nlohmann::json_sax<json> {
 public:
  std::map<std::string, std::string> texts;
  std::string duplicate;  // the JSON pointer of the first member whose name came before in its object
  std::string duplicateName;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t& text) override {
    value();
    // 2.5 has a dot and no exponent, so it is not kept; 1e3 and a whole number of 25 digits are.
    // typeName takes a missing entry to mean a number with a fraction.
    if (text.find_first_not_of("+-0123456789") == std::string::npos || text.find_first_of("eE") != std::string::npos)
      texts[pointer()] = text;
    return true;
  }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    // The object is itself a value of whatever holds it, so it takes its place in an outer list
    // before its own level is pushed. After the push, value() would look at the new level instead.
    value();
    path_.push_back({false, 0, "", {}});
    return true;
  }
  // Sets the step for this member. It stays in the level while the member's value is read, so
  // pointer() then names that value, and the next key replaces it.
  bool key(string_t& name) override {
    std::string& segment = path_.back().segment;
    const std::string key = pointerKey(name);
    segment.clear();
    segment.reserve(key.size() + 1);
    segment.push_back('/');
    segment.append(key);
    // insert() reports false for a name this object already had. The segment is set by now, so
    // pointer() gives the repeated member; later repeats leave the first one recorded.
    if (!path_.back().names.insert(name).second && duplicate.empty()) {
      duplicate = pointer();
      duplicateName = name;
    }
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    value();
    path_.push_back({true, 0, "", {}});
    return true;
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override { return false; }

 private:
  // One object or list that is still open. `segment` is the step to the member or item being read,
  // its slash included; `next` counts places and is used for lists alone.
  struct Level {
    bool list;
    size_t next;
    std::string segment;
    std::set<std::string> names;  // an object's member names so far
  };
  std::vector<Level> path_;

  // A value starts: in a list, it takes the list's next place.
  bool value() {
    // The items of a list get "/0", "/1" and so on. A value in an object keeps the step key() set,
    // and the document's outermost value has the empty pointer.
    if (!path_.empty() && path_.back().list) path_.back().segment = "/" + std::to_string(path_.back().next++);
    return true;
  }
  bool close() {
    // The level beneath still holds the step that led here, so the path is right again for what
    // follows in it.
    path_.pop_back();
    return true;
  }
  std::string pointer() const {
    std::string out;
    for (const Level& l : path_) out += l.segment;
    return out;
  }
};

// A file may begin with it; the parser passes over it, and an editor shows no column for it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The numbers' texts and the bytes of the document being read, for its messages.
thread_local const std::map<std::string, std::string>* numberTexts = nullptr;
// A view of the caller's buffer, not a copy: it may be used only while parseProtocol runs, which
// empties it on the way out.
thread_local std::string_view documentBytes;

// Where the text value at `pointer` begins in a document already parsed (the byte after its
// opening quote), found by walking the document's own bytes; npos when there is none or the
// document nests deeper than a protocol does.
class TextFinder {
 public:
  // Keeps a view and a reference, so both the bytes and the target must outlive the finder.
  // drawableText makes one and uses it in a single expression.
  TextFinder(std::string_view bytes, const std::string& target) : s_(bytes), target_(target) {}
  size_t find() {
    if (s_.starts_with(kByteOrderMark)) i_ = kByteOrderMark.size();
    value("", 0);
    return found_;
  }

 private:
  // value() calls itself once for each level of nesting, so this bounds the stack it takes. Past
  // it the search gives npos and the message goes without a line and column.
  static constexpr int kDeepest = 64;
  std::string_view s_;
  const std::string& target_;
  size_t i_ = 0;
  size_t found_ = std::string::npos;

  bool more() const { return i_ < s_.size(); }
  void blanks() {
    while (more() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  // A string at its opening quote, decoded (an escaped character stays as written: only member
  // names are compared, and a name that needs an escape is no field of a protocol).
  std::string string() {
    std::string out;
    for (++i_; more() && s_[i_] != '"'; ++i_) {
      // Copies the backslash and steps over it, so that the character after it is copied as plain
      // content. An escaped quote therefore does not end the string.
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) out += s_[i_++];
      out += s_[i_];
    }
    ++i_;
    return out;
  }
  // False to stop: found, or deeper than a protocol goes.
  bool value(const std::string& at, int depth) {
    // Walks over one value, `at` being its pointer. It leans on the parser having accepted the
    // text, so it checks just enough syntax to keep its place.
    blanks();
    if (!more() || depth > kDeepest) return false;
    const char c = s_[i_];
    if (c == '"') {
      if (at == target_) {
        found_ = i_ + 1;
        return false;
      }
      string();
      return true;
    }
    if (c == '{' || c == '[') {
      ++i_;
      // n is an item's place in a list; in an object the member's name takes over below. The comma
      // is stepped over within the pass of the item after it, so n grows once per item.
      for (size_t n = 0;; ++n) {
        blanks();
        if (!more()) return false;
        // Tested before the comma, so an empty list or object ends here at once. Either bracket
        // will do, since the parser has already matched them in pairs.
        if (s_[i_] == '}' || s_[i_] == ']') {
          ++i_;
          return true;
        }
        if (s_[i_] == ',') ++i_, blanks();
        std::string member = "/" + std::to_string(n);
        if (c == '{') {
          if (!more() || s_[i_] != '"') return false;
          member = "/" + pointerKey(string());
          blanks();
          if (!more() || s_[i_] != ':') return false;
          ++i_;
        }
        // A false from within goes straight up through all the levels and ends the walk, leaving
        // found_ as it was set, or npos.
        if (!value(at + member, depth + 1)) return false;
      }
    }
    while (more() && s_[i_] != ',' && s_[i_] != ']' && s_[i_] != '}') ++i_;
    return true;
  }
};

// The line and column (from 1, the column in characters) of the `index`th character of the text
// value that starts at `start` in `bytes`: an escape (\u00e8, a surrogate pair) stands where its
// backslash is.
std::pair<size_t, size_t> placeOfCharacter(std::string_view bytes, size_t start, size_t index) {
  size_t at = start;
  // Each pass moves `at` over one character of the value, however many bytes it takes, because
  // firstUndrawable counts its index in characters too. The closing quote stops the count.
  for (size_t k = 0; k < index && at < bytes.size() && bytes[at] != '"'; ++k) {
    if (bytes[at] != '\\') {
      decodeUtf8(bytes, at);
      continue;
    }
    const bool unicode = at + 1 < bytes.size() && bytes[at + 1] == 'u';
    at += unicode ? 6 : 2;
    // A surrogate pair's second half is the same character's.
    if (unicode && at + 1 < bytes.size() && bytes[at] == '\\' && bytes[at + 1] == 'u') {
      const std::string_view first = bytes.substr(at - 4, 1);
      if (first == "d" || first == "D") {
        const char second = at + 2 < bytes.size() ? bytes[at + 2] : ' ';
        if (second == 'd' || second == 'D') at += 6;
      }
    }
  }
  // Counted from the start of the document: a newline goes to column 1 of the next line, and any
  // other character adds one column, so a letter of two bytes counts once.
  size_t line = 1, column = 1;
  for (size_t i = bytes.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0; i < at && i < bytes.size();) {
    if (bytes[i] == '\n') {
      ++line, column = 1, ++i;
      continue;
    }
    decodeUtf8(bytes, i);
    ++column;
  }
  return {line, column};
}

std::string typeName(const json& v, const std::string& pointer) {
  if (v.is_object()) return "an object";
  if (v.is_array()) return "a list";
  if (v.is_string()) return "text";
  if (v.is_boolean()) return "true or false";
  // Asked before is_number(), which is true for floating point as well. With the kept texts, 1e3
  // is told as a number with an exponent, 99999999999999999999 as a whole number out of range, and
  // 2.5 as a number with a fraction.
  if (v.is_number_float()) {
    auto written = numberTexts ? numberTexts->find(pointer) : std::map<std::string, std::string>::const_iterator{};
    if (!numberTexts || written == numberTexts->end()) return "a number with a fraction";
    const std::string& text = written->second;
    // A number may be written with any count of digits; the message shows the first 40 characters.
    std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    if (text.find_first_of("eE") != std::string::npos) return "a number with an exponent (" + shown + ")";
    return "a whole number out of range (" + shown + ")";
  }
  if (v.is_number()) return "a whole number";
  return "null";
}

[[noreturn]] void wrongType(const std::string& pointer, const json& v, const std::string& wanted) {
  refuse(pointer, "wants " + wanted + ", not " + typeName(v, pointer));
}

// The members of an object, each name checked against those the object may have.
void checkFields(const json& object, const std::string& pointer, const std::set<std::string>& known) {
  // A name outside `known` is refused, not passed over: a misspelt "levle" would otherwise leave
  // the default level in force without a word.
  for (auto it = object.begin(); it != object.end(); ++it)
    if (!known.count(it.key())) refuse(pointer + "/" + pointerKey(it.key()), "unknown field");
}

bool boolean(const json& v, const std::string& pointer) {
  if (!v.is_boolean()) wrongType(pointer, v, "true or false");
  return v.get<bool>();
}

uint64_t unsignedNumber(const json& v, const std::string& pointer, const std::string& wanted) {
  // The parser stores a whole number without a minus sign as unsigned, so the integer case after
  // this one gets the negative ones. A number beyond 64 bits has become floating point and ends in
  // wrongType.
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer()) refuse(pointer, "wants " + wanted + ", not " + std::to_string(v.get<int64_t>()));
  wrongType(pointer, v, wanted);
}

int wholeNumber(const json& v, const std::string& pointer, int low, int high, const std::string& what) {
  std::string wanted = what + " is a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  if (!v.is_number_integer()) refuse(pointer, wanted + ", not " + typeName(v, pointer));
  int64_t n = v.get<int64_t>();
  // Read as int64_t, 18446744073709551615 would turn into -1. With a high of 10 it becomes 11
  // instead and fails the range check whatever `low` is; the message prints the value from v, not
  // from n.
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(high)) n = int64_t{high} + 1;
  if (n < low || n > high) refuse(pointer, wanted + ", not " + v.dump());
  return static_cast<int>(n);
}

std::string text(const json& v, const std::string& pointer) {
  if (!v.is_string()) wrongType(pointer, v, "text");
  return v.get<std::string>();
}

// Text the game draws: every character must have a glyph, and the whole must fit its box.
std::string drawableText(const json& v, const std::string& pointer) {
  std::string t = text(v, pointer);
  // No result means some character has no glyph. Which one, and where it stands in the file, is
  // worked out only then, by going over the text and the document again.
  auto lines = studyTextGlyphs(t);
  if (!lines) {
    std::string what = "has a character the game's font cannot draw";
    if (auto bad = firstUndrawable(t)) {
      const char32_t c = bad->character;
      what += ": ";
      // Control codes, 0x7F and 0x80 to 0x9F among them, have nothing to show between quotes, so
      // they are given by their U+ number alone.
      if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) what += "'" + encodeUtf8(c) + "' ";
      what += formatted("(U+%04X)", static_cast<unsigned>(c));
      const size_t start = TextFinder(documentBytes, pointer).find();
      if (start != std::string::npos) {
        auto [line, column] = placeOfCharacter(documentBytes, start, bad->index);
        what += " at line " + std::to_string(line) + ", column " + std::to_string(column);
      }
    }
    refuse(pointer, what);
  }
  // Counted after wrapping, so a long paragraph uses up the box just as newlines do.
  if (lines->size() > static_cast<size_t>(kStudyTextLines))
    refuse(pointer, "is too long to show: " + std::to_string(lines->size()) + " lines of " +
                        std::to_string(kStudyTextColumns) + " characters, at most " + std::to_string(kStudyTextLines));
  return t;
}

bool studyName(const std::string& name) {
  // The characters allowed below are all ASCII, so for a name that passes the length in bytes is
  // the length in characters. An accented letter fails the test.
  if (name.empty() || name.size() > kMaxLabelLength) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.'))
      return false;
  return true;
}

ProtocolBlock readBlock(const json& b, const std::string& at) {
  if (!b.is_object()) wrongType(at, b, "an object");
  checkFields(b, at, {"label", "boards", "level", "layout", "seed", "seeds", "practice", "hint", "graphs",
                      "time_limit_s", "text"});
  // A field the file leaves out keeps the value ProtocolBlock starts with. "boards" is read before
  // "seed" and "seeds", because both are checked against the number of boards.
  ProtocolBlock block;
  if (!b.contains("label")) refuse(at + "/label", "is required");
  block.label = drawableText(b["label"], at + "/label");
  if (block.label.empty() || block.label.find('\n') != std::string::npos || block.label.size() > kMaxLabelLength)
    refuse(at + "/label", "wants one line of 1 to " + std::to_string(kMaxLabelLength) + " characters");
  if (b.contains("boards")) block.boards = wholeNumber(b["boards"], at + "/boards", 1, kMaxBoardsPerBlock, "a count");
  if (b.contains("level")) block.level = wholeNumber(b["level"], at + "/level", 1, 10, "a level");
  if (b.contains("layout")) {
    std::string layout = text(b["layout"], at + "/layout");
    if (layout != "spiral" && layout != "split") refuse(at + "/layout", "wants \"spiral\" or \"split\", not \"" + layout + "\"");
    block.spiral = layout == "spiral";
  }
  const std::string seedWanted = "a whole number from 0 to 18446744073709551615";
  if (b.contains("seed") && b.contains("seeds")) refuse(at + "/seeds", "goes without \"seed\": give one or the other");
  if (b.contains("seed")) {
    block.seed = unsignedNumber(b["seed"], at + "/seed", seedWanted);
    // The boards of a block take seed, seed + 1 and so on, and the last one must still fit in 64
    // bits: with 3 boards the largest seed allowed is the maximum less 2.
    if (*block.seed > std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(block.boards - 1))
      refuse(at + "/seed", "is too large for " + std::to_string(block.boards) + " boards");
  }
  if (b.contains("seeds")) {
    const json& list = b["seeds"];
    if (!list.is_array()) wrongType(at + "/seeds", list, "a list of seeds");
    // Plan::Iterator::make takes seeds[i] for the block's board i without a check of its own, so a
    // shorter list would be read past its end.
    if (list.size() != static_cast<size_t>(block.boards))
      refuse(at + "/seeds", "has " + std::to_string(list.size()) + " seeds for " + std::to_string(block.boards) +
                                (block.boards == 1 ? " board" : " boards"));
    for (size_t i = 0; i < list.size(); ++i)
      block.seeds.push_back(unsignedNumber(list[i], at + "/seeds/" + std::to_string(i), seedWanted));
  }
  if (b.contains("practice")) block.practice = boolean(b["practice"], at + "/practice");
  if (b.contains("hint")) block.hint = boolean(b["hint"], at + "/hint");
  if (b.contains("graphs")) block.graphs = boolean(b["graphs"], at + "/graphs");
  if (b.contains("time_limit_s")) {
    const json& v = b["time_limit_s"];
    if (!v.is_number()) wrongType(at + "/time_limit_s", v, "a number of seconds");
    double s = v.get<double>();
    // Zero must not get through: it would reach g.boardTimeLimit, where 0 means that the board has
    // no limit.
    if (!(s > 0) || s > kMaxTimeLimitSeconds)
      refuse(at + "/time_limit_s", "wants seconds above 0 and at most 86400, not " + v.dump());
    block.timeLimitSeconds = s;
  }
  if (b.contains("text")) block.text = drawableText(b["text"], at + "/text");
  return block;
}

ResumeChoice readResumeChoice(const json& v) {
  std::string name = text(v, "/resume");
  std::optional<ResumeChoice> choice = resumeChoiceNamed(name);
  if (!choice) refuse("/resume", "wants \"ask\", \"resume\" or \"restart\", not \"" + name + "\"");
  return *choice;
}

// Blocks are indexed from 0 in the code and numbered from 1 in files and messages, hence the + 1.
std::string blockName(const std::vector<ProtocolBlock>& blocks, uint32_t b) {
  return "block " + std::to_string(b + 1) + " (\"" + blocks[b].label + "\")";
}

// An entry of an order: a block's number in "blocks" (from 1), or the label of one block.
uint32_t orderedBlock(const json& v, const std::string& at, const std::vector<ProtocolBlock>& blocks) {
  const int count = static_cast<int>(blocks.size());
  // wholeNumber has refused 0 and numbers above the count, so the result is a valid index from 0.
  // Text is always looked up as a label: "2" in quotes is not block 2.
  if (v.is_number()) return static_cast<uint32_t>(wholeNumber(v, at, 1, count, "a block's number") - 1);
  if (!v.is_string()) wrongType(at, v, "a block's number (from 1) or its label");
  const std::string label = v.get<std::string>();
  // Two blocks may share a label, so every match is gathered: one is the answer, several are
  // refused with their numbers.
  std::vector<uint32_t> named;
  for (uint32_t b = 0; b < blocks.size(); ++b)
    if (blocks[b].label == label) named.push_back(b);
  if (named.empty()) refuse(at, "names no block: none is labelled \"" + label + "\"");
  if (named.size() > 1) {
    std::string numbers;
    // Joins the numbers as a sentence does: blocks 1, 3 and 4 give "1, 3 and 4".
    for (size_t i = 0; i < named.size(); ++i)
      numbers += (i == 0 ? "" : i + 1 == named.size() ? " and " : ", ") + std::to_string(named[i] + 1);
    refuse(at, "\"" + label + "\" is the label of blocks " + numbers + ": name them by their numbers");
  }
  return named.front();
}

// The block orders, each a list of the blocks (all of them, or with "pin_practice" all but the
// practice ones, which keep their places), made whole.
std::vector<std::vector<uint32_t>> readOrders(const json& v, const std::vector<ProtocolBlock>& blocks, bool pin) {
  if (!v.is_array()) wrongType("/orders", v, "a list of block orders");
  if (v.empty()) refuse("/orders", "is empty: give at least one order, or leave the field out");
  std::vector<uint32_t> ordered;  // the blocks each order places
  for (uint32_t b = 0; b < blocks.size(); ++b)
    if (!pin || !blocks[b].practice) ordered.push_back(b);
  // The list of blocks is not empty here, so nothing is left to order only when pin_practice is
  // true and every block is practice.
  if (ordered.empty()) refuse("/pin_practice", "leaves no block to order: every block is a practice block");
  std::vector<std::vector<uint32_t>> orders;
  // Each completed order, with the index in "orders" where it was first given.
  std::map<std::vector<uint32_t>, size_t> seen;
  for (size_t k = 0; k < v.size(); ++k) {
    const std::string at = "/orders/" + std::to_string(k);
    const json& order = v[k];
    if (!order.is_array()) wrongType(at, order, "a list of blocks (their numbers from 1, or their labels)");
    // For each block, its place in this order, or -1 while it has none. It serves both to catch a
    // block named twice and, after the loop, to find those left out.
    std::vector<int> placedAt(blocks.size(), -1);
    std::vector<uint32_t> sequence;
    for (size_t j = 0; j < order.size(); ++j) {
      const std::string entryAt = at + "/" + std::to_string(j);
      const uint32_t b = orderedBlock(order[j], entryAt, blocks);
      if (pin && blocks[b].practice)
        refuse(entryAt, "names " + blockName(blocks, b) +
                            ", a practice block: \"pin_practice\" keeps it where it stands, so an order leaves it out");
      if (placedAt[b] >= 0)
        refuse(entryAt, "names " + blockName(blocks, b) + " again: it is " + at + "/" + std::to_string(placedAt[b]));
      placedAt[b] = static_cast<int>(j);
      sequence.push_back(b);
    }
    std::vector<uint32_t> missing;
    for (uint32_t b : ordered)
      if (placedAt[b] < 0) missing.push_back(b);
    // Repeats and pinned blocks are refused above, so an order that also lacks nothing holds each
    // block of `ordered` exactly once. The filling of `whole` relies on this for its index into
    // `sequence`.
    if (!missing.empty()) {
      std::string names;
      for (size_t i = 0; i < missing.size(); ++i)
        names += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + blockName(blocks, missing[i]);
      refuse(at, "leaves out " + names + ": an order places every block" +
                     (pin ? " but the practice ones" : "") + " once");
    }
    std::vector<uint32_t> whole;
    size_t next = 0;
    // A pinned practice block stays in its own slot and the others fill the free slots in turn.
    // With block 2 pinned out of three, the order [3, 1] becomes 3, 2, 1.
    for (uint32_t b = 0; b < blocks.size(); ++b) whole.push_back(pin && blocks[b].practice ? b : sequence[next++]);
    // Whole orders are compared as indexes, so one written with labels matches the same one
    // written with numbers. When the order is already there, emplace returns the earlier entry,
    // which the message names.
    auto [earlier, added] = seen.emplace(whole, k);
    if (!added) refuse(at, "is the same order as /orders/" + std::to_string(earlier->second));
    orders.push_back(std::move(whole));
  }
  return orders;
}

Protocol readDocument(const json& doc) {
  if (!doc.is_object()) wrongType("", doc, "an object");
  checkFields(doc, "", {"study", "ask_participant", "intro", "after_last", "final_text", "time_limit_text", "resume",
                        "blocks", "orders", "pin_practice", "keep_in_browser"});
  Protocol p;
  if (!doc.contains("study")) refuse("/study", "is required");
  p.study = text(doc["study"], "/study");
  if (!studyName(p.study))
    refuse("/study", "wants 1 to 64 letters, digits, '-', '_' or '.'");
  if (doc.contains("ask_participant")) p.askParticipant = boolean(doc["ask_participant"], "/ask_participant");
  if (doc.contains("intro")) p.intro = boolean(doc["intro"], "/intro");
  if (doc.contains("after_last")) {
    std::string after = text(doc["after_last"], "/after_last");
    if (after != "end" && after != "start-screen")
      refuse("/after_last", "wants \"end\" or \"start-screen\", not \"" + after + "\"");
    p.endsProgram = after == "end";
  }
  if (doc.contains("final_text")) p.finalText = drawableText(doc["final_text"], "/final_text");
  if (doc.contains("resume")) p.resume = readResumeChoice(doc["resume"]);
  if (doc.contains("keep_in_browser")) p.keepInBrowser = boolean(doc["keep_in_browser"], "/keep_in_browser");
  if (!doc.contains("blocks")) refuse("/blocks", "is required");
  const json& blocks = doc["blocks"];
  if (!blocks.is_array()) wrongType("/blocks", blocks, "a list of blocks");
  if (blocks.empty()) refuse("/blocks", "is empty: a protocol has at least one block");
  // The blocks must all be read before "orders", whose entries are looked up by number and label
  // and whose pinning depends on each block's practice flag.
  for (size_t i = 0; i < blocks.size(); ++i) p.blocks.push_back(readBlock(blocks[i], "/blocks/" + std::to_string(i)));
  if (doc.contains("time_limit_text")) p.timeLimitText = drawableText(doc["time_limit_text"], "/time_limit_text");
  if (doc.contains("pin_practice")) {
    // Read before "orders", because readOrders needs to know whether practice blocks are left out.
    // Without orders the field is refused, whether true or false.
    p.pinPractice = boolean(doc["pin_practice"], "/pin_practice");
    if (!doc.contains("orders")) refuse("/pin_practice", "goes with \"orders\"");
  }
  if (doc.contains("orders")) p.orders = readOrders(doc["orders"], p.blocks, p.pinPractice);
  return p;
}

// nlohmann's message without its "[json.exception.parse_error.101] " prefix.
std::string parseMessage(const char* what) {
  std::string m = what;
  // rfind with position 0 tests whether the message starts with the prefix. A message in another
  // form is returned unchanged.
  if (m.rfind("[json.exception.", 0) == 0) {
    size_t end = m.find("] ");
    if (end != std::string::npos) m = m.substr(end + 2);
  }
  return m;
}

// The empty pointer names the whole document, which would show as nothing in a message.
std::string where(const std::string& pointer) { return pointer.empty() ? "(the whole file)" : pointer; }

// Appends the UTF-8 code point at `i` to `cp`; false at a malformed sequence.
bool nextCodePoint(std::string_view s, size_t& i, char32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  // The first byte tells the length of the sequence. A continuation byte, or one that begins no
  // sequence, gives 0 and is refused, as is a sequence cut off by the end of the text. On failure
  // `i` stays where it was.
  size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || i + length > s.size()) return false;
  // The shift leaves the first byte's own data bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. For C3 A9 this gives 3, and the loop makes 3 << 6 | 0x29, which is 0xE9.
  cp = length == 1 ? b : b & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return false;
    cp = cp << 6 | (c & 0x3F);
  }
  i += length;
  return true;
}

// The glyph the font draws a code point with; -1 for none (a control character included).
int glyphOf(char32_t cp) {
  // A glyph number below 0x20 is made -1 as well, so callers need only test for a negative. A
  // newline gives -1 too, which is why both callers deal with it first.
  int glyph = cp < 0x20 || cp == 0x7F ? -1 : fontGlyph(cp);
  return glyph < 0x20 ? -1 : glyph;
}

}  // namespace

// i counts bytes and index counts characters, the unit placeOfCharacter works in. A malformed
// sequence is reported as the replacement character, since it has no code point of its own.
std::optional<Undrawable> firstUndrawable(std::string_view utf8) {
  size_t index = 0;
  for (size_t i = 0; i < utf8.size(); ++index) {
    char32_t cp = 0;
    if (!nextCodePoint(utf8, i, cp)) return Undrawable{index, kReplacementCharacter};
    if (cp != U'\n' && glyphOf(cp) < 0) return Undrawable{index, cp};
  }
  return std::nullopt;
}

std::optional<std::vector<GlyphText>> studyTextGlyphs(std::string_view utf8) {
  // Glyph paragraphs first, then each wrapped at blanks.
  std::vector<GlyphText> paragraphs(1);
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    if (!nextCodePoint(utf8, i, cp)) return std::nullopt;
    // A newline at the very end still opens a paragraph, an empty one, and so adds an empty line.
    if (cp == U'\n') {
      paragraphs.emplace_back();
      continue;
    }
    int glyph = glyphOf(cp);
    if (glyph < 0) return std::nullopt;
    paragraphs.back() += static_cast<char16_t>(glyph);
  }
  std::vector<GlyphText> lines;
  const size_t width = kStudyTextColumns;
  for (const GlyphText& para : paragraphs) {
    GlyphText line;
    size_t pos = 0;
    // An empty paragraph keeps its line, so blank lines show as written. Empty text gives one
    // empty line, not none.
    if (para.empty()) lines.emplace_back();
    while (pos < para.size()) {
      size_t end = para.find(u' ', pos);
      // Two blanks in a row give an empty word. In the middle of a line it adds a blank, so the
      // double blank is kept; at the start of a line it adds nothing.
      GlyphText word = para.substr(pos, end == GlyphText::npos ? GlyphText::npos : end - pos);
      pos = end == GlyphText::npos ? para.size() : end + 1;
      // A word longer than a line is cut where the line ends.
      while (word.size() > width) {
        // What was gathered so far goes out first, to keep the order. If the width were 10, a word
        // of 25 letters would give two full lines and leave 5 letters, which go on below as an
        // ordinary word.
        if (!line.empty()) lines.push_back(line), line.clear();
        lines.push_back(word.substr(0, width));
        word.erase(0, width);
      }
      if (line.empty()) line = word;
      else if (line.size() + 1 + word.size() <= width) line += u" " + word;
      else lines.push_back(line), line = word;
    }
    // The loop puts out a line only when the next word does not fit, so the last one is still
    // waiting here.
    if (!para.empty()) lines.push_back(line);
  }
  return lines;
}

std::optional<std::vector<std::string>> studyTextLines(std::string_view utf8) {
  auto glyphLines = studyTextGlyphs(utf8);
  if (!glyphLines) return std::nullopt;
  std::vector<std::string> lines;
  for (const GlyphText& glyphs : *glyphLines) {
    std::string& line = lines.emplace_back();
    for (char16_t g : glyphs) {
      // Each glyph becomes one byte here. A glyph from kCp437Glyphs up does not fit that form, and
      // one such glyph gives up the whole text.
      if (g >= kCp437Glyphs) return std::nullopt;
      line += static_cast<char>(g);
    }
  }
  return lines;
}

std::optional<ResumeChoice> resumeChoiceNamed(std::string_view name) {
  if (name == "ask") return ResumeChoice::Ask;
  if (name == "resume") return ResumeChoice::Resume;
  if (name == "restart") return ResumeChoice::Restart;
  return std::nullopt;
}

ProtocolReading parseProtocol(std::string_view bytes, const std::string& file) {
  ProtocolReading out;
  // Checked before parsing, so an oversized text costs no more than this comparison.
  if (bytes.size() > kMaxProtocolBytes) {
    out.problem = shownText(file + ": " + where("") + ": too large: " + std::to_string(bytes.size()) +
                            " bytes, at most " + std::to_string(kMaxProtocolBytes));
    return out;
  }
  json doc;
  try {
    doc = json::parse(bytes);
  } catch (const json::exception& e) {
    out.problem = shownText(file + ": " + where("") + ": not JSON: " + parseMessage(e.what()));
    return out;
  }
  DocumentFacts facts;
  // The text has already parsed once, so this pass is over valid JSON and its result is not looked
  // at.
  json::sax_parse(bytes, &facts);
  numberTexts = &facts.texts;
  documentBytes = bytes;
  // The destructor runs on each way out of the function, an exception included, so neither
  // variable is left pointing at `facts` or at the caller's bytes once they are gone.
  struct Forget {
    ~Forget() {
      numberTexts = nullptr;
      documentBytes = {};
    }
  } forget;
  try {
    // The parser kept the last of the two: which one the author meant is not known.
    if (!facts.duplicate.empty())
      refuse(facts.duplicate, "\"" + facts.duplicateName + "\" is given twice in one object: give each field once");
    Protocol p = readDocument(doc);
    p.file = file;
    // Taken over the bytes as they came, blanks and byte order mark included, so a file laid out
    // differently gets another hash even when its values are the same.
    p.sha256 = sha256Hex(bytes);
    p.bytes = std::string(bytes);
    out.protocol = std::move(p);
  } catch (const Refusal& r) {
    // Assigned only here and not in the other branch, so a refused document leaves out.protocol
    // empty.
    out.problem = file + ": " + where(r.pointer) + ": " + r.what;
  }
  // The file's name, its field names and values are the author's text: one line whatever they hold.
  out.problem = shownText(out.problem);
  return out;
}

ProtocolReading readProtocolFile(const std::filesystem::path& file) {
  std::string bytes, problem;
  if (!readFileAtMost(file, kMaxProtocolBytes, bytes, problem)) {
    ProtocolReading out;
    out.problem = shownText(file.string() + ": " + where("") + ": " + problem);
    return out;
  }
  return parseProtocol(bytes, file.string());
}

int orderCount(const Protocol& protocol) {
  // Without "orders" there is still one order, the blocks as listed.
  return protocol.orders.empty() ? 1 : static_cast<int>(protocol.orders.size());
}

std::vector<uint32_t> blocksInOrder(const Protocol& protocol, int order) {
  if (!protocol.orders.empty()) {
    // An order out of range falls back to the first one without a word; givenOrderProblem is what
    // reports it. The iterator's constructor does the same for the order number it stores.
    const bool known = order >= 1 && order <= orderCount(protocol);
    return protocol.orders[known ? static_cast<size_t>(order - 1) : 0];
  }
  std::vector<uint32_t> listed(protocol.blocks.size());
  for (uint32_t b = 0; b < listed.size(); ++b) listed[b] = b;
  return listed;
}

uint32_t fnv1a32(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (char c : bytes) {
    // The cast matters where char is signed: a byte above 0x7F would extend its sign into the
    // upper bits and give another hash. The product wraps at 32 bits, as FNV-1a requires.
    // Participants' orders hang on this value, so a change here would move them to other orders.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

int orderForParticipant(std::string_view code, int count) {
  if (count <= 1 || code.empty()) return 1;
  const auto orders = static_cast<uint64_t>(count);
  // Moves back to the first of the digits the code ends in: "P07" stops at 1, while "07b" ends in
  // none and goes to the hash.
  size_t digitsFrom = code.size();
  while (digitsFrom > 0 && code[digitsFrom - 1] >= '0' && code[digitsFrom - 1] <= '9') --digitsFrom;
  if (digitsFrom == code.size()) return static_cast<int>(fnv1a32(code) % orders) + 1;
  // The number's remainder digit by digit: a code may hold more digits than any integer.
  uint64_t n = 0;
  // Taking the remainder at each step keeps n below the number of orders, so the next n * 10
  // cannot overflow. "P17" with 4 orders gives 1, then 17 mod 4, which is 1.
  for (size_t i = digitsFrom; i < code.size(); ++i) n = (n * 10 + static_cast<uint64_t>(code[i] - '0')) % orders;
  // Adding orders - 1 stands for subtracting 1, which an unsigned 0 could not bear. With 4 orders,
  // "P17" gives (1 + 3) mod 4 + 1 = 1, and "P04", whose remainder is 0, gives 4.
  return static_cast<int>((n + orders - 1) % orders) + 1;
}

std::string givenOrderProblem(const Protocol& protocol, int order) {
  const int count = orderCount(protocol);
  // An empty result means the order can be played. Without "orders" the count is 1, so order 1
  // passes there too.
  if (order >= 1 && order <= count) return {};
  if (protocol.orders.empty())
    return shownText(protocol.file + ": lists no \"orders\": its blocks are played as listed, order 1, not order " +
                     std::to_string(order));
  return shownText(protocol.file + ": /orders: has " + std::to_string(count) + " block orders, 1 to " +
                   std::to_string(count) + ", not order " + std::to_string(order));
}

Plan::Iterator::Iterator(const Protocol& protocol, int order)
    : protocol_(&protocol), sequence_(blocksInOrder(protocol, order)) {
  // The order stored must be the one blocksInOrder chose, so an unknown number is written down as
  // 1, not as it was given.
  board_.order = protocol.orders.empty() || order < 1 || order > orderCount(protocol) ? 1 : order;
  // A block plans at least one board, so the first board is the first block's.
  if (!sequence_.empty()) make();
}

bool Plan::Iterator::operator==(std::default_sentinel_t) const {
  // An iterator without a protocol counts as at its end, and so does one that has passed the last
  // block.
  return !protocol_ || block_ >= sequence_.size();
}

Plan::Iterator& Plan::Iterator::operator++() {
  // index_ is the board's place within its block. Blocks of 2 and 1 boards are visited as (0, 0),
  // (0, 1), (1, 0), written as block and index, and then the end is reached.
  if (++index_ >= protocol_->blocks[sequence_[block_]].boards) {
    index_ = 0;
    ++block_;
  }
  // Past the last block there is nothing to make, and sequence_[block_] would read beyond the end.
  if (block_ < sequence_.size()) make();
  return *this;
}

void Plan::Iterator::make() {
  const ProtocolBlock& block = protocol_->blocks[sequence_[block_]];
  const int blockNumber = static_cast<int>(sequence_[block_]) + 1;
  // What a block's boards share is copied at its first board only, which saves copying the label
  // for each one. It works because an order holds each block once, so a new number always marks a
  // new block.
  if (board_.block != blockNumber) {
    board_.block = blockNumber;
    board_.label = block.label;
    board_.level = block.level;
    board_.spiral = block.spiral;
    board_.practice = block.practice;
    board_.hint = block.hint;
    board_.graphs = block.graphs;
    board_.timeLimitSeconds = block.timeLimitSeconds;
  }
  // Counts on from block to block, so a trial number is the board's place in this order as played,
  // not in the file.
  ++board_.trial;
  const auto i = static_cast<size_t>(index_);
  // A seed of 100 gives boards 100, 101, 102; readBlock has made sure the sum fits. A block with
  // no seeds clears the field, or the seed of the block before would stay in it.
  if (block.seed) board_.seed = *block.seed + i;
  else if (!block.seeds.empty()) board_.seed = block.seeds[i];
  else board_.seed.reset();
}

uint64_t Plan::size() const {
  uint64_t boards = 0;
  // The total is the same for every order, because each one plays all the blocks once.
  for (const ProtocolBlock& block : protocol_.blocks) boards += static_cast<uint64_t>(block.boards);
  return boards;
}

Plan planBoards(const Protocol& protocol, int order) { return Plan(protocol, order); }

namespace {

// "%-*s" and "%*d" without printf: the table of a long plan has tens of millions of lines.
void padLeft(std::string& out, std::string_view text, size_t width) {
  // Text wider than its column is written whole and pushes the rest of the line to the right.
  if (text.size() < width) out.append(width - text.size(), ' ');
  out += text;
}

// Padded to a width in characters, so a label with letters of two bytes keeps the columns.
void padRight(std::string& out, std::string_view text, size_t width) {
  out += text;
  size_t characters = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so a letter of two bytes
  // counts as one.
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters < width) out.append(width - characters, ' ');
}

// The view points into `buffer`, so it must be used before the next call fills it again. The 24
// places are enough for the 20 digits of the largest 64-bit number.
template <typename Number>
std::string_view digits(char (&buffer)[24], Number n) {
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  return {buffer, ec == std::errc() ? static_cast<size_t>(end - buffer) : 0};
}

// A text as the screen wraps it, in a frame as wide as the screen's box, for the plan; nothing
// for an empty text.
void appendTextBox(std::string& out, const std::string& utf8) {
  if (utf8.empty()) return;
  const std::string indent(7, ' '), rule = "+" + std::string(kStudyTextColumns, '-') + "+\n";
  out += indent + rule;
  for (const GlyphText& line : studyTextGlyphs(utf8).value_or(std::vector<GlyphText>{})) {
    out += indent + "|";
    out += glyphsToUtf8(line);
    // The padding is reckoned from the glyphs, not from the bytes of their UTF-8, so the right
    // edge stays straight. The min keeps the unsigned subtraction from wrapping.
    out.append(kStudyTextColumns - std::min(line.size(), size_t{kStudyTextColumns}), ' ');
    out += "|\n";
  }
  out += indent + rule;
}

}  // namespace

void writePlanText(const Protocol& protocol, const std::function<void(std::string_view)>& write) {
  const uint64_t boards = planBoards(protocol).size();
  const int orders = orderCount(protocol);
  std::string out = "Study " + protocol.study + ", " + shownText(protocol.file) + " (sha256 " + protocol.sha256 + ")\n";
  out += std::to_string(protocol.blocks.size()) + (protocol.blocks.size() == 1 ? " block, " : " blocks, ") +
         std::to_string(boards) + (boards == 1 ? " board" : " boards") + "; participant code " +
         (protocol.askParticipant ? "asked for" : "not asked for") + "; " +
         (protocol.intro ? "title and help text first" : "no title or help text") + "; after the last board " +
         (protocol.endsProgram ? "the program ends" : "the start screen") + "\n";
  if (orders > 1) {
    // This sentence states the rule orderForParticipant follows, so the two must be changed
    // together.
    const std::string n = std::to_string(orders);
    out += n + " block orders" + (protocol.pinPractice ? ", practice blocks where they stand" : "") +
           "; without --order a code ending in a number n plays order ((n - 1) mod " + n +
           ") + 1, another code (its FNV-1a 32-bit hash mod " + n + ") + 1, no code order 1\n";
  }
  bool limited = false;
  // The words shown at a time limit are printed only when at least one block has a limit.
  for (const ProtocolBlock& b : protocol.blocks) limited = limited || b.timeLimitSeconds.has_value();
  if (limited) {
    out += "\nA board its time limit ends is followed by:\n";
    appendTextBox(out, protocol.timeLimitText);
  }
  out += "\nThe final words:\n";
  appendTextBox(out, protocol.finalText);
  // Within a block only the trial and the seed change: the rest of a line is made once a block.
  constexpr size_t kPiece = 1 << 16;
  // The parts of a line before and after the seed column.
  std::string middle, tail;
  char number[24];
  for (int order = 1; order <= orders; ++order) {
    out += '\n';
    if (orders > 1) {
      out += "Order " + std::to_string(order) + ": blocks";
      const std::vector<uint32_t> sequence = blocksInOrder(protocol, order);
      for (size_t i = 0; i < sequence.size(); ++i) out += (i ? ", " : " ") + std::to_string(sequence[i] + 1);
      out += '\n';
    }
    out += "trial  block  label                 level  layout  seed                  practice  hint  graphs  limit_s\n";
    // Block numbers start at 1, so 0 makes the first board of each order print its block's text
    // and make `middle` and `tail` afresh.
    int block = 0;
    for (const PlannedBoard& b : planBoards(protocol, order)) {
      if (b.block != block) {
        block = b.block;
        appendTextBox(out, protocol.blocks[static_cast<size_t>(block - 1)].text);
        middle.clear();
        padLeft(middle, digits(number, b.block), 5);
        middle += "  ";
        padRight(middle, b.label, 20);
        middle += "  ";
        padLeft(middle, digits(number, b.level), 5);
        middle += "  ";
        padRight(middle, b.spiral ? "spiral" : "split", 6);
        middle += "  ";
        tail = "  ";
        padRight(tail, b.practice ? "yes" : "no", 8);
        tail += "  ";
        padRight(tail, b.hint ? "on" : "off", 4);
        tail += "  ";
        padRight(tail, b.graphs ? "on" : "off", 6);
        tail += "  ";
        tail += b.timeLimitSeconds ? formatted("%g", *b.timeLimitSeconds) : "-";
        tail += '\n';
      }
      padLeft(out, digits(number, b.trial), 5);
      out += "  ";
      out += middle;
      padRight(out, b.seed ? digits(number, *b.seed) : std::string_view("random"), 20);
      out += tail;
      // Handing the text on in pieces of about 64 KB keeps memory small however long the plan is.
      // Each of these pieces ends with a whole line. The buffer is cleared afterwards, so `write`
      // must use or copy its view before it returns.
      if (out.size() >= kPiece) {
        write(out);
        out.clear();
      }
    }
  }
  // The last piece, shorter than the others, which did not reach the limit in the loop.
  if (!out.empty()) write(out);
}

std::string planText(const Protocol& protocol) {
  std::string text;
  // Joins the pieces into one string, so unlike writePlanText it holds the whole plan in memory.
  writePlanText(protocol, [&](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace zv
