// The results tables as a Psych-DS dataset: dataset_description.json (schema.org JSON-LD, every
// column a PropertyValue from the data dictionary), data/ with one CSV per study, participant and
// table, named in key-value pairs, and documentation/file_names.csv, which gives each file's
// study, participant and table as the tables write them (the names allow letters and digits only).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zv {

// One game directory's tables (or a held run's), by file name; a table it lacks is absent or empty.
struct ExportSource {
  std::string where;
  std::map<std::string, std::string> tables;
  // The participant its rows without a code are filed under (a JATOS run's worker); empty: none.
  std::string participantIfNone;
};

// The four tables of a game directory; `problem` says why one could not be read.
ExportSource exportSourceOf(const std::filesystem::path& directory, std::string& problem);

// What the dataset says of where it came from.
struct ExportAbout {
  std::string version;         // the program's
  std::string protocolFile;    // empty: no protocol given
  std::string protocolStudy;   // its study name
  std::string protocolSha256;  // of its bytes
};

// A code of the tables as a file name's keyword value may hold it (a-z, A-Z, 0-9): letters and
// digits stand as they are but 'Z', which is doubled; '-' is "Zd", '_' "Zu", '.' "Zp", another
// byte "Zx" and its two hex digits, an empty code "Ze". Two codes never give one name.
std::string keywordValue(const std::string& code);

struct PsychDsDataset {
  std::string problem;                       // one line; empty when made
  std::map<std::string, std::string> files;  // by their paths in the dataset ("data/...")
  size_t dataFiles = 0;
  size_t rows = 0;  // data rows in them
};

// The dataset's files, made in memory (the caller writes them).
PsychDsDataset psychDsDataset(const std::vector<ExportSource>& sources, const ExportAbout& about);

}  // namespace zv
