#include "results/report_data.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "platform/host/diagnostics.h"
#include "platform/host/files.h"

namespace zv {

namespace {

// The history's columns in the order the game writes them; a row longer than an older header
// takes its extra columns' names from here.
const std::vector<std::string>& historyColumns() {
  static const std::vector<std::string> columns = [] {
    std::string h = historyHeader();
    return splitCsv(h.substr(0, h.size() - 2));
  }();
  return columns;
}
constexpr size_t kBaseColumns = 106;  // started ... ms_100

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

struct Columns {
  std::map<std::string, size_t> at;
  std::vector<std::string> names;

  explicit Columns(std::vector<std::string> header) : names(std::move(header)) {
    for (size_t i = 0; i < names.size(); ++i) at.emplace(names[i], i);
  }
  std::optional<size_t> find(const std::string& name) const {
    auto it = at.find(name);
    if (it == at.end()) return std::nullopt;
    return it->second;
  }
};

// A header that is the start of the full column list: a longer row is read with the full list.
bool isPrefixOfFullList(const std::vector<std::string>& header) {
  const auto& full = historyColumns();
  if (header.size() > full.size()) return false;
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i] != full[i]) return false;
  return true;
}

bool parseInt(const std::string& s, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < -100000 || v > 100000) return false;
  out = static_cast<int>(v);
  return true;
}

std::string readWhole(const std::filesystem::path& path, bool& found) {
  // Only a regular file is read: a FIFO would never end, a device never stop.
  std::string problem;
  bool missing = false;
  auto text = readRegularFile(path, problem, &missing);
  found = !missing;
  if (missing) return {};
  if (!text) throw FileError(path.string(), "cannot read: " + problem);
  return std::move(*text);
}

}  // namespace

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
void readHistoryText(const std::string& text, ReportData& data) {
  std::vector<std::string> rows = lines(text);
  if (rows.empty()) return;
  size_t first = 0;
  std::vector<std::string> header = splitCsv(rows[0]);
  if (std::find(header.begin(), header.end(), "started") != header.end()) {
    first = 1;
  } else {
    header.assign(historyColumns().begin(), historyColumns().begin() + kBaseColumns);  // no header: the first version
  }
  const bool extendable = isPrefixOfFullList(header);
  Columns columns(header);
  Columns full(historyColumns());

  for (size_t r = first; r < rows.size(); ++r) {
    std::vector<std::string> f = splitCsv(rows[r]);
    const Columns* names = &columns;
    if (f.size() != header.size()) {
      if (!extendable || f.size() < header.size() || f.size() > historyColumns().size()) {
        ++data.damaged;
        continue;
      }
      names = &full;
    }
    auto field = [&](const std::string& name) -> std::string {
      auto i = names->find(name);
      return i && *i < f.size() ? f[*i] : std::string();
    };
    std::string outcome = field("outcome");
    if (!outcome.empty() && outcome != "completed") {
      ++data.unfinished;
      continue;
    }
    // The base columns go through the history's own row reader, in their written order.
    std::string base;
    bool complete = true;
    for (size_t c = 0; c < kBaseColumns; ++c) {
      const std::string& name = historyColumns()[c];
      if (!names->find(name)) complete = false;
      base += (c ? "," : "") + csvField(field(name));
    }
    auto parsed = complete ? parseHistoryRow(base) : std::nullopt;
    if (!parsed) {
      ++data.damaged;
      continue;
    }
    data.completed.push_back({std::move(*parsed), field("board")});
  }
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

void readBoardFileText(const std::string& text, ReportData& data) {
  std::vector<std::string> rows = lines(text);
  if (rows.empty()) return;
  Columns columns(splitCsv(rows[0]));
  const char* needed[] = {"board", "number", "x1", "y1", "x2", "y2"};
  for (const char* name : needed)
    if (!columns.find(name)) return;  // not a board file
  std::map<std::string, std::pair<BoardLayout, std::set<int>>> seen;
  for (size_t r = 1; r < rows.size(); ++r) {
    std::vector<std::string> f = splitCsv(rows[r]);
    if (f.size() != columns.names.size()) continue;
    auto at = [&](const char* name) { return f[*columns.find(name)]; };
    int number = 0;
    ButtonRect b;
    if (!parseInt(at("number"), number) || number < 1 || number > 100 || !parseInt(at("x1"), b.x1) ||
        !parseInt(at("y1"), b.y1) || !parseInt(at("x2"), b.x2) || !parseInt(at("y2"), b.y2) || at("board").empty())
      continue;
    auto& entry = seen[at("board")];
    entry.first[static_cast<size_t>(number - 1)] = b;
    entry.second.insert(number);
  }
  for (auto& [board, entry] : seen)
    if (entry.second.size() == 100) data.layouts[board] = entry.first;
}

void readPressLogText(const std::string& text, ReportData& data) {
  std::vector<std::string> rows = lines(text);
  if (rows.empty()) return;
  Columns columns(splitCsv(rows[0]));
  for (const char* name : {"board", "event", "sought", "result", "clock_s", "clock_shown"})
    if (!columns.find(name)) return;  // a log of an older form
  std::map<std::string, std::pair<BoardClock, std::set<int>>> seen;
  for (size_t r = 1; r < rows.size(); ++r) {
    std::vector<std::string> f = splitCsv(rows[r]);
    if (f.size() != columns.names.size()) continue;
    auto at = [&](const char* name) { return f[*columns.find(name)]; };
    if (at("event") != "press" || (at("result") != "found" && at("result") != "hint")) continue;
    int number = 0;
    if (!parseInt(at("sought"), number) || number < 1 || number > 100 || at("board").empty()) continue;
    char* end = nullptr;
    std::string clock = at("clock_s");
    float seconds = std::strtof(clock.c_str(), &end);
    if (clock.empty() || *end != '\0') continue;
    auto& entry = seen[at("board")];
    entry.first.found[static_cast<size_t>(number)] = seconds;
    entry.second.insert(number);
    if (number == 100 && std::sscanf(at("clock_shown").c_str(), "%d:%d:%d", &entry.first.shown[0],
                                     &entry.first.shown[1], &entry.first.shown[2]) != 3)
      entry.second.erase(number);
  }
  for (auto& [board, entry] : seen)
    if (entry.second.size() == 100) data.clocks[board] = entry.first;
}

ReportData readReportData(const std::filesystem::path& gameDirectory) {
  GameFiles files(gameDirectory);
  ReportData data;
  std::string history = readWhole(files.resolve(kHistoryFile), data.historyFound);
  readHistoryText(history, data);
  bool boardFileFound = false;
  std::string boards = readWhole(files.resolve(kBoardFile), boardFileFound);
  readBoardFileText(boards, data);
  bool pressLogFound = false;
  readPressLogText(readWhole(files.resolve(kPressLogFile), pressLogFound), data);
  return data;
}

}  // namespace zv
