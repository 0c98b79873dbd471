/*
 * Turns the results tables of one or more game directories into the files of a dataset, held in
 * memory as a map from path to text. exportSourceOf reads a directory's tables whole;
 * psychDsDataset then groups their rows by study, participant and table, and writes one CSV per
 * group, a mapping file and a JSON description. The history table has to be read before the
 * others, because its rows give each board the study that the other tables' rows are looked up by.
 * When psychDsDataset sets a problem, it returns no files.
 */
#include "results/psychds.h"

#include <set>
#include <tuple>

#include "platform/host/diagnostics.h"
#include "platform/host/files.h"
#include "platform/host/text.h"
#include "results/tables.h"

namespace zv {

namespace {

// The limit handed to the file reader for each table: 1 GiB. A table's text is held whole in
// memory, and its rows are held again while they are grouped.
constexpr size_t kTableLimit = size_t{1} << 30;
constexpr const char* kDataFolder = "data";
constexpr const char* kMappingFile = "documentation/file_names.csv";
constexpr const char* kRowId = "row_id";

// The file stem of a table: "rezultatai" of "rezultatai.csv" (letters alone: a keyword value).
std::string stemOf(const std::string& file) { return file.substr(0, file.rfind('.')); }

// Quotes a text as a JSON string. The loop goes by unsigned char so that bytes from 0x80 up, such
// as those of UTF-8 letters, are not negative and so not taken for control characters; they pass
// through unchanged.
std::string jsonString(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += formatted("\\u%04x", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// The data lines of a table's text (its header first), line ends taken off, with whether each
// had one (a last line cut short has none).
std::vector<std::pair<std::string, bool>> linesOf(const std::string& text) {
  // The text "a\r\nb" gives {"a", true} and {"b", false}. A final line end opens no further empty
  // line, because pos then equals the text's size. An empty text gives no lines, so callers check
  // for that before they take front().
  std::vector<std::pair<std::string, bool>> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    bool terminated = end != std::string::npos;
    if (!terminated) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.emplace_back(std::move(line), terminated);
    pos = end + 1;
  }
  return out;
}

// A column of the data dictionary, by its name in one table.
struct Entry {
  std::string type, unit, values, meaning;
};

// The dictionary read by its header's names, so that a column it gains is taken when present.
std::map<std::pair<std::string, std::string>, Entry> dictionary() {
  std::map<std::pair<std::string, std::string>, Entry> out;
  std::vector<std::pair<std::string, bool>> lines = linesOf(dataDictionary());
  if (lines.empty()) return out;
  std::vector<std::string> header = splitCsv(lines.front().first);
  // Looks a cell up by its column's name. A column the header lacks, or a row too short to reach
  // it, gives an empty string rather than an error.
  auto at = [&](const std::vector<std::string>& cells, const char* name) {
    for (size_t i = 0; i < header.size() && i < cells.size(); ++i)
      if (header[i] == name) return cells[i];
    return std::string();
  };
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> cells = splitCsv(lines[i].first);
    // Keyed by table and column together, since tables may share a column name with different
    // meanings. A repeated pair keeps the later row.
    out[{at(cells, "table"), at(cells, "column")}] = {at(cells, "type"), at(cells, "unit"), at(cells, "values"),
                                                      at(cells, "meaning")};
  }
  return out;
}

// The schema.org type of a dictionary type.
std::string schemaType(const std::string& type) {
  if (type == "integer") return "https://schema.org/Integer";
  if (type == "decimal") return "https://schema.org/Number";
  if (type == "datetime") return "https://schema.org/DateTime";
  if (type == "flag") return "https://schema.org/Boolean";
  // Whatever is not named above is text, and so is the empty type of a column the dictionary does
  // not describe.
  return "https://schema.org/Text";
}

// Splits at spaces; runs of spaces give no empty words, so "0  1" gives "0" and "1", and an empty
// text gives nothing.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

}  // namespace

// 'Z' works as the escape character, which is why a plain 'Z' must be doubled: without that, the
// code "Zd" and the code "-" would both give "Zd". For example "a-b_Z" becomes "aZdbZuZZ", and the
// two UTF-8 bytes of "ė" become "Zxc4Zx97".
std::string keywordValue(const std::string& code) {
  if (code.empty()) return "Ze";
  std::string out;
  for (unsigned char c : code) {
    if (c == 'Z') out += "ZZ";
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += static_cast<char>(c);
    else if (c == '-') out += "Zd";
    else if (c == '_') out += "Zu";
    else if (c == '.') out += "Zp";
    else {
      out += formatted("Zx%02x", c);
    }
  }
  return out;
}

ExportSource exportSourceOf(const std::filesystem::path& directory, std::string& problem) {
  ExportSource source;
  source.where = directory.string();
  GameFiles files(directory);
  for (const Table* table : allTables()) {
    // A table that does not exist is no problem; it is just left out of the source.
    if (!files.exists(table->file)) continue;
    std::string text;
    if (!readFileAtMost(files.resolve(table->file), kTableLimit, text, problem)) {
      // The path goes in front of the reader's message. Reading stops at the first failure, and
      // the source returned then holds only the tables read before it, so the caller has to look
      // at problem before using it.
      problem = files.resolve(table->file).string() + ": " + problem;
      return source;
    }
    source.tables[table->file] = std::move(text);
  }
  return source;
}

// Works in three steps: it gathers all rows into groups, writes each group as a CSV while noting
// which tables and studies occurred, and then describes the columns of just those tables in the
// JSON. The order matters, as each step reads what the one before collected.
ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
PsychDsDataset psychDsDataset(const std::vector<ExportSource>& sources, const ExportAbout& about) {
  PsychDsDataset out;
  const Table& history = historyTable();
  // Every row by its study, participant and table (in the tables' order), read by its columns'
  // names so that rows of earlier formats line up with the current one's.
  using Key = std::tuple<std::string, std::string, size_t>;
  // The map's order is the order of the output: by study, then participant, then the table's place
  // in allTables().
  std::map<Key, std::vector<std::vector<std::string>>> files;
  std::map<std::string, std::string> studyOfBoard;
  std::set<std::string> participants;
  size_t damaged = 0;
  const std::vector<const Table*> tables = allTables();
  for (size_t pass = 0; pass < 2; ++pass)  // the history first: it gives each board its study
    for (const ExportSource& source : sources)
      for (size_t t = 0; t < tables.size(); ++t) {
        const Table& table = *tables[t];
        // Pass 0 takes only the history and pass 1 only the other tables. Both passes go over
        // every source, so a board's study is known even when its history row came from another
        // source.
        if ((pass == 0) != (&table == &history)) continue;
        auto text = source.tables.find(table.file);
        // An empty text must be skipped here, as lines.front() below needs at least one line.
        if (text == source.tables.end() || text->second.empty()) continue;
        std::vector<std::pair<std::string, bool>> lines = linesOf(text->second);
        RowReader reader(table);
        // When the first line is not taken as a header, it is read as a row, so reading starts at
        // 0.
        size_t first = reader.takeHeader(lines.front().first) ? 1 : 0;
        if (reader.foreign()) {
          // One such table stops the whole export. No output has been put together by this point,
          // so the result holds nothing but the problem.
          out.problem = source.where + ": " + table.file + ": its header is not one this program writes: nothing is exported";
          return out;
        }
        // A column the table lacks has the index npos. That is never below cells.size(), so the
        // bounds checks below cover a missing column as well.
        const size_t participantAt = table.index("participant"), boardAt = table.index("board"),
                     protocolAt = table.index("protocol");
        for (size_t i = first; i < lines.size(); ++i) {
          std::vector<std::string> cells;
          // Skips an unended last line with nothing in it, such as a lone '\r' at the end of the
          // text, which linesOf strips to an empty string. It does not count as damaged.
          if (lines[i].first.empty() && !lines[i].second) continue;
          if (!reader.fields(lines[i].first, lines[i].second, cells)) {
            ++damaged;
            continue;
          }
          const std::string board = boardAt < cells.size() ? cells[boardAt] : "";
          std::string study;
          // A table with a protocol column names the study itself and records it for the board;
          // emplace keeps the first study recorded. Other tables look their board up, and a board
          // not found leaves the study empty, which the file name shows as "Ze".
          if (protocolAt != std::string::npos) {
            study = cells[protocolAt];
            studyOfBoard.emplace(board, study);
          } else if (auto s = studyOfBoard.find(board); s != studyOfBoard.end()) {
            study = s->second;
          }
          std::string participant = participantAt < cells.size() ? cells[participantAt] : "";
          if (participant.empty()) participant = source.participantIfNone;
          participants.insert(participant);
          files[{study, participant, t}].push_back(std::move(cells));
        }
      }
  if (files.empty()) {
    out.problem = "no rows to export: the tables hold none";
    return out;
  }
  // The data files, and what their names stand for.
  std::string mapping = csvRow({"file", "study", "participant", "table"});
  // Indexes into tables; being a set, it later gives the columns in the tables' order, whatever
  // order the files were made in.
  std::set<size_t> written;
  std::set<std::string> studies;
  for (auto& [key, rows] : files) {
    const auto& [study, participant, t] = key;
    const Table& table = *tables[t];
    std::vector<std::string> names = table.names();
    const bool ownRowId = table.index(kRowId) != std::string::npos;
    // With no study, participant "p-1" and the table rezultatai.csv, this gives
    // "study-Ze_subject-pZd1_description-rezultatai_data.csv". Encoding the values keeps '-' and
    // '_' free to separate keys from values and pairs from each other.
    const std::string name = "study-" + keywordValue(study) + "_subject-" + keywordValue(participant) +
                             "_description-" + stemOf(table.file) + "_data.csv";
    // A table without a row_id column of its own gets one put first. The header here and the rows
    // below must follow the same test, or the cells would shift against their names.
    std::string csv = csvRow(ownRowId ? names : [&] {
      std::vector<std::string> n = {kRowId};
      n.insert(n.end(), names.begin(), names.end());
      return n;
    }());
    for (size_t i = 0; i < rows.size(); ++i) {
      // The number restarts at 1 in each file, so it identifies a row only within that file.
      if (!ownRowId) rows[i].insert(rows[i].begin(), std::to_string(i + 1));
      csv += csvRow(rows[i]);
    }
    out.files[std::string(kDataFolder) + "/" + name] = std::move(csv);
    mapping += csvRow({std::string(kDataFolder) + "/" + name, study, participant, table.file});
    ++out.dataFiles;
    out.rows += rows.size();
    written.insert(t);
    if (!study.empty()) studies.insert(study);
  }
  out.files[kMappingFile] = std::move(mapping);

  // Every column of the files written, once by its name; a name several tables share says what
  // it is in each where they differ.
  const auto dict = dictionary();
  // Keeps the names in the order first met, which byName, sorted by name, would lose.
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::pair<std::string, Entry>>> byName;
  auto add = [&](const std::string& name, const std::string& table, const Entry& e) {
    if (!byName.count(name)) order.push_back(name);
    byName[name].emplace_back(table, e);
  };
  bool anyRowId = false;
  // row_id is described only when at least one written table had it added.
  for (size_t t : written) anyRowId |= tables[t]->index(kRowId) == std::string::npos;
  if (anyRowId)
    add(kRowId, "", {"integer", "", "", "the row's number in its data file, from 1 (unique in the file)"});
  for (size_t t : written)
    for (const std::string& name : tables[t]->names()) {
      // A column the dictionary does not know is still listed, with an empty description and the
      // type Text.
      auto e = dict.find({tables[t]->file, name});
      add(name, tables[t]->file, e == dict.end() ? Entry{} : e->second);
    }
  std::string variables;
  for (const std::string& name : order) {
    const auto& uses = byName[name];
    const Entry& first = uses.front().second;
    bool same = true;
    // Only the meanings are compared. The type, unit and allowed values come from the first table
    // that uses the name.
    for (const auto& [table, e] : uses) same &= e.meaning == first.meaning;
    std::string description;
    if (same) {
      description = first.meaning;
    } else {
      for (const auto& [table, e] : uses) description += (description.empty() ? "" : "; ") + stemOf(table) + ": " + e.meaning;
    }
    std::string v = "    {\"@type\": \"PropertyValue\", \"name\": " + jsonString(name) +
                    ", \"description\": " + jsonString(description) + ", \"additionalType\": " +
                    jsonString(schemaType(first.type));
    if (!first.unit.empty()) v += ", \"unitText\": " + jsonString(first.unit);
    std::vector<std::string> allowed = words(first.values);
    // Each word of the dictionary's values becomes a term of its own: "0 1" gives two entries,
    // with termCode "0" and "1". With no values the property is left out.
    if (!allowed.empty()) {
      v += ", \"valueReference\": [";
      for (size_t i = 0; i < allowed.size(); ++i)
        v += std::string(i ? ", " : "") + "{\"@type\": \"DefinedTerm\", \"termCode\": " + jsonString(allowed[i]) + "}";
      v += "]";
    }
    variables += (variables.empty() ? "" : ",\n") + v + "}";
  }
  std::string studyNames;
  for (const std::string& s : studies) studyNames += (studyNames.empty() ? "" : ", ") + s;
  std::string based = "    {\"@type\": \"SoftwareApplication\", \"name\": \"zorvandeliskas\", \"softwareVersion\": " +
                      jsonString(about.version) + "}";
  if (!about.protocolFile.empty())
    based += ",\n    {\"@type\": \"MediaObject\", \"name\": " + jsonString(about.protocolFile) +
             ", \"alternateName\": " + jsonString(about.protocolStudy) +
             ", \"encodingFormat\": \"application/json\", \"sha256\": " + jsonString(about.protocolSha256) + "}";
  // Rows without any participant code count together as one participant, and every source given
  // counts as a directory, even one that had no rows.
  const std::string description =
      "Boards of the attention test zorvandeliskas (the numbers 1 to 100 pressed in order) played by " +
      std::to_string(participants.size()) + (participants.size() == 1 ? " participant" : " participants") +
      ", from " + std::to_string(sources.size()) + (sources.size() == 1 ? " directory" : " directories") +
      ". One data file per study, participant and table: description-rezultatai has a row per board, "
      "description-paspaudimai a row per press and dialog, description-lentos a row per button of each board, "
      "description-kelias the pointer's path. File names hold letters and digits alone: " +
      kMappingFile + " gives each file's study, participant and table as the tables write them." +
      (damaged ? " " + std::to_string(damaged) + " damaged rows were left out." : "");
  // The JSON is put together by hand, so each piece of text that varies has to go through
  // jsonString; based and variables are already JSON.
  std::string json = "{\n  \"@context\": \"https://schema.org/\",\n  \"@type\": \"Dataset\",\n  \"name\": " +
                     jsonString("zorvandeliskas results" + (studyNames.empty() ? "" : ": " + studyNames)) +
                     ",\n  \"description\": " + jsonString(description) + ",\n  \"isBasedOn\": [\n" + based +
                     "\n  ],\n  \"hasPart\": [\n    {\"@type\": \"MediaObject\", \"contentUrl\": " +
                     jsonString(kMappingFile) +
                     ", \"encodingFormat\": \"text/csv\", \"description\": \"each data file's study, participant "
                     "and table, as the tables write them\"}\n  ],\n  \"variableMeasured\": [\n" +
                     variables + "\n  ]\n}\n";
  out.files["dataset_description.json"] = std::move(json);
  return out;
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

}  // namespace zv
