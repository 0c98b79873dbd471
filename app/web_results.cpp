#include "app/web_results.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/host/files.h"
#include "platform/host/line_reader.h"
#include "platform/host/options.h"
#include "platform/host/text.h"
#include "results/history.h"
#include "session/replay.h"
#include "results/tables.h"

namespace zv {

namespace {

namespace fs = std::filesystem;

// The note beside the tables in the download.
constexpr const char* kNoteFile = "apie.txt";

// A static inside the function is built on first use, so the code does not depend on the order in
// which globals are initialised.
std::string& currentParticipant() {
  static std::string code;
  return code;
}

std::optional<std::string> fileText(const fs::path& path) {
  // In one read where it can: a stream's reads cost the page tens of milliseconds for a long history.
  std::string text, problem;
  if (!readFileAtMost(path, std::numeric_limits<size_t>::max(), text, problem)) return std::nullopt;
  return text;
}

bool writeText(const fs::path& path, const std::string& text) {
  std::string problem;
  return replaceFileWhole(path, text, problem);
}

// The table a results file holds ("-nauji" ones included); nullptr for another file.
const Table* tableOfFile(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const Table* t : allTables())
    if (name == t->file || name == foreignFileName(t->file)) return t;
  return nullptr;
}

// The rows of `participant` in a table's text: `out` gets the header and each of them with its
// CRLF, and the count of them is returned. A table whose header names no participant column (or
// "" for the participant) is kept whole; its rows, the lines after the first that hold anything,
// are counted only when `counted` (a long press log need not be read for it).
size_t keepRowsOf(const std::string& text, const std::string& participant, std::string& out, bool counted = false) {
  TextLines lines(text);
  std::string line, value;
  bool terminated = false, tooLong = false;
  ColumnReader reader("participant");
  if (!lines.next(line, terminated, tooLong) || participant.empty() || tooLong || !reader.takeHeader(line)) {
    out = text;
    size_t rows = 0;
    while (counted && lines.next(line, terminated, tooLong))
      if (!line.empty()) ++rows;
    return rows;
  }
  out = line + "\r\n";
  size_t rows = 0;
  while (lines.next(line, terminated, tooLong)) {
    if (tooLong) continue;  // no row of ours: its bytes are not all there to keep
    // A CR before the file's cut end is that row's line end, as a CR LF is.
    if (!terminated && !line.empty() && line.back() == '\r') line.pop_back();
    if (!reader.field(line, value) || value != participant) continue;
    out.append(line).append("\r\n");
    ++rows;
  }
  return rows;
}

}  // namespace

std::vector<std::string> resultTableFiles() {
  std::vector<std::string> names;
  for (const char* table : {kHistoryFile, kPressLogFile, kBoardFile, kPathFile}) {
    std::string name = table;
    names.push_back(name);
    // Cuts the last four characters, so a table's name must end in ".csv": "x.csv" becomes "x",
    // the suffix, then ".csv". Each twin directly follows its own table.
    names.push_back(name.substr(0, name.size() - 4) + kForeignFileSuffix + ".csv");
  }
  return names;
}

void setPageParticipant(const std::string& code) { currentParticipant() = code; }
const std::string& pageParticipant() { return currentParticipant(); }

std::string rowsOfParticipant(const std::string& tableText, const std::string& participant) {
  if (participant.empty()) return tableText;
  std::string out;
  keepRowsOf(tableText, participant, out);
  return out;
}

std::vector<std::string> historyParticipants(const fs::path& gameDirectory) {
  // The page asks on every click of its links: of each row only the one column is read, as a long
  // history's rows hold over a hundred fields each.
  std::vector<std::string> found;
  GameFiles files(gameDirectory);
  for (const std::string& name : {std::string(kHistoryFile), foreignFileName(kHistoryFile)}) {
    FileLines lines(files.resolve(name));
    addColumnValues(lines, "participant", found);
  }
  return found;
}

bool mergeStoredTable(const fs::path& ours, const fs::path& theirs) {
  const Table* table = tableOfFile(ours.filename().string());
  if (!table) return false;
  std::optional<std::string> merged = mergedTable(*table, fileText(ours).value_or(""), fileText(theirs).value_or(""));
  return merged && writeText(ours, *merged);
}

std::string refusedParticipantMessage(const std::string& code) {
  return "Dalyvio kodas \"" + shownText(code) + "\" netinka: jame turi buti nuo 1 iki " + std::to_string(kMaxParticipantLength) +
         " raidziu A-Z ar a-z, skaitmenu 0-9 arba zenklu '-', '_' ir '.', be tarpu. "
         "Pataisykite koda adreso dalyje ?participant= ir atverkite puslapi is naujo.";
}

std::string refusedRecordMessage(const std::string& name) {
  constexpr size_t kSessionDigits = 32;
  const std::string prefix = kRecordPrefix, suffix = kRecordSuffix;
  bool own = name.size() == prefix.size() + kSessionDigits + suffix.size() && name.starts_with(prefix) &&
             name.ends_with(suffix) &&
             std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                         name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                         [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  if (own) return {};
  return "?replay=" + shownText(name.size() > 80 ? name.substr(0, 80) + "..." : name) + ": a record is named " +
         prefix + "<32 hex digits>" + suffix;
}

std::string writeResultsBundle(const fs::path& gameDirectory, const fs::path& folder, const std::string& participant,
                               const std::string& date) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  size_t boards = 0;
  std::string listed;
  GameFiles files(gameDirectory);
  for (const std::string& name : resultTableFiles()) {
    std::optional<std::string> all = fileText(files.resolve(name));
    if (!all) continue;
    std::string text;
    bool history = name == kHistoryFile || name == foreignFileName(kHistoryFile);
    size_t rows = keepRowsOf(*all, participant, text, history);
    if (history) boards += rows;
    if (!writeText(folder / name, text)) return {};
    listed += "  " + name + "\r\n";
  }
  if (boards == 0) {
    fs::remove_all(folder, ec);
    return {};
  }
  // The data dictionary: every column of every table, its type, unit and meaning.
  if (!writeText(folder / kDictionaryFile, dataDictionary())) return {};
  listed += "  " + std::string(kDictionaryFile) + "\r\n";
  std::string who = participant.empty() ? "visi dalyviai" : participant;
  std::string note = "Zorvandeliskas " ZV_VERSION ": rezultatai\r\n"
                     "Dalyvis: " + who + "\r\n"
                     "Data: " + date + "\r\n"
                     "Lentu: " + std::to_string(boards) + "\r\n"
                     "Failai:\r\n" + listed;
  if (!writeText(folder / kNoteFile, note)) return {};
  bool named = !participant.empty() && validParticipant(participant);
  return "rezultatai" + (named ? "-" + participant : std::string()) + "-" + date + ".zip";
}

}  // namespace zv
