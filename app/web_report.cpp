// What the page's script asks of the program besides the game: the results tables' names, the
// participant, the files of the results download, all from the page's saved files, and the data
// dictionary. The report is made by its own program (app/web_report_worker.cpp). Each returned
// string is the caller's to free.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/web_results.h"
#include "results/tables.h"
#include "study/protocol.h"

namespace {

// The page's game directory, which main mounts on IndexedDB.
constexpr const char* kSaveDirectory = "/save";
// Where the download's files are put together before the page zips them.
constexpr const char* kDownloadDirectory = "/download";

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

// Merges the stored copy of a table, at `theirs`, into the page's file `ours`; 1 when it changed.
EMSCRIPTEN_KEEPALIVE int zv_web_merge_table(const char* ours, const char* theirs) {
  return zv::mergeStoredTable(ours, theirs) ? 1 : 0;
}

// The protocol at `path`, as a Psych-DS dataset names it (--export psych-ds --protocol): JSON
// with its "file" name, "study" and "sha256"; "" when it cannot be read.
EMSCRIPTEN_KEEPALIVE char* zv_web_protocol(const char* path) {
  zv::ProtocolReading reading = zv::readProtocolFile(path ? path : "");
  if (!reading.protocol) return handedOver("");
  const nlohmann::json about = {{"file", std::filesystem::path(path).filename().string()},
                                {"study", reading.protocol->study},
                                {"sha256", reading.protocol->sha256}};
  return handedOver(about.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The data dictionary (zodynas.csv): every column of every table, its type, unit and meaning.
EMSCRIPTEN_KEEPALIVE char* zv_web_dictionary() { return handedOver(zv::dataDictionary()); }

}  // extern "C"
