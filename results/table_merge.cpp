// Two copies of one table brought together (the page's tabs each save their own): the rows one
// lacks, matched by what they are once each is as this version writes it.
#include <set>

#include "platform/host/line_reader.h"
#include "results/tables.h"

namespace zv {

namespace {

std::string firstLineOf(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  const std::string bom = "\xEF\xBB\xBF";
  if (line.starts_with(bom)) line.erase(0, bom.size());
  return line;
}

bool isHeaderOf(const Table& table, std::string_view line) {
  for (int f : distinctFormats(table)) {
    std::string h = table.header(f);
    if (line == std::string_view(h).substr(0, h.size() - 2)) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> mergedTable(const Table& table, std::string ours, const std::string& theirs) {
  if (ours == theirs) return std::nullopt;
  if (ours.empty()) return theirs;
  bool changed = false;
  if (&table == &historyTable() && isEarlierHistoryHeader(firstLineOf(ours))) {
    ours = migratedHistory(ours);  // as the game itself would at its next row
    changed = true;
  }
  const std::string header = table.header();
  const bool current = firstLineOf(ours) == std::string_view(header).substr(0, header.size() - 2);
  std::multiset<std::string> have;
  {
    TextLines lines(ours);
    std::string line;
    bool terminated = false, tooLong = false;
    while (lines.next(line, terminated, tooLong))
      if (!line.empty()) have.insert(line);
  }
  RowReader reader(table);
  TextLines lines(theirs);
  std::string line, missing;
  std::vector<std::string> values;
  bool terminated = false, tooLong = false, first = true;
  while (lines.next(line, terminated, tooLong)) {
    if (first) {
      first = false;
      if (!tooLong && reader.takeHeader(line)) continue;
    }
    if (line.empty() || tooLong) continue;
    if (isHeaderOf(table, line)) {  // two files joined: the rows after it are its
      reader.takeHeader(line);
      continue;
    }
    std::string row = line;
    bool whole = reader.fields(line, terminated, values) &&
                 (&table != &historyTable() || boardFromFields(values, reader.format()));
    if (!whole && !terminated) continue;  // a row cut short: its program's journal has it
    if (whole && current) {
      row = inCurrentFormat(table, reader, line);
      row.resize(row.size() - 2);
    }
    auto it = have.find(row);
    if (it != have.end()) have.erase(it);
    else missing += row + "\r\n";  // a line that is no row of ours is kept as it was
  }
  if (missing.empty() && !changed) return std::nullopt;
  if (!ours.empty() && ours.back() != '\n') ours += "\r\n";
  return ours + missing;
}

}  // namespace zv
