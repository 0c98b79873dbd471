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
  if (history && isEarlierHistoryHeader(*first)) {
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
  // The game clock is the time of day, so past a day of play its elapsed time has wrapped; the
  // monotonic clock gives the whole days.
  double measured = r.found == kLastNumber && how == outcome::kCompleted ? g.findMillis[kLastNumber] / 1000.0 : sinceStart;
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
  double now = msSinceBoardStart(g);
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
