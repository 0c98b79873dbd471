// What a JATOS server hands back of a study: its results archive (.jrzip, a zip file) or the
// folder it unpacks to. Each study result holds a folder per component result, whose files/ holds
// what the page uploaded (the game's tables) beside data.txt, and metadata.json at the root names
// the worker of each study result:
//
//   study_result_<id>/comp_result_<id>/files/rezultatai.csv ...
//   metadata.json
//
// --results and --report read them, in the desktop program alone (with libzip); the page has no
// use for it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "results/report.h"
#include "results/summary.h"

namespace zv {

// The largest table taken out of an archive: a history of some hundred thousand boards.
inline constexpr size_t kMaxArchivedTableBytes = size_t{1} << 30;

// Whether --results reads `path` as a JATOS results archive: a file named *.jrzip or *.zip, or a
// folder that holds metadata.json and a study_result_<id> folder.
bool isJatosResults(const std::filesystem::path& path);

struct JatosReading {
  std::vector<HeldResults> runs;  // each component result that holds the game's history, in id order
  std::string problem;            // why it cannot be read (one line); empty when it could
};

// Every participant's history in the archive or its folder, with their JATOS ids; with
// `allTables`, the other tables the report reads too.
JatosReading readJatosResults(const std::filesystem::path& path, bool allTables = false);
// The same handed on a run at a time (each run's tables read only when it is handed on); returns
// why it cannot be read, or empty.
std::string eachJatosRun(const std::filesystem::path& path, bool allTables,
                         const std::function<void(HeldResults&&)>& take);

// --results over game directories and JATOS results archives (or their folders), each archive's
// participants pooled with the rest. An archive that cannot be read is one line on `err` (status
// 1), and the others are still printed. Returns the exit status.
int printResultsWithArchives(const std::vector<std::filesystem::path>& paths, ResultsFormat format, std::ostream& out,
                             std::ostream& err);

// --report over game directories and JATOS results archives pooled: each directory's and each
// archived run's participants a section of their own, named with where they were. Without archives
// it is writeReport itself. Without `file` the report goes into the first game directory, or
// beside the first archive. Returns the exit status.
int writeReportWithArchives(const std::vector<std::filesystem::path>& paths,
                            const std::optional<std::filesystem::path>& file, bool open, std::ostream& out,
                            std::ostream& err);

}  // namespace zv
