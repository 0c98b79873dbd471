// The results report for the page: built by the same code as the window program's --report,
// from the page's saved files; the page opens it in a new tab. The data dictionary goes with the
// page's downloads of the tables.
#include <emscripten.h>

#include <string>

#include "results/report.h"
#include "results/tables.h"

namespace {
// The page's game directory, which main mounts on IndexedDB.
constexpr const char* kSaveDirectory = "/save";
std::string lastReport;
std::string dictionary;
}  // namespace

extern "C" {
// The report's HTML, valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* zv_web_report() {
  lastReport = zv::reportFromDirectory(kSaveDirectory, "šio puslapio naršyklėje išsaugoti rezultatai");
  return lastReport.c_str();
}

// The data dictionary (zodynas.csv): every column of every table, its type, unit and meaning.
EMSCRIPTEN_KEEPALIVE const char* zv_web_dictionary() {
  if (dictionary.empty()) dictionary = zv::dataDictionary();
  return dictionary.c_str();
}
}
