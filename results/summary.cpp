#include "results/summary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>

#include "platform/host/files.h"
#include "results/history.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

std::string bare(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

struct HistoryRead {
  bool exists = false;
  bool readable = true;
  std::string problem;
  bool foreignHeader = false;
  std::vector<BoardResult> boards;  // in file order
  int damaged = 0;
};

HistoryRead readHistory(const fs::path& file) {
  HistoryRead h;
  // Only a regular file is read: a FIFO would never end, a device never stop.
  LineReader in(file);
  h.exists = !in.missing();
  if (!in.isOpen()) {
    h.readable = !h.exists;
    if (h.exists) h.problem = in.problem();
    return h;
  }
  const std::string current = bare(historyHeader()), earlier = bare(earlierHistoryHeader()),
                    beforeProtocols = bare(headerBeforeProtocols());
  std::string line;
  bool first = true;
  HistoryForm form = HistoryForm::Any;
  while (in.next(line)) {
    std::string b = bare(line);
    bool wasFirst = first;
    first = false;
    if (wasFirst && b == current) form = HistoryForm::Current;
    if (wasFirst && (b == earlier || b == beforeProtocols)) form = HistoryForm::Earlier;
    if (b.empty() || b == current || b == earlier || b == beforeProtocols) continue;
    auto row = parseHistoryRow(b, form);
    if (row) {
      h.boards.push_back(std::move(*row));
    } else if (wasFirst) {
      h.foreignHeader = true;
    } else {
      ++h.damaged;
    }
  }
  if (!in.problem().empty()) {
    h.readable = false;
    h.problem = in.problem();
  }
  return h;
}

bool completedClean(const BoardResult& b) { return b.outcome == outcome::kCompleted && b.hintNumbers.empty(); }
bool completedWithHint(const BoardResult& b) { return b.outcome == outcome::kCompleted && !b.hintNumbers.empty(); }

void printTable(const std::vector<const BoardResult*>& boards, std::ostream& out) {
  struct Group {
    std::vector<double> totals;  // in file order
    long long wrong = 0;
  };
  std::map<std::pair<int, std::string>, Group> groups;
  for (const BoardResult* b : boards) {
    Group& gr = groups[{b->level, b->layout}];
    gr.totals.push_back(b->totalSeconds);
    gr.wrong += b->wrongPresses;
  }
  out << "level  layout  boards     best   median   latest  wrong presses\n";
  char buf[160];
  for (const auto& [key, gr] : groups) {
    std::vector<double> sorted = gr.totals;
    std::sort(sorted.begin(), sorted.end());
    size_t n = sorted.size();
    double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    std::snprintf(buf, sizeof buf, "%5d  %-6s  %6zu  %7.1f  %7.1f  %7.1f  %13.1f\n", key.first, key.second.c_str(), n,
                  sorted.front(), median, gr.totals.back(), static_cast<double>(gr.wrong) / static_cast<double>(n));
    out << buf;
  }
}

void printTextSummary(const fs::path& file, const HistoryRead& h, std::ostream& out) {
  out << "Results from " << file.string() << "\n";
  if (h.foreignHeader)
    out << "Its first row is not a header this program writes; only the rows it can read are counted.\n";
  std::vector<const BoardResult*> clean, hinted;
  int unfinished = 0;
  for (const BoardResult& b : h.boards) {
    if (completedClean(b)) clean.push_back(&b);
    else if (completedWithHint(b)) hinted.push_back(&b);
    else ++unfinished;
  }
  if (clean.empty()) out << "No completed boards recorded.\n";
  else printTable(clean, out);
  if (!hinted.empty()) {
    out << "Completed with the hint key (never a best time):\n";
    printTable(hinted, out);
  }
  if (unfinished)
    out << unfinished << (unfinished == 1 ? " unfinished board" : " unfinished boards") << " not counted.\n";
  if (h.damaged) out << h.damaged << (h.damaged == 1 ? " damaged row" : " damaged rows") << " skipped.\n";
}

// The pooled table's columns: the directory, the history's own, whether the hint key was used.
std::vector<std::string> pooledColumns() {
  std::vector<std::string> columns = {"directory"};
  for (std::string& c : splitCsv(bare(historyHeader()))) columns.push_back(std::move(c));
  columns.push_back("hint_used");
  return columns;
}

std::vector<std::string> pooledFields(const fs::path& dir, const BoardResult& b) {
  std::vector<std::string> fields = {dir.string()};
  for (std::string& f : splitCsv(bare(historyRow(b)))) fields.push_back(std::move(f));
  fields.push_back(b.hintNumbers.empty() ? "false" : "true");
  return fields;
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool isNumberColumn(const std::string& c) {
  return c == "level" || c == "total_seconds" || c == "wrong_presses" || c == "found" || c.rfind("ms_", 0) == 0;
}

void printJsonRecord(const std::vector<std::string>& columns, const std::vector<std::string>& fields,
                     std::ostream& out) {
  out << "{";
  for (size_t i = 0; i < columns.size(); ++i) {
    out << (i ? ", " : "") << jsonString(columns[i]) << ": ";
    const std::string& v = fields[i];
    if (columns[i] == "hint_used") out << v;
    else if (v.empty() && columns[i] != "hint_numbers") out << "null";
    else if (isNumberColumn(columns[i])) out << v;
    else out << jsonString(v);
  }
  out << "}";
}

// The history files of a game directory: the table, and the one beside it that takes the rows
// when the table's header is foreign.
std::vector<fs::path> historyFiles(const fs::path& dir) {
  GameFiles files(dir);
  std::vector<fs::path> found;
  std::error_code ec;
  fs::path main = files.resolve(kHistoryFile);
  if (fs::exists(main, ec)) found.push_back(main);
  fs::path beside = files.resolve(std::string("rezultatai") + kForeignFileSuffix + ".csv");
  if (fs::exists(beside, ec)) found.push_back(beside);
  return found;
}

}  // namespace

int printResultsSummary(const fs::path& file, std::ostream& out, std::ostream& err) {
  HistoryRead h = readHistory(file);
  if (!h.exists) {
    out << "No results yet: " << file.string() << " does not exist.\n";
    return 0;
  }
  if (!h.readable) {
    err << "zorvandeliskas: " << file.string() << ": cannot read: " << h.problem << "\n";
    return 1;
  }
  printTextSummary(file, h, out);
  return 0;
}

int printResults(const std::vector<fs::path>& directories, ResultsFormat format, std::ostream& out,
                 std::ostream& err) {
  int status = 0;
  const std::vector<std::string> columns = pooledColumns();
  if (format == ResultsFormat::Csv) {
    for (size_t i = 0; i < columns.size(); ++i) out << (i ? "," : "") << csvField(columns[i]);
    out << "\r\n";
  }
  if (format == ResultsFormat::Json) out << "[";
  bool firstRecord = true;
  bool firstDirectory = true;
  for (const fs::path& dir : directories) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      err << "zorvandeliskas: " << dir.string() << ": not a directory\n";
      status = 1;
      continue;
    }
    std::vector<fs::path> files = historyFiles(dir);
    if (format == ResultsFormat::Text) {
      if (!firstDirectory) out << "\n";
      firstDirectory = false;
      if (files.empty()) {
        out << "No results yet: " << GameFiles(dir).resolve(kHistoryFile).string() << " does not exist.\n";
        continue;
      }
      for (const fs::path& f : files) status = std::max(status, printResultsSummary(f, out, err));
      continue;
    }
    if (files.empty()) err << "zorvandeliskas: " << dir.string() << ": no results yet\n";
    for (const fs::path& f : files) {
      HistoryRead h = readHistory(f);
      if (!h.readable) {
        err << "zorvandeliskas: " << f.string() << ": cannot read: " << h.problem << "\n";
        status = 1;
        continue;
      }
      if (h.foreignHeader)
        err << "zorvandeliskas: " << f.string() << ": its first row is not a header this program writes\n";
      if (h.damaged) err << "zorvandeliskas: " << f.string() << ": " << h.damaged << " damaged rows skipped\n";
      for (const BoardResult& b : h.boards) {
        std::vector<std::string> fields = pooledFields(dir, b);
        if (format == ResultsFormat::Csv) {
          for (size_t i = 0; i < fields.size(); ++i) out << (i ? "," : "") << csvField(fields[i]);
          out << "\r\n";
        } else {
          out << (firstRecord ? "\n" : ",\n");
          printJsonRecord(columns, fields, out);
        }
        firstRecord = false;
      }
    }
  }
  if (format == ResultsFormat::Json) out << (firstRecord ? "]\n" : "\n]\n");
  return status;
}

}  // namespace zv
