/*
 * Writes played boards either as a text summary or as one pooled CSV or JSON table. For text, the
 * rows are gathered into Statistics and printed by participant once the source has been read; for
 * the tables, each row goes from the reader's callback straight to `out`. The pooled columns,
 * types and fields come from three functions that must agree in order and number, because they are
 * matched by index. In the table formats the notices go to `err`, which keeps `out` parseable, and
 * a failing input sets the status without stopping the ones after it.
 */
#include "results/summary.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "platform/host/diagnostics.h"
#include "platform/host/file_reads.h"
#include "platform/host/files.h"
#include "platform/host/text.h"
#include "results/statistics.h"
#include "results/tables.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

// A line end left on the row would become part of its last field once the row is split.
std::string bare(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

void printTable(const std::map<GroupKey, GroupTotals>& groups, std::ostream& out) {
  // The heading's spacing follows the field widths of the format below, so the two have to change
  // together.
  out << "level  layout  boards     best   median   latest  wrong presses\n";
  for (const auto& [key, group] : groups) {
    Figures f = group.figures();
    out << formatted("%5d  %-6s  %6zu  %7.1f  %7.1f  %7.1f  %13.1f\n", key.first, key.second.c_str(), f.boards, f.best,
                     f.median, f.latest, f.meanWrong);
  }
}

// A trial's board: its try, level and layout, how it ended and what was found.
std::string trialLine(const TrialRow& t, bool markPractice) {
  // A row of the format before attempts were counted has none.
  std::string out = "  trial " + std::to_string(t.trial) + (t.attempt > 0 ? ", attempt " + std::to_string(t.attempt) : "");
  // Marked only when the block's heading does not already say that all of it was practice.
  if (markPractice && t.practice) out += ", practice";
  out += ": level " + std::to_string(t.level) + " " + t.layout + ", " + t.outcome + ", " + std::to_string(t.found) +
         (t.outcome == outcome::kTimeLimit ? " found within the limit" : " found") + ", " +
         formatted("%.1f s", t.totalSeconds);
  if (t.hint) out += ", with the hint key";
  return shownText(out);
}

// Each block as played, with every try of its trials; a block played again (a new run) is listed
// again where it comes.
void printBlocks(const std::vector<TrialRow>& trials, std::ostream& out) {
  out << "Blocks and trials:\n";
  for (size_t i = 0; i < trials.size();) {
    size_t end = i;
    // The first comparison is of a row with itself, so `end` always moves past `i` and the outer
    // loop advances. Only neighbouring rows are joined: blocks 1, 1, 2, 1 give three headings, the
    // last one for block 1 again.
    while (end < trials.size() && trials[end].block == trials[i].block &&
           trials[end].blockLabel == trials[i].blockLabel)
      ++end;
    // The heading carries the practice mark only if every try in the block was practice; in a
    // mixed block the trial lines carry it instead.
    bool allPractice = std::all_of(trials.begin() + static_cast<std::ptrdiff_t>(i),
                                   trials.begin() + static_cast<std::ptrdiff_t>(end),
                                   [](const TrialRow& t) { return t.practice; });
    std::string head = "Block " + std::to_string(trials[i].block);
    if (!trials[i].blockLabel.empty()) head += " \"" + trials[i].blockLabel + "\"";
    out << shownText(head) << (allPractice ? " (practice)" : "") << ":\n";
    for (; i < end; ++i) out << trialLine(trials[i], !allPractice) << "\n";
  }
}

void printParticipant(const ParticipantStats& p, std::ostream& out) {
  for (const std::string& protocol : p.protocols) out << "Protocol " << protocol << "\n";
  // Without a plain board, the line printed names the nearest thing there is: hinted boards first,
  // then practice ones, then none at all. The tables for those kinds follow separately below.
  if (!p.plain.empty()) printTable(p.plain, out);
  else if (!p.hinted.empty()) out << "No board completed without the hint key.\n";
  else if (!p.practice.empty()) out << "No test board completed.\n";
  else out << "No completed boards recorded.\n";
  if (!p.hinted.empty()) {
    out << "Completed with the hint key (never a best time):\n";
    printTable(p.hinted, out);
  }
  if (!p.practice.empty()) {
    out << "Practice boards (never a best time):\n";
    printTable(p.practice, out);
  }
  // Test and practice boards are counted together here, though the statistics keep them apart.
  int unfinished = p.unfinished + p.practiceUnfinished;
  if (unfinished)
    out << unfinished << (unfinished == 1 ? " unfinished board" : " unfinished boards") << " not counted.\n";
  if (!p.trials.empty()) printBlocks(p.trials, out);
}

void printTextSummary(const std::string& from, const HistoryRead& h, const Statistics& stats, std::ostream& out) {
  out << "Results from " << shownText(from) << "\n";
  if (h.foreign) out << "Its first row is not a header this program writes; only the rows it can read are counted.\n";
  if (stats.participants.size() <= 1) {
    // With no participants at all, an empty one stands in, so the summary still says that no
    // completed boards are recorded.
    const ParticipantStats alone = stats.participants.empty() ? ParticipantStats{} : stats.participants.front();
    // A study's participant is named even alone: its summary is handed on as theirs.
    if (!alone.participant.empty() && !alone.trials.empty()) out << "Participant " << alone.participant << ":\n";
    printParticipant(alone, out);
  } else {
    // A section for each participant, in the order they first played.
    for (const ParticipantStats& p : stats.participants) {
      out << (p.participant.empty() ? std::string("Without a participant code:") : "Participant " + p.participant + ":")
          << "\n";
      printParticipant(p, out);
    }
  }
  // Damaged rows are counted for the whole source, not per participant, so they come once after
  // all the sections.
  if (h.damaged) out << h.damaged << (h.damaged == 1 ? " damaged row" : " damaged rows") << " skipped.\n";
}

// The JATOS ids a held run's rows end in.
const char* const kJatosColumns[] = {"jatos_worker_id", "jatos_study_result_id", "jatos_component_result_id"};

// The pooled table's columns: the directory, the history's own, whether the hint key was used,
// and the JATOS ids when a run of a results archive is among them.
std::vector<std::string> pooledColumns(bool jatos) {
  // The order set here is the one pooledTypes and pooledFields have to follow; a column added here
  // needs its type and its field at the same place in both.
  std::vector<std::string> columns = {"directory"};
  for (std::string& c : historyTable().names()) columns.push_back(std::move(c));
  columns.push_back("hint_used");
  if (jatos) columns.insert(columns.end(), std::begin(kJatosColumns), std::end(kJatosColumns));
  return columns;
}

std::vector<ColumnType> pooledTypes(bool jatos) {
  std::vector<ColumnType> types = {ColumnType::Text};
  // A column that repeats stands for several fields and needs its type once for each: a repeat of
  // 3 adds three types. A repeat of 0 still means one column, hence the minimum of 1.
  for (const Column& c : historyTable().columns)
    for (int n = 0; n < std::max(1, c.repeat); ++n) types.push_back(c.type);
  types.push_back(ColumnType::Flag);
  // A worker id is a number JATOS gives; a text would do for one it did not.
  if (jatos) types.insert(types.end(), {ColumnType::Integer, ColumnType::Integer, ColumnType::Integer});
  return types;
}

// `held` is null for a board read from a directory's files. Its JATOS fields are then left empty
// but still added whenever `jatos` is set, so that each row is as long as the header.
std::vector<std::string> pooledFields(const std::string& where, const BoardResult& b, const HeldResults* held,
                                      bool jatos) {
  std::vector<std::string> fields = {where};
  // The board is written out again as a history row and split, which puts its fields in this
  // program's own column order whatever the order in the file it was read from.
  for (std::string& f : splitCsv(bare(historyRow(b)))) fields.push_back(std::move(f));
  fields.push_back(b.hintNumbers.empty() ? "false" : "true");
  if (jatos) {
    fields.push_back(held ? held->jatosWorker : "");
    fields.push_back(held ? held->jatosStudyResult : "");
    fields.push_back(held ? held->jatosComponentResult : "");
  }
  return fields;
}

}  // namespace

// Only the ids that are present are listed: worker 12 and study result 34 add " (JATOS worker 12,
// study result 34)" to the place. With no ids the place stands alone, without brackets.
std::string describedRun(const HeldResults& h) {
  std::vector<std::string> ids;
  if (!h.jatosWorker.empty()) ids.push_back("JATOS worker " + h.jatosWorker);
  if (!h.jatosStudyResult.empty()) ids.push_back("study result " + h.jatosStudyResult);
  if (!h.jatosComponentResult.empty()) ids.push_back("component result " + h.jatosComponentResult);
  std::string out = h.where;
  for (size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : " (") + ids[i];
  return ids.empty() ? out : out + ")";
}

namespace {

// A JSON string: every byte that is not part of valid UTF-8 becomes U+FFFD.
std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7F) {
        out += formatted("\\u%04x", c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // Counts the lead byte and the continuation bytes after it, up to four in all and never past
    // the end of the string.
    size_t length = 1;
    while (length < 4 && i + length < s.size() && (static_cast<unsigned char>(s[i + length]) & 0xC0) == 0x80) ++length;
    // The longest run that is one valid character, else one byte replaced.
    bool valid = false;
    // A length of 1 skips this loop, so a lone lead byte or a stray continuation byte is replaced
    // below.
    for (size_t k = std::min<size_t>(length, 4); k >= 2 && !valid; --k)
      if (cleanText(s.substr(i, k))) {
        out += s.substr(i, k);
        i += k;
        valid = true;
      }
    if (!valid) {
      // Only one byte is stepped over, so the next one is tried afresh. The bytes E2 82 41 give
      // two replacement characters and then "A", without losing the letter.
      out += "\\ufffd";
      ++i;
    }
  }
  return out + "\"";
}

std::string jsonValue(ColumnType type, const std::string& v) {
  // An empty field is null whatever its type, so an absent text is null too and not "".
  if (v.empty()) return "null";
  switch (type) {
    case ColumnType::Integer:
    // Numbers go out unquoted, exactly as the field spells them.
    case ColumnType::Decimal: return v;
    case ColumnType::Flag: return v == "1" || v == "true" ? "true" : "false";
    // The field holds numbers parted by blanks, and doubled or trailing blanks are passed over: "3
    // 17 " becomes [3, 17].
    case ColumnType::Numbers: {
      std::string out = "[";
      size_t at = 0;
      bool first = true;
      while (at < v.size()) {
        size_t blank = v.find(' ', at);
        std::string item = v.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
        at = blank == std::string::npos ? v.size() : blank + 1;
        if (item.empty()) continue;
        out += (first ? "" : ", ") + item;
        first = false;
      }
      return out + "]";
    }
    default: return jsonString(v);
  }
}

// The three lists are read by the same index, and `columns` sets the length, so the other two must
// be at least as long.
void printJsonRecord(const std::vector<std::string>& columns, const std::vector<ColumnType>& types,
                     const std::vector<std::string>& fields, std::ostream& out) {
  out << "{";
  for (size_t i = 0; i < columns.size(); ++i)
    out << (i ? ", " : "") << jsonString(columns[i]) << ": " << jsonValue(types[i], fields[i]);
  out << "}";
}

// The history file read whole into its statistics.
struct FileSummary {
  HistoryRead read;
  Statistics stats;
};

FileSummary summarise(const fs::path& file) {
  FileSummary s;
  // The boards are added while the file is being read, so the caller has to look at `read.exists`
  // and `read.problem` before it relies on the statistics.
  s.read = readHistoryFile(file, [&](BoardResult&& b) { s.stats.add(b); });
  return s;
}

}  // namespace

int printResultsSummary(const fs::path& file, std::ostream& out, std::ostream& err) {
  FileSummary s = summarise(file);
  // A history that does not exist yet is an ordinary state and returns 0; one that exists but
  // cannot be read returns 1.
  if (!s.read.exists) {
    out << "No results yet: " << shownText(file.string()) << " does not exist.\n";
    return 0;
  }
  if (!s.read.problem.empty()) {
    err << "zorvandeliskas: " << shownText(file.string()) << ": cannot read: " << s.read.problem << "\n";
    return 1;
  }
  printTextSummary(file.string(), s.read, s.stats, out);
  return 0;
}

int printResults(const std::vector<fs::path>& directories, ResultsFormat format, std::ostream& out,
                 std::ostream& err) {
  std::vector<ResultsInput> inputs;
  // Plain directories hold no archive run, so a table made this way has no JATOS columns.
  for (const fs::path& dir : directories) inputs.push_back({dir, std::nullopt});
  return printResults(inputs, format, out, err);
}

int printResults(const std::vector<ResultsInput>& inputs, ResultsFormat format, std::ostream& out,
                 std::ostream& err) {
  int status = 0;
  // Settled over all the inputs before anything is written, because the CSV header goes out once
  // and every later row must have its columns, including rows from inputs without a held run.
  const bool jatos = std::any_of(inputs.begin(), inputs.end(), [](const ResultsInput& i) { return i.held.has_value(); });
  const std::vector<std::string> columns = pooledColumns(jatos);
  const std::vector<ColumnType> types = pooledTypes(jatos);
  if (format == ResultsFormat::Csv) out << csvRow(columns);
  if (format == ResultsFormat::Json) out << "[";
  bool firstRecord = true;
  bool firstDirectory = true;
  // Reached only for CSV and JSON: the text branches below continue to the next input before they
  // would call it.
  auto record = [&](const std::string& where, const BoardResult& b, const HeldResults* held) {
    std::vector<std::string> fields = pooledFields(where, b, held, jatos);
    if (format == ResultsFormat::Csv) {
      out << csvRow(fields);
    } else {
      // The separator goes before a record, since while streaming nobody knows which one is the
      // last. The first record gets just a line break after the opening bracket.
      out << (firstRecord ? "\n" : ",\n");
      printJsonRecord(columns, types, fields, out);
    }
    firstRecord = false;
  };
  for (const ResultsInput& input : inputs) {
    if (input.held) {
      const HeldResults& held = *input.held;
      // A held run's history is already in memory, so it is read from text and has no missing or
      // unreadable file to report.
      TextLines lines(held.history);
      if (format == ResultsFormat::Text) {
        // The blank line parts two sections and so is left out before the first. An input that is
        // not a directory never gets this far and leaves no gap.
        if (!firstDirectory) out << "\n";
        firstDirectory = false;
        Statistics stats;
        HistoryRead h = readHistory(lines, [&](BoardResult&& b) { stats.add(b); });
        printTextSummary(describedRun(held), h, stats, out);
        continue;
      }
      HistoryRead h = readHistory(lines, [&](BoardResult&& b) { record(held.where, b, &held); });
      if (h.foreign) err << "zorvandeliskas: " << shownText(held.where) << ": its history's first row is not a header this program writes\n";
      if (h.damaged) err << "zorvandeliskas: " << shownText(held.where) << ": " << h.damaged << " damaged rows skipped\n";
      continue;
    }
    const fs::path& dir = input.directory;
    if (!isDirectory(dir)) {
      err << "zorvandeliskas: " << shownText(dir.string()) << ": not a directory\n";
      // The failure is kept for the exit status while the remaining inputs are still printed.
      status = 1;
      continue;
    }
    std::vector<fs::path> files = historyFiles(dir);
    if (format == ResultsFormat::Text) {
      if (!firstDirectory) out << "\n";
      firstDirectory = false;
      if (files.empty()) {
        out << "No results yet: " << shownText(GameFiles(dir).resolve(kHistoryFile).string()) << " does not exist.\n";
        continue;
      }
      // Taking the maximum keeps an earlier failure from being cleared by a later file that reads
      // well.
      for (const fs::path& f : files) status = std::max(status, printResultsSummary(f, out, err));
      continue;
    }
    // A directory without results is mentioned but leaves the status alone, as in the text format.
    if (files.empty()) err << "zorvandeliskas: " << shownText(dir.string()) << ": no results yet\n";
    for (const fs::path& f : files) {
      HistoryRead h = readHistoryFile(f, [&](BoardResult&& b) { record(dir.string(), b, nullptr); });
      // Rows are written as they are read, so any that came before a failure stay in the output,
      // and only the message and the status tell of it.
      if (!h.problem.empty()) {
        err << "zorvandeliskas: " << shownText(f.string()) << ": cannot read: " << h.problem << "\n";
        status = 1;
        continue;
      }
      if (h.foreign) err << "zorvandeliskas: " << shownText(f.string()) << ": its first row is not a header this program writes\n";
      if (h.damaged) err << "zorvandeliskas: " << shownText(f.string()) << ": " << h.damaged << " damaged rows skipped\n";
    }
  }
  // With no records the array closes on the same line, giving "[]"; otherwise the bracket goes on
  // a line of its own.
  if (format == ResultsFormat::Json) out << (firstRecord ? "]\n" : "\n]\n");
  return status;
}

}  // namespace zv
