// What the results report reads: the completed boards of the history and, where the board file
// has them, the button rectangles of each board. Both files are read by their header row, so a
// file with or without the newer columns works.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "results/history.h"

namespace zv {

struct ReportBoard {
  BoardResult result;
  std::string board;  // the board id, empty in rows of the earlier version
};

struct ButtonRect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
using BoardLayout = std::array<ButtonRect, 100>;  // numbers 1-100

// A board's finds as the game clock timed them, and the running time it showed at the last one:
// what its own graphs were drawn from.
struct BoardClock {
  std::array<float, 101> found{};  // numbers 1-100; [0] unused
  int shown[3] = {0, 0, 0};        // h, min, s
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

struct ReportData {
  bool historyFound = false;
  std::vector<ReportBoard> completed;  // in file order
  int unfinished = 0;                  // boards that ended before the last number
  int damaged = 0;                     // history rows that could not be read
  std::map<std::string, BoardLayout> layouts;  // by board id, only boards with all 100 rows
  std::map<std::string, BoardClock> clocks;    // by board id, only boards with all 100 finds
  std::map<std::string, std::vector<PathSample>> paths;  // by board id, in time order
  std::map<std::string, std::vector<FindSpot>> finds;    // by board id, where each number was found
};

// Adds the rows of a history file's text, header row first.
void readHistoryText(const std::string& text, ReportData& data);
// Adds the boards of a board file's text, header row first.
void readBoardFileText(const std::string& text, ReportData& data);
// Adds the game-clock times of the finds in a press log's text, header row first, and where
// each find was pressed.
void readPressLogText(const std::string& text, ReportData& data);
// Adds the pointer's paths of a path table's text (kelias.csv), header row first.
void readPathText(const std::string& text, ReportData& data);

// Reads the three tables of the game directory (the history, the board file, the press log);
// missing files leave their part empty. Throws
// FileError when a file exists but cannot be read.
ReportData readReportData(const std::filesystem::path& gameDirectory);

}  // namespace zv
