// The record of every board, kept from the board's events (state/board_events.h): its rectangles
// to lentos.csv when it is built, each press and dialog to paspaudimai.csv as it happens, its
// pointer path to kelias.csv and its row to rezultatai.csv when it ends, and each board known to
// the journal from its start, so that a program dying during it still leaves it a row.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/backend.h"
#include "results/tables.h"
#include "state/board_events.h"
#include "state/records.h"

namespace zv {

class ResultsWriter;

// Told of each table's rows as they go to the results files, so that a session record or a page
// embedded in a study can keep or hand on the same rows. The rows go on even when a file refused
// them: they are the board's record all the same.
class RowsListener {
 public:
  virtual ~RowsListener() = default;
  // `table` is the file's name ("rezultatai.csv"...), `header` its header and `rows` whole rows,
  // CSV with CRLF.
  virtual void rowsWritten(const std::string& table, const std::string& header, const std::string& rows) = 0;
};

// The board's record as the results measure it. It changes nothing in the game.
struct BoardRecord {
  int number = 0;       // boards built in this run
  int level = 0;        // the level of the board in play, as it started
  ProtocolPlace place;  // the board's, as it was built
  BoardTimer clock;
  int wrongPresses = 0;        // presses on a number button other than the sought one
  std::vector<int> hintFinds;  // numbers found by the hint key
  std::array<double, kLastNumber + 1> findMillis{};  // ms since the board's start, at the step of each find
  std::vector<PressRecord> pressLog;
  std::vector<PathPoint> pointerPath;  // where the board read the pointer, at most once a frame
  size_t pressLogKept = 0;             // the press log's rows handed to the results writer so far
  size_t awayOpenRow = kNoRow;         // the press log's page-hidden row still open
  std::vector<std::pair<int, size_t>> openDialogs;  // each open dialog and its press log row
  std::optional<double> onsetMillis;  // the frame that first showed the board, from its start
};

// Keeps the boards' records in the results tables of `directory`, for the players `study` names
// (its session id is made when the first row needs one). Its rows and headers are of `tableFormat`:
// the current format, but for a replay of a record made with an earlier one, whose rows it matches.
class BoardResults : public BoardListener {
 public:
  BoardResults(Backend& backend, std::filesystem::path directory, StudyContext& study,
               int tableFormat = kCurrentFormat);
  ~BoardResults() override;
  BoardResults(const BoardResults&) = delete;
  BoardResults& operator=(const BoardResults&) = delete;

  // Told of the rows from now on, after those added before.
  void tellRowsTo(RowsListener& listener);
  void tellRowsTo(std::unique_ptr<RowsListener> listener);

  BoardRecord& record() { return record_; }
  const BoardRecord& record() const { return record_; }
  // The row of the board in play, ended as `end` says.
  BoardResult result(const BoardEnded& end);

  void boardBuilt(const BoardBuilt& board) override;
  // Known to the journal from now.
  void boardStarted(const BoardStarted& board) override;
  void boardShown(double ms) override { record_.onsetMillis = ms; }
  void pressed(const PressRecord& press) override;
  void dialogOpened(int dialog, const char* event, double ms) override;
  void dialogClosed(int dialog, double ms) override;
  void pointerRead(double ms, int x, int y) override;
  void pageHidden(double ms) override;
  void pageShown(double ms) override;
  void timeAwayTold() override;
  void polled(double ms) override;
  // Its row, and its press log with every dialog still open closed now, synced. Reads no device:
  // safe while the program is ending. A file that cannot be written gives one line on stderr, its
  // rows are kept for the next chance, and the game goes on.
  void boardEnded(const BoardEnded& board) override;

 private:
  std::string& session();
  std::string boardId();
  ResultsWriter& writer();
  std::string skeletonRow(double startUnix, int level, int layoutMode);
  // The press log's new rows (presses, and dialogs once closed) go to the file now.
  void keepRows();
  void tellRows(const char* table, const std::string& header, const std::string& rows);
  // A table's header in the format written.
  std::string header(const Table& table) const { return table.header(tableFormat_); }

  Backend& backend_;
  std::filesystem::path directory_;
  StudyContext& study_;
  int tableFormat_;
  BoardRecord record_;
  std::unique_ptr<ResultsWriter> writer_;
  std::vector<RowsListener*> rowsListeners_;
  std::vector<std::unique_ptr<RowsListener>> keptRowsListeners_;
};

}  // namespace zv
