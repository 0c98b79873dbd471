// The results report: one self-contained HTML page (no network, no script but the page's report's
// chooser of a board's path) with, for each participant, the progress over the dates played, a
// table per level and layout, where the search time goes, the latest board's two analysis graphs
// as the game draws them and its pointer's path.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "results/report_data.h"

namespace zv {

inline constexpr const char* kReportFile = "rezultatai.html";

struct ReportOptions {
  // The page's report: a chooser of any completed board, whose path the page that made the report
  // draws on request (the report's one script asks it). Without it the report has no script.
  bool pathsOnRequest = false;
};

// The page for what was read.
std::string buildReport(const ReportData& data, const ReportOptions& options = {});
// The page for the files of a game directory; a file that cannot be read is named on the page.
// `source` says where it was made from (default: the directory).
std::string reportFromDirectory(const std::filesystem::path& gameDirectory, const std::string& source = {},
                                const ReportOptions& options = {});

// A board as the report lists it: date, board id, level, layout and time.
std::string boardLine(const BoardResult& b);
// The chart of a board chosen in the page's report, or a line saying why it cannot be drawn.
std::string chosenPath(const std::optional<BoardPath>& path);

struct ReportRequest {
  std::filesystem::path gameDirectory;
  std::optional<std::filesystem::path> file;  // default: kReportFile in the game directory
  bool open = false;                          // open it with the desktop's default browser
  std::vector<std::filesystem::path> pooled = {};  // more game directories read with it, each apart
};

// Writes the report and prints its path, and the data dictionary beside it; with `open`, hands it to xdg-open. Returns the exit status.
int writeReport(const ReportRequest& request, std::ostream& out, std::ostream& err);
// The same for what was read already (JATOS archives pooled with directories), into `file`.
int writeReportOf(const ReportData& data, const std::filesystem::path& file, bool open, std::ostream& out,
                  std::ostream& err);


}  // namespace zv
