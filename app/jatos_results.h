// What a JATOS server hands back of a study: its results archive (.jrzip, a zip file) or the
// folder it unpacks to. Each study result holds a folder per component result, whose files/ holds
// what the page uploaded (the game's tables) beside data.txt, and metadata.json at the root names
// the worker of each study result:
//
//   study_result_<id>/comp_result_<id>/files/rezultatai.csv ...
//   metadata.json
//
// Only the desktop program reads them (with libzip); the page has no use for it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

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

// Every participant's history in the archive or its folder, with their JATOS ids.
JatosReading readJatosResults(const std::filesystem::path& path);

// --results over game directories and JATOS results archives (or their folders), each archive's
// participants pooled with the rest. An archive that cannot be read is one line on `err` (status
// 1), and the others are still printed. Returns the exit status.
int printResultsWithArchives(const std::vector<std::filesystem::path>& paths, ResultsFormat format, std::ostream& out,
                             std::ostream& err);

}  // namespace zv
