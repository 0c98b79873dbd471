// What the results report reads: the boards of the history (and of the file beside it that takes
// the rows when its header is foreign), the button rectangles of the board file and the dialogs
// and game-clock times of the press log. The tables are read as streams, by their header names,
// and only what the report shows is kept: the history twice, the other two once.
#pragma once

#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/line_reader.h"
#include "results/statistics.h"
#include "results/tables.h"

namespace zv {

struct ButtonRect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// A board's finds as the game clock timed them, and the running time it showed at the last one:
// what its own graphs were drawn from.
struct BoardClock {
  std::array<float, 101> found{};  // numbers 1-100; [0] unused
  int shown[3] = {0, 0, 0};        // h, min, s
};

struct ProgressPoint {
  double when = 0;   // the local wall clock the board started, in seconds
  double total = 0;  // the board's time
  bool hint = false;
};

// One search: the time from the previous find to this one, dialogs left out, and how far the
// number lay from the previous one where the board file has the board.
struct SearchDot {
  double distance = 0, seconds = 0;
};

// Where the time goes on the boards of the latest board's level and layout.
struct SearchFigures {
  GroupKey key;
  size_t boards = 0;      // completed without the hint key: the ones counted
  size_t hintBoards = 0;  // completed with it: left out
  size_t withDialogs = 0;  // boards whose dialog time was taken out
  std::array<double, 101> sum{};  // seconds per number
  std::array<int, 101> count{};
  std::map<int, std::pair<double, int>> bins;  // by distance bin: sum of seconds, searches
  std::deque<std::vector<SearchDot>> dots;     // the newest boards' searches, newest first
  size_t dotCount = 0;
  double maxDistance = 0, maxSeconds = 0;
};

// One reading of the pointer on a board (kelias.csv), and where a number was found.
struct PathSample {
  long long ms = 0;
  int x = 0, y = 0;
};
struct FindSpot {
  int number = 0;
  int x = 0, y = 0;
  long long ms = 0;
};

// A completed board's pointer path with its buttons and finds, for the report to draw.
struct BoardPath {
  BoardResult board;
  std::array<ButtonRect, 100> buttons{};
  size_t buttonsRead = 0;  // 100 when the board file has them all
  std::vector<FindSpot> finds;
  std::vector<PathSample> readings;  // in time order, thinned
  size_t readingsRead = 0;           // before thinning
};

// Boards whose paths the report keeps, per participant: the latest and the newest others (the
// page's report draws any other board on request; a report of a long history stays small).
constexpr size_t kPathBoards = 6;
// Readings kept of the latest board's path (a reading a frame: over half a minute of moving),
// and of each other board's.
constexpr size_t kLatestReadingsKept = 2000;
constexpr size_t kPathReadingsKept = 200;

struct ParticipantReport {
  ParticipantStats stats;
  std::string directory;  // where its tables were read, when several directories were pooled
  std::map<GroupKey, std::vector<ProgressPoint>> progress;  // completed test boards in file order
  SearchFigures search;
  std::optional<BoardClock> latestClock;  // the latest board's, where the press log has all its finds
  // Completed boards with their path, newest first (the latest board first when it has one).
  std::vector<BoardPath> paths;
};

struct ReportData {
  bool historyFound = false;
  int damaged = 0;  // history rows that could not be read
  std::vector<ParticipantReport> participants;
  std::string source;  // the directory (or the page) it was made from
  size_t completed() const;
  int unfinished() const;
};

// The local date and time of "2026-01-05T10:00:00+01:00" as seconds of a clock that knows no
// zones: boards are placed by the time of day the player saw. nullopt when it is not such a time.
std::optional<double> wallClock(const std::string& iso);

// A table to read: a new reader of it each time it is called; nullptr when there is none.
using TableSource = std::function<std::unique_ptr<LineSource>()>;

// Reads the tables: the history files in order, then the press log and the board file. Throws
// FileError when a file exists but cannot be read.
ReportData readReport(const std::vector<TableSource>& histories, const TableSource& pressLog,
                      const TableSource& boardFile, const TableSource& pathFile = {});
// The tables as texts, for tests: an empty text stands for a missing file.
ReportData readReportTexts(const std::string& history, const std::string& boardFile = {},
                           const std::string& pressLog = {}, const std::string& pathFile = {});
// The files of a game directory.
ReportData readReportData(const std::filesystem::path& gameDirectory);
// The files of several game directories pooled: each directory read as alone, its participants
// kept apart from another directory's of the same code and named with their directory.
ReportData readReportData(const std::vector<std::filesystem::path>& gameDirectories);
// `one` added to `pooled`: its participants named with `where`, its counts added.
void poolReport(ReportData& pooled, ReportData&& one, const std::string& where);
// Whether the report draws a board's path: a completed test board, or one its time limit ended.
bool hasDrawnPath(const BoardResult& b);

// For the page's report, which draws any board on request. The completed test boards of
// `participant` that have an id, newest first.
std::vector<BoardResult> completedBoards(const std::vector<TableSource>& histories, const std::string& participant);
// One of them with its path, buttons and finds, thinned as the latest board's; nullopt when the
// history has no such board. Its buttons or readings are missing where the tables lack them.
std::optional<BoardPath> readBoardPath(const std::vector<TableSource>& histories, const TableSource& pressLog,
                                       const TableSource& boardFile, const TableSource& pathFile,
                                       const std::string& participant, const std::string& board);
// The same from the files of a game directory.
std::vector<BoardResult> completedBoardsIn(const std::filesystem::path& gameDirectory, const std::string& participant);
std::optional<BoardPath> boardPathIn(const std::filesystem::path& gameDirectory, const std::string& participant,
                                     const std::string& board);

}  // namespace zv
