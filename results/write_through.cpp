#include "results/write_through.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/host/console.h"
#include "platform/host/files.h"
#include "platform/host/line_reader.h"
#include "platform/host/system_time.h"
#include "results/pointer_path.h"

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
// How long a start waits for another program's lock to put a dead one's rows in.
constexpr double kStartLockWaitSeconds = 5;
// Longer than any board (about 31 years): a time beyond it in the journal is damage.
constexpr long long kLongestBoardMillis = 1'000'000'000'000LL;
constexpr double kLatestUnix = 253'402'300'799;  // 9999-12-31T23:59:59Z, the last date a row can hold

// The table a journal line names, or null.
const Table* tableNamed(std::string_view name) {
  for (const Table* t : allTables())
    if (t->file == name) return t;
  return nullptr;
}

double number(std::string_view s) {
  std::string text(s);
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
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

std::string withoutLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// A row of one of our tables by its columns' names (its format told by its field count); false
// for a line that cannot be a whole row of it. `current` gets it as this version writes it.
bool rowFields(const Table& table, std::string_view row, std::vector<std::string>& byColumn,
               std::string* current = nullptr) {
  RowReader reader(table);
  reader.takeHeader("");
  const std::string bare = withoutLineEnd(row);
  if (!reader.fields(bare, true, byColumn)) return false;
  // A board row is put in only when it reads back: one of ours always does.
  if (&table == &historyTable() && !boardFromFields(byColumn, reader.format())) return false;
  if (current) *current = reader.format() == kCurrentFormat ? bare + "\r\n" : inCurrentFormat(table, reader, bare);
  return true;
}

}  // namespace

std::string journalName(const std::string& session) { return kJournalPrefix + session + kJournalSuffix; }

// ---- ResultsWriter ------------------------------------------------------------------------------

ResultsWriter::ResultsWriter(fs::path directory, const std::string& session, int tableFormat)
    : directory_(std::move(directory)), tableFormat_(tableFormat), journal_(directory_, journalName(session)) {}

// The wait above zero also makes flushWaiting sync when no board has just ended. With rows still
// waiting or a board still open the journal stays on disk, as it is then what recovery works from.
ResultsWriter::~ResultsWriter() {
  flushWaiting(kLastWaitSeconds);
  if (pending_.empty() && !boardOpen_) journal_.remove();
}

void ResultsWriter::toJournal(const std::string& lines) {
  // What an earlier append could not put in goes first: the journal holds whole appends only, in order.
  journalBacklog_ += lines;
  if (journal_.append(journalBacklog_)) {
    journalBacklog_.clear();
    return;
  }
  warned_(journal_.problem());
}

void ResultsWriter::boardStarted(const std::string& skeletonRow, double startUnix) {
  char when[32];
  std::snprintf(when, sizeof when, "%.3f", startUnix);
  toJournal(std::string(kBoardTag) + "," + when + "," + skeletonRow);
  boardOpen_ = true;
  if (journalBacklog_.empty() || placeholderWritten_) return;
  // The journal refused the board: it gets its row in the history now, so that a program killed
  // during it still leaves one. Its own row follows it when it ends, and readers take that one.
  auto it = std::find_if(pending_.begin(), pending_.end(), [](const TableRows& t) { return t.name == kHistoryFile; });
  if (it == pending_.end()) pending_.push_back({kHistoryFile, historyTable().header(tableFormat_), skeletonRow});
  else it->rows += skeletonRow;
  placeholderWritten_ = true;
  flush();
}

void ResultsWriter::add(const std::string& table, const std::string& header, const std::string& rows) {
  if (rows.empty()) return;
  std::string lines;
  for (const std::string& row : splitRows(rows)) lines += table + "," + row;
  toJournal(lines);
  auto it = std::find_if(pending_.begin(), pending_.end(), [&](const TableRows& t) { return t.name == table; });
  if (it == pending_.end()) pending_.push_back({table, header, rows});
  else it->rows += rows;
}

void ResultsWriter::pathSoFar(const StudyContext& study, const std::string& board, const std::vector<PathPoint>& path,
                              double nowMs, bool whole) {
  if (board != pathBoard_ || path.size() < pathTaken_) {
    pathBoard_ = board;
    pathTaken_ = 0;
  }
  // The last reading gives way to a later one of its frame: it waits until that frame is over.
  const auto frame = [](double ms) { return std::floor(ms / kPathFrameMillis); };
  size_t upTo = path.size();
  if (!whole && !path.empty() && frame(path.back().ms) >= frame(nowMs)) --upTo;
  if (upTo <= pathTaken_) return;
  std::string rows;
  for (size_t i = pathTaken_; i < upTo; ++i) rows += pathRow(study, board, path[i].ms, path[i].x, path[i].y, tableFormat_);
  pathTaken_ = whole ? 0 : upTo;
  if (whole) pathBoard_.clear();
  add(kPathFile, pathTable().header(tableFormat_), rows);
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
    for (const std::string& p : problems) warned_(p);
  }
  if (pending_.empty() && (syncWanted_ || lockWaitSeconds > 0)) {
    for (const fs::path& file : unsynced_) {
      AppendOnlyFile out(file);
      if (!out.isOpen() || !out.sync()) warned_(file.string() + ": cannot sync: " + out.problem());
    }
    unsynced_.clear();
    syncWanted_ = false;
    if (!boardOpen_) {
      journalBacklog_.clear();  // everything it held is in the tables
      if (!journal_.clear()) warned_(journal_.problem());
    }
  }
  return pending_.empty();
}

void ResultsWriter::boardEnded() {
  boardOpen_ = false;
  placeholderWritten_ = false;
  syncWanted_ = true;
  flushWaiting(0);
}

// ---- What a program that died left --------------------------------------------------------------

std::optional<BoardResult> interruptedBoard(const std::string& skeletonRow, double startUnix,
                                            const std::vector<std::string>& pressRows) {
  auto r = parseHistoryRow(withoutLineEnd(skeletonRow));
  if (!r) return std::nullopt;
  r->format = kCurrentFormat;
  r->outcome = outcome::kInterrupted;
  r->found = 0;
  r->wrongPresses = 0;
  r->hintNumbers.clear();
  r->findMillis.fill(-1);
  r->totalSeconds = 0;
  const Table& log = pressLogTable();
  const size_t event = log.index("event"), ms = log.index("ms"), msEnd = log.index("ms_end"),
               sought = log.index("sought"), result = log.index("result"), clock = log.index("clock_s");
  // A time no board can have is damage: such a press counts for nothing.
  auto millis = [](const std::string& cell) -> std::optional<long long> {
    auto v = readInteger(cell);
    if (!v || *v < 0 || *v > kLongestBoardMillis) return std::nullopt;
    return v;
  };
  struct Press {
    long long ms, msEnd;
    std::vector<std::string> cells;
  };
  // In the order they happened, wherever each was found.
  std::vector<Press> presses;
  std::vector<std::string> f;
  for (const std::string& row : pressRows) {
    if (!rowFields(log, row, f)) continue;
    auto at = millis(f[ms]);
    auto end = f[msEnd].empty() ? at : millis(f[msEnd]);
    if (at && end) presses.push_back({*at, *end, f});
  }
  std::stable_sort(presses.begin(), presses.end(), [](const Press& a, const Press& b) { return a.ms < b.ms; });
  long long lastMs = 0;
  for (const Press& press : presses) {
    const auto& p = press.cells;
    lastMs = std::max({lastMs, press.ms, press.msEnd});
    if (p[event] != "press") continue;
    if (auto seconds = readDecimal(p[clock]); seconds && *seconds >= 0 && *seconds <= kLongestBoardMillis / 1000)
      r->totalSeconds = std::max(r->totalSeconds, *seconds);
    if (p[result] == "wrong") ++r->wrongPresses;
    if (p[result] != "found" && p[result] != "hint") continue;
    auto n = readInteger(p[sought]);
    if (!n || *n != r->found + 1 || *n > kLastNumber) continue;  // finds come in order
    r->found = static_cast<int>(*n);
    r->findMillis[static_cast<size_t>(*n - 1)] = press.ms;
    if (p[result] == "hint") r->hintNumbers.push_back(r->found);
  }
  // A start the journal got wrong gives no end that reads: the board then ends where it began.
  const double ended = startUnix + static_cast<double>(lastMs) / 1000.0;
  r->ended = startUnix > 0 && ended < kLatestUnix ? isoLocalTime(ended) : std::string();
  if (!readDateTime(r->ended)) r->ended = r->started;
  // Never a row that does not read back.
  if (!parseHistoryRow(historyRow(*r), HistoryForm::Current)) return std::nullopt;
  return r;
}

namespace {

struct LeftBoard {
  std::string skeleton;
  double startUnix = 0;
};

// A row of a table as the journal holds it: its board and its text (with CRLF).
struct JournalRow {
  std::string board;
  std::string row;
};

struct JournalContents {
  std::map<std::string, std::vector<JournalRow>> rows;  // by table
  std::map<std::string, LeftBoard> boards;
};

JournalContents readJournal(const std::string& text) {
  JournalContents j;
  const size_t historyBoard = historyTable().index("board");
  std::vector<std::string> f;
  for (const std::string& line : splitRows(text)) {
    if (line.empty() || line.back() != '\n') continue;  // the line in flight when it died
    size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    std::string tag = line.substr(0, comma);
    std::string row = line.substr(comma + 1);
    if (tag == kBoardTag) {
      size_t second = row.find(',');
      if (second == std::string::npos) continue;
      LeftBoard b{row.substr(second + 1), number(std::string_view(row).substr(0, second))};
      if (rowFields(historyTable(), b.skeleton, f)) j.boards[f[historyBoard]] = b;
      continue;
    }
    const Table* table = tableNamed(tag);
    // Not a whole row of a table of ours: skipped. A row of an earlier program's format is put in
    // as this one writes it.
    std::string current;
    if (!table || !rowFields(*table, row, f, &current)) continue;
    j.rows[tag].push_back({f[table->index("board")], current});
  }
  return j;
}

// The whole rows that `boards` have in the table's files, each without its line end.
std::map<std::string, std::vector<std::string>> rowsOnDisk(const fs::path& directory, const Table& table,
                                                           const std::set<std::string>& boards) {
  std::map<std::string, std::vector<std::string>> found;
  if (boards.empty()) return found;
  const size_t column = table.index("board");
  std::vector<std::string> f;
  for (const fs::path& file : tableFiles(directory, table.file)) {
    FileLines in(file);
    if (!in.isOpen()) continue;
    RowReader reader(table);
    std::string line;
    bool ended = false, tooLong = false, first = true;
    while (in.next(line, ended, tooLong)) {
      if (first) {
        first = false;
        if (!tooLong && reader.takeHeader(line)) continue;
      }
      if (!ended || tooLong) continue;  // a cut row is removed before the next append
      bool mentions = std::any_of(boards.begin(), boards.end(), [&](const std::string& b) {
        return line.find(b) != std::string::npos;
      });
      if (!mentions || !reader.fields(line, true, f) || !boards.count(f[column])) continue;
      found[f[column]].push_back(line);
    }
  }
  return found;
}

}  // namespace

int recoverLeftBoards(const fs::path& directory, std::vector<std::string>& problems) {
  std::vector<LeftJournal> left = leftJournals(directory, kJournalPrefix, kJournalSuffix, "");
  // A rewrite of the history runs under the lock: a copy of it left by another program is one
  // that was killed at it, once the lock is this one's.
  const fs::path history = GameFiles(directory).resolve(kHistoryFile);
  const bool litter = !leftTemporariesOf(history).empty();
  if (left.empty() && !litter) return 0;
  // A start may wait a little: no board is in play yet. It waits once a run: the window's start
  // waits before its window opens, and the game's own start then only tries, so that a directory
  // held longer freezes no drawn window.
  static std::mutex waitedMutex;
  static std::set<fs::path> waitedFor;
  bool waited;
  {
    std::lock_guard<std::mutex> hold(waitedMutex);
    waited = waitedFor.count(directory) > 0;
  }
  DirectoryLock lock(directory, waited ? 0 : kStartLockWaitSeconds);
  if (!lock.locked()) {
    {
      std::lock_guard<std::mutex> hold(waitedMutex);
      waitedFor.insert(directory);
    }
    if (!left.empty())
      problems.push_back(directory.string() + ": the rows of a program that died wait for the next start: " +
                         lock.problem());
    return 0;
  }
  if (litter) removeLeftTemporaries(history);
  int interrupted = 0;
  for (LeftJournal& journal : left) {
    JournalContents j = readJournal(journal.text());
    std::vector<TableRows> tables;
    std::map<std::string, std::vector<std::string>> historyOnDisk, pressesOf;
    // The board file first and the history last: a board's row never goes in before its presses.
    for (const Table* table : {&boardFileTable(), &pathTable(), &pressLogTable(), &historyTable()}) {
      const bool history = table == &historyTable();
      std::set<std::string> boards;
      for (const JournalRow& r : j.rows[table->file]) boards.insert(r.board);
      if (history || table == &pressLogTable())
        for (const auto& [board, b] : j.boards) boards.insert(board);
      auto onDisk = rowsOnDisk(directory, *table, boards);
      TableRows out{table->file, table->header(), {}};
      // A row is matched by what it is, never by how many came before it: the rows of a board in
      // the files and in the journal need not be the same ones, nor in the same order. A board's
      // own history row goes in once, whatever else the files hold of it.
      std::map<std::string, std::multiset<std::string>> have;
      for (const auto& [board, rows] : onDisk) have[board].insert(rows.begin(), rows.end());
      for (const JournalRow& r : j.rows[table->file]) {
        auto& mine = have[r.board];
        auto it = mine.find(withoutLineEnd(r.row));
        if (it != mine.end()) {
          if (!history) mine.erase(it);
          continue;
        }
        out.rows += r.row;
        if (history) mine.insert(withoutLineEnd(r.row));
        if (table == &pressLogTable()) pressesOf[r.board].push_back(r.row);
      }
      if (history) historyOnDisk = std::move(onDisk);
      if (table == &pressLogTable())
        for (auto& [board, rows] : onDisk) pressesOf[board].insert(pressesOf[board].end(), rows.begin(), rows.end());
      tables.push_back(std::move(out));
    }
    std::set<std::string> withRow;
    for (const JournalRow& r : j.rows[kHistoryFile]) withRow.insert(r.board);
    // The row a board got at its start when the journal refused it says nothing of its presses:
    // a board with only that one gets its interrupted row after it, which readers take instead.
    for (const auto& [board, rows] : historyOnDisk)
      if (std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
            auto b = parseHistoryRow(row);
            return !b || b->outcome != outcome::kInterrupted || !b->ended.empty();
          }))
        withRow.insert(board);
    for (const auto& [board, b] : j.boards) {
      if (withRow.count(board)) continue;
      // Its counts from every press it has, in the files or only in the journal.
      auto row = interruptedBoard(b.skeleton, b.startUnix, pressesOf[board]);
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
