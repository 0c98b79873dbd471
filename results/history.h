// The results history, for the people who use the game as a test: one CSV row for every board
// however it ended (rezultatai.csv), every press and dialog of a board (paspaudimai.csv) and the
// rectangles of every board's buttons (lentos.csv), all in the game directory.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "state/game.h"

namespace zv {

inline constexpr const char* kHistoryFile = "rezultatai.csv";
inline constexpr const char* kPressLogFile = "paspaudimai.csv";
inline constexpr const char* kBoardFile = "lentos.csv";
// Where a table's rows go when its file holds a header this program did not write: the file is
// left as it is and the rows go to "<name>-nauji.csv" beside it.
inline constexpr const char* kForeignFileSuffix = "-nauji";

struct BoardResult {
  std::string started;  // local ISO 8601 date and time the board started
  int level = 0;
  std::string layout;   // "spiral" or "split"
  double totalSeconds = 0;  // as the game clock measured it, until the board ended
  int wrongPresses = 0;
  std::vector<int> hintNumbers;
  std::array<long long, kLastNumber> findMillis{};  // numbers 1-100; -1 for a number not found
  // Written since the rows carry who played and how the board ended.
  std::string participant;
  std::string session;
  std::string board;
  std::string seed;
  std::string outcome = outcome::kCompleted;
  int found = 100;
  std::string version;
  std::string backend;
  std::string display;
  std::string ended;
  // Where the board stands in its protocol; all empty without one.
  std::string protocol;
  std::string protocolSha256;
  std::string block;       // from 1
  std::string blockLabel;
  std::string trial;       // the board's place in the whole protocol, from 1
  std::string practice;    // "1" or "0"
  bool earlierVersion = false;  // read from a row of the earlier, shorter form
};

// The header row and one data row, each ending in CRLF.
std::string historyHeader();
// The header of the earlier version, whose rows were all completed boards.
std::string earlierHistoryHeader();
// The header before the protocol columns came.
std::string headerBeforeProtocols();
std::string historyRow(const BoardResult& result);
// Which rows a file may hold, by its header: under the current header a row of the earlier length
// is a current row cut short, not an earlier one.
enum class HistoryForm { Any, Current, Earlier };
// Parses a data row; nullopt for a damaged or foreign line.
std::optional<BoardResult> parseHistoryRow(const std::string& line, HistoryForm form = HistoryForm::Any);

std::string pressLogHeader();
std::string pressLogRow(const StudyContext& study, const std::string& board, const PressRecord& press);
std::string boardFileHeader();
// The 100 rows of a board's button rectangles.
std::string boardFileRows(const StudyContext& study, const std::string& board,
                          const std::array<ButtonRecord, kButtonRows>& table);

// Rows for one table of the game directory.
struct TableRows {
  std::string name;    // "rezultatai.csv"...
  std::string header;  // with its CRLF
  std::string rows;    // whole rows, each with its CRLF
};

struct AppendOptions {
  double lockWaitSeconds = 5;  // 0: one try, for a game that must not wait
  bool sync = true;            // on disk before it returns
  bool lockHeld = false;       // the caller holds the directory's lock already
};

// Appends each table's rows in one write, under the directory's lock, with the header when the
// file is new; a row left cut short by a program that died is removed first. rezultatai.csv of the
// earlier version is rewritten once under the new header first. A file whose header is foreign is
// left alone (said once on stderr) and its rows go to "<name>-nauji.csv", as do the history's rows
// while the earlier history cannot be rewritten. Returns false when a table could not be written;
// `problems` holds one "file: why" per failure and `written` (one per table) the file each went
// to, empty for those not written.
bool appendTables(const std::filesystem::path& directory, const std::vector<TableRows>& tables,
                  std::vector<std::string>& problems, const AppendOptions& options = {},
                  std::vector<std::filesystem::path>* written = nullptr);
// One board row into `file` (the history table), as appendTables does.
bool appendHistory(const std::filesystem::path& file, const BoardResult& result, std::string& problem);
// The files a table's rows may be in: its own and the one beside it for a foreign header.
std::vector<std::filesystem::path> tableFiles(const std::filesystem::path& directory, const std::string& name);

// Rewrites rows of the earlier form under the current header: each valid row gets the outcome
// "completed" and 100 found, the rest of its new columns empty; other lines stay as they are.
// Rows written before the protocol columns came get those columns empty.
std::string migratedHistory(const std::string& earlierText);
// One line of it (without its LF; `ended` when one followed it).
std::string migratedLine(const std::string& line, bool ended);

// A new session id: 128 random bits as 32 lowercase hex digits.
std::string newSessionId();
// The name of a DOS key for the press log: "a", "Space", "Enter", "F1", "Ctrl+X"...
std::string keyName(const std::string& dosKey);

// The board just built gets its number and its rectangles go to lentos.csv.
void recordBoardLayout(Game& g);
// The board in play started (its start time is in the game): it is known to the journal, so that
// a program dying during it still leaves it a row at the next start.
void recordBoardStart(Game& g);
// The press log's new rows (presses, and dialogs once closed) go to the file now.
void keepBoardEvents(Game& g);
// Records the board in play as ended with `outcome`: its row, and its press log with every
// dialog still open closed now, synced. Safe to call while the program is ending (reads no
// device). A file that cannot be written gives one line on stderr, its rows are kept for the next
// chance, and the game goes on.
void recordBoardEnd(Game& g, const std::string& outcome);
// Rows and boards that programs which died left unrecorded in the game directory are put in.
void recoverInterruptedBoards(Game& g);
// The row of the board in play, ended now with `outcome`.
BoardResult boardResult(Game& g, const std::string& outcome);

// Local ISO 8601 ("2026-01-05T10:00:00+01:00") of a time in seconds since 1970.
std::string isoLocalTime(double unixSeconds);

// Splits one CSV line (RFC 4180 quoting).
std::vector<std::string> splitCsv(const std::string& line);
// A field quoted when it needs to be.
std::string csvField(const std::string& text);

}  // namespace zv
