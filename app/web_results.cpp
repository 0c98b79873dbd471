#include "app/web_results.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/host/files.h"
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

std::string& currentParticipant() {
  static std::string code;
  return code;
}

std::string fileText(const fs::path& path) {
  // In one read where it can: a stream's reads cost the page tens of milliseconds for a long history.
  std::string text, problem;
  if (!readFileAtMost(path, std::numeric_limits<size_t>::max(), text, problem)) return {};
  return text;
}

bool writeText(const fs::path& path, const std::string& text) {
  std::string problem;
  return replaceFileWhole(path, text, problem);
}

// The table's lines, each without its line end; a last line without one counts too.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The file in `dir` named `name` without regard to case, as the game directory matches names.
std::optional<fs::path> findFile(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  };
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (lower(entry.path().filename().string()) == lower(name) && entry.is_regular_file(ec)) return entry.path();
  }
  return std::nullopt;
}

size_t dataRows(const std::string& tableText) {
  auto lines = linesOf(tableText);
  return static_cast<size_t>(std::count_if(lines.begin() + (lines.empty() ? 0 : 1), lines.end(),
                                           [](const std::string& l) { return !l.empty(); }));
}

}  // namespace

std::vector<std::string> resultTableFiles() {
  std::vector<std::string> names;
  for (const char* table : {kHistoryFile, kPressLogFile, kBoardFile, kPathFile}) {
    std::string name = table;
    names.push_back(name);
    names.push_back(name.substr(0, name.size() - 4) + kForeignFileSuffix + ".csv");
  }
  return names;
}

void setPageParticipant(const std::string& code) { currentParticipant() = code; }
const std::string& pageParticipant() { return currentParticipant(); }

std::string rowsOfParticipant(const std::string& tableText, const std::string& participant) {
  if (participant.empty()) return tableText;
  auto lines = linesOf(tableText);
  if (lines.empty()) return tableText;
  auto header = splitCsv(lines[0]);
  auto column = std::find(header.begin(), header.end(), "participant");
  if (column == header.end()) return tableText;
  size_t index = static_cast<size_t>(column - header.begin());
  std::string out = lines[0] + "\r\n";
  for (size_t i = 1; i < lines.size(); ++i) {
    auto fields = splitCsv(lines[i]);
    if (index < fields.size() && fields[index] == participant) out += lines[i] + "\r\n";
  }
  return out;
}

std::vector<std::string> historyParticipants(const fs::path& gameDirectory) {
  // The page asks on every click of its links: only the one column is taken out of each row, as
  // a long history's rows hold over a hundred fields each.
  std::vector<std::string> found;
  std::vector<std::string> fields;
  for (const std::string& name : {std::string(kHistoryFile), resultTableFiles()[1]}) {
    auto file = findFile(gameDirectory, name);
    if (!file) continue;
    std::string text = fileText(*file);
    std::string_view all(text);
    size_t pos = 0;
    std::optional<size_t> index;
    while (pos < all.size()) {
      size_t end = all.find('\n', pos);
      std::string_view line = all.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
      pos = end == std::string_view::npos ? all.size() : end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::string_view field;
      if (line.find('"') == std::string_view::npos) {
        if (!index) {
          fields = splitCsv(std::string(line));
          auto column = std::find(fields.begin(), fields.end(), "participant");
          if (column == fields.end()) break;
          index = static_cast<size_t>(column - fields.begin());
          continue;
        }
        size_t at = 0;
        for (size_t n = 0; n < *index && at != std::string_view::npos; ++n) {
          at = line.find(',', at);
          if (at != std::string_view::npos) ++at;
        }
        if (at == std::string_view::npos) continue;
        field = line.substr(at, line.find(',', at) - at);
      } else {
        splitCsvChecked(line, fields);
        if (!index) {
          auto column = std::find(fields.begin(), fields.end(), "participant");
          if (column == fields.end()) break;
          index = static_cast<size_t>(column - fields.begin());
          continue;
        }
        if (*index >= fields.size()) continue;
        field = fields[*index];
      }
      if (field.empty()) continue;
      if (std::find(found.begin(), found.end(), field) == found.end()) found.emplace_back(field);
    }
  }
  return found;
}

bool mergeStoredTable(const fs::path& ours, const fs::path& theirs) {
  std::string name = ours.filename().string();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const Table* table = nullptr;
  for (const Table* t : allTables())
    if (name == t->file || name == foreignFileName(t->file)) table = t;
  if (!table) return false;
  std::optional<std::string> merged = mergedTable(*table, fileText(ours), fileText(theirs));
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
  for (const std::string& name : resultTableFiles()) {
    auto file = findFile(gameDirectory, name);
    if (!file) continue;
    std::string text = rowsOfParticipant(fileText(*file), participant);
    if (name == kHistoryFile || name == resultTableFiles()[1]) boards += dataRows(text);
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
