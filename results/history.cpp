#include "results/history.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/host/console.h"
#include "platform/host/diagnostics.h"
#include "platform/host/file_reads.h"
#include "platform/host/files.h"
#include "platform/host/system_time.h"
#include "platform/host/text.h"
#include "platform/pc/numeric.h"
#include "results/pointer_path.h"
#include "results/write_through.h"

#ifndef ZV_VERSION
#define ZV_VERSION "unknown"
#endif

namespace zv {

namespace fs = std::filesystem;

namespace {

// The longest first line looked at when checking a file's header.
constexpr size_t kHeaderLimit = 16384;

std::string withoutLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Says once per file and run that a file was left alone.
void warnForeignOnce(const fs::path& file, const fs::path& instead) {
  warnOncePerRun()("foreign " + file.string(),
                   file.string() +
                       ": its first row is not a header this program writes; the file is left as it is and new rows go to " +
                       instead.string());
}

// Says once per file and run that an earlier history could not be rewritten yet.
void warnFailedMigrationOnce(const fs::path& file, const fs::path& instead, const std::string& problem) {
  warnOncePerRun()("not migrated " + file.string(), file.string() + ": " + problem + "; new rows go to " +
                                                        instead.string() + " until it can be rewritten");
}

enum class Target { Use, Foreign, Failed };

// Rewrites a history of the earlier form under the current header, a line at a time, so that its
// size costs no memory; it replaces the old file whole or not at all. A disk without room for the
// copy is told before it is tried.
bool migrateHistory(const fs::path& file, std::string& problem) {
  if (!roomForCopyOf(file)) {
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
  if (!isNonEmptyRegularFile(file)) return Target::Use;  // new, empty, or not a file (appending then says why)
  auto first = readFirstLine(file, kHeaderLimit);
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

std::string& sessionOf(Game& g) {
  if (g.record.study.session.empty()) g.record.study.session = newSessionId();
  return g.record.study.session;
}

std::string boardId(Game& g) { return sessionOf(g) + "-" + std::to_string(g.record.boardNumber); }

void warnNotSaved(const std::vector<std::string>& problems) {
  for (const std::string& p : problems) writeDiagnosticLine("zorvandeliskas: warning: " + p);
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

std::string newSessionId() { return randomHexDigits(32); }

BoardResult boardResult(Game& g, const std::string& how) {
  BoardResult r;
  Backend& backend = g.m.backend();
  double now = backend.unixSeconds();
  // Taken when the board started: a wall clock set back or on meanwhile moves no start.
  double started = g.record.boardStartUnix != 0 ? g.record.boardStartUnix
                                         : now - boardSeconds(g);
  r.started = isoLocalTime(started);
  r.ended = isoLocalTime(now);
  r.level = g.record.boardLevel;
  r.layout = g.layoutMode == 1 ? "spiral" : "split";
  r.outcome = how;
  r.found = std::clamp(g.round.foundCount, 0, kLastNumber);
  if (r.found == kLastNumber && how == outcome::kCompleted) {
    r.totalSeconds = g.FoundTimes[kLastNumber];
  } else {
    // The game clock's reading now, taken from the backend: the program may be ending, and a
    // device read would end it before the row is made.
    double tick = std::floor(backend.clockSeconds() * kTicksPerSecond) / kTicksPerSecond;
    r.totalSeconds = elapsed(g.round.roundStart, static_cast<float>(tick));
  }
  // The game clock is the time of day, so past a day of play its elapsed time has wrapped; the
  // monotonic clock gives the whole days.
  double measured = r.found == kLastNumber && how == outcome::kCompleted ? g.record.findMillis[kLastNumber] / 1000.0
                                                                          : backend.monotonicSeconds() - g.record.boardStartMonotonic;
  double days = std::nearbyint((measured - r.totalSeconds) / kSecondsPerDay);
  if (days > 0) r.totalSeconds += days * kSecondsPerDay;
  r.wrongPresses = g.record.wrongPresses;
  r.hintNumbers = g.record.hintFinds;
  for (int n = kFirstNumber; n <= kLastNumber; ++n)
    r.findMillis[static_cast<size_t>(n - 1)] = n <= r.found ? std::llround(g.record.findMillis[static_cast<size_t>(n)]) : -1;
  r.participant = g.record.study.participant;
  r.session = sessionOf(g);
  r.board = boardId(g);
  r.seed = g.record.study.seed;
  r.version = ZV_VERSION;
  r.backend = backend.kind();
  r.display = backend.display();
  if (!g.record.place.protocol.empty()) {
    r.protocol = g.record.place.protocol;
    r.protocolSha256 = g.record.place.sha256;
    r.block = g.record.place.block;
    r.blockLabel = g.record.place.blockLabel;
    r.trial = g.record.place.trial;
    r.attempt = 1;  // a trial is played once
    r.practice = g.record.place.practice;
  }
  return r;
}

ResultsWriter& writerOf(Game& g) {
  if (!g.record.resultsWriter) g.record.resultsWriter = std::make_shared<ResultsWriter>(g.m.files().directory(), sessionOf(g));
  return *g.record.resultsWriter;
}

namespace {

// An embedding page is told every row as it goes to the files; the rows go on even when a file
// refused them: they are the board's record all the same.
void tellRows(const Game& g, const char* table, const std::string& header, const std::string& rows) {
  if (rows.empty()) return;
  g.m.backend().rowsWritten(table, rows);  // the session record
  if (g.record.study.rowsWritten) g.record.study.rowsWritten(table, header, rows);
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
  ++g.record.boardNumber;
  g.record.pointerPath.clear();
  ResultsWriter& w = writerOf(g);
  // Known to the journal from now, so a board killed before its first press still gets a row;
  // its start is taken again when its clock starts.
  double now = g.m.backend().unixSeconds();
  w.boardStarted(skeletonRow(g, now, g.level), now);
  std::string rects = boardFileRows(g.record.study, boardId(g), g.ButtonTable);
  w.add(kBoardFile, boardFileHeader(), rects);
  w.flush();
  tellRows(g, kBoardFile, boardFileHeader(), rects);
}

void recordBoardStart(Game& g) { writerOf(g).boardStarted(skeletonRow(g, g.record.boardStartUnix, g.record.boardLevel), g.record.boardStartUnix); }

void keepBoardEvents(Game& g) {
  if (!g.record.boardInPlay) return;
  std::string rows;
  std::string board = boardId(g);
  // In order: a dialog still open holds back what follows it until it closes.
  for (; g.record.pressLogKept < g.record.pressLog.size(); ++g.record.pressLogKept) {
    const PressRecord& p = g.record.pressLog[g.record.pressLogKept];
    if (p.event != "press" && p.msEnd < 0) break;
    rows += pressLogRow(g.record.study, board, p);
  }
  ResultsWriter& w = writerOf(g);
  w.pathSoFar(g.record.study, board, g.record.pointerPath, boardMillis(g), false);
  if (rows.empty()) return;
  w.add(kPressLogFile, pressLogHeader(), rows);
  w.flush();
  tellRows(g, kPressLogFile, pressLogHeader(), rows);
}

void recordBoardEnd(Game& g, const std::string& how) {
  if (!g.record.boardInPlay) return;
  double now = boardMillis(g);
  for (size_t i = g.record.pressLogKept; i < g.record.pressLog.size(); ++i) {
    PressRecord& p = g.record.pressLog[i];
    if (p.event != "press" && p.msEnd < 0) p.msEnd = now;
  }
  keepBoardEvents(g);
  g.record.boardInPlay = false;
  g.record.pressLog.clear();
  g.record.pressLogKept = 0;
  ResultsWriter& w = writerOf(g);
  std::string path = pathRows(g.record.study, boardId(g), g.record.pointerPath);
  w.pathSoFar(g.record.study, boardId(g), g.record.pointerPath, now, true);
  g.record.pointerPath.clear();
  tellRows(g, kPathFile, pathHeader(), path);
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
