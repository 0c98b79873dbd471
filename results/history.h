// The results history, for the people who use the game as a test: one CSV row for every board
// however it ended (rezultatai.csv), every press and dialog of a board (paspaudimai.csv), the
// rectangles of every board's buttons (lentos.csv) and the pointer's path on every board
// (kelias.csv), all in the game directory, appended as the game plays. The tables' columns and
// rows are those of results/tables.h; what goes into them comes from results/board_record.h.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "results/tables.h"

namespace zv {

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
// The files a table's rows may be in: its own and the one beside it for a foreign header.
std::vector<std::filesystem::path> tableFiles(const std::filesystem::path& directory, const std::string& name);

// A new session id: 128 random bits as 32 lowercase hex digits.
std::string newSessionId();

// Rows and boards that programs which died left unrecorded in the game directory are put in.
void recoverInterruptedBoards(const std::filesystem::path& directory);

}  // namespace zv
