#include "session/replay.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "menus/start_screen.h"
#include "platform/host/console.h"
#include "platform/host/files.h"
#include "platform/host/line_log.h"
#include "results/history.h"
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
  header.language = study.language;
  header.seed = options.fixedSeed;
  header.order = study.order;
  if (protocol) {
    header.protocolFile = protocol->file;
    header.protocolText = protocol->bytes;
    for (int block : study.blocks) header.protocolBlocks += (header.protocolBlocks.empty() ? "" : ",") + std::to_string(block);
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

ReplayOutcome replayRecord(const std::string& text, const std::string& file, const ReplayOptions& options,
                           const fs::path& gameDirectory) {
  ReplayOutcome out;
  std::string problem;
  std::optional<Record> record = parseRecord(text, problem);
  if (!record) {
    out.refused = true;
    out.problem = file + ": " + problem;
    return out;
  }
  const RecordHeader& h = record->header;
  if (h.version != ZV_VERSION) {
    out.refused = true;
    out.problem = file + ": recorded by version " + (h.version.empty() ? "(none)" : h.version) +
                  " of the program; this is version " ZV_VERSION
                  ", whose screens may differ: the record is not replayed";
    return out;
  }
  // The tables are written as the record's were, so that its rows' checksums hold.
  if (h.tables < kFirstRecordedTableFormat || h.tables > kCurrentFormat) {
    out.refused = true;
    out.problem = file + ": its rows are of table format " + std::to_string(h.tables) +
                  "; this program writes table formats " + std::to_string(kFirstRecordedTableFormat) + " to " +
                  std::to_string(kCurrentFormat) + ": the record is not replayed";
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
  study.language = h.language;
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
  return out;
}

}  // namespace zv
