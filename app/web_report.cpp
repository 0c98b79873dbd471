// The results report for the page: built by the same code as the window program's --report,
// from the page's saved files; the page opens it in a new tab.
#include <emscripten.h>

#include <string>

#include "results/report.h"

namespace {
// The page's game directory, which main mounts on IndexedDB.
constexpr const char* kSaveDirectory = "/save";
std::string lastReport;
}  // namespace

extern "C" {
// The report's HTML, valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* zv_web_report() {
  lastReport = zv::reportFromDirectory(kSaveDirectory);
  return lastReport.c_str();
}
}
