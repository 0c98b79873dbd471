// Reading the tables' files by their header: the columns found by name, a row's format told by
// its header or its field count.
#include <algorithm>

#include "platform/host/file_reads.h"
#include "platform/host/files.h"
#include "results/tables.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

const std::string kBom = "\xEF\xBB\xBF";

}  // namespace

// --- Reading by header name --------------------------------------------------------------------

RowReader::RowReader(const Table& table) : table_(table), all_(table.names()) {
  for (int f = 0; f <= kCurrentFormat; ++f) {
    auto names = table.names(f);
    widths_[static_cast<size_t>(f)] = names.size();
    std::vector<int>& places = fieldsOf_[static_cast<size_t>(f)];
    places.assign(all_.size(), -1);
    for (size_t i = 0; i < all_.size(); ++i) {
      auto it = std::find(names.begin(), names.end(), all_[i]);
      if (it != names.end()) places[i] = static_cast<int>(it - names.begin());
    }
  }
}

int RowReader::fieldOf(size_t column) const {
  if (lastPlaces_ < -1) return -1;
  const std::vector<int>& places = lastPlaces_ < 0 ? at_ : fieldsOf_[static_cast<size_t>(lastPlaces_)];
  return column < places.size() ? places[column] : -1;
}

bool RowReader::place(const std::vector<std::string>& names) {
  at_.assign(all_.size(), -1);
  for (size_t i = 0; i < all_.size(); ++i) {
    auto it = std::find(names.begin(), names.end(), all_[i]);
    if (it != names.end()) at_[i] = static_cast<int>(it - names.begin());
  }
  // The newest format whose columns are all there.
  int best = 0;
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
  headerless_ = named_ = ourHeader_ = foreign_ = false;
  std::vector<std::string> names;
  if (firstLine.empty() || !splitCsvChecked(firstLine, names)) {
    headerless_ = true;
    foreign_ = !firstLine.empty();
    return false;
  }
  width_ = names.size();
  // A header of one of our formats, whole.
  for (int f : distinctFormats(table_))
    if (table_.names(f) == names) {
      place(names);
      ourHeader_ = true;
      headerFormat_ = rowFormat_ = f;
      return true;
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
  if (fields(firstLine, true, ignored)) return false;
  foreign_ = true;
  return std::all_of(names.begin(), names.end(), [](const std::string& n) { return !n.empty() && cleanText(n); });
}

bool RowReader::fields(std::string_view line, bool terminated, std::vector<std::string>& byColumn) {
  if (!splitCsvChecked(line, split_)) return false;
  const size_t n = split_.size();
  auto positional = [&](int format) {
    const std::vector<int>& places = fieldsOf_[static_cast<size_t>(format)];
    byColumn.resize(all_.size());
    for (size_t i = 0; i < all_.size(); ++i) {
      int at = places[i];
      if (at >= 0 && static_cast<size_t>(at) < n) std::swap(byColumn[i], split_[static_cast<size_t>(at)]);  // both keep their strings' room
      else byColumn[i].clear();
    }
    rowFormat_ = format;
    lastPlaces_ = format;
    return true;
  };
  auto widthOf = [&](int format) { return widths_[static_cast<size_t>(format)]; };
  if (headerless_) {
    // A row of ours is whole when it ends its line; its field count tells the format.
    if (!terminated) return false;
    for (int f = 1; f <= kCurrentFormat; ++f)
      if (widthOf(f) == n && (f == kCurrentFormat || widthOf(f + 1) != n)) return positional(f);
    return false;
  }
  if (ourHeader_) {
    if (!terminated || n < width_) return false;  // cut short
    if (n == width_) return positional(headerFormat_);
    // A longer row: one of a later format, or, under the current header, extra columns at its end.
    for (int f = headerFormat_ + 1; f <= kCurrentFormat; ++f)
      if (widthOf(f) == n) return positional(f);
    if (width_ == all_.size()) return positional(kCurrentFormat);
    return false;
  }
  // A header of names we know, in an order or with columns of somebody else's.
  if (n < width_) return false;
  lastPlaces_ = -1;
  byColumn.resize(all_.size());
  for (size_t i = 0; i < all_.size(); ++i) {
    if (at_[i] >= 0) byColumn[i] = split_[static_cast<size_t>(at_[i])];
    else byColumn[i].clear();
  }
  return true;
}

// --- One column by header name ------------------------------------------------------------------

bool ColumnReader::takeHeader(std::string_view firstLine) {
  if (firstLine.substr(0, kBom.size()) == kBom) firstLine.remove_prefix(kBom.size());
  at_ = -1;
  if (!splitCsvChecked(firstLine, split_)) return false;
  auto it = std::find(split_.begin(), split_.end(), name_);
  if (it != split_.end()) at_ = static_cast<int>(it - split_.begin());
  return at_ >= 0;
}

bool ColumnReader::field(std::string_view line, std::string& value) {
  if (at_ < 0) return false;
  auto has = [&](char c) { return line.find(c) != std::string_view::npos; };  // a search each: memchr
  if (!has('"') && !has('\r') && !has('\n')) {
    // Without quotes the field is the run after its at_ commas, as splitCsvChecked splits it.
    size_t from = 0;
    for (int n = 0; n < at_; ++n) {
      size_t comma = line.find(',', from);
      if (comma == std::string_view::npos) return false;
      from = comma + 1;
    }
    value.assign(line.substr(from, line.find(',', from) - from));
    return true;
  }
  // A quote left open cuts only its own field: the ones before it are whole.
  bool closed = splitCsvChecked(line, split_);
  if (static_cast<size_t>(at_) + (closed ? 0 : 1) >= split_.size()) return false;
  value.swap(split_[static_cast<size_t>(at_)]);
  return true;
}

void addColumnValues(LineSource& lines, const std::string& column, std::vector<std::string>& values) {
  ColumnReader reader(column);
  std::string line, value;
  bool terminated = false, tooLong = false;
  if (!lines.next(line, terminated, tooLong) || tooLong || !reader.takeHeader(line)) return;
  while (lines.next(line, terminated, tooLong)) {
    if (tooLong || !reader.field(line, value) || value.empty()) continue;
    if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
  }
}

HistoryRead readHistory(LineSource& lines, const std::function<void(BoardResult&&)>& take) {
  HistoryRead h;
  h.exists = true;
  RowReader reader(historyTable());
  const std::string header = historyHeader();
  const std::string_view current = std::string_view(header).substr(0, header.size() - 2);
  // The row a board got when it began because its journal could not be written (interrupted, no
  // end) waits for the next row of its session: its own row, which replaces it, or another's.
  std::optional<BoardResult> held;
  auto deliver = [&](BoardResult&& b) {
    if (held && held->session == b.session) {
      if (held->board != b.board) take(std::move(*held));
      held.reset();
    }
    if (b.outcome == outcome::kInterrupted && b.ended.empty()) {
      if (held) take(std::move(*held));
      held = std::move(b);
      return;
    }
    take(std::move(b));
  };
  std::string line;
  std::vector<std::string> values;
  bool terminated = false, tooLong = false, first = true;
  while (lines.next(line, terminated, tooLong)) {
    if (first) {
      first = false;
      if (!tooLong && reader.takeHeader(line)) continue;
      h.foreign = reader.foreign();
      if (!line.empty() && line.substr(0, kBom.size()) == kBom) line.erase(0, kBom.size());
    }
    if (line.empty() && !tooLong) continue;
    // A header of ours again (two files joined) is no row and no damage: the rows after it are its.
    if (!tooLong && (line == current || isEarlierHistoryHeader(line))) {
      reader.takeHeader(line);
      continue;
    }
    std::optional<BoardResult> board;
    if (!tooLong && reader.fields(line, terminated, values)) board = boardFromFields(values, reader.format());
    if (board) deliver(std::move(*board));
    else ++h.damaged;
  }
  if (held) take(std::move(*held));
  h.foreign = h.foreign || reader.foreign();
  h.problem = lines.problem();
  return h;
}

HistoryRead readHistoryFile(const fs::path& file, const std::function<void(BoardResult&&)>& take) {
  FileLines lines(file);
  if (!lines.isOpen()) {
    HistoryRead h;
    h.exists = !lines.missing();
    if (h.exists) h.problem = lines.problem();
    return h;
  }
  return readHistory(lines, take);
}

std::string foreignFileName(const std::string& name) {
  fs::path n(name);
  return n.stem().string() + kForeignFileSuffix + n.extension().string();
}

std::vector<fs::path> historyFiles(const fs::path& directory) {
  GameFiles files(directory);
  std::vector<fs::path> found;
  for (const std::string& name : {std::string(kHistoryFile), foreignFileName(kHistoryFile)}) {
    fs::path p = files.resolve(name);
    if (pathExists(p)) found.push_back(p);
  }
  return found;
}

}  // namespace zv
