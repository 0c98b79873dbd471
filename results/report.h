// The results report: one self-contained HTML page (no script, no network) with, for each
// participant, the progress over the dates played, a table per level and layout, where the search
// time goes, and the latest board's two analysis graphs as the game draws them.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "results/report_data.h"

namespace zv {

inline constexpr const char* kReportFile = "rezultatai.html";

// The page for what was read.
std::string buildReport(const ReportData& data);
// The page for the files of a game directory; a file that cannot be read is named on the page.
// `source` says where it was made from (default: the directory).
std::string reportFromDirectory(const std::filesystem::path& gameDirectory, const std::string& source = {});

struct ReportRequest {
  std::filesystem::path gameDirectory;
  std::optional<std::filesystem::path> file;  // default: kReportFile in the game directory
  bool open = false;                          // open it with the desktop's default browser
};

// Writes the report and prints its path, and the data dictionary beside it; with `open`, hands it to xdg-open. Returns the exit status.
int writeReport(const ReportRequest& request, std::ostream& out, std::ostream& err);


}  // namespace zv
