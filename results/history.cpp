#include "results/history.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/host/console.h"
#include "platform/host/diagnostics.h"
#include "platform/host/file_reads.h"
#include "platform/host/files.h"
#include "platform/host/system_time.h"
#include "platform/host/text.h"
#include "platform/pc/numeric.h"
#include "results/write_through.h"

#ifndef ZV_VERSION
#define ZV_VERSION "unknown"
#endif

namespace zv {

namespace fs = std::filesystem;

namespace {

constexpr int kFixedColumns = 6;
constexpr int kEarlierColumns = kFixedColumns + kLastNumber;
constexpr const char* kNewColumns[] = {"participant", "session", "board", "seed",    "outcome",
                                       "found",       "version", "backend", "display", "ended"};
constexpr const char* kProtocolColumns[] = {"protocol", "protocol_sha256", "block", "block_label", "trial", "practice"};
constexpr int kColumnsBeforeProtocols = kEarlierColumns + static_cast<int>(std::size(kNewColumns));
constexpr int kColumns = kColumnsBeforeProtocols + static_cast<int>(std::size(kProtocolColumns));
// The longest first line looked at when checking a file's header.
constexpr size_t kHeaderLimit = 16384;

std::string formatSeconds(double v) { return formatted("%.3f", v); }

bool parseLong(const std::string& s, long long& out) {
  auto v = parseInteger(s);
  if (v) out = *v;
  return v.has_value();
}

bool parseDouble(const std::string& s, double& out) {
  auto v = parseDecimal(s);
  if (v) out = *v;
  return v.has_value();
}

bool isOutcome(const std::string& s) {
  for (const char* o : {outcome::kCompleted, outcome::kEnded, outcome::kNextLevel, outcome::kSameLevel,
                        outcome::kFromLevelOne, outcome::kStartScreen, outcome::kQuit, outcome::kIdle,
                        outcome::kClosed, outcome::kInterrupted, outcome::kTimeLimit})
    if (s == o) return true;
  return false;
}

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
std::string joinRow(const std::vector<std::string>& fields) {
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) row += (i ? "," : "") + csvField(fields[i]);
  return row + "\r\n";
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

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
  writeDiagnosticLine("zorvandeliskas: warning: " + file.string() +
                      ": its first row is not a header this program writes; the file is left as it is and new rows go to " +
                      instead.string());
}

// Says once per file and run that an earlier history could not be rewritten yet.
void warnFailedMigrationOnce(const fs::path& file, const fs::path& instead, const std::string& problem) {
  static std::mutex mutex;
  static std::set<std::string> warned;
  std::lock_guard<std::mutex> lock(mutex);
  if (!warned.insert(file.string()).second) return;
  writeDiagnosticLine("zorvandeliskas: warning: " + file.string() + ": " + problem + "; new rows go to " +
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
  if (history && (*first == withoutLineEnd(earlierHistoryHeader()) || *first == withoutLineEnd(headerBeforeProtocols()))) {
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
  fs::path n(name);
  return files.resolve(n.stem().string() + kForeignFileSuffix + n.extension().string());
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

std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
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
  return fields;
}

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string earlierHistoryHeader() {
  std::string h = "started,level,layout,total_seconds,wrong_presses,hint_numbers";
  for (int n = kFirstNumber; n <= kLastNumber; ++n) h += ",ms_" + std::to_string(n);
  return h + "\r\n";
}

std::string headerBeforeProtocols() {
  std::string h = withoutLineEnd(earlierHistoryHeader());
  for (const char* c : kNewColumns) h += std::string(",") + c;
  return h + "\r\n";
}

std::string historyHeader() {
  std::string h = withoutLineEnd(headerBeforeProtocols());
  for (const char* c : kProtocolColumns) h += std::string(",") + c;
  return h + "\r\n";
}

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
std::string historyRow(const BoardResult& r) {
  std::string hints;
  for (size_t i = 0; i < r.hintNumbers.size(); ++i) hints += (i ? " " : "") + std::to_string(r.hintNumbers[i]);
  std::vector<std::string> f = {r.started, std::to_string(r.level), r.layout, formatSeconds(r.totalSeconds),
                                std::to_string(r.wrongPresses), hints};
  for (long long ms : r.findMillis) f.push_back(ms < 0 ? std::string() : std::to_string(ms));
  for (const std::string& s : {r.participant, r.session, r.board, r.seed, r.outcome, std::to_string(r.found),
                               r.version, r.backend, r.display, r.ended, r.protocol, r.protocolSha256, r.block,
                               r.blockLabel, r.trial, r.practice})
    f.push_back(s);
  return joinRow(f);
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

std::optional<BoardResult> parseHistoryRow(const std::string& line, HistoryForm form) {
  std::vector<std::string> f = splitCsv(line);
  const int columns = static_cast<int>(f.size());
  if (columns != kColumns && columns != kColumnsBeforeProtocols && columns != kEarlierColumns) return std::nullopt;
  // Under the current header a row of an earlier length is a current row cut short.
  if (columns != kColumns && form == HistoryForm::Current) return std::nullopt;
  BoardResult r;
  long long v = 0;
  r.started = f[0];
  if (r.started.empty() || !parseLong(f[1], v) || v < 1 || v > 10) return std::nullopt;
  r.level = static_cast<int>(v);
  r.layout = f[2];
  if (r.layout != "spiral" && r.layout != "split") return std::nullopt;
  if (!parseDouble(f[3], r.totalSeconds)) return std::nullopt;
  if (!parseLong(f[4], v) || v < 0) return std::nullopt;
  r.wrongPresses = static_cast<int>(v);
  std::istringstream hints(f[5]);
  std::string item;
  while (hints >> item) {
    if (!parseLong(item, v)) return std::nullopt;
    r.hintNumbers.push_back(static_cast<int>(v));
  }
  if (columns == kEarlierColumns) {
    r.earlierVersion = true;
    for (int n = 0; n < kLastNumber; ++n)
      if (!parseLong(f[kFixedColumns + n], r.findMillis[n])) return std::nullopt;
    return r;
  }
  const std::string* extra = &f[kEarlierColumns];
  r.participant = extra[0];
  r.session = extra[1];
  r.board = extra[2];
  r.seed = extra[3];
  r.outcome = extra[4];
  if (!isOutcome(r.outcome) || !parseLong(extra[5], v) || v < 0 || v > 100) return std::nullopt;
  r.found = static_cast<int>(v);
  r.version = extra[6];
  r.backend = extra[7];
  r.display = extra[8];
  r.ended = extra[9];
  if (columns == kColumns) {
    r.protocol = extra[10];
    r.protocolSha256 = extra[11];
    r.block = extra[12];
    r.blockLabel = extra[13];
    r.trial = extra[14];
    r.practice = extra[15];
  }
  // The numbers found have their times; the rest are empty.
  for (int n = 0; n < kLastNumber; ++n) {
    const std::string& ms = f[kFixedColumns + n];
    if (n < r.found) {
      if (!parseLong(ms, r.findMillis[n])) return std::nullopt;
    } else {
      if (!ms.empty()) return std::nullopt;
      r.findMillis[n] = -1;
    }
  }
  return r;
}

std::string migratedLine(const std::string& line, bool ended) {
  static const std::string protocolPadding(std::size(kProtocolColumns), ',');
  static const std::string padding = std::string(",,,,,") + outcome::kCompleted + ",100,,,," + protocolPadding;
  std::string bare = withoutLineEnd(line);
  auto row = parseHistoryRow(bare, HistoryForm::Earlier);
  if (row && row->earlierVersion) return bare + padding + "\r\n";
  if (row && splitCsv(bare).size() == static_cast<size_t>(kColumnsBeforeProtocols)) return bare + protocolPadding + "\r\n";
  return line + (ended ? "\n" : "");  // a damaged line is kept as it was
}

std::string migratedHistory(const std::string& earlierText) {
  std::string out = historyHeader();
  size_t pos = earlierText.find('\n');  // past the old header
  pos = pos == std::string::npos ? earlierText.size() : pos + 1;
  while (pos < earlierText.size()) {
    size_t end = earlierText.find('\n', pos);
    bool whole = end != std::string::npos;
    out += migratedLine(earlierText.substr(pos, whole ? end - pos : std::string::npos), whole);
    pos = whole ? end + 1 : earlierText.size();
  }
  return out;
}

std::string pressLogHeader() {
  return "participant,session,board,event,ms,ms_end,x,y,under,sought,result,device,key,clock_s,clock_shown\r\n";
}

namespace {

// The game clock's single-precision reading, written so that it reads back to the same value.
std::string clockText(float seconds) { return formatted("%.9g", static_cast<double>(seconds)); }

// The running time as the board shows it, "h:mm:ss".
std::string shownText(const int (&hms)[3]) { return formatted("%d:%02d:%02d", hms[0], hms[1], hms[2]); }

}  // namespace

std::string pressLogRow(const StudyContext& study, const std::string& board, const PressRecord& p) {
  bool press = p.event == "press";
  auto ms = [](double v) { return std::to_string(std::llround(std::max(0.0, v))); };
  return joinRow({study.participant, study.session, board, p.event, ms(p.ms), press ? "" : ms(p.msEnd),
                  press ? std::to_string(p.x) : "", press ? std::to_string(p.y) : "", p.under,
                  press ? std::to_string(p.sought) : "", p.result, p.device, p.key, press ? clockText(p.clock) : "",
                  press ? shownText(p.shown) : ""});
}

std::string boardFileHeader() { return "participant,session,board,number,x1,y1,x2,y2\r\n"; }

std::string boardFileRows(const StudyContext& study, const std::string& board,
                          const std::array<ButtonRecord, kButtonRows>& table) {
  std::string rows;
  for (int n = kFirstNumber; n <= kLastNumber; ++n) {
    const ButtonRecord& b = table[static_cast<size_t>(n)];
    rows += joinRow({study.participant, study.session, board, std::to_string(n), std::to_string(b.x1),
                     std::to_string(b.y1), std::to_string(b.x2), std::to_string(b.y2)});
  }
  return rows;
}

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
    r.block = std::to_string(g.record.place.block);
    r.blockLabel = g.record.place.blockLabel;
    r.trial = std::to_string(g.record.place.trial);
    r.practice = g.record.place.practice ? "1" : "0";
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
  if (g.record.study.rowsWritten && !rows.empty()) g.record.study.rowsWritten(table, header, rows);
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
  if (rows.empty()) return;
  ResultsWriter& w = writerOf(g);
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
