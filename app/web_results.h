// What the page hands its player out of the game directory: the results tables as one
// download, and the report, for one participant or for all. The page's script asks for them
// through the zv_web_* functions; the rules (file names, the participant code) stay here.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zv {

// The results tables' file names in the game directory, the "-nauji" ones included.
std::vector<std::string> resultTableFiles();

// The participant the page plays for now ("" when none was given).
void setPageParticipant(const std::string& code);
const std::string& pageParticipant();

// The participants the history names, each once, in the order of their first row.
std::vector<std::string> historyParticipants(const std::filesystem::path& gameDirectory);

// A table's text with only the rows of `participant` (all of them for ""), the header kept.
// Rows are matched by the header's "participant" column; a table without one is kept whole.
std::string rowsOfParticipant(const std::string& tableText, const std::string& participant);

// The page's own message for a refused participant code, in Lithuanian, the code as typed.
std::string refusedParticipantMessage(const std::string& code);

// Why the page cannot replay the record its address names (?replay=NAME), or "" when NAME is a
// record's own name, irasas-<32 hex digits>.zvr: no other saved file, and no path, is named there.
std::string refusedRecordMessage(const std::string& name);

// Brings the stored copy of a table (another tab's save, at `theirs`) into the page's own file
// `ours`, as results/tables.h's mergedTable does; true when `ours` changed.
bool mergeStoredTable(const std::filesystem::path& ours, const std::filesystem::path& theirs);

// The download's files (tables, data dictionary, a note) written into `folder`, emptied first;
// returns the zip file's name, or "" when no board has been recorded for `participant` yet.
std::string writeResultsBundle(const std::filesystem::path& gameDirectory, const std::filesystem::path& folder,
                               const std::string& participant, const std::string& date);

}  // namespace zv
