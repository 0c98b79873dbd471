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
                        outcome::kClosed, outcome::kTimeLimit})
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

enum class Target { Use, Foreign, Failed };

// Whether rows may be appended to `file` under `header`; migrates the earlier history form.
Target checkTable(const fs::path& file, const std::string& header, bool history, std::string& problem) {
  if (!isNonEmptyRegularFile(file)) return Target::Use;  // new, empty, or not a file (appending then says why)
  auto first = readFirstLine(file, kHeaderLimit);
  if (!first) return Target::Use;
  std::string expected = withoutLineEnd(header);
  if (*first == expected) return Target::Use;
  if (history && (*first == withoutLineEnd(earlierHistoryHeader()) || *first == withoutLineEnd(headerBeforeProtocols()))) {
    std::string why;
    auto text = readWholeFile(file, &why);
    if (!text) {
      problem = "cannot read: " + why;
      return Target::Failed;
    }
    if (!replaceFileWhole(file, migratedHistory(*text), problem)) {
      problem = "cannot rewrite under the new header: " + problem;
      return Target::Failed;
    }
    return Target::Use;
  }
  return Target::Foreign;
}

bool appendRows(const fs::path& file, const TableRows& table, std::string& problem) {
  AppendOnlyFile out(file);
  if (!out.isOpen()) {
    problem = out.problem();
    return false;
  }
  std::string data;
  if (out.empty()) {
    data = table.header;
  } else if (auto last = out.lastByte(); last && *last != '\n') {
    // A row cut short by a crash stays on its own line; the new rows start on a fresh one.
    data = "\r\n";
  }
  data += table.rows;
  bool ok = out.append(data);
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
  if (g.study.session.empty()) g.study.session = newSessionId();
  return g.study.session;
}

std::string boardId(Game& g) { return sessionOf(g) + "-" + std::to_string(g.boardNumber); }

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

std::optional<BoardResult> parseHistoryRow(const std::string& line) {
  std::vector<std::string> f = splitCsv(line);
  const int columns = static_cast<int>(f.size());
  if (columns != kColumns && columns != kColumnsBeforeProtocols && columns != kEarlierColumns) return std::nullopt;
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

std::string migratedHistory(const std::string& earlierText) {
  std::string out = historyHeader();
  const std::string protocolPadding(std::size(kProtocolColumns), ',');
  const std::string padding = std::string(",,,,,") + outcome::kCompleted + ",100,,,," + protocolPadding;
  size_t pos = earlierText.find('\n');  // past the old header
  pos = pos == std::string::npos ? earlierText.size() : pos + 1;
  while (pos < earlierText.size()) {
    size_t end = earlierText.find('\n', pos);
    bool whole = end != std::string::npos;
    std::string line = earlierText.substr(pos, whole ? end - pos : std::string::npos);
    pos = whole ? end + 1 : earlierText.size();
    std::string bare = withoutLineEnd(line);
    auto row = parseHistoryRow(bare);
    if (row && row->earlierVersion) out += bare + padding + "\r\n";
    else if (row && splitCsv(bare).size() == static_cast<size_t>(kColumnsBeforeProtocols)) out += bare + protocolPadding + "\r\n";
    else out += line + (whole ? "\n" : "");  // a damaged line is kept as it was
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

bool appendTables(const fs::path& directory, const std::vector<TableRows>& tables,
                  std::vector<std::string>& problems) {
  GameFiles files(directory);
  DirectoryLock lock(directory);
  if (!lock.locked()) {
    for (const TableRows& t : tables)
      problems.push_back((directory / t.name).string() + ": not saved: " + lock.problem());
    return false;
  }
  bool ok = true;
  for (const TableRows& t : tables) {
    if (t.rows.empty()) continue;
    fs::path file = files.resolve(t.name);
    std::string problem;
    Target target = checkTable(file, t.header, t.name == kHistoryFile, problem);
    if (target == Target::Foreign) {
      fs::path instead = foreignFallback(files, t.name);
      warnForeignOnce(file, instead);
      file = instead;
      target = checkTable(file, t.header, false, problem);
      if (target == Target::Foreign) {
        problem = "its first row is not a header this program writes either";
        target = Target::Failed;
      }
    }
    if (target == Target::Failed || !appendRows(file, t, problem)) {
      problems.push_back(file.string() + ": result not saved: " + problem);
      ok = false;
    }
  }
  return ok;
}

std::string newSessionId() { return randomHexDigits(32); }

BoardResult boardResult(Game& g, const std::string& how) {
  BoardResult r;
  Backend& backend = g.m.backend();
  double sinceStart = boardSeconds(g);
  double now = backend.unixSeconds();
  r.started = isoLocalTime(now - sinceStart);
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
    r.block = std::to_string(g.place.block);
    r.blockLabel = g.place.blockLabel;
    r.trial = std::to_string(g.place.trial);
    r.practice = g.place.practice ? "1" : "0";
  }
  return r;
}

namespace {

// The rows go on even when a file refused them: they are the board's record all the same.
void tellRowsWritten(const Game& g, const std::vector<TableRows>& tables) {
  if (!g.study.rowsWritten) return;
  for (const TableRows& t : tables)
    if (!t.rows.empty()) g.study.rowsWritten(t.name, t.header, t.rows);
}

}  // namespace

void recordBoardLayout(Game& g) {
  ++g.boardNumber;
  std::vector<std::string> problems;
  std::string board = boardId(g);
  std::vector<TableRows> tables{{kBoardFile, boardFileHeader(), boardFileRows(g.study, board, g.ButtonTable)}};
  appendTables(g.m.files().directory(), tables, problems);
  warnNotSaved(problems);
  tellRowsWritten(g, tables);
}

void recordBoardEnd(Game& g, const std::string& how) {
  if (!g.boardInPlay) return;
  g.boardInPlay = false;
  double now = boardMillis(g);
  std::string presses;
  std::string board = boardId(g);
  for (PressRecord& p : g.pressLog) {
    if (p.event != "press" && p.msEnd < 0) p.msEnd = now;
    presses += pressLogRow(g.study, board, p);
  }
  g.pressLog.clear();
  std::vector<std::string> problems;
  std::vector<TableRows> tables{{kHistoryFile, historyHeader(), historyRow(boardResult(g, how))},
                                {kPressLogFile, pressLogHeader(), presses}};
  appendTables(g.m.files().directory(), tables, problems);
  warnNotSaved(problems);
  tellRowsWritten(g, tables);
}

}  // namespace zv
