// The report, made in a worker beside the page so that the page's main thread is not held up:
// the page hands over the saved tables and pictures, this program writes them into its own
// file system and returns the report's HTML. The same worker answers the report's questions and
// makes the Psych-DS dataset of the page's download.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/psychds_export.h"
#include "app/web_results.h"
#include "platform/host/files.h"
#include "platform/host/game_dir.h"
#include "results/psychds.h"
#include "results/report.h"
#include "results/svg.h"

namespace {

namespace fs = std::filesystem;

// Where the page's files are put; the tables of one participant go beside them.
constexpr const char* kHandedDirectory = "/handed";
constexpr const char* kOneParticipant = "/one";

}  // namespace

extern "C" {

// The report's HTML for `participant` ("" for all) from the files put in /handed; the caller
// frees it.
EMSCRIPTEN_KEEPALIVE char* zv_worker_report(const char* participant) {
  fs::path dir = kHandedDirectory;
  std::string who = participant ? participant : "";
  if (!who.empty()) {
    std::error_code ec;
    zv::writeResultsBundle(kHandedDirectory, kOneParticipant, who, "");
    fs::create_directories(kOneParticipant, ec);
    for (const auto& name : zv::gamePictureFiles())
      fs::copy_file(dir / name, fs::path(kOneParticipant) / name, fs::copy_options::overwrite_existing, ec);
    dir = kOneParticipant;
  }
  std::string html = zv::reportFromDirectory(dir, "šio puslapio naršyklėje išsaugoti rezultatai", {.pathsOnRequest = true});
  char* out = static_cast<char*>(std::malloc(html.size() + 1));
  if (out) std::memcpy(out, html.c_str(), html.size() + 1);
  return out;
}

}  // extern "C"

// What the page's report asks its page for, answered here from the saved files the page puts in
// /asked: the boards it can choose, and the chosen board's path.
namespace {

constexpr const char* kAskedDirectory = "/asked";

char* answered(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

}  // namespace

extern "C" {

// `participant`'s completed boards, newest first, as JSON: [{"board": id, "name": as listed}];
// "" when the files cannot be read.
EMSCRIPTEN_KEEPALIVE char* zv_worker_boards(const char* participant) {
  try {
    nlohmann::json list = nlohmann::json::array();
    for (const zv::BoardResult& b : zv::completedBoardsIn(kAskedDirectory, participant ? participant : ""))
      list.push_back({{"board", b.board}, {"name", zv::boardLine(b)}});
    return answered(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } catch (const zv::FileError&) {
    return answered("");
  }
}

// The chart of one of them, or a line saying why there is none.
EMSCRIPTEN_KEEPALIVE char* zv_worker_path(const char* participant, const char* board) {
  try {
    return answered(zv::chosenPath(zv::boardPathIn(kAskedDirectory, participant ? participant : "", board ? board : "")));
  } catch (const zv::FileError& e) {
    return answered("<p class=\"chart-note\">Rezultatų perskaityti nepavyko: " + zv::escapeXml(e.what()) + "</p>");
  }
}

}  // extern "C"

// The page's "Psych-DS" download: the dataset --export psych-ds makes, from the tables the page's
// "Rezultatai" download holds, written into /psychds for the worker's script to zip.
namespace {

constexpr const char* kDatasetTables = "/psychds-tables";
constexpr const char* kDatasetDirectory = "/psychds";
constexpr const char* kResultsZipStem = "rezultatai";

}  // namespace

extern "C" {

// The dataset of `participant`'s rows ("" for all) in the files put in /asked, with the protocol
// the page plays named in it: `protocol` is what zv_web_protocol gave ("" for none). Returns JSON: "zip", the download's
// name ("" when no board has been recorded yet); "problem", the line saying why no dataset was
// made ("" when it was); "files" and "rows", the data files and their rows.
EMSCRIPTEN_KEEPALIVE char* zv_worker_psychds(const char* participant, const char* date, const char* protocol) {
  nlohmann::json said = {{"zip", ""}, {"problem", ""}, {"files", 0}, {"rows", 0}};
  std::error_code ec;
  fs::remove_all(kDatasetDirectory, ec);
  // The tables exactly as the results download has them, and its name with the dataset's word.
  const std::string results = zv::writeResultsBundle(kAskedDirectory, kDatasetTables, participant ? participant : "", date ? date : "");
  if (results.rfind(kResultsZipStem, 0) == 0) {
    said["zip"] = std::string(kResultsZipStem) + "-psychds" + results.substr(std::strlen(kResultsZipStem));
    std::string problem;
    zv::ExportSource source = zv::exportSourceOf(kDatasetTables, problem);
    source.where = "the page's results";
    zv::ExportAbout about;
    about.version = ZV_VERSION;
    // The protocol was read by the page's program, which links the reader: this one need not.
    const nlohmann::json played = nlohmann::json::parse(protocol ? protocol : "", nullptr, false);
    if (played.is_object()) {
      about.protocolFile = played.value("file", "");
      about.protocolStudy = played.value("study", "");
      about.protocolSha256 = played.value("sha256", "");
    }
    if (problem.empty()) {
      const zv::PsychDsDataset dataset = zv::psychDsDataset({source}, about);
      problem = zv::writePsychDsDataset(dataset, kDatasetDirectory);
      said["files"] = dataset.dataFiles;
      said["rows"] = dataset.rows;
    }
    said["problem"] = problem;
  }
  fs::remove_all(kDatasetTables, ec);
  return answered(said.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // extern "C"
