#include "session/replay.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>

#include "menus/start_screen.h"
#include "platform/host/console.h"
#include "platform/host/files.h"
#include "platform/host/line_log.h"
#include "results/history.h"
#include "results/tables.h"
#include "session/program.h"

#ifndef ZV_VERSION
#define ZV_VERSION "unknown"
#endif

namespace zv {

namespace fs = std::filesystem;

namespace {

constexpr size_t kSettingsLimit = 1 << 16;
// The table format of the first records: none was made with an earlier one.
constexpr int kFirstRecordedTableFormat = kRecordFormat1Tables;
// The table format that came with the notice after a board its time limit ended.
constexpr int kTimeLimitToldFormat = 6;

// Gives nullopt for a missing file, and also when the read fails, as for one over 65536 bytes; the
// header then carries no settings.
std::optional<std::string> settingsBytes(const fs::path& gameDirectory) {
  GameFiles files(gameDirectory);
  if (!files.exists(kSettingsFile)) return std::nullopt;
  std::string bytes, problem;
  if (!readFileAtMost(files.resolve(kSettingsFile), kSettingsLimit, bytes, problem)) return std::nullopt;
  return bytes;
}

}  // namespace

std::string recordFileName(const std::string& session) { return kRecordPrefix + session + kRecordSuffix; }

int playRecordedProgram(Backend& backend, const MachineOptions& options, StudyContext study, const Protocol* protocol,
                        RowsListener* handOver) {
  // The session id is made now, so that the record can be named after it and say it.
  if (study.session.empty()) study.session = newSessionId();
  RecordHeader header;
  header.version = ZV_VERSION;
  header.tables = kCurrentFormat;
  header.kind = backend.kind();
  header.session = study.session;
  header.participant = study.participant;
  header.seed = options.fixedSeed;
  header.order = study.order;
  if (protocol) {
    header.protocolFile = protocol->file;
    header.protocolText = protocol->bytes;
    for (int block : study.blocks) {
      if (!header.protocolBlocks.empty()) header.protocolBlocks += ',';
      header.protocolBlocks += std::to_string(block);
    }
  }
  header.settings = settingsBytes(options.gameDirectory);
  fs::path file = GameFiles(options.gameDirectory).resolve(recordFileName(study.session));
  LineLog log(file);
  if (!log.isOpen()) {
    writeDiagnosticLine("zorvandeliskas: warning: " + file.string() + ": no session record: " + log.problem());
    return playProgram(backend, options, study, protocol, handOver);
  }
  RecordingBackend recorder(backend, log, header);
  recorder.syncWithRowsOf(kHistoryFile);
  int code = playProgram(recorder, options, study, protocol, handOver);
  recorder.finish(code);
  return code;
}

namespace {

// The refusals every replay makes before it plays: another version, a table format this program
// cannot write, a protocol it cannot read. Empty when none.
std::string refusal(const Record& record, const std::string& file) {
  const RecordHeader& h = record.header;
  if (h.version != ZV_VERSION)
    return file + ": recorded by version " + (h.version.empty() ? "(none)" : h.version) +
           " of the program; this is version " ZV_VERSION ", whose screens may differ: the record is not replayed";
  // The tables are written as the record's were, so that its rows' checksums hold.
  if (h.tables < kFirstRecordedTableFormat || h.tables > kCurrentFormat)
    return file + ": its rows are of table format " + std::to_string(h.tables) + "; this program writes table formats " +
           std::to_string(kFirstRecordedTableFormat) + " to " + std::to_string(kCurrentFormat) +
           ": the record is not replayed";
  if (!h.protocolFile.empty()) {
    ProtocolReading reading = parseProtocol(h.protocolText, h.protocolFile);
    if (!reading.protocol) return file + ": its protocol: " + reading.problem;
  }
  return {};
}

ReplayOutcome replayParsed(const Record& parsed, const std::string& file, const ReplayOptions& options,
                           const fs::path& gameDirectory) {
  ReplayOutcome out;
  std::string problem;
  const Record* record = &parsed;
  const RecordHeader& h = record->header;
  out.problem = refusal(parsed, file);
  if (!out.problem.empty()) {
    out.refused = true;
    return out;
  }
  std::optional<Protocol> protocol;
  if (!h.protocolFile.empty()) {
    ProtocolReading reading = parseProtocol(h.protocolText, h.protocolFile);
    if (!reading.protocol) {
      out.refused = true;
      out.problem = file + ": its protocol: " + reading.problem;
      return out;
    }
    protocol = std::move(reading.protocol);
    // A record of the tables before the order came was made by a program that told no time limit.
    protocol->tellTimeLimit = h.tables >= kTimeLimitToldFormat;
  }
  // The settings the session started with (the scratch directory holds none of its own).
  GameFiles files(gameDirectory);
  if (h.settings && !replaceFileWhole(files.resolve(kSettingsFile), *h.settings, problem)) {
    out.refused = true;
    out.problem = gameDirectory.string() + ": " + problem;
    return out;
  }
  StudyContext study;
  study.participant = h.participant;
  study.session = h.session;
  study.order = h.order;
  for (std::string_view rest = h.protocolBlocks; !rest.empty();) {
    size_t comma = std::min(rest.find(','), rest.size());
    int block = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + comma, block);
    if (ec != std::errc() || end != rest.data() + comma || block < 1 || (!study.blocks.empty() && block <= study.blocks.back())) {
      out.refused = true;
      out.problem = file + ": its protocol's blocks '" + h.protocolBlocks + "' are not ascending block numbers";
      return out;
    }
    study.blocks.push_back(block);
    rest = comma < rest.size() ? rest.substr(comma + 1) : std::string_view{};
  }
  if (h.seed) study.seed = std::to_string(*h.seed);
  ReplayBackend replay(*record, options);
  out.code = playProgram(replay, {gameDirectory, h.seed}, study, protocol ? &*protocol : nullptr, nullptr, h.tables);
  replay.programEnded(out.code);
  out.difference = replay.difference();
  out.stopped = replay.stopped();
  out.cutShort = !record->ended;
  out.frames = replay.framesShown();
  out.lastLine = record->wholeLines;
  if (!record->lines.empty()) out.lastMs = record->lines.back().ms;
  return out;
}


// ---- the tables beside a record ------------------------------------------------------------------

constexpr size_t kTableLimit = size_t{1} << 30;

struct TableFile {
  bool exists = false;
  std::string header;             // with its line end
  std::vector<std::string> rows;  // each with its line end, as the record's checksums take them
};

std::optional<TableFile> readTable(const fs::path& directory, const std::string& name, std::string& problem) {
  TableFile t;
  GameFiles files(directory);
  if (!files.exists(name)) return t;
  std::string text;
  if (!readFileAtMost(files.resolve(name), kTableLimit, text, problem)) return std::nullopt;
  t.exists = true;
  std::vector<std::string> lines = splitRows(text);
  if (!lines.empty()) {
    t.header = lines.front();
    t.rows.assign(lines.begin() + 1, lines.end());
  }
  return t;
}

std::vector<std::string> cellsOf(const std::string& row) {
  std::string line = row;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return splitCsv(line);
}

std::string cell(const std::vector<std::string>& cells, size_t i) { return i < cells.size() ? cells[i] : std::string(); }

size_t place(const std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return std::string::npos;
}

// The board's number in its session ("<session>-<n>"); 0 when it has none.
int64_t boardNumber(const std::string& board) {
  size_t dash = board.rfind('-');
  if (dash == std::string::npos) return 0;
  int64_t n = 0;
  for (char c : board.substr(dash + 1)) {
    if (c < '0' || c > '9' || n > (int64_t{1} << 40)) return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string shortRow(const std::string& row) {
  std::string shown = row.substr(0, std::min<size_t>(row.size(), 120));
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  return recordEscape(shown) + (row.size() > 120 ? "..." : "");
}

// The first difference between the rows the record names (their bytes taken from the replay's
// tables in `replayed`) and the tables of `directory`; empty when there is none. A record cut short
// leaves rows the next start added for its last board (and the rows its program wrote after its
// last line): with `partial`, the session's rows of that board or a later one are let be.
std::string tablesDifference(const Record& record, const fs::path& replayed, const fs::path& directory, bool partial,
                             ReplayOutcome& out) {
  const std::string& session = record.header.session;
  std::map<std::string, std::map<uint32_t, int>> named;
  for (const RecordLine& l : record.lines)
    if (l.kind == 'o')
      for (uint32_t d : l.digests) ++named[l.text][d];
  // The record's rows of every table, and the last board they reach.
  std::map<std::string, std::vector<std::string>> rowsOf;
  int64_t lastBoard = 0;
  for (const Table* table : allTables()) {
    std::string problem;
    std::optional<TableFile> mine = readTable(replayed, table->file, problem);
    if (!mine) return table->file + ": the replay's table cannot be read: " + problem;
    std::map<uint32_t, int> left = named[table->file];
    const size_t boardAt = place(cellsOf(mine->header), "board");
    for (const std::string& row : mine->rows) {
      auto it = left.find(rowDigest(row));
      if (it == left.end() || it->second == 0) continue;
      --it->second;
      rowsOf[table->file].push_back(row);
      lastBoard = std::max(lastBoard, boardNumber(cell(cellsOf(row), boardAt)));
    }
  }
  const std::string where = directory.string();
  for (const Table* table : allTables()) {
    const std::string& name = table->file;
    const std::vector<std::string>& recorded = rowsOf[name];
    out.rowsNamed += recorded.size();
    std::string problem;
    std::optional<TableFile> theirs = readTable(directory, name, problem);
    if (!theirs) return name + ": " + problem;
    if (!theirs->exists) {
      if (recorded.empty()) continue;
      return name + ": not in " + where + ", where the record names " + std::to_string(recorded.size()) +
             " rows of it";
    }
    std::optional<TableFile> mine = readTable(replayed, name, problem);
    const std::vector<std::string> header = cellsOf(theirs->header);
    if (!recorded.empty() && mine && mine->header != theirs->header) {
      const std::vector<std::string> expected = cellsOf(mine->header);
      size_t i = 0;
      while (i < header.size() && i < expected.size() && header[i] == expected[i]) ++i;
      return name + ": its header is not the one the record's rows were written under (column " +
             std::to_string(i + 1) + ": " + recordEscape(cell(header, i)) + " where the record's has " +
             recordEscape(cell(expected, i)) + ")";
    }
    const size_t sessionAt = place(header, "session"), boardAt = place(header, "board");
    std::map<uint32_t, int> left;
    for (const std::string& row : recorded) ++left[rowDigest(row)];
    std::vector<std::string> extra;  // rows of the session the record does not name
    for (const std::string& row : theirs->rows) {
      auto it = left.find(rowDigest(row));
      if (it != left.end() && it->second > 0) {
        --it->second;
        continue;
      }
      if (sessionAt != std::string::npos && cell(cellsOf(row), sessionAt) == session) extra.push_back(row);
    }
    for (const std::string& row : recorded) {
      auto it = left.find(rowDigest(row));
      if (it->second == 0) continue;
      --it->second;
      // The row in its place: the session's row of the same board that the record does not name.
      const std::vector<std::string> cells = cellsOf(row);
      const std::string board = cell(cells, boardAt);
      for (const std::string& other : extra) {
        const std::vector<std::string> found = cellsOf(other);
        if (cell(found, boardAt) != board) continue;
        for (size_t i = 0; i < std::max(cells.size(), found.size()); ++i)
          if (cell(cells, i) != cell(found, i))
            return name + ", board " + board + ", column " + recordEscape(cell(header, i)) + ": " +
                   recordEscape(cell(found, i)) + " in the table, " + recordEscape(cell(cells, i)) +
                   " in the row the record names";
      }
      return name + ", board " + board + ": a row the record names is not in the table: " + shortRow(row);
    }
    for (const std::string& row : extra) {
      const std::string board = cell(cellsOf(row), boardAt);
      if (partial && !record.ended && boardNumber(board) >= lastBoard) {
        ++out.rowsAfterItsEnd;
        continue;
      }
      return name + ", board " + board + ": a row of the session that the record does not name: " + shortRow(row);
    }
  }
  return {};
}

}  // namespace

ReplayOutcome replayRecord(const std::string& text, const std::string& file, const ReplayOptions& options,
                           const fs::path& gameDirectory) {
  std::string problem;
  std::optional<Record> record = parseRecord(text, problem);
  if (!record) {
    ReplayOutcome out;
    out.refused = true;
    out.problem = file + ": " + problem;
    return out;
  }
  return replayParsed(*record, file, options, gameDirectory);
}

ReplayOutcome checkRecord(const std::string& text, const std::string& file, const fs::path& gameDirectory,
                          const RecordCheck& check) {
  ReplayOutcome out;
  std::string problem;
  std::optional<Record> record = parseRecord(text, problem);
  if (!record) {
    out.refused = true;
    out.problem = file + ": " + problem;
    return out;
  }
  out.problem = refusal(*record, file);
  if (!out.problem.empty()) {
    out.refused = true;
    return out;
  }
  // A record without its end proves only the part of the session it holds: that is --partial's.
  if (!check.partial && (record->cutMidLine || !record->ended)) {
    out.cutShort = true;
    out.lastLine = record->wholeLines;
    const std::string checkedSo = "; a killed session's record is checked with --partial, up to its last whole line";
    out.difference = record->cutMidLine
                         ? "line " + std::to_string(record->wholeLines + 1) +
                               ": cut short inside the line, the record stops without its end" + checkedSo
                         : "line " + std::to_string(record->wholeLines) +
                               ": the record stops there, without its end line" + checkedSo;
    return out;
  }
  out = replayParsed(*record, file, {nullptr, 1, true}, gameDirectory);
  if (out.refused || !out.difference.empty() || check.tables.empty()) return out;
  out.tablesChecked = true;
  out.difference = tablesDifference(*record, gameDirectory, check.tables, check.partial, out);
  return out;
}

bool holdsTables(const fs::path& directory) {
  GameFiles files(directory);
  for (const Table* table : allTables())
    if (files.exists(table->file)) return true;
  return false;
}

}  // namespace zv
