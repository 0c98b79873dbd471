#include "results/history.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

#include "platform/host/diagnostics.h"
#include "platform/host/files.h"
#include "platform/pc/font.h"
#include "platform/pc/numeric.h"
#include "results/write_through.h"

#ifndef ZV_VERSION
#define ZV_VERSION "unknown"
#endif

namespace zv {

namespace fs = std::filesystem;

namespace {

// The longest first line looked at when checking a file's header.
constexpr size_t kHeaderLimit = 16384;

std::string appendUtf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// The first line of a file (without its line end), or nullopt when it cannot be read.
std::optional<std::string> firstLine(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text(kHeaderLimit, '\0');
  ssize_t got = ::pread(fd, text.data(), text.size(), 0);
  ::close(fd);
  if (got < 0) return std::nullopt;
  text.resize(static_cast<size_t>(got));
  size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

std::string withoutLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Says once per file and run that a file was left alone.
void warnForeignOnce(const fs::path& file, const fs::path& instead) {
  static std::mutex mutex;
  static std::set<std::string> warned;
  std::lock_guard<std::mutex> lock(mutex);
  if (!warned.insert(file.string()).second) return;
  std::cerr << "zorvandeliskas: warning: " << file.string()
            << ": its first row is not a header this program writes; the file is left as it is and new rows go to "
            << instead.string() << "\n";
}

// Says once per file and run that an earlier history could not be rewritten yet.
void warnFailedMigrationOnce(const fs::path& file, const fs::path& instead, const std::string& problem) {
  static std::mutex mutex;
  static std::set<std::string> warned;
  std::lock_guard<std::mutex> lock(mutex);
  if (!warned.insert(file.string()).second) return;
  std::cerr << "zorvandeliskas: warning: " << file.string() << ": " << problem << "; new rows go to "
            << instead.string() << " until it can be rewritten\n";
}

enum class Target { Use, Foreign, Failed };

// Rewrites a history of the earlier form under the current header, a line at a time, so that its
// size costs no memory; it replaces the old file whole or not at all. A disk without room for the
// copy is told before it is tried.
bool migrateHistory(const fs::path& file, std::string& problem) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  auto room = fs::space(file.parent_path().empty() ? fs::path(".") : file.parent_path(), ec);
  if (!ec && room.available < size + size / 8 + 65536) {
    problem = "no room on the disk for the rewritten copy";
    return false;
  }
  LineReader in(file);
  if (!in.isOpen()) {
    problem = "cannot read: " + in.problem();
    return false;
  }
  WholeFileWriter out(file);
  if (!out.isOpen()) {
    problem = out.problem();
    return false;
  }
  std::string line;
  bool ended = false, first = true, ok = out.write(historyHeader());
  while (ok && in.next(line, &ended)) {
    if (first) {  // the old header
      first = false;
      continue;
    }
    ok = out.write(migratedLine(line, ended));
  }
  if (ok && !in.problem().empty()) {
    problem = in.problem();
    return false;
  }
  if (!ok || !out.commit()) {
    problem = out.problem();
    return false;
  }
  return true;
}

// Whether rows may be appended to `file` under `header`; migrates the earlier history form.
Target checkTable(const fs::path& file, const std::string& header, bool history, std::string& problem) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec)) || !fs::is_regular_file(file, ec) || fs::file_size(file, ec) == 0)
    return Target::Use;  // new, empty, or not a file (appending then says why)
  auto first = firstLine(file);
  if (!first) return Target::Use;
  std::string expected = withoutLineEnd(header);
  if (*first == expected) return Target::Use;
  if (history && isEarlierHistoryHeader(*first)) {
    if (!migrateHistory(file, problem)) {
      problem = "cannot rewrite under the new header: " + problem;
      return Target::Failed;
    }
    return Target::Use;
  }
  return Target::Foreign;
}

bool appendRows(const fs::path& file, const TableRows& table, bool sync, std::string& problem) {
  AppendOnlyFile out(file);
  if (!out.isOpen()) {
    problem = out.problem();
    return false;
  }
  // Under the lock nobody is writing: a row without its line end is what a program that died
  // in the middle of it left. It goes; that program's own journal still has it.
  if (!out.dropUnendedTail()) {
    problem = out.problem();
    return false;
  }
  std::string data = out.empty() ? table.header : std::string();
  data += table.rows;
  bool ok = out.append(data, sync);
  if (!ok) problem = out.problem();
  if (!out.close() && ok) {
    ok = false;
    problem = out.problem();
  }
  return ok;
}

fs::path foreignFallback(const GameFiles& files, const std::string& name) {
  return files.resolve(foreignFileName(name));
}

double msSinceBoardStart(Game& g) { return (g.m.monotonicSeconds() - g.boardStartMonotonic) * 1000.0; }

std::string& sessionOf(Game& g) {
  if (g.study.session.empty()) g.study.session = newSessionId();
  return g.study.session;
}

std::string boardId(Game& g) { return sessionOf(g) + "-" + std::to_string(g.boardNumber); }

void warnNotSaved(const std::vector<std::string>& problems) {
  for (const std::string& p : problems) std::cerr << "zorvandeliskas: warning: " << p << "\n";
}

}  // namespace

bool appendTables(const fs::path& directory, const std::vector<TableRows>& tables, std::vector<std::string>& problems,
                  const AppendOptions& options, std::vector<fs::path>* written) {
  GameFiles files(directory);
  if (written) written->assign(tables.size(), fs::path());
  std::optional<DirectoryLock> lock;
  if (!options.lockHeld) lock.emplace(directory, options.lockWaitSeconds);
  if (lock && !lock->locked()) {
    for (const TableRows& t : tables)
      if (!t.rows.empty()) problems.push_back((directory / t.name).string() + ": not saved yet: " + lock->problem());
    return false;
  }
  bool ok = true;
  for (size_t i = 0; i < tables.size(); ++i) {
    const TableRows& t = tables[i];
    if (t.rows.empty()) continue;
    fs::path file = files.resolve(t.name);
    std::string problem;
    Target target = checkTable(file, t.header, t.name == kHistoryFile, problem);
    if (target != Target::Use) {
      // A foreign header, or an earlier history that cannot be rewritten yet: the rows go beside
      // it until it can.
      fs::path instead = foreignFallback(files, t.name);
      if (target == Target::Foreign) warnForeignOnce(file, instead);
      else warnFailedMigrationOnce(file, instead, problem);
      file = instead;
      target = checkTable(file, t.header, false, problem);
      if (target == Target::Foreign) problem = "its first row is not a header this program writes either";
    }
    if (target != Target::Use || !appendRows(file, t, options.sync, problem)) {
      problems.push_back(file.string() + ": result not saved: " + problem);
      ok = false;
    } else if (written) {
      (*written)[i] = file;
    }
  }
  return ok;
}

std::vector<fs::path> tableFiles(const fs::path& directory, const std::string& name) {
  GameFiles files(directory);
  return {files.resolve(name), foreignFallback(files, name)};
}

bool appendHistory(const fs::path& file, const BoardResult& result, std::string& problem) {
  std::vector<std::string> problems;
  fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  bool ok = appendTables(dir, {{file.filename().string(), historyHeader(), historyRow(result)}}, problems);
  if (!problems.empty()) problem = problems.front();
  return ok;
}

std::string newSessionId() {
  std::random_device device;
  char hex[33];
  for (int i = 0; i < 4; ++i) std::snprintf(hex + 8 * i, 9, "%08x", static_cast<unsigned>(device()));
  return std::string(hex, 32);
}

std::string keyName(const std::string& dosKey) {
  if (dosKey.empty()) return {};
  auto c = static_cast<unsigned char>(dosKey[0]);
  if (c == 0 && dosKey.size() > 1) {
    auto scan = static_cast<unsigned char>(dosKey[1]);
    struct Named {
      unsigned char scan;
      const char* name;
    };
    static constexpr Named kScans[] = {
        {72, "ArrowUp"}, {80, "ArrowDown"}, {75, "ArrowLeft"}, {77, "ArrowRight"}, {71, "Home"},
        {79, "End"},     {73, "PageUp"},    {81, "PageDown"},  {82, "Insert"},     {83, "Delete"},
        {133, "F11"},    {134, "F12"}};
    for (const Named& n : kScans)
      if (n.scan == scan) return n.name;
    if (scan >= 59 && scan <= 68) return "F" + std::to_string(scan - 58);
    return "scan " + std::to_string(scan);
  }
  switch (c) {
    case ' ': return "Space";
    case '\r': return "Enter";
    case 27: return "Escape";
    case '\b': return "Backspace";
    case '\t': return "Tab";
    default: break;
  }
  if (c >= 1 && c <= 26) return std::string("Ctrl+") + static_cast<char>('A' + c - 1);
  if (c < 0x20 || c == 0x7F) return "code " + std::to_string(c);
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  return appendUtf8(cp437ToUnicode(c));
}

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
std::string isoLocalTime(double unixSeconds) {
  std::time_t t = static_cast<std::time_t>(std::floor(unixSeconds));
  std::tm local{};
  localtime_r(&t, &local);
  char date[32], zone[8];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::strftime(zone, sizeof zone, "%z", &local);  // +0100
  std::string z = zone;
  if (z.size() == 5) z.insert(3, ":");
  return std::string(date) + z;
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

BoardResult boardResult(Game& g, const std::string& how) {
  BoardResult r;
  Backend& backend = g.m.backend();
  double now = backend.unixSeconds();
  // Taken when the board started: a wall clock set back or on meanwhile moves no start.
  double started = g.boardStartUnix != 0 ? g.boardStartUnix
                                         : now - (backend.monotonicSeconds() - g.boardStartMonotonic);
  r.started = isoLocalTime(started);
  r.ended = isoLocalTime(now);
  r.level = g.boardLevel;
  r.layout = g.layoutMode == 1 ? "spiral" : "split";
  r.outcome = how;
  r.found = std::clamp(g.foundCount, 0, kLastNumber);
  if (r.found == kLastNumber && how == outcome::kCompleted) {
    r.totalSeconds = g.FoundTimes[kLastNumber];
  } else {
    // The game clock's reading now, taken from the backend: the program may be ending, and a
    // device read would end it before the row is made.
    double tick = std::floor(backend.clockSeconds() * kTicksPerSecond) / kTicksPerSecond;
    r.totalSeconds = elapsed(g.roundStart, static_cast<float>(tick));
  }
  // The game clock is the time of day, so past a day of play its elapsed time has wrapped; the
  // monotonic clock gives the whole days.
  double measured = r.found == kLastNumber && how == outcome::kCompleted ? g.findMillis[kLastNumber] / 1000.0
                                                                          : backend.monotonicSeconds() - g.boardStartMonotonic;
  double days = std::nearbyint((measured - r.totalSeconds) / kSecondsPerDay);
  if (days > 0) r.totalSeconds += days * kSecondsPerDay;
  r.wrongPresses = g.wrongPresses;
  r.hintNumbers = g.hintFinds;
  for (int n = kFirstNumber; n <= kLastNumber; ++n)
    r.findMillis[static_cast<size_t>(n - 1)] = n <= r.found ? std::llround(g.findMillis[static_cast<size_t>(n)]) : -1;
  r.participant = g.study.participant;
  r.session = sessionOf(g);
  r.board = boardId(g);
  r.seed = g.study.seed;
  r.version = ZV_VERSION;
  r.backend = backend.kind();
  r.display = backend.display();
  if (!g.place.protocol.empty()) {
    r.protocol = g.place.protocol;
    r.protocolSha256 = g.place.sha256;
    r.block = g.place.block;
    r.blockLabel = g.place.blockLabel;
    r.trial = g.place.trial;
    r.practice = g.place.practice;
  }
  return r;
}

ResultsWriter& writerOf(Game& g) {
  if (!g.resultsWriter) g.resultsWriter = std::make_shared<ResultsWriter>(g.m.files().directory(), sessionOf(g));
  return *g.resultsWriter;
}

namespace {

// An embedding page is told every row as it goes to the files; the rows go on even when a file
// refused them: they are the board's record all the same.
void tellRows(const Game& g, const char* table, const std::string& header, const std::string& rows) {
  if (g.study.rowsWritten && !rows.empty()) g.study.rowsWritten(table, header, rows);
}

// The board's row as it would stand if the program died now.
std::string skeletonRow(Game& g, double startUnix, int level) {
  BoardResult skeleton = boardResult(g, outcome::kInterrupted);
  skeleton.started = isoLocalTime(startUnix);
  skeleton.level = level;
  // Before the board's clock starts the game still holds the last board's finds.
  skeleton.found = 0;
  skeleton.findMillis.fill(-1);
  skeleton.hintNumbers.clear();
  skeleton.wrongPresses = 0;
  skeleton.totalSeconds = 0;
  skeleton.ended.clear();
  return historyRow(skeleton);
}

}  // namespace

void recordBoardLayout(Game& g) {
  ++g.boardNumber;
  ResultsWriter& w = writerOf(g);
  // Known to the journal from now, so a board killed before its first press still gets a row;
  // its start is taken again when its clock starts.
  double now = g.m.backend().unixSeconds();
  w.boardStarted(skeletonRow(g, now, g.level), now);
  std::string rects = boardFileRows(g.study, boardId(g), g.ButtonTable);
  w.add(kBoardFile, boardFileHeader(), rects);
  w.flush();
  tellRows(g, kBoardFile, boardFileHeader(), rects);
}

void recordBoardStart(Game& g) { writerOf(g).boardStarted(skeletonRow(g, g.boardStartUnix, g.boardLevel), g.boardStartUnix); }

void keepBoardEvents(Game& g) {
  if (!g.boardInPlay) return;
  std::string rows;
  std::string board = boardId(g);
  // In order: a dialog still open holds back what follows it until it closes.
  for (; g.pressLogKept < g.pressLog.size(); ++g.pressLogKept) {
    const PressRecord& p = g.pressLog[g.pressLogKept];
    if (p.event != "press" && p.msEnd < 0) break;
    rows += pressLogRow(g.study, board, p);
  }
  if (rows.empty()) return;
  ResultsWriter& w = writerOf(g);
  w.add(kPressLogFile, pressLogHeader(), rows);
  w.flush();
  tellRows(g, kPressLogFile, pressLogHeader(), rows);
}

void recordBoardEnd(Game& g, const std::string& how) {
  if (!g.boardInPlay) return;
  double now = msSinceBoardStart(g);
  for (size_t i = g.pressLogKept; i < g.pressLog.size(); ++i) {
    PressRecord& p = g.pressLog[i];
    if (p.event != "press" && p.msEnd < 0) p.msEnd = now;
  }
  keepBoardEvents(g);
  g.boardInPlay = false;
  g.pressLog.clear();
  g.pressLogKept = 0;
  ResultsWriter& w = writerOf(g);
  std::string row = historyRow(boardResult(g, how));
  w.add(kHistoryFile, historyHeader(), row);
  w.boardEnded();
  tellRows(g, kHistoryFile, historyHeader(), row);
}

void recoverInterruptedBoards(Game& g) {
  std::vector<std::string> problems;
  recoverLeftBoards(g.m.files().directory(), problems);
  warnNotSaved(problems);
}

}  // namespace zv
