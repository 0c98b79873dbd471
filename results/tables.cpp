/*
 * Defines the CSV tables of the study data as lists of columns, and writes, reads, checks and
 * upgrades their rows from those lists. Headers, the data dictionary and the row widths by which
 * old formats are recognised are derived from the same lists. When reading, a RowReader first
 * takes the header, then puts each line's fields in the current column order, and boardFromFields
 * turns them into a checked board or rejects the row. The row writers push values by position, so
 * their order must match the table's. Migration uses the same reading path to decide which lines
 * may be padded to the current format.
 */
#include "results/tables.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/host/diagnostics.h"
#include "platform/host/file_reads.h"
#include "platform/host/files.h"
#include "platform/host/text.h"
#include "platform/pc/numeric.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

using T = ColumnType;

// The UTF-8 byte order mark; it is cut off before a first line is compared, or its first column
// name would not match.
const std::string kBom = "\xEF\xBB\xBF";
// Larger values than these cannot come from a board: they are damage, and they keep every sum
// of them far from overflowing.
constexpr long long kMostMillis = 1'000'000'000'000LL;  // about 31 years
// Also below the largest 32-bit int, so a checked count can be cast to int without loss.
constexpr long long kMostCount = 1'000'000'000LL;

}  // namespace

std::string_view typeName(ColumnType type) {
  switch (type) {
    case T::Text: return "text";
    case T::Integer: return "integer";
    case T::Decimal: return "decimal";
    case T::DateTime: return "datetime";
    case T::Numbers: return "integers";
    case T::Flag: return "flag";
  }
  return "text";
}

// Lists the columns that existed in the given format. A repeated column is spelled out, so ms_
// becomes ms_1, ms_2 and so on. As later columns stand at the end of a table, an older format's
// names are the first part of a newer one's, which takeHeader relies on.
std::vector<std::string> Table::names(int format) const {
  std::vector<std::string> out;
  for (const Column& c : columns) {
    if (c.since > format) continue;
    if (c.repeat == 0) out.push_back(c.name);
    for (int n = 1; n <= c.repeat; ++n) out.push_back(c.name + std::to_string(n));
  }
  return out;
}

std::string Table::header(int format) const { return csvRow(names(format)); }

// The order here is the order in the file, and historyRow fills it by position. A new column
// belongs at the end with a higher format number; put in between, it would shift the fields of old
// rows. With 100 numbers the widths are 106 fields in format 1, 116 in format 2 and 122 in format
// 4.
const Table& historyTable() {
  static const Table table{
      kHistoryFile,
      "one row per board, however it ended",
      {
          {"started", T::DateTime, "", 1, "local date and time the board started"},
          {"level", T::Integer, "", 1, "1 to 10, the level the board was played at"},
          {"layout", T::Text, "", 1, "`spiral` or `split`"},
          {"total_seconds", T::Decimal, "s", 1,
           "the board's time until it ended, as the game clock measured it (steps of about 1/18.2 s)"},
          {"wrong_presses", T::Integer, "", 1, "presses on a number button other than the sought one"},
          {"hint_numbers", T::Numbers, "", 1,
           "the numbers found by the hint key, separated by blanks (empty when none)"},
          {"ms_", T::Integer, "ms", 1,
           "when each number was found, since the board's start, from a monotonic clock; empty for the numbers "
           "not found",
           kLastNumber},
          {"participant", T::Text, "", 2, "the participant code (`--participant`, or `?participant=` on the page), or empty"},
          {"session", T::Text, "", 2, "32 hex digits (128 random bits), new at every program start"},
          {"board", T::Text, "", 2, "`<session>-<n>`: the board's number in the session"},
          {"seed", T::Integer, "", 2, "the board's seed in its protocol, else the `--seed` given, or empty"},
          {"outcome", T::Text, "", 2,
           "`completed`; `ended` (the key K); `next-level`, `same-level`, `from-level-one`, `start-screen` (the "
           "menu command that ended it); `quit` (the quit confirmed); `idle` (the countdown ran out); `closed` (the "
           "window closed, the page's quit button, Ctrl+X where the game waits for input, a signal, \"Naujas dalyvis\" on the page); `time-limit` (the protocol's time limit "
           "for the board ran out); `interrupted` (the game died during the board: the row was added at the next "
           "start)"},
          {"found", T::Integer, "", 2, "how many numbers were found"},
          {"version", T::Text, "", 2, "the program's version"},
          {"backend", T::Text, "", 2, "`window` or `page`"},
          {"display", T::Text, "", 2, "`scale N` for a window, the canvas size `WxH` in CSS pixels for the page"},
          {"ended", T::DateTime, "", 2, "local date and time the board ended"},
          {"protocol", T::Text, "", 4, "the protocol's `study` name (see Studies), or empty without a protocol"},
          {"protocol_sha256", T::Text, "", 4, "the SHA-256 of the protocol file's bytes (64 hex digits), or empty"},
          {"block", T::Integer, "", 4, "the block's number in the protocol, from 1, or empty"},
          {"block_label", T::Text, "", 4, "the block's `label`, or empty"},
          {"trial", T::Integer, "", 4, "the board's place in the whole protocol, from 1 (what `--check-protocol` lists), or empty"},
          {"practice", T::Flag, "", 4, "`1` for a practice block's board, `0` for another, or empty"},
      }};
  return table;
}

// This table starts at format 2 and gained its clock columns in format 3, a step that left the
// history table unchanged.
const Table& pressLogTable() {
  static const Table table{
      kPressLogFile,
      "one row per press on a board and one per dialog opened during it",
      {
          {"participant", T::Text, "", 2, "as in the board row"},
          {"session", T::Text, "", 2, "as in the board row"},
          {"board", T::Text, "", 2, "the board, as in the board row"},
          {"event", T::Text, "", 2,
           "`press`, or a dialog: `menu`, `hint-screen`, `about`, `quit-dialog`, `idle-warning` (the idle "
           "countdown), `page-hidden` (the page was in the background)"},
          {"ms", T::Integer, "ms", 2, "since the board's start (monotonic): the press, or when the dialog opened"},
          {"ms_end", T::Integer, "ms", 2, "a dialog: when it closed (subtract `ms` to leave the time in dialogs out)"},
          {"x", T::Integer, "px", 2, "a press: the pointer on the 640x480 screen"},
          {"y", T::Integer, "px", 2, "a press: the pointer on the 640x480 screen"},
          {"under", T::Text, "", 2, "the number under the pointer, `menu` for the menu tab (its key M included), or empty"},
          {"sought", T::Integer, "", 2, "a press: the number sought"},
          {"result", T::Text, "", 2,
           "`found`, `wrong`, `miss` (no number: nothing, or the menu tab) or `hint` (the hint key's own find)"},
          {"device", T::Text, "", 2, "`mouse`, `touch` (the page) or `key`"},
          {"key", T::Text, "", 2, "the key's name when `device` is `key` (`a`, `Space`, `Enter`, `Escape`, `F1`...)"},
          {"clock_s", T::Decimal, "s", 3,
           "the game clock's reading since the board's start (steps of about 1/18.2 s), the time the game's own "
           "graphs give a find"},
          {"clock_shown", T::Text, "h:mm:ss", 3,
           "the running time the board showed at the top left then (refreshed once a second)"},
      }};
  return table;
}

const Table& boardFileTable() {
  static const Table table{kBoardFile,
                           "100 rows per board, written when it is built: the button rectangle of each number",
                           {
                               {"participant", T::Text, "", 2, "as in the board row"},
                               {"session", T::Text, "", 2, "as in the board row"},
                               {"board", T::Text, "", 2, "the board, as in the board row"},
                               {"number", T::Integer, "", 2, "1 to 100"},
                               {"x1", T::Integer, "px", 2, "left edge on the 640x480 screen (inclusive)"},
                               {"y1", T::Integer, "px", 2, "top edge (inclusive)"},
                               {"x2", T::Integer, "px", 2, "right edge (inclusive; a press counts strictly inside)"},
                               {"y2", T::Integer, "px", 2, "bottom edge (inclusive)"},
                           }};
  return table;
}

const Table& pathTable() {
  static const Table table{kPathFile,
                           "the pointer's path on a board: one row per position the game read, at most one a frame",
                           {
                               {"participant", T::Text, "", 4, "as in the board row"},
                               {"session", T::Text, "", 4, "as in the board row"},
                               {"board", T::Text, "", 4, "the board, as in the board row"},
                               {"ms", T::Integer, "ms", 4, "since the board's start (monotonic)"},
                               {"x", T::Integer, "px", 4, "the pointer on the 640x480 screen"},
                               {"y", T::Integer, "px", 4, "the pointer on the 640x480 screen"},
                           }};
  return table;
}

// The pointers stay valid for the whole run because the tables are function statics. Their order
// is also the order of the data dictionary.
std::vector<const Table*> allTables() { return {&historyTable(), &pressLogTable(), &boardFileTable(), &pathTable()}; }

// boardFromFields rejects a row whose outcome is not in this list, so a new outcome must be added
// here before its rows can be read back.
const std::vector<std::string>& outcomeNames() {
  static const std::vector<std::string> names = {
      outcome::kCompleted, outcome::kEnded,  outcome::kNextLevel, outcome::kSameLevel, outcome::kFromLevelOne,
      outcome::kStartScreen, outcome::kQuit, outcome::kIdle,      outcome::kClosed,    outcome::kTimeLimit,
      outcome::kInterrupted};
  return names;
}

// The first entry is the press itself; the others are dialogs, for which pressLogRow fills the
// closing time and leaves the position, sought number and clock empty.
const std::vector<std::string>& pressLogEvents() {
  static const std::vector<std::string> events = {"press",       "menu",        "hint-screen", "about",
                                                  "quit-dialog", "idle-warning", "page-hidden"};
  return events;
}

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
std::string dataDictionary() {
  std::string out = csvRow({"table", "column", "type", "unit", "since", "meaning"});
  for (const Table* t : allTables())
    for (const Column& c : t->columns) {
      std::string meaning = c.meaning;
      // The backticks are Markdown for the other listing, columnTableMarkdown; in a CSV cell they
      // would be noise.
      std::erase(meaning, '`');
      // A repeated column gets a row per real column name, so a reader can look up ms_57 directly.
      auto row = [&](const std::string& name) {
        out += csvRow({t->file, name, std::string(typeName(c.type)), c.unit, std::to_string(c.since), meaning});
      };
      if (c.repeat == 0) row(c.name);
      for (int n = 1; n <= c.repeat; ++n) row(c.name + std::to_string(n));
    }
  return out;
}

std::string columnTableMarkdown(const Table& table) {
  std::string out = "| Column | Type | Unit | Since | |\n|---|---|---|---|---|\n";
  for (const Column& c : table.columns) {
    // Here a repeated column stays on one line, shown as its first and last name. A meaning must
    // not hold a vertical bar, which would open a new cell.
    std::string name = c.repeat ? "`" + c.name + "1` ... `" + c.name + std::to_string(c.repeat) + "`" : "`" + c.name + "`";
    out += "| " + name + " | " + std::string(typeName(c.type)) + " | " + c.unit + " | " + std::to_string(c.since) +
           " | " + c.meaning + " |\n";
  }
  return out;
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

// --- CSV ---------------------------------------------------------------------------------------

bool splitCsvChecked(std::string_view line, std::vector<std::string>& fields) {
  // Quotes and line ends need the slower scan below; the result is the same list of fields. The
  // caller's vector is reused from row to row, which spares allocations in long files.
  if (line.find_first_of("\"\r\n") == std::string_view::npos) {
    // Most rows: no quotes, so each field is a run between commas (the strings' room is kept).
    size_t n = 0, at = 0;
    const char* p = line.data();
    // Runs one step past the end, where the missing comma closes the last field. So "a,,b" gives
    // three fields with an empty one in the middle, and an empty line gives one empty field.
    for (size_t i = 0; i <= line.size(); ++i) {
      if (i < line.size() && p[i] != ',') continue;  // fields are short: a loop beats a search per field
      if (n == fields.size()) fields.emplace_back();
      fields[n++].assign(p + at, i - at);
      at = i + 1;
    }
    // Drops fields left over from a longer row read before.
    fields.resize(n);
    return true;
  }
  fields.assign(1, std::string());
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one character, and the second is skipped so that
      // it does not end the field.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c != '\r' && c != '\n') {
      // Line ends outside quotes are dropped; inside quotes the branch above keeps them as part of
      // the text.
      fields.back() += c;
    }
  }
  // A quote still open means the row was cut or goes on in the next line, and the fields read so
  // far can't be relied on.
  return !quoted;
}

// Ignores whether the quotes were closed and returns whatever was split.
std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> fields;
  splitCsvChecked(line, fields);
  return fields;
}

// Quotes only when a comma, quote or line end calls for it, so plain values are written unchanged;
// splitCsvChecked reverses both forms.
std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
std::string csvRow(const std::vector<std::string>& fields) {
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) row += (i ? "," : "") + csvField(fields[i]);
  // Headers come from here too, and code that compares them with a line already read cuts exactly
  // these two characters off.
  return row + "\r\n";
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

// --- Values ------------------------------------------------------------------------------------

namespace {

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits of a whole number, a spreadsheet's ".0" dropped; empty when it is none.
std::string_view wholeDigits(std::string_view s) {
  // "12.0" gives "12", but "12.5" and "12." give nothing: the part after a dot must be there and
  // hold just zeros.
  size_t dot = s.find('.');
  if (dot != std::string_view::npos) {
    std::string_view fraction = s.substr(dot + 1);
    if (!allDigits(fraction) || fraction.find_first_not_of('0') != std::string_view::npos) return {};
    s = s.substr(0, dot);
  }
  return allDigits(s) ? s : std::string_view{};
}

}  // namespace

std::optional<unsigned long long> readUnsigned(std::string_view text) {
  std::string_view digits = wholeDigits(text);
  if (digits.empty()) return std::nullopt;
  unsigned long long v = 0;
  for (char c : digits) {
    unsigned d = static_cast<unsigned>(c - '0');
    // Tests before multiplying, so the sum cannot wrap. With v at 1844674407370955161 a last digit
    // 5 still fits in 64 bits, and a 6 is refused.
    if (v > (~0ULL - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<long long> readInteger(std::string_view text) {
  // One leading minus is taken off here; a second one, or a minus alone, then fails as a digit.
  bool negative = !text.empty() && text.front() == '-';
  auto v = readUnsigned(negative ? text.substr(1) : text);
  // The bound of 10 to the 15th keeps both the cast and the negation within long long. Callers set
  // narrower limits of their own.
  if (!v || *v > static_cast<unsigned long long>(kMostMillis) * 1000) return std::nullopt;
  long long n = static_cast<long long>(*v);
  return negative ? -n : n;
}

std::optional<double> readDecimal(std::string_view text) {
  std::string_view s = text;
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot), fraction = dot == std::string_view::npos ? "" : s.substr(dot + 1);
  // Checks the form before parsing, so exponents, plus signs, blanks, ".5" and "1." are refused
  // whatever parseDecimal accepts. Up to 15 whole digits stay exact in a double.
  if (!allDigits(whole) || (dot != std::string_view::npos && !allDigits(fraction)) || whole.size() > 15)
    return std::nullopt;
  auto v = parseDecimal(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<std::string> readDateTime(std::string_view s) {
  // 2026-01-05T10:00:00+01:00
  if (s.size() != 25) return std::nullopt;
  // The digit check comes first because std::stoi throws on text without a number; with at most
  // four digits the value cannot overflow.
  auto digitsAt = [&](size_t at, size_t n, int lo, int hi) {
    std::string_view d = s.substr(at, n);
    if (!allDigits(d)) return false;
    int v = std::stoi(std::string(d));
    return v >= lo && v <= hi;
  };
  if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') || s[13] != ':' || s[16] != ':' ||
      (s[19] != '+' && s[19] != '-') || s[22] != ':')
    return std::nullopt;
  // The day is checked against 31 in every month. Second 60 is accepted for a leap second, and the
  // last two checks are the hours and minutes of the UTC offset.
  if (!digitsAt(0, 4, 1900, 9999) || !digitsAt(5, 2, 1, 12) || !digitsAt(8, 2, 1, 31) || !digitsAt(11, 2, 0, 23) ||
      !digitsAt(14, 2, 0, 59) || !digitsAt(17, 2, 0, 60) || !digitsAt(20, 2, 0, 18) || !digitsAt(23, 2, 0, 59))
    return std::nullopt;
  std::string out(s);
  // A blank between date and time is accepted on reading but turned into T, so that both spellings
  // give equal text.
  out[10] = 'T';
  return out;
}

// Accepts well-formed UTF-8 without ASCII control characters; empty text passes. Keeps damaged
// bytes and stray line breaks out of names and codes that are printed or written again later.
bool cleanText(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) return false;
      ++i;
      continue;
    }
    // The lead byte tells the length of the sequence. A continuation byte in this place, or a lead
    // byte above F7, gives 0 and is refused.
    size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > s.size()) return false;
    // The mask keeps the lead byte's payload: five bits for length 2, four for 3, three for 4. For
    // C4 97 that is 4, and shifting in the next six bits gives 279, the letter ė.
    char32_t cp = b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    // The least code point that needs each length. C0 AF would decode to 2F, which fits in one
    // byte, so it is refused as overlong; surrogates and values past 10FFFF fail as well.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// --- The board row -----------------------------------------------------------------------------

namespace {

std::string formatSeconds(double v) {
  return formatted("%.3f", v);
}

// Block and trial count from 1, so 0 means there is none and leaves the cell empty.
std::string countOrEmpty(int v) { return v > 0 ? std::to_string(v) : std::string(); }

// The index of each history column by name, in the current format.
const std::map<std::string, size_t>& historyIndex() {
  static const std::map<std::string, size_t> index = [] {
    std::map<std::string, size_t> m;
    auto names = historyTable().names();
    for (size_t i = 0; i < names.size(); ++i) m.emplace(names[i], i);
    return m;
  }();
  return index;
}

// The times of the other numbers follow this column without a gap, so boardFromFields reaches them
// by adding to it.
size_t firstMsColumn() { return historyIndex().at("ms_1"); }

bool isHex(std::string_view s, size_t length) {
  return s.size() == length && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// The formats whose rows have a different number of fields, oldest first.
const std::vector<int>& distinctFormats() {
  // Format 3 is left out because it added columns to the press log alone; its history rows look
  // like those of format 2.
  static const std::vector<int> formats = {1, 2, 4};
  return formats;
}

std::string withoutCrLf(std::string header) { return header.substr(0, header.size() - 2); }

}  // namespace

std::string historyHeader() { return historyTable().header(); }
std::string earlierHistoryHeader() { return historyTable().header(1); }
std::string headerBeforeProtocols() { return historyTable().header(2); }

// Expects the line without its line end and demands an exact match, so a header with reordered or
// extra columns does not count as an earlier one.
bool isEarlierHistoryHeader(std::string_view line) {
  static const std::vector<std::string> earlier = [] {
    std::vector<std::string> headers;
    for (int f : distinctFormats())
      if (f != kCurrentFormat) headers.push_back(withoutCrLf(historyTable().header(f)));
    return headers;
  }();
  if (line.substr(0, kBom.size()) == kBom) line.remove_prefix(kBom.size());
  return std::find(earlier.begin(), earlier.end(), line) != earlier.end();
}

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
std::string historyRow(const BoardResult& r) {
  std::string hints;
  for (size_t i = 0; i < r.hintNumbers.size(); ++i) hints += (i ? " " : "") + std::to_string(r.hintNumbers[i]);
  // Nothing here names the columns: the values are lined up with historyTable purely by the order
  // in which they are pushed.
  std::vector<std::string> f = {r.started, std::to_string(r.level), r.layout, formatSeconds(r.totalSeconds),
                                std::to_string(r.wrongPresses), hints};
  // A negative time marks a number not found and becomes an empty cell; 0 is a real time and is
  // written.
  for (long long ms : r.findMillis) f.push_back(ms < 0 ? std::string() : std::to_string(ms));
  for (const std::string& s : {r.participant, r.session, r.board, r.seed, r.outcome, std::to_string(r.found),
                               r.version, r.backend, r.display, r.ended})
    f.push_back(s);
  // Tells a normal board in a study, written as 0, from a board without a protocol, whose practice
  // cell stays empty.
  bool inStudy = !r.protocol.empty();
  for (const std::string& s : {r.protocol, r.protocolSha256, countOrEmpty(r.block), r.blockLabel, countOrEmpty(r.trial),
                               inStudy ? std::string(r.practice ? "1" : "0") : std::string()})
    f.push_back(s);
  return csvRow(f);
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

std::optional<BoardResult> boardFromFields(const std::vector<std::string>& v, int format) {
  // The row must have a field for every column of the current format, as RowReader delivers it,
  // since lookups index it unchecked. The first failed check rejects the whole row. Outcome and
  // found are settled early because the hint and time checks below depend on them.
  const auto& at = historyIndex();
  auto field = [&](const char* name) -> const std::string& { return v[at.at(name)]; };
  BoardResult r;
  r.format = format;
  auto started = readDateTime(field("started"));
  if (!started) return std::nullopt;
  r.started = *started;
  auto level = readInteger(field("level"));
  if (!level || *level < 1 || *level > kTopLevel) return std::nullopt;
  r.level = static_cast<int>(*level);
  r.layout = field("layout");
  if (r.layout != "spiral" && r.layout != "split") return std::nullopt;
  auto total = readDecimal(field("total_seconds"));
  if (!total || *total < 0) return std::nullopt;
  r.totalSeconds = *total;
  auto wrong = readInteger(field("wrong_presses"));
  if (!wrong || *wrong < 0 || *wrong > kMostCount) return std::nullopt;
  r.wrongPresses = static_cast<int>(*wrong);

  // The columns of the first format's rows, all completed boards, are filled in.
  const std::string& outcomeText = field("outcome");
  const std::string& foundText = field("found");
  // Only an empty cell of format 1 is filled in; from format 2 on an empty outcome fails the list
  // check.
  r.outcome = format == 1 && outcomeText.empty() ? std::string(outcome::kCompleted) : outcomeText;
  const auto& names = outcomeNames();
  if (std::find(names.begin(), names.end(), r.outcome) == names.end()) return std::nullopt;
  if (format == 1 && foundText.empty() && r.outcome == outcome::kCompleted) {
    r.found = kLastNumber;
  } else {
    auto found = readInteger(foundText);
    if (!found || *found < 0 || *found > kLastNumber) return std::nullopt;
    r.found = static_cast<int>(*found);
  }
  // A completed board with a number missing contradicts itself, so the row is treated as damaged.
  if (r.outcome == outcome::kCompleted && r.found != kLastNumber) return std::nullopt;

  std::string_view hints = field("hint_numbers");
  int lastHint = 0;
  // Hints must rise strictly and lie within the numbers found: with 10 found, "3 7" is accepted,
  // while "7 3", "3 3" and "3 11" are refused. Doubled blanks are skipped.
  while (!hints.empty()) {
    size_t blank = hints.find(' ');
    std::string_view item = hints.substr(0, blank);
    hints = blank == std::string_view::npos ? std::string_view{} : hints.substr(blank + 1);
    if (item.empty()) continue;
    auto n = readInteger(item);
    if (!n || *n <= lastHint || *n > r.found) return std::nullopt;
    lastHint = static_cast<int>(*n);
    r.hintNumbers.push_back(lastHint);
  }

  // The numbers found have their times, in order; the rest are empty.
  long long previous = 0;
  const size_t ms1 = firstMsColumn();
  // With 3 found, ms_1 to ms_3 must be filled and must not go backwards, though equal times pass,
  // and ms_4 onwards must be empty. The -1 stored for those is what historyRow turns back into an
  // empty cell.
  for (int n = 0; n < kLastNumber; ++n) {
    const std::string& ms = v[ms1 + static_cast<size_t>(n)];
    if (n < r.found) {
      auto t = readInteger(ms);
      if (!t || *t < previous || *t > kMostMillis) return std::nullopt;
      r.findMillis[static_cast<size_t>(n)] = previous = *t;
    } else {
      if (!ms.empty()) return std::nullopt;
      r.findMillis[static_cast<size_t>(n)] = -1;
    }
  }

  r.participant = field("participant");
  r.session = field("session");
  r.board = field("board");
  r.version = field("version");
  r.backend = field("backend");
  r.display = field("display");
  r.protocol = field("protocol");
  r.blockLabel = field("block_label");
  for (const std::string* s : {&r.participant, &r.session, &r.board, &r.version, &r.backend, &r.display, &r.protocol,
                               &r.blockLabel})
    if (!cleanText(*s)) return std::nullopt;
  if (!field("seed").empty()) {
    // Seeds may use the full unsigned 64-bit range, wider than readInteger allows. Writing the
    // number out again gives one spelling, so "42.0" is stored as 42.
    auto seed = readUnsigned(field("seed"));
    if (!seed) return std::nullopt;
    r.seed = std::to_string(*seed);
  }
  if (!field("ended").empty()) {
    auto ended = readDateTime(field("ended"));
    if (!ended) return std::nullopt;
    r.ended = *ended;
  }
  r.protocolSha256 = field("protocol_sha256");
  if (!r.protocolSha256.empty() && !isHex(r.protocolSha256, 64)) return std::nullopt;
  // Pairs a column name with the member it fills. An empty cell leaves the default, which is how a
  // board without a protocol reads.
  for (auto [name, out] : {std::pair{"block", &r.block}, std::pair{"trial", &r.trial}}) {
    if (field(name).empty()) continue;
    auto n = readInteger(field(name));
    if (!n || *n < 1 || *n > kMostCount) return std::nullopt;
    *out = static_cast<int>(*n);
  }
  const std::string& practice = field("practice");
  if (!practice.empty()) {
    auto p = readInteger(practice);
    if (!p || (*p != 0 && *p != 1)) return std::nullopt;
    r.practice = *p == 1;
  }
  return r;
}

std::optional<BoardResult> parseHistoryRow(const std::string& line, HistoryForm form) {
  RowReader reader(historyTable());
  std::vector<std::string> values;
  std::string bare = line;
  while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
  reader.takeHeader("");  // no header: the format is told by the field count
  // The line end was stripped above, so the row is declared terminated; without a header the
  // reader refuses a row that isn't.
  if (!reader.fields(bare, true, values)) return std::nullopt;
  // Callers that ask for the current form get nothing for an older row, even a valid one.
  if (form == HistoryForm::Current && reader.format() != kCurrentFormat) return std::nullopt;
  return boardFromFields(values, reader.format());
}

std::string pressLogHeader() { return pressLogTable().header(); }

namespace {

// The game clock's reading, written so that a single-precision value reads back the same. Past
// a day the clock has wrapped (it is the time of day); the board's own ms give the days.
std::string clockText(float seconds, double ms) {
  double value = seconds;
  // Rounding to the nearest day absorbs the small difference between the two clocks. A clock
  // reading of 10 s at 86,410,000 ms gives exactly one day, so 86410 is written.
  double days = std::nearbyint((ms / 1000.0 - value) / kSecondsPerDay);
  if (days > 0) value += days * kSecondsPerDay;
  return formatted("%.9g", value);
}

// The running time as the board shows it, "h:mm:ss".
std::string shownText(const int (&hms)[3]) {
  return formatted("%d:%02d:%02d", hms[0], hms[1], hms[2]);
}

}  // namespace

std::string pressLogRow(const StudyContext& study, const std::string& board, const PressRecord& p) {
  // A press fills position, sought number and clock readings; a dialog fills its closing time
  // instead. The unused cells stay empty so that the column count holds.
  bool press = p.event == "press";
  // Times are rounded to whole milliseconds, and a negative one is written as 0.
  auto ms = [](double v) { return std::to_string(std::llround(std::max(0.0, v))); };
  return csvRow({study.participant, study.session, board, p.event, ms(p.ms), press ? "" : ms(p.msEnd),
                 press ? std::to_string(p.x) : "", press ? std::to_string(p.y) : "", p.under,
                 press ? std::to_string(p.sought) : "", p.result, p.device, p.key, press ? clockText(p.clock, p.ms) : "",
                 press ? shownText(p.shown) : ""});
}

std::string boardFileHeader() { return boardFileTable().header(); }

std::string boardFileRows(const StudyContext& study, const std::string& board,
                          const std::array<ButtonRecord, kButtonRows>& table) {
  std::string rows;
  for (int n = kFirstNumber; n <= kLastNumber; ++n) {
    // The array is indexed by the number itself, not by the number less one.
    const ButtonRecord& b = table[static_cast<size_t>(n)];
    rows += csvRow({study.participant, study.session, board, std::to_string(n), std::to_string(b.x1),
                    std::to_string(b.y1), std::to_string(b.x2), std::to_string(b.y2)});
  }
  return rows;
}

std::string pathHeader() { return pathTable().header(); }

std::string pathRow(const StudyContext& study, const std::string& board, double ms, int x, int y) {
  // Rounds and floors the time as pressLogRow does, so path and press rows of a board can be
  // compared by ms.
  return csvRow({study.participant, study.session, board, std::to_string(std::llround(std::max(0.0, ms))),
                 std::to_string(x), std::to_string(y)});
}

// --- Reading by header name --------------------------------------------------------------------

RowReader::RowReader(const Table& table) : table_(table), all_(table.names()) {
  // The field count of each format, worked out once, so that telling a row's format costs no list
  // building per line.
  for (int f = 0; f <= kCurrentFormat; ++f) widths_[static_cast<size_t>(f)] = table.names(f).size();
}

bool RowReader::place(const std::vector<std::string>& names) {
  // Maps each current column to its place in the file's header, or -1 when the file lacks it. If a
  // name occurs twice, the first one counts.
  at_.assign(all_.size(), -1);
  for (size_t i = 0; i < all_.size(); ++i) {
    auto it = std::find(names.begin(), names.end(), all_[i]);
    if (it != names.end()) at_[i] = static_cast<int>(it - names.begin());
  }
  // The newest format whose columns are all there.
  int best = 0;
  // A table that begins at format 2 has no names in format 1 and skips it. Once a format has
  // matched, the first failure ends the search, as later formats contain the earlier columns. A
  // history header of format 2 therefore yields 3, which has the same columns.
  for (int f = 1; f <= kCurrentFormat; ++f) {
    auto need = table_.names(f);
    if (need.empty()) continue;
    bool all = std::all_of(need.begin(), need.end(), [&](const std::string& n) {
      return std::find(names.begin(), names.end(), n) != names.end();
    });
    if (all) best = f;
    else if (best) break;
  }
  rowFormat_ = best;
  return best > 0;
}

bool RowReader::takeHeader(std::string_view firstLine) {
  if (firstLine.substr(0, kBom.size()) == kBom) firstLine.remove_prefix(kBom.size());
  // A reader can take a second header when two files were joined, so nothing may remain from the
  // first. True as a result means the line was used up as a header; false means the caller must
  // still read it as a row.
  headerless_ = named_ = ourHeader_ = foreign_ = false;
  std::vector<std::string> names;
  if (firstLine.empty() || !splitCsvChecked(firstLine, names)) {
    headerless_ = true;
    foreign_ = !firstLine.empty();
    return false;
  }
  width_ = names.size();
  // A header of one of our formats: its columns are the first of the current list.
  if (names.size() <= all_.size() && std::equal(names.begin(), names.end(), all_.begin())) {
    // A header that stops partway through a format's columns also passes the prefix test. With 110
    // history names, place finds format 1 with 106, the sizes differ, and the header is handled by
    // name below.
    ourHeader_ = place(names) && table_.names(rowFormat_).size() == names.size();
    headerFormat_ = rowFormat_;
    if (ourHeader_) return true;
  }
  bool anyOfOurs = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
    return std::find(all_.begin(), all_.end(), n) != all_.end();
  });
  if (anyOfOurs) {
    named_ = place(names);
    foreign_ = !named_;
    headerless_ = foreign_;  // rows under a header of unknown columns can only be told by their count
    return true;
  }
  // No name of ours: a file without a header, or one of somebody else's. Names are plain text;
  // a line of anything else is read as a row (and counted as damaged).
  headerless_ = true;
  std::vector<std::string> ignored;
  // headerless_ has to be set before this call, because fields chooses its rule by it. A line with
  // a row's field count is handed back to the caller as data.
  if (fields(firstLine, true, ignored)) return false;
  foreign_ = true;
  return std::all_of(names.begin(), names.end(), [](const std::string& n) { return !n.empty() && cleanText(n); });
}

bool RowReader::fields(std::string_view line, bool terminated, std::vector<std::string>& byColumn) {
  if (!splitCsvChecked(line, split_)) return false;
  const size_t n = split_.size();
  // Copies by position up to the format's width and clears the remaining columns, so no value from
  // the previous row stays behind. The swap leaves old strings in split_, which must not be read
  // again until the next split.
  auto positional = [&](int format) {
    size_t width = widths_[static_cast<size_t>(format)];
    byColumn.resize(all_.size());
    for (size_t i = 0; i < all_.size(); ++i) {
      if (i < width && i < n) std::swap(byColumn[i], split_[i]);  // both keep their strings' room
      else byColumn[i].clear();
    }
    rowFormat_ = format;
    return true;
  };
  auto widthOf = [&](int format) { return widths_[static_cast<size_t>(format)]; };
  if (headerless_) {
    // A row of ours is whole when it ends its line; its field count tells the format.
    if (!terminated) return false;
    // Where several formats share a width, the newest of them is chosen: a history row of 116
    // fields is reported as format 3, not 2.
    for (int f = 1; f <= kCurrentFormat; ++f)
      if (widthOf(f) == n && (f == kCurrentFormat || widthOf(f + 1) != n)) return positional(f);
    return false;
  }
  if (ourHeader_) {
    if (!terminated || n < width_) return false;  // cut short
    // The usual case comes first. The loop below lets a file begun under an old header go on with
    // rows of a newer format.
    if (n == width_) return positional(headerFormat_);
    // A longer row: one of a later format, or, under the current header, extra columns at its end.
    for (int f = headerFormat_ + 1; f <= kCurrentFormat; ++f)
      if (widthOf(f) == n) return positional(f);
    // Under the full current header a longer row has columns added by someone else; they are
    // ignored.
    if (width_ == all_.size()) return positional(kCurrentFormat);
    return false;
  }
  // A header of names we know, in an order or with columns of somebody else's.
  if (n < width_) return false;
  // Picks columns by name through the places found in the header, so foreign columns fall away and
  // missing ones read as empty. The format stays the one found by place.
  byColumn.resize(all_.size());
  for (size_t i = 0; i < all_.size(); ++i) {
    if (at_[i] >= 0) byColumn[i] = split_[static_cast<size_t>(at_[i])];
    else byColumn[i].clear();
  }
  return true;
}

HistoryRead readHistory(LineSource& lines, const std::function<void(BoardResult&&)>& take) {
  HistoryRead h;
  h.exists = true;
  RowReader reader(historyTable());
  const std::string header = historyHeader();
  const std::string_view current = std::string_view(header).substr(0, header.size() - 2);
  std::string line;
  std::vector<std::string> values;
  bool terminated = false, tooLong = false, first = true;
  while (lines.next(line, terminated, tooLong)) {
    if (first) {
      first = false;
      // When the first line is no header, control goes on and the same line is read as a row, with
      // its byte order mark removed just below.
      if (!tooLong && reader.takeHeader(line)) continue;
      h.foreign = reader.foreign();
      if (!line.empty() && line.substr(0, kBom.size()) == kBom) line.erase(0, kBom.size());
    }
    // Blank lines count neither as boards nor as damage.
    if (line.empty() && !tooLong) continue;
    // A header of ours again (two files joined) is no row and no damage: the rows after it are its.
    if (!tooLong && (line == current || isEarlierHistoryHeader(line))) {
      // Resets the reader to the new header's format, so the rows that follow are read by their
      // own widths.
      reader.takeHeader(line);
      continue;
    }
    std::optional<BoardResult> board;
    // Both steps must succeed: the fields must fit a format and the values must make sense.
    // Otherwise the line adds one to the damage count and reading goes on.
    if (!tooLong && reader.fields(line, terminated, values)) board = boardFromFields(values, reader.format());
    if (board) take(std::move(*board));
    else ++h.damaged;
  }
  // Combines the flag kept from the first line with the reader's present state, since a later
  // header clears the reader's own flag.
  h.foreign = h.foreign || reader.foreign();
  // Boards read before a problem have already been handed to take, so the caller must look at this
  // before trusting the totals.
  h.problem = lines.problem();
  return h;
}

HistoryRead readHistoryFile(const fs::path& file, const std::function<void(BoardResult&&)>& take) {
  FileLines lines(file);
  if (!lines.isOpen()) {
    HistoryRead h;
    // A missing file is an ordinary state and reports no problem; one that is there but can't be
    // opened counts as existing, with the reason given.
    h.exists = !lines.missing();
    if (h.exists) h.problem = lines.problem();
    return h;
  }
  return readHistory(lines, take);
}

std::string foreignFileName(const std::string& name) {
  fs::path n(name);
  // The suffix goes before the extension, so the file keeps its type.
  return n.stem().string() + kForeignFileSuffix + n.extension().string();
}

std::vector<fs::path> historyFiles(const fs::path& directory) {
  GameFiles files(directory);
  std::vector<fs::path> found;
  // The regular history comes before the one set aside under the foreign name, and files that
  // don't exist are left out.
  for (const std::string& name : {std::string(kHistoryFile), foreignFileName(kHistoryFile)}) {
    fs::path p = files.resolve(name);
    if (pathExists(p)) found.push_back(p);
  }
  return found;
}

// --- Migration ---------------------------------------------------------------------------------

namespace {

// A valid row of an earlier format as the current format has it: its own bytes, then the columns
// it lacks (a row of the first format was a completed board). nullopt for a line that is no row.
std::optional<std::string> paddedRow(RowReader& reader, const std::string& line, bool terminated, bool tooLong) {
  static const std::vector<std::string> all = historyTable().names();
  std::vector<std::string> values;
  // The values are parsed only to prove that the row is valid; the output is built from the
  // original line.
  if (tooLong || !reader.fields(line, terminated, values) || !boardFromFields(values, reader.format()))
    return std::nullopt;
  std::string out = line;
  size_t have = historyTable().names(reader.format()).size();
  // A format 1 row has 106 fields and gets 16 more, empty except for outcome and found. A row
  // already in the current format gets just its line end.
  for (size_t c = have; c < all.size(); ++c) {
    out += ',';
    if (reader.format() == 1 && all[c] == "outcome") out += outcome::kCompleted;
    if (reader.format() == 1 && all[c] == "found") out += std::to_string(kLastNumber);
  }
  return out + "\r\n";
}

}  // namespace

std::string migratedLine(const std::string& line, bool ended) {
  RowReader reader(historyTable());
  reader.takeHeader("");  // the rows of an earlier history, told by their field count
  std::string bare = line;
  while (!bare.empty() && bare.back() == '\r') bare.pop_back();
  if (auto row = paddedRow(reader, bare, true, false)) return *row;
  return line + (ended ? "\n" : "");  // a damaged line is kept as it was
}

bool migrateHistory(LineSource& lines, const std::function<bool(std::string_view)>& write) {
  // The header goes out before anything is read, so even an empty source gives a valid file. A
  // failed write stops the migration at once.
  if (!write(historyHeader())) return false;
  RowReader reader(historyTable());
  std::string line;
  bool terminated = false, tooLong = false, first = true;
  while (lines.next(line, terminated, tooLong)) {
    if (first) {
      first = false;
      if (!tooLong && reader.takeHeader(line)) continue;  // the earlier header gives way to the current one
    }
    auto row = paddedRow(reader, line, terminated, tooLong);
    // A damaged last line without a line end stays without one, so it isn't made to look whole.
    if (!write(row ? *row : line + (terminated ? "\r\n" : ""))) return false;  // a damaged line is kept as it was
  }
  // False here means that the source could not be read to its end, so the output is incomplete
  // even though the writes succeeded.
  return lines.problem().empty();
}

std::string migratedHistory(const std::string& earlierText) {
  std::string out;
  TextLines lines(earlierText);
  // Appending to a string reports success each time, so the migration runs through the whole text.
  migrateHistory(lines, [&](std::string_view s) {
    out += s;
    return true;
  });
  return out;
}

}  // namespace zv
