// The report, made in a worker beside the page so that the page's main thread is not held up:
// the page hands over the saved tables and pictures, this program writes them into its own
// file system and returns the report's HTML.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/web_results.h"
#include "platform/host/game_dir.h"
#include "results/report.h"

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
  std::string html = zv::reportFromDirectory(dir, "šio puslapio naršyklėje išsaugoti rezultatai");
  char* out = static_cast<char*>(std::malloc(html.size() + 1));
  if (out) std::memcpy(out, html.c_str(), html.size() + 1);
  return out;
}

}  // extern "C"
