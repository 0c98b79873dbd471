// What --results prints: a summary of the results history of one or more game directories, as
// a text table per directory or as one pooled table of boards in CSV or JSON.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace zv {

enum class ResultsFormat { Text, Csv, Json };

// Reads one history file and prints, per level and layout, the completed boards, the best,
// median and latest total time and the mean wrong presses; boards completed with the hint key
// and practice boards are counted apart and never give a best time; a section per participant
// where the file holds several. Returns the exit status.
int printResultsSummary(const std::filesystem::path& file, std::ostream& out, std::ostream& err);

// The histories of these game directories: in text, one summary per directory; in CSV or JSON,
// every board of every directory in one table, with the directory first and whether the hint
// key was used last. Returns the exit status (1 when a directory or file could not be read).
int printResults(const std::vector<std::filesystem::path>& directories, ResultsFormat format, std::ostream& out,
                 std::ostream& err);

// The history of one participant's run held in memory (one component result of a JATOS results
// archive), read as a game directory's is, with the server's ids beside its rows.
struct HeldResults {
  std::string where;    // where its tables were: the text and the directory column name it so
  std::string history;  // the history's text
  std::string jatosWorker, jatosStudyResult, jatosComponentResult;  // empty when not known
  std::string pressLog, boardFile, pathFile;  // the other tables' texts, for the report; empty: none
};
// Where a held run was, with its JATOS ids: "x.jrzip/study_result_3/... (JATOS worker 12, ...)".
std::string describedRun(const HeldResults& run);
// A game directory, or a held run.
struct ResultsInput {
  std::filesystem::path directory;
  std::optional<HeldResults> held;
};
// As printResults, over directories and held runs pooled in order. Where any run is held, the CSV
// and JSON tables end in its JATOS ids (empty for a directory's rows); the text names them.
int printResults(const std::vector<ResultsInput>& inputs, ResultsFormat format, std::ostream& out,
                 std::ostream& err);

}  // namespace zv
