// What the page's script asks of the program besides the game: the results tables' names, the
// participant, the files of the results download and the report, all from the page's saved
// files. Each returned string is the caller's to free.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/web_results.h"
#include "platform/host/game_dir.h"
#include "results/report.h"

namespace {

namespace fs = std::filesystem;

// The page's game directory, which main mounts on IndexedDB.
constexpr const char* kSaveDirectory = "/save";
// Where the download's files are put together before the page zips them.
constexpr const char* kDownloadDirectory = "/download";
// The tables of one participant, for that participant's report.
constexpr const char* kReportDirectory = "/report-of";

char* handedOver(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += s + "\n";
  return out;
}

// The game directory with only `participant`'s rows in its tables (the pictures the report
// draws its graphs with beside them); the saved directory itself for everyone.
fs::path directoryOf(const std::string& participant) {
  if (participant.empty()) return kSaveDirectory;
  std::error_code ec;
  fs::remove_all(kReportDirectory, ec);
  zv::writeResultsBundle(kSaveDirectory, kReportDirectory, participant, "");
  fs::create_directories(kReportDirectory, ec);
  for (const auto& name : zv::gamePictureFiles())
    fs::copy_file(fs::path(kSaveDirectory) / name, fs::path(kReportDirectory) / name, fs::copy_options::overwrite_existing, ec);
  return kReportDirectory;
}

}  // namespace

extern "C" {

// The results tables' file names, one a line.
EMSCRIPTEN_KEEPALIVE char* zv_web_table_files() { return handedOver(joined(zv::resultTableFiles())); }

// The participant the page plays for now, or "".
EMSCRIPTEN_KEEPALIVE char* zv_web_participant() { return handedOver(zv::pageParticipant()); }

// The participants of the saved history, one a line.
EMSCRIPTEN_KEEPALIVE char* zv_web_participants() { return handedOver(joined(zv::historyParticipants(kSaveDirectory))); }

// Puts the download's files for `participant` ("" for all) into /download; returns the zip's
// name, or "" when there is no board to hand over yet.
EMSCRIPTEN_KEEPALIVE char* zv_web_results(const char* participant, const char* date) {
  return handedOver(zv::writeResultsBundle(kSaveDirectory, kDownloadDirectory, participant, date));
}

// The report's HTML for `participant` ("" for all).
EMSCRIPTEN_KEEPALIVE char* zv_web_report(const char* participant) {
  return handedOver(zv::reportFromDirectory(directoryOf(participant)));
}

}  // extern "C"
