// Sessions recorded as they are played, and played again from their records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/pc/recorder.h"
#include "results/board_record.h"
#include "state/game.h"
#include "study/protocol.h"

namespace zv {

// The record of a session in the game directory: "irasas-<session id>.zvr".
std::string recordFileName(const std::string& session);
inline constexpr const char* kRecordPrefix = "irasas-";
inline constexpr const char* kRecordSuffix = ".zvr";

// playProgram, with the session's record written into the game directory as it is played. A
// record that cannot be made costs one line on stderr; the game is played all the same.
int playRecordedProgram(Backend& backend, const MachineOptions& options, StudyContext study = {},
                        const Protocol* protocol = nullptr, RowsListener* handOver = nullptr);

struct ReplayOutcome {
  bool refused = false;    // the record cannot be replayed (`problem` says why)
  std::string problem;
  int code = 0;            // the replayed program's exit code
  std::string difference;  // a check's first difference; empty: identical
  bool stopped = false;    // the viewer stopped it
  bool cutShort = false;   // the record has no end: replayed up to its last event
  int64_t frames = 0;
  // How far a record cut short was replayed (--partial): its last whole line and its time.
  size_t lastLine = 0;
  int64_t lastMs = 0;
  // With the tables checked: how many rows the record names, and how many rows the tables hold of
  // the session after where a record cut short stops (its last board's, added at the next start).
  bool tablesChecked = false;
  size_t rowsNamed = 0;
  size_t rowsAfterItsEnd = 0;
};

// What a check asks beyond the replay's frames and rows.
struct RecordCheck {
  // A record without its end (a killed session's) is checked up to its last whole line; without
  // this, such a record is a difference.
  bool partial = false;
  // The game directory the session wrote: every row the record names must be in its tables,
  // unchanged, and they may hold no other row of the session. Empty: not checked.
  std::filesystem::path tables;
};

// Replays the record `text` (from `file`, for messages) in `gameDirectory`, a scratch directory
// holding the pictures, whose tables it writes in the record's table format (an earlier record's
// rows are of an earlier one). A record of another version of the program is refused: its screens
// could differ; so is one of a table format this program cannot write.
ReplayOutcome replayRecord(const std::string& text, const std::string& file, const ReplayOptions& options,
                           const std::filesystem::path& gameDirectory);

// replayRecord with options.check, and what `check` asks besides.
ReplayOutcome checkRecord(const std::string& text, const std::string& file, const std::filesystem::path& gameDirectory,
                          const RecordCheck& check);

// Whether `directory` holds any of the four tables (a directory of pictures alone has none).
bool holdsTables(const std::filesystem::path& directory);

}  // namespace zv
