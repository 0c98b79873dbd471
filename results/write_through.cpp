#include "results/write_through.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/host/console.h"
#include "platform/host/files.h"
#include "platform/host/line_reader.h"
#include "platform/host/system_time.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJournalPrefix = ".zurnalas-";
constexpr const char* kJournalSuffix = ".csv";
// A journal line: the table's name, a comma, the row. A board's start is "board,<unix s>,<row>".
constexpr const char* kBoardTag = "board";
// How long a program that is ending waits for another one's lock before it leaves its rows to
// the next start.
constexpr double kLastWaitSeconds = 2;

// The column that names the board, in each table.
constexpr size_t kHistoryBoardColumn = 6 + kLastNumber + 2;
constexpr size_t kPressBoardColumn = 2;

enum PressColumn : size_t { kEvent = 3, kMs = 4, kMsEnd = 5, kSought = 9, kResult = 10, kClock = 13 };

size_t boardColumnOf(const std::string& table) {
  return table == kHistoryFile ? kHistoryBoardColumn : kPressBoardColumn;
}

std::string headerOf(const std::string& table) {
  if (table == kHistoryFile) return historyHeader();
  if (table == kPressLogFile) return pressLogHeader();
  return boardFileHeader();
}

double number(const std::string& s) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(v) ? v : 0;
}

// Each line of `rows` with its CRLF.
std::vector<std::string> splitRows(const std::string& rows) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < rows.size()) {
    size_t end = rows.find('\n', pos);
    end = end == std::string::npos ? rows.size() : end + 1;
    out.push_back(rows.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

}  // namespace

std::string journalName(const std::string& session) { return kJournalPrefix + session + kJournalSuffix; }

// ---- ResultsWriter ------------------------------------------------------------------------------

ResultsWriter::ResultsWriter(fs::path directory, const std::string& session)
    : directory_(std::move(directory)), journal_(directory_, journalName(session)) {}

ResultsWriter::~ResultsWriter() {
  flushWaiting(kLastWaitSeconds);
  if (pending_.empty() && !boardOpen_) journal_.remove();
}

void ResultsWriter::boardStarted(const std::string& skeletonRow, double startUnix) {
  char when[32];
  std::snprintf(when, sizeof when, "%.3f", startUnix);
  if (!journal_.append(std::string(kBoardTag) + "," + when + "," + skeletonRow)) warnOnce({journal_.problem()});
  boardOpen_ = true;
}

void ResultsWriter::add(const std::string& table, const std::string& header, const std::string& rows) {
  if (rows.empty()) return;
  std::string lines;
  for (const std::string& row : splitRows(rows)) lines += table + "," + row;
  if (!journal_.append(lines)) warnOnce({journal_.problem()});
  auto it = std::find_if(pending_.begin(), pending_.end(), [&](const TableRows& t) { return t.name == table; });
  if (it == pending_.end()) pending_.push_back({table, header, rows});
  else it->rows += rows;
}

bool ResultsWriter::flush() { return flushWaiting(0); }

bool ResultsWriter::flushWaiting(double lockWaitSeconds) {
  if (!pending_.empty()) {
    std::vector<std::string> problems;
    std::vector<fs::path> written;
    appendTables(directory_, pending_, problems, {lockWaitSeconds, false}, &written);
    std::vector<TableRows> left;
    for (size_t i = 0; i < pending_.size(); ++i) {
      if (written[i].empty()) left.push_back(std::move(pending_[i]));
      else unsynced_.insert(written[i]);
    }
    pending_ = std::move(left);
    if (!problems.empty()) warnOnce(problems);
  }
  if (pending_.empty() && (syncWanted_ || lockWaitSeconds > 0)) {
    std::vector<std::string> problems;
    for (const fs::path& file : unsynced_) {
      AppendOnlyFile out(file);
      if (!out.isOpen() || !out.sync()) problems.push_back(file.string() + ": cannot sync: " + out.problem());
    }
    unsynced_.clear();
    syncWanted_ = false;
    if (!problems.empty()) warnOnce(problems);
    if (!boardOpen_ && !journal_.clear()) warnOnce({journal_.problem()});
  }
  return pending_.empty();
}

void ResultsWriter::boardEnded() {
  boardOpen_ = false;
  syncWanted_ = true;
  flushWaiting(0);
}

void ResultsWriter::warnOnce(const std::vector<std::string>& problems) {
  for (const std::string& p : problems)
    if (warned_.insert(p).second)
      writeDiagnosticLine("zorvandeliskas: warning: " + p);
}

// ---- What a program that died left --------------------------------------------------------------

std::optional<BoardResult> interruptedBoard(const std::string& skeletonRow, double startUnix,
                                            const std::vector<std::string>& pressRows) {
  std::string bare = skeletonRow;
  while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.pop_back();
  auto r = parseHistoryRow(bare, HistoryForm::Current);
  if (!r) return std::nullopt;
  r->outcome = outcome::kInterrupted;
  r->found = 0;
  r->wrongPresses = 0;
  r->hintNumbers.clear();
  r->findMillis.fill(-1);
  r->totalSeconds = 0;
  double lastMs = 0;
  for (const std::string& row : pressRows) {
    std::vector<std::string> f = splitCsv(row);
    if (f.size() <= kClock) continue;
    lastMs = std::max({lastMs, number(f[kMs]), number(f[kMsEnd])});
    if (f[kEvent] != "press") continue;
    r->totalSeconds = std::max(r->totalSeconds, number(f[kClock]));
    const std::string& result = f[kResult];
    if (result == "wrong") ++r->wrongPresses;
    if (result != "found" && result != "hint") continue;
    int n = static_cast<int>(number(f[kSought]));
    if (n != r->found + 1 || n > kLastNumber) continue;  // finds come in order
    r->found = n;
    r->findMillis[static_cast<size_t>(n - 1)] = std::llround(number(f[kMs]));
    if (result == "hint") r->hintNumbers.push_back(n);
  }
  r->ended = isoLocalTime(startUnix + lastMs / 1000.0);
  return r;
}

namespace {

struct LeftBoard {
  std::string skeleton;
  double startUnix = 0;
};

struct JournalContents {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> rows;  // table: (board, row)
  std::map<std::string, LeftBoard> boards;
};

JournalContents readJournal(const std::string& text) {
  JournalContents j;
  for (const std::string& line : splitRows(text)) {
    if (line.empty() || line.back() != '\n') continue;  // the line in flight when it died
    size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    std::string table = line.substr(0, comma);
    std::string row = line.substr(comma + 1);
    if (table == kBoardTag) {
      size_t second = row.find(',');
      if (second == std::string::npos) continue;
      LeftBoard b{row.substr(second + 1), number(row.substr(0, second))};
      std::vector<std::string> f = splitCsv(b.skeleton);
      if (f.size() > kHistoryBoardColumn) j.boards[f[kHistoryBoardColumn]] = b;
    } else if (table == kHistoryFile || table == kPressLogFile || table == kBoardFile) {
      std::vector<std::string> f = splitCsv(row);
      size_t column = boardColumnOf(table);
      if (f.size() > column) j.rows[table].emplace_back(f[column], row);
    }
  }
  return j;
}

// How many whole rows each of `boards` has in the table's files.
std::map<std::string, size_t> rowsOnDisk(const fs::path& directory, const std::string& table,
                                         const std::set<std::string>& boards) {
  std::map<std::string, size_t> counts;
  if (boards.empty()) return counts;
  const size_t column = boardColumnOf(table);
  for (const fs::path& file : tableFiles(directory, table)) {
    FileLines in(file);
    std::string line;
    bool ended = false, tooLong = false;
    while (in.next(line, ended, tooLong)) {
      if (!ended || tooLong) continue;  // a cut row is removed before the next append
      bool mentions = std::any_of(boards.begin(), boards.end(), [&](const std::string& b) {
        return line.find(b) != std::string::npos;
      });
      if (!mentions) continue;
      std::vector<std::string> f = splitCsv(line);
      if (f.size() > column && boards.count(f[column])) ++counts[f[column]];
    }
  }
  return counts;
}

}  // namespace

int recoverLeftBoards(const fs::path& directory, std::vector<std::string>& problems) {
  std::vector<LeftJournal> left = leftJournals(directory, kJournalPrefix, kJournalSuffix, "");
  if (left.empty()) return 0;
  // A start may wait a little: no board is in play yet.
  DirectoryLock lock(directory);
  if (!lock.locked()) {
    problems.push_back(directory.string() + ": the rows of a program that died wait for the next start: " +
                       lock.problem());
    return 0;
  }
  int interrupted = 0;
  for (LeftJournal& journal : left) {
    JournalContents j = readJournal(journal.text());
    std::vector<TableRows> tables;
    std::map<std::string, size_t> historyCounts;
    for (const char* table : {kBoardFile, kPressLogFile, kHistoryFile}) {
      std::set<std::string> boards;
      for (const auto& [board, row] : j.rows[table]) boards.insert(board);
      if (std::string(table) == kHistoryFile)
        for (const auto& [board, b] : j.boards) boards.insert(board);
      std::map<std::string, size_t> counts = rowsOnDisk(directory, table, boards);
      if (std::string(table) == kHistoryFile) historyCounts = counts;
      TableRows out{table, headerOf(table), {}};
      std::map<std::string, size_t> seen;
      for (const auto& [board, row] : j.rows[table])
        if (++seen[board] > counts[board]) out.rows += row;
      tables.push_back(std::move(out));
    }
    std::set<std::string> withRow;
    for (const auto& [board, row] : j.rows[kHistoryFile]) withRow.insert(board);
    for (const auto& [board, b] : j.boards) {
      if (withRow.count(board) || historyCounts[board] > 0) continue;
      std::vector<std::string> presses;
      for (const auto& [pressBoard, row] : j.rows[kPressLogFile])
        if (pressBoard == board) presses.push_back(row);
      auto row = interruptedBoard(b.skeleton, b.startUnix, presses);
      if (!row) continue;
      tables.back().rows += historyRow(*row);
      ++interrupted;
    }
    std::vector<std::string> failed;
    if (appendTables(directory, tables, failed, {0, true, true})) journal.remove();
    else problems.insert(problems.end(), failed.begin(), failed.end());
  }
  return interrupted;
}

}  // namespace zv
