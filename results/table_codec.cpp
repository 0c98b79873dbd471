// CSV, the values of cells, and whole rows written and read through the columns' codecs.
#include <algorithm>
#include <cmath>

#include "platform/host/diagnostics.h"
#include "platform/host/text.h"
#include "platform/pc/numeric.h"
#include "results/cell_codecs.h"
#include "results/tables.h"

namespace zv {

// --- CSV ---------------------------------------------------------------------------------------

bool splitCsvChecked(std::string_view line, std::vector<std::string>& fields) {
  // Line breaks send a line to the slower loop as well as quotes do, because that loop drops a CR
  // or LF outside quotes; copied here they would end up in the last field.
  if (line.find_first_of("\"\r\n") == std::string_view::npos) {
    // Most rows: no quotes, so each field is a run between commas (the strings' room is kept).
    size_t n = 0, at = 0;
    const char* p = line.data();
    // The loop runs one step past the end so that the end closes the last field as a comma would:
    // "a,,b" gives three fields, "a," gives two, and an empty line gives one empty field.
    for (size_t i = 0; i <= line.size(); ++i) {
      if (i < line.size() && p[i] != ',') continue;  // fields are short: a loop beats a search per field
      if (n == fields.size()) fields.emplace_back();
      fields[n++].assign(p + at, i - at);
      at = i + 1;
    }
    // Drops the fields left over from a longer line read before into the same vector.
    fields.resize(n);
    return true;
  }
  fields.assign(1, std::string());
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one and the field goes on, so "a""b" is read as
      // a"b; a single quote ends the quoted part. Commas and line breaks in between are kept as
      // text.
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
      fields.back() += c;
    }
  }
  // False means a quote was still open at the end of the line; the fields read so far are left in
  // place, the last one holding the rest of the line.
  return !quoted;
}

// Drops the verdict on unclosed quotes; a caller that must notice a row cut short needs
// splitCsvChecked.
std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> fields;
  splitCsvChecked(line, fields);
  return fields;
}

// Cuts at the same commas as splitCsvChecked but leaves quotes and line breaks in, so
// inCurrentFormat can copy a field's own bytes. The views point into the line's buffer and must
// not outlive it.
bool splitCsvRaw(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  bool quoted = false;
  size_t at = 0;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] == '"') quoted = !quoted;  // a doubled quote turns it twice
    // The end is tested first, which keeps line[i] from being read past it, and closes the last
    // field even when a quote is still open.
    if (i == line.size() || (!quoted && line[i] == ',')) {
      fields.push_back(line.substr(at, i - at));
      at = i + 1;
    }
  }
  return !quoted;
}

// Quotes a field only when a comma, quote or line break requires it, doubling the quotes inside:
// 5" wide becomes "5"" wide".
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
  // "12.0" and "12.00" give "12"; "12.5", "12." and ".0" give an empty view. The result points
  // into the argument.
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
    // Tests for overflow before multiplying. With v at 1844674407370955161, a next digit 5 just
    // fits in 64 bits, while 6 lowers the limit to 1844674407370955160 and the text is refused.
    if (v > (~0ULL - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<long long> readInteger(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  auto v = readUnsigned(negative ? text.substr(1) : text);
  // The magnitude is bounded before it is converted to signed, with the same limit for both signs.
  // A lone "-" or a second sign has already failed as it is no digit.
  if (!v || *v > static_cast<unsigned long long>(cells::kMostMillis) * 1000) return std::nullopt;
  long long n = static_cast<long long>(*v);
  return negative ? -n : n;
}

std::optional<double> readDecimal(std::string_view text) {
  std::string_view s = text;
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot), fraction = dot == std::string_view::npos ? "" : s.substr(dot + 1);
  // The shape is settled before parseDecimal sees the text: exponents, a plus sign, a decimal
  // comma, ".5" and "5." are refused. Whole parts of up to 15 digits stay below 2^53, where a
  // double still holds each whole number exactly.
  if (!allDigits(whole) || (dot != std::string_view::npos && !allDigits(fraction)) || whole.size() > 15)
    return std::nullopt;
  auto v = parseDecimal(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<std::string> readDateTime(std::string_view s) {
  // 2026-01-05T10:00:00+01:00
  if (s.size() != 25) return std::nullopt;
  // The length check above keeps these fixed positions inside the text, and testing for digits
  // first means std::stoi gets nothing it would throw on.
  auto digitsAt = [&](size_t at, size_t n, int lo, int hi) {
    std::string_view d = s.substr(at, n);
    if (!allDigits(d)) return false;
    int v = std::stoi(std::string(d));
    return v >= lo && v <= hi;
  };
  if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != ' ') || s[13] != ':' || s[16] != ':' ||
      (s[19] != '+' && s[19] != '-') || s[22] != ':')
    return std::nullopt;
  // A seconds value of 60 is let through for leap seconds.
  if (!digitsAt(0, 4, 1900, 9999) || !digitsAt(5, 2, 1, 12) || !digitsAt(8, 2, 1, 31) || !digitsAt(11, 2, 0, 23) ||
      !digitsAt(14, 2, 0, 59) || !digitsAt(17, 2, 0, 60) || !digitsAt(20, 2, 0, 18) || !digitsAt(23, 2, 0, 59))
    return std::nullopt;
  std::string out(s);
  // A space between date and time is accepted on reading but comes out as T, so both spellings
  // give the same value.
  out[10] = 'T';
  return out;
}

// True for well-formed UTF-8 without ASCII control characters, so tabs and line breaks fail; an
// empty text passes.
bool cleanText(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) return false;
      ++i;
      continue;
    }
    size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > s.size()) return false;
    // The mask keeps the lead byte's payload bits: for E2 82 AC the length is 3, the mask 0x0F,
    // and the code point builds up as 2, 0x82, 0x20AC.
    char32_t cp = b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses a character written in more bytes than it needs (C0 AF would decode to 0x2F, below
    // the least 0x80 for two bytes), surrogates, and values beyond Unicode's end.
    if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// --- Rows through the codecs -------------------------------------------------------------------

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
std::string writeRow(const Table& table, const void* row, int format) {
  // The row comes untyped, so it must point to the very struct this table's codecs expect, such as
  // a PressLogLine for pressLogTable().
  std::string out;
  bool first = true;
  for (const Column& c : table.columns) {
    // A column newer than the format is left out altogether, without an empty cell. That may be
    // the first column, hence the flag for the comma instead of an index.
    if (c.since > format) continue;
    for (int k = 0; k < std::max(1, c.repeat); ++k) {
      if (!first) out += ',';
      first = false;
      out += csvField(c.codec.write(row, k));
    }
  }
  return out + "\r\n";
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

bool readRow(const Table& table, const std::vector<std::string>& byColumn, int format, void* row) {
  // Counts cells over the table's full column order, repeats included, whatever the format;
  // byColumn must be laid out that way, not in the file's order.
  size_t at = 0;
  for (const Column& c : table.columns)
    for (int k = 0; k < std::max(1, c.repeat); ++k, ++at) {
      if (!c.codec.read) return false;
      std::string_view cell = at < byColumn.size() ? std::string_view(byColumn[at]) : std::string_view();
      if (cell.empty() && format < c.since) cell = c.before;
      // A refused cell leaves the row partly filled, so the caller must discard it, as
      // boardFromFields does.
      if (!c.codec.read(row, k, cell)) return false;
    }
  return !table.check || table.check(row);
}

// --- The rows of each table --------------------------------------------------------------------

namespace {

// Relies on the header ending in CR LF, as lines are compared without their ending.
std::string withoutCrLf(std::string header) { return header.substr(0, header.size() - 2); }

}  // namespace

std::string historyHeader() { return historyTable().header(); }
std::string earlierHistoryHeader() { return historyTable().header(1); }
std::string headerBeforeProtocols() { return historyTable().header(2); }

bool isEarlierHistoryHeader(std::string_view line) {
  static const std::vector<std::string> earlier = [] {
    // Built at the first call and kept, since the headers do not change between calls.
    std::vector<std::string> headers;
    for (int f : distinctFormats(historyTable()))
      if (f != kCurrentFormat) headers.push_back(withoutCrLf(historyTable().header(f)));
    return headers;
  }();
  // A UTF-8 byte order mark is taken off first; the rest must match an earlier header byte for
  // byte, so the line has to come without its line ending.
  const std::string_view bom = "\xEF\xBB\xBF";
  if (line.substr(0, bom.size()) == bom) line.remove_prefix(bom.size());
  return std::find(earlier.begin(), earlier.end(), line) != earlier.end();
}

std::string historyRow(const BoardResult& result, int format) { return writeRow(historyTable(), &result, format); }

std::optional<BoardResult> boardFromFields(const std::vector<std::string>& byColumn, int format) {
  BoardResult r;
  // Set before the cells are read, so that the codecs and the table's check find it in the row.
  r.format = format;
  if (!readRow(historyTable(), byColumn, format, &r)) return std::nullopt;
  return r;
}

std::optional<BoardResult> parseHistoryRow(const std::string& line, HistoryForm form) {
  RowReader reader(historyTable());
  std::vector<std::string> values;
  std::string bare = line;
  while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
  reader.takeHeader("");  // no header: the format is told by the field count
  // The line ending was stripped above, so the reader is told that the row was terminated.
  if (!reader.fields(bare, true, values)) return std::nullopt;
  if (form == HistoryForm::Current && reader.format() != kCurrentFormat) return std::nullopt;
  return boardFromFields(values, reader.format());
}

std::string pressLogHeader() { return pressLogTable().header(); }

std::string pressLogRow(const StudyContext& study, const std::string& board, const PressRecord& press, int format) {
  // Holds pointers to the arguments and is used only within this call.
  PressLogLine line{&study, &board, &press};
  return writeRow(pressLogTable(), &line, format);
}

std::string boardFileHeader() { return boardFileTable().header(); }

std::string boardFileRows(const StudyContext& study, const std::string& board,
                          const std::array<ButtonRecord, kButtonRows>& table, int format) {
  std::string rows;
  // Writes one row per number, both ends included, whatever its record holds. The number itself is
  // the index into the table, so kButtonRows must be greater than kLastNumber.
  for (int n = kFirstNumber; n <= kLastNumber; ++n) {
    ButtonLine line{&study, &board, n, &table[static_cast<size_t>(n)]};
    rows += writeRow(boardFileTable(), &line, format);
  }
  return rows;
}

std::string pathHeader() { return pathTable().header(); }

std::string pathRow(const StudyContext& study, const std::string& board, double ms, int x, int y, int format) {
  PathLine line{&study, &board, ms, x, y};
  return writeRow(pathTable(), &line, format);
}

}  // namespace zv
