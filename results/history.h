// The results history: one CSV row for every completed board, for the people who use the game
// as a test, and the summary printed by --results.
#pragma once

#include <array>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "state/game.h"

namespace zv {

inline constexpr const char* kHistoryFile = "rezultatai.csv";

struct BoardResult {
  std::string started;  // local ISO 8601 date and time the board started
  int level = 0;
  std::string layout;   // "spiral" or "split"
  double totalSeconds = 0;  // as the game clock measured it
  int wrongPresses = 0;
  std::vector<int> hintNumbers;
  std::array<long long, kLastNumber> findMillis{};  // numbers 1-100
};

// The header row and one data row, each ending in CRLF.
std::string historyHeader();
std::string historyRow(const BoardResult& result);
// Parses a data row; nullopt for a damaged or foreign line.
std::optional<BoardResult> parseHistoryRow(const std::string& line);

// Appends the row (and the header when the file is new) in one write, flushed and synced.
// Returns false and says why in `problem` when the file cannot be written.
bool appendHistory(const std::filesystem::path& file, const BoardResult& result, std::string& problem);

// The result of the board just completed.
BoardResult completedBoard(Game& g);
// Writes the completed board into the game directory's history; a file that cannot be written
// gives one line on stderr and the game goes on.
void recordCompletedBoard(Game& g);

// Local ISO 8601 ("2026-01-05T10:00:00+01:00") of a time in seconds since 1970.
std::string isoLocalTime(double unixSeconds);

// Reads the history and prints, per level and layout, the boards, the best, median and latest
// total time and the mean wrong presses. Returns the exit status.
int printResultsSummary(const std::filesystem::path& file, std::ostream& out, std::ostream& err);

}  // namespace zv
