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

std::string formatSeconds(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

bool parseLong(const std::string& s, long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(s.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0';
}

bool parseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(out);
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

std::optional<std::string> wholeFile(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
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

enum class Target { Use, Foreign, Failed };

// Whether rows may be appended to `file` under `header`; migrates the earlier history form.
Target checkTable(const fs::path& file, const std::string& header, bool history, std::string& problem) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec)) || !fs::is_regular_file(file, ec) || fs::file_size(file, ec) == 0)
    return Target::Use;  // new, empty, or not a file (appending then says why)
  auto first = firstLine(file);
  if (!first) return Target::Use;
  std::string expected = withoutLineEnd(header);
  if (*first == expected) return Target::Use;
  if (history && (*first == withoutLineEnd(earlierHistoryHeader()) || *first == withoutLineEnd(headerBeforeProtocols()))) {
    auto text = wholeFile(file);
    if (!text) {
      problem = "cannot read: " + std::string(std::strerror(errno));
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
std::string clockText(float seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(seconds));
  return buf;
}

// The running time as the board shows it, "h:mm:ss".
std::string shownText(const int (&hms)[3]) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", hms[0], hms[1], hms[2]);
  return buf;
}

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
  double sinceStart = backend.monotonicSeconds() - g.boardStartMonotonic;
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

void recordBoardLayout(Game& g) {
  ++g.boardNumber;
  std::vector<std::string> problems;
  std::string board = boardId(g);
  appendTables(g.m.files().directory(), {{kBoardFile, boardFileHeader(), boardFileRows(g.study, board, g.ButtonTable)}},
               problems);
  warnNotSaved(problems);
}

void recordBoardEnd(Game& g, const std::string& how) {
  if (!g.boardInPlay) return;
  g.boardInPlay = false;
  double now = msSinceBoardStart(g);
  std::string presses;
  std::string board = boardId(g);
  for (PressRecord& p : g.pressLog) {
    if (p.event != "press" && p.msEnd < 0) p.msEnd = now;
    presses += pressLogRow(g.study, board, p);
  }
  g.pressLog.clear();
  std::vector<std::string> problems;
  appendTables(g.m.files().directory(),
               {{kHistoryFile, historyHeader(), historyRow(boardResult(g, how))}, {kPressLogFile, pressLogHeader(), presses}},
               problems);
  warnNotSaved(problems);
}

}  // namespace zv
