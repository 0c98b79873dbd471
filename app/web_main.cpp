// The page's program: the saved files in IndexedDB, the page's options, the game.
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/web_results.h"
#include "lang/load.h"
#include "platform/host/console.h"
#include "platform/host/files.h"
#include "platform/host/game_dir.h"
#include "platform/pc/machine.h"
#include "platform/host/options.h"
#include "platform/backends/web/web_backend.h"
#include "platform/backends/web/web_page.h"
#include "platform/host/line_log.h"
#include "platform/host/replay_scratch.h"
#include "platform/host/text.h"
#include "results/tables.h"
#include "session/replay.h"
#include "session/program.h"
#include "session/study_run.h"
#include "state/game.h"
#include "study/protocol.h"

// Writes the saved files back to IndexedDB, at most once a second, whenever they changed.
extern "C" void zvweb_watch_save();
// Hand the results rows and the end to a study that embeds the page (nothing otherwise);
// `boardRows` counts the board rows among them.
extern "C" void zvweb_rows(const char* table, const char* header, const char* rows, int boardRows);
extern "C" void zvweb_embed_ended(int code, const char* message);

namespace {

namespace fs = std::filesystem;

// The game directory, kept in IndexedDB between visits.
constexpr const char* kSaveDirectory = "/save";
// Written by platform/backends/web/embed.js from the study's start message.
constexpr const char* kCarriedHistory = "/embed/rezultatai.csv";
// The picture files packaged with the page.
constexpr const char* kPackagedDirectory = "/game";
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kQueryLimit = 2048;
constexpr int kCodeBuffer = 256;  // a typed code longer than the rule allows is cut, then refused

// Mounts `path` on IndexedDB, in the store of `study` ("" without a protocol), and loads what
// earlier visits saved there. 0 when the browser keeps nothing for this page, 2 when the page
// saves no file on purpose (a study embedded in its own page, which takes the rows, and that does
// not `keep` them): the directory then lasts only as long as the page, and only the journal of
// the board in play stays in the browser until the study's page says it has the rows.
// Embedded, `participant`'s journal is kept apart from every other participant's.
EM_ASYNC_JS(int, zvweb_mount_save, (const char* path, const char* study, int keep, const char* participant), {
  return await ZVStorage.mount(UTF8ToString(path), UTF8ToString(study), !!keep, UTF8ToString(participant));
});
constexpr int kMountedNothingOnPurpose = 2;

EM_JS(int, zvweb_query, (char* buffer, int size), { return stringToUTF8(location.search, buffer, size); });

std::string pageQuery() {
  std::string query(kQueryLimit, '\0');
  int length = zvweb_query(query.data(), kQueryLimit);
  query.resize(static_cast<size_t>(std::max(0, length)));
  return query;
}

// Empty when the file cannot be read.
std::string contents(const fs::path& path) {
  std::string text, problem;
  if (!zv::readFileAtMost(path, std::numeric_limits<size_t>::max(), text, problem)) return {};
  return text;
}

// Pictures saved by an older page would hide the ones this page brings, since only missing
// files are copied in.
void dropStalePictures() {
  zv::GameFiles saved(kSaveDirectory);
  std::error_code ec;
  for (const auto& name : zv::gamePictureFiles()) {
    fs::path copy = saved.resolve(name);
    if (fs::exists(copy, ec) && contents(copy) != contents(fs::path(kPackagedDirectory) / name)) fs::remove(copy, ec);
  }
}

// A study's files are kept apart from the page's without one, and from other studies'.
void prepareSaveDirectory(const zv::Protocol* protocol, const std::string& participant) {
  const std::string study = protocol ? protocol->study : std::string();
  int mounted = zvweb_mount_save(kSaveDirectory, study.c_str(), protocol && protocol->keepInBrowser ? 1 : 0,
                                 participant.c_str());
  if (!mounted)
    zv::writeDiagnosticLine("zorvandeliskas: this browser keeps no files for the page; settings last until it is closed");
  if (mounted == kMountedNothingOnPurpose)
    zv::writeDiagnosticLine("zorvandeliskas: the study's page takes the rows; the browser keeps only the journal until it has them");
  dropStalePictures();
  std::string problem =
      zv::prepareGameDirectory({kSaveDirectory, "the page's saved files", true}, fs::path(kPackagedDirectory));
  if (!problem.empty()) throw std::runtime_error(problem);
  // The boards an embedding study kept for its participant before the page was reloaded (under
  // its server, which this browser's storage may not have): the program reads where the run stands.
  std::error_code ec;
  if (fs::exists(kCarriedHistory, ec))
    zv::mergeStoredTable(zv::GameFiles(kSaveDirectory).resolve(zv::kHistoryFile), kCarriedHistory);
  zvweb_watch_save();
}

// The participant's code from the form beside the canvas (platform/backends/web/study.js); the
// page says why when `problem` is not empty. The rule for a code is --participant's.
EM_ASYNC_JS(int, zvweb_ask_participant, (const char* problem, char* buffer, int size), {
  var code = await Module.zvStudy.askParticipant(UTF8ToString(problem));
  return stringToUTF8(code, buffer, size);
});
// Resolves when "Naujas dalyvis" asks for the next participant after the program ended.
EM_ASYNC_JS(void, zvweb_wait_for_next_participant, (), { await Module.zvStudy.waitForNext(); });
// The code of the participant now playing, for the page's downloads ("" when none).
EM_JS(void, zvweb_participant_is, (const char* code), { Module.zvStudy.setParticipant(UTF8ToString(code)); });
// The code typed was taken: the page lets the last session's end go.
EM_JS(void, zvweb_participant_accepted, (), { Module.zvStudy.accepted(); });

// "Naujas dalyvis" during a session: it ends as a closed window does, and the next code is asked.
bool nextParticipantAsked = false;
bool sessionRunning = false;

std::string askParticipant() {
  std::string problem;
  for (;;) {
    std::string code(kCodeBuffer, '\0');
    int length = zvweb_ask_participant(problem.c_str(), code.data(), kCodeBuffer);
    code.resize(static_cast<size_t>(std::clamp(length, 0, kCodeBuffer - 1)));
    if (zv::validParticipant(code)) {
      zvweb_participant_accepted();
      return code;
    }
    problem = "Kodas: 1-" + std::to_string(zv::kMaxParticipantLength) + " raides, skaitmenys, '-', '_' ar '.'";
  }
}

// Between a board's rectangles and its row: a board is in play.
bool boardInPlay = false;

// The page hands each table's rows on as they go to the files (to an embedding study's trial),
// and follows from them whether a board is in play.
class PageRows : public zv::RowsListener {
 public:
  void rowsWritten(const std::string& table, const std::string& header, const std::string& rows) override {
    if (table == zv::kBoardFile || table == zv::foreignFileName(zv::kBoardFile)) boardInPlay = true;
    const bool boardRows = table == zv::kHistoryFile || table == zv::foreignFileName(zv::kHistoryFile);
    if (boardRows) boardInPlay = false;
    const int count = boardRows ? static_cast<int>(std::count(rows.begin(), rows.end(), '\n')) : 0;
    zvweb_rows(table.c_str(), header.c_str(), rows.c_str(), count);
  }
};

int play(const zv::Options& options, const std::string& participant, const zv::Protocol* protocol) {
  zv::WebBackend backend(options.flashCorner);
  zv::StudyContext study;
  study.blocks = options.blocks;
  study.participant = participant;
  // ?lang= wins over the protocol's "language".
  study.language = !options.language.empty() ? options.language : protocol ? protocol->language : "";
  zv::setPageParticipant(participant);
  if (options.seed) study.seed = std::to_string(*options.seed);
  study.order = options.order.value_or(0);
  PageRows page;
  zvweb_participant_is(participant.c_str());
  return zv::playRecordedProgram(backend, {kSaveDirectory, options.seed}, study, protocol, &page);
}

int finish(int code, const std::string& said) {
  const std::string problem = zv::shownText(said);  // one line on the page too, whatever it quotes
  if (!problem.empty()) zv::writeDiagnosticLine("zorvandeliskas: " + problem);
  zv::showProgramEnded(code, problem);
  zvweb_embed_ended(code, problem.c_str());
  return code;
}

// One participant's session, to its end however it ends.
int session(const zv::Options& options, const std::string& participant, const zv::Protocol* protocol) {
  struct Running {
    Running() { sessionRunning = true; }
    ~Running() { sessionRunning = boardInPlay = false; }
  } running;
  try {
    return finish(play(options, participant, protocol), "");
  } catch (const zv::EndProgram& end) {
    return finish(end.code, "");
  } catch (const std::exception& e) {  // FileError and the rest: the message, status 1
    return finish(kExitFailure, e.what());
  }
}

// A refused participant code gets the page's own word, the code shown as it was typed.
std::string refusedParticipant(const std::vector<std::string>& args) {
  constexpr std::string_view kOption = "--participant=";
  std::string refused;
  for (const auto& a : args) {
    if (!a.starts_with(kOption)) continue;
    std::string code = a.substr(kOption.size());
    refused = zv::validParticipant(code) ? std::string() : code;  // a later repeat wins
  }
  return refused;
}

// A saved record played back on the canvas, in a scratch directory of its own (replay.js has
// kept its rows out of the page's journal).
int replayOnPage(const zv::Options& options) {
  const std::string wanted = options.replay->string(), saved = std::string(kSaveDirectory) + "/";
  std::string refused = zv::refusedRecordMessage(wanted.starts_with(saved) ? wanted.substr(saved.size()) : wanted);
  if (!refused.empty()) return finish(kExitUsage, refused);
  const std::string file = options.replay->filename().string();
  // A study's record is among the study's files: the address names the study as it named the game.
  std::optional<zv::Protocol> protocol;
  if (options.protocol) protocol = zv::readProtocolFile(*options.protocol).protocol;
  try {
    prepareSaveDirectory(protocol ? &*protocol : nullptr, "");
  } catch (const std::exception& e) {
    return finish(kExitFailure, e.what());
  }
  // An unknown language is refused before the game starts, with the codes there are.
  if (const std::string code = !options.language.empty() ? options.language : protocol ? protocol->language : "";
      !code.empty()) {
    zv::Catalogue catalogue;
    if (std::string problem; !zv::loadLanguage(code, kSaveDirectory, catalogue, problem))
      return finish(kExitUsage, problem);
  }
  std::string text, problem;
  if (!zv::readFileAtMost(*options.replay, zv::kMaxRecordBytes, text, problem)) return finish(kExitFailure, file + ": " + problem);
  zv::ReplayOutcome outcome;
  {
    std::optional<zv::ScratchDirectory> scratch = zv::makeReplayDirectory(fs::path(kPackagedDirectory), problem);
    if (!scratch) return finish(kExitFailure, problem);
    try {
      zv::WebBackend backend;
      outcome = zv::replayRecord(text, file, {&backend, options.speed, false}, scratch->path());
    } catch (const std::exception& e) {
      return finish(kExitFailure, e.what());
    }
  }
  if (outcome.refused) return finish(kExitUsage, outcome.problem);
  zv::showProgramEnded(0, outcome.stopped ? "perziura sustabdyta" : "irasas parodytas");
  return 0;
}

}  // namespace

// What the page's list of saved records (replay.js) shows of one, as the program's own record
// reader reads it: {"participant", "version", "date": ms since 1970 or null} as JSON, or null
// when the file is no record. The caller frees it.
extern "C" EMSCRIPTEN_KEEPALIVE char* zv_web_record_about(const char* path) {
  nlohmann::json about = nullptr;
  std::string text, problem;
  if (path && zv::readFileAtMost(path, zv::kMaxRecordBytes, text, problem)) {
    if (std::optional<zv::Record> record = zv::parseRecord(text, problem)) {
      zv::RecordAbout a = zv::aboutRecord(*record);
      about = {{"participant", a.participant}, {"version", a.version}, {"date", nullptr}};
      if (a.dateMs) about["date"] = *a.dateMs;
    }
  }
  const std::string json = about.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  char* out = static_cast<char*>(std::malloc(json.size() + 1));
  if (out) std::memcpy(out, json.c_str(), json.size() + 1);
  return out;
}

extern "C" EMSCRIPTEN_KEEPALIVE void zv_web_next_participant() {
  if (!sessionRunning || nextParticipantAsked) return;
  nextParticipantAsked = true;
  zv::endProgramFromPage();
}

// 1 while a participant's session is played (not ended, not waiting for the next code).
extern "C" EMSCRIPTEN_KEEPALIVE int zv_web_session_running() { return sessionRunning ? 1 : 0; }

// 1 while a board of that session is in play (built, its row not yet written).
extern "C" EMSCRIPTEN_KEEPALIVE int zv_web_board_in_play() { return sessionRunning && boardInPlay ? 1 : 0; }

// Ends the session as "Naujas dalyvis" does, the next code not asked for: the page then leaves
// (to watch a record).
extern "C" EMSCRIPTEN_KEEPALIVE void zv_web_end_session() {
  if (sessionRunning) zv::endProgramFromPage();
}

// The page's query gives --seed, --participant, --order and --resume; the arguments of main (Module.arguments:
// "--protocol PATH" from study.js or an embedding page) come after them and win.
int main(int argc, char** argv) {
  std::vector<std::string> args = zv::argumentsFromQuery(pageQuery());
  std::vector<std::string> namedAs;  // the page's messages name its parameters as the address spells them
  for (const std::string& a : args) namedAs.push_back(zv::pageParameterName(a));
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  zv::Options options = zv::parseOptions(args, namedAs);
  if (options.action == zv::Options::Action::Wrong) {
    std::string code = refusedParticipant(args);
    if (!code.empty() || options.problem.starts_with("?participant=") ||
        options.problem.starts_with("option --participant"))
      return finish(kExitUsage, zv::refusedParticipantMessage(code));
    return finish(kExitUsage, options.problem);
  }
  if (options.action == zv::Options::Action::Replay) return replayOnPage(options);
  std::optional<zv::Protocol> protocol;
  if (options.protocol) {
    zv::ProtocolReading reading = zv::readProtocolFile(*options.protocol);
    if (!reading.protocol) return finish(kExitUsage, reading.problem);
    protocol = std::move(reading.protocol);
    // ?resume= (--resume) wins over the protocol's own "resume".
    if (!options.resume.empty()) protocol->resume = zv::resumeChoiceNamed(options.resume).value_or(protocol->resume);
    if (options.order && !zv::givenOrderProblem(*protocol, *options.order).empty())
      return finish(kExitUsage, zv::givenOrderProblem(*protocol, *options.order));
    if (std::string problem = zv::blocksProblem(*protocol, options.blocks); !problem.empty())
      return finish(kExitUsage, problem);
  }
  try {
    prepareSaveDirectory(protocol ? &*protocol : nullptr, options.participant);
  } catch (const std::exception& e) {
    return finish(kExitFailure, e.what());
  }
  // An unknown language is refused before the game starts, with the codes there are.
  if (const std::string code = !options.language.empty() ? options.language : protocol ? protocol->language : "";
      !code.empty()) {
    zv::Catalogue catalogue;
    if (std::string problem; !zv::loadLanguage(code, kSaveDirectory, catalogue, problem))
      return finish(kExitUsage, problem);
  }
  std::string participant = options.participant;
  if (protocol && protocol->askParticipant && participant.empty()) participant = askParticipant();
  // A shared lab browser: each participant's session ends before the next code is asked for.
  for (;;) {
    session(options, participant, protocol ? &*protocol : nullptr);
    if (!nextParticipantAsked) zvweb_wait_for_next_participant();
    nextParticipantAsked = false;
    participant = askParticipant();
    options.order.reset();  // ?order= was the first participant's, as ?participant= was: the next code decides
  }
}
