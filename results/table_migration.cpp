// A history of an earlier format rewritten under the current header, each row's own bytes kept
// and the columns it lacks put in their places.
#include <algorithm>

#include "platform/host/file_reads.h"
#include "results/tables.h"

namespace zv {

// --- Migration ---------------------------------------------------------------------------------

std::string inCurrentFormat(const Table& table, const RowReader& reader, std::string_view line) {
  std::vector<std::string_view> raw;
  splitCsvRaw(line, raw);
  std::string out;
  size_t at = 0;
  for (const Column& c : table.columns)
    for (int k = 0; k < std::max(1, c.repeat); ++k, ++at) {
      if (at) out += ',';
      int field = reader.fieldOf(at);
      if (field >= 0 && static_cast<size_t>(field) < raw.size()) out += raw[static_cast<size_t>(field)];
      else if (reader.format() < c.since) out += csvField(c.before);
    }
  return out + "\r\n";
}

namespace {

// A valid board row of an earlier format as the current format has it; nullopt for a line that
// is no row.
std::optional<std::string> paddedRow(RowReader& reader, const std::string& line, bool terminated, bool tooLong) {
  std::vector<std::string> values;
  if (tooLong || !reader.fields(line, terminated, values) || !boardFromFields(values, reader.format()))
    return std::nullopt;
  return inCurrentFormat(historyTable(), reader, line);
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
    if (!write(row ? *row : line + (terminated ? "\r\n" : ""))) return false;  // a damaged line is kept as it was
  }
  return lines.problem().empty();
}

std::string migratedHistory(const std::string& earlierText) {
  std::string out;
  TextLines lines(earlierText);
  migrateHistory(lines, [&](std::string_view s) {
    out += s;
    return true;
  });
  return out;
}

}  // namespace zv
