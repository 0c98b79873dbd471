// Rows reach the files as they happen: each goes at once into the program's own journal, and into
// the results tables at the next moment their lock is free, so that the game never waits for
// another program and a program killed in the middle of a board loses at most the row in flight.
// The next start finds the journals of programs that died and puts in what they lacked, with a
// row of outcome "interrupted" for a board that never got one.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/host/journal.h"
#include "results/history.h"
#include "results/warn_once.h"

namespace zv {

// The journal of a session: ".zurnalas-<session>.csv" in the game directory.
std::string journalName(const std::string& session);

class ResultsWriter {
 public:
  // The rows it makes itself (the path's) and the headers of new files are of `tableFormat`: the
  // current one but in a replay of a record made with an earlier one.
  ResultsWriter(std::filesystem::path directory, const std::string& session, int tableFormat = kCurrentFormat);
  // A last try at the tables, waiting a little for the lock; what is still not in stays in the
  // journal for the next start.
  ~ResultsWriter();
  ResultsWriter(const ResultsWriter&) = delete;
  ResultsWriter& operator=(const ResultsWriter&) = delete;

  // A board began: its row as it would stand if the program died now, and the wall clock then.
  // When the journal cannot take it, that row goes to the history at once (said on stderr once).
  void boardStarted(const std::string& skeletonRow, double startUnix);
  // Whole rows (each with its CRLF) for one table.
  void add(const std::string& table, const std::string& header, const std::string& rows);
  // The pointer's path of the board in play so far (all its readings, `nowMs` into the board):
  // those not yet taken go in as the board goes, but for the last while a later reading of its
  // frame may still replace it; `whole` when the board ended takes it too.
  void pathSoFar(const StudyContext& study, const std::string& board, const std::vector<PathPoint>& path,
                 double nowMs, bool whole);
  // Puts what waits into the tables if the lock is free now; true when nothing waits.
  bool flush();
  // The board's last rows were added: they go in and everything written since the last sync is
  // synced; the journal is emptied once nothing waits.
  void boardEnded();
  bool waiting() const { return !pending_.empty(); }

 private:
  bool flushWaiting(double lockWaitSeconds);
  void toJournal(const std::string& lines);
  std::filesystem::path directory_;
  int tableFormat_;
  Journal journal_;
  std::string journalBacklog_;  // lines the journal refused, put in first at its next append
  std::string pathBoard_;       // the board whose path is being taken
  size_t pathTaken_ = 0;        // how many of its readings went in
  bool placeholderWritten_ = false;  // the board in play has its row in the history already
  std::vector<TableRows> pending_;  // one per table, in the order they came
  std::set<std::filesystem::path> unsynced_;
  bool boardOpen_ = false;
  bool syncWanted_ = false;
  WarnOnce warned_;
};

// The row of a board whose program died: the start, level, layout and who played from
// `skeletonRow`, the finds, wrong presses, hints and times from its press rows (whole CSV rows of
// paspaudimai.csv). nullopt when the skeleton is damaged.
std::optional<BoardResult> interruptedBoard(const std::string& skeletonRow, double startUnix,
                                            const std::vector<std::string>& pressRows);

// Completes the tables from the journals that programs which died left in `directory`: rows they
// lacked are appended (none twice) and each board without a row gets one. Returns the boards
// given an "interrupted" row; `problems` says what could not be done (it is tried again at the
// next start).
int recoverLeftBoards(const std::filesystem::path& directory, std::vector<std::string>& problems);

}  // namespace zv
