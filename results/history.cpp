#include "results/history.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "platform/diagnostics.h"
#include "platform/files.h"

namespace zv {

namespace {

constexpr int kFixedColumns = 6;
constexpr int kColumns = kFixedColumns + kLastNumber;

std::string formatSeconds(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// Splits one CSV line (RFC 4180 quoting understood, though our own rows never need it).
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

}  // namespace

std::string historyHeader() {
  std::string h = "started,level,layout,total_seconds,wrong_presses,hint_numbers";
  for (int n = kFirstNumber; n <= kLastNumber; ++n) h += ",ms_" + std::to_string(n);
  return h + "\r\n";
}

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
std::string historyRow(const BoardResult& r) {
  std::string row = r.started + "," + std::to_string(r.level) + "," + r.layout + "," +
                    formatSeconds(r.totalSeconds) + "," + std::to_string(r.wrongPresses) + ",";
  for (size_t i = 0; i < r.hintNumbers.size(); ++i) row += (i ? " " : "") + std::to_string(r.hintNumbers[i]);
  for (long long ms : r.findMillis) row += "," + std::to_string(ms);
  return row + "\r\n";
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

std::optional<BoardResult> parseHistoryRow(const std::string& line) {
  std::vector<std::string> f = splitCsv(line);
  if (static_cast<int>(f.size()) != kColumns) return std::nullopt;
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
  for (int n = 0; n < kLastNumber; ++n)
    if (!parseLong(f[kFixedColumns + n], r.findMillis[n])) return std::nullopt;
  return r;
}

bool appendHistory(const std::filesystem::path& file, const BoardResult& result, std::string& problem) {
  AppendOnlyFile history(file);
  if (!history.isOpen()) {
    problem = history.problem();
    return false;
  }
  std::string data;
  if (history.empty()) {
    data = historyHeader();
  } else if (auto last = history.lastByte(); last && *last != '\n') {
    // A row cut short by a crash stays on its own line; the new row starts on a fresh one.
    data = "\r\n";
  }
  data += historyRow(result);
  bool ok = history.append(data);
  if (!ok) problem = history.problem();
  if (!history.close() && ok) {
    ok = false;
    problem = history.problem();
  }
  return ok;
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

BoardResult completedBoard(Game& g) {
  BoardResult r;
  double sinceStart = g.m.monotonicSeconds() - g.boardStartMonotonic;
  r.started = isoLocalTime(g.m.unixSeconds() - sinceStart);
  r.level = g.level;
  r.layout = g.layoutMode == 1 ? "spiral" : "split";
  r.totalSeconds = g.FoundTimes[kLastNumber];
  r.wrongPresses = g.wrongPresses;
  r.hintNumbers = g.hintFinds;
  for (int n = kFirstNumber; n <= kLastNumber; ++n) r.findMillis[n - 1] = std::llround(g.findMillis[n]);
  return r;
}

void recordCompletedBoard(Game& g) {
  std::filesystem::path file = g.m.files().resolve(kHistoryFile);
  std::string problem;
  if (!appendHistory(file, completedBoard(g), problem))
    std::cerr << "zorvandeliskas: warning: " << file.string() << ": result not saved: " << problem << "\n";
}

int printResultsSummary(const std::filesystem::path& file, std::ostream& out, std::ostream& err) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (!std::filesystem::exists(file)) {
      out << "No results yet: " << file.string() << " does not exist.\n";
      return 0;
    }
    err << "zorvandeliskas: " << file.string() << ": cannot read: " << std::strerror(errno) << "\n";
    return 1;
  }
  struct Group {
    std::vector<double> totals;  // in file order
    long long wrong = 0;
  };
  std::map<std::pair<int, std::string>, Group> groups;
  std::string line;
  int damaged = 0;
  bool first = true;
  while (std::getline(in, line)) {
    if (first) {
      first = false;
      if (line.rfind("started,", 0) == 0) continue;
    }
    if (line.empty() || line == "\r") continue;
    auto row = parseHistoryRow(line);
    if (!row) {
      ++damaged;
      continue;
    }
    Group& gr = groups[{row->level, row->layout}];
    gr.totals.push_back(row->totalSeconds);
    gr.wrong += row->wrongPresses;
  }
  out << "Results from " << file.string() << "\n";
  if (groups.empty()) out << "No completed boards recorded.\n";
  else out << "level  layout  boards     best   median   latest  wrong presses\n";
  char buf[160];
  for (const auto& [key, gr] : groups) {
    std::vector<double> sorted = gr.totals;
    std::sort(sorted.begin(), sorted.end());
    size_t n = sorted.size();
    double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::snprintf(buf, sizeof buf, "%5d  %-6s  %6zu  %7.1f  %7.1f  %7.1f  %13.1f\n", key.first,
                  key.second.c_str(), n, sorted.front(), median, gr.totals.back(),
                  static_cast<double>(gr.wrong) / static_cast<double>(n));
    out << buf;
  }
  if (damaged) out << damaged << (damaged == 1 ? " damaged row" : " damaged rows") << " skipped.\n";
  return 0;
}

}  // namespace zv
