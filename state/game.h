// Everything the game keeps module-wide: the session variables, the board in play (Round), the
// button table, the find times, the screen images, the sample lists, the picture arrays and the
// records of the boards.
// The game's parts are free functions on a Game, named after what they do.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/screen.h"

namespace zv {

struct ButtonRecord {
  int16_t serial = 0;
  int16_t x1 = 0;
  int16_t y1 = 0;
  int16_t x2 = 0;
  int16_t y2 = 0;
};

constexpr int kButtonRows = 131;  // rows 0-130
constexpr int kSampleSlots = 1357;  // sample lists, indices 0-1356

// The number buttons are rows and command codes 1-100.
constexpr int kFirstNumber = 1;
constexpr int kLastNumber = 100;
constexpr int kTopLevel = 10;

// The command codes above the numbers. A button's rectangle is the row of its code in the
// button table; a menu's or the start screen's scan that hits nothing gives one past its last
// row, the board's gives kMiss.
namespace cmd {
enum Command : int {
  kMenuTab = 101,
  // The in-round menu.
  kRestart = 102,  // opens the level menu
  kNextLevel = 103,
  kAbout = 104,
  kHintScreen = 105,
  kQuit = 106,
  // The level menu.
  kSameLevel = 107,
  kFromLevelOne = 108,
  kToStartScreen = 109,
  kChoseNothing = 110,  // a menu that chose nothing
  // The start screen.
  kStart = 111,
  kOptionsPage = 112,
  kHelpText = 113,
  kStartQuit = 114,
  kLevel1 = 115,
  kLevel2 = 116,
  kLevel3 = 117,
  kLevel4 = 118,
  kLevel5 = 119,
  kAnalysis = 120,
  kOptionsHead = 121,
  kFace = 122,
  kSpiral = 123,
  kSplit = 124,
  kLevel6 = 125,
  kLevel7 = 126,
  kLevel8 = 127,
  kLevel9 = 128,
  kLevel10 = 129,
  kNoStartButton = 130,
  // A press on the board on neither a number nor the menu tab: no command of any screen and
  // no row of the table, so nothing that looks at the code after a miss can act on it.
  kMiss = 131,
};
static_assert(kMiss >= kButtonRows);
}  // namespace cmd

// Esc opens the quit question where the game offers it; Ctrl+X ends the program from any wait.
inline constexpr std::string_view kEscape = "\x1b";
constexpr char kCtrlX = '\x18';

// The hint key before the hint screen arms it: two characters, which no key produces.
inline const std::string kHintDisarmed = "~ ";

// Who plays and on what, for the records of the boards; the game itself never reads it.
struct StudyContext {
  std::string participant;  // empty when none was given
  std::string session;      // 32 hex digits; made when the first record needs it
  std::string seed;         // the seed of the boards (--seed, or the protocol's for its board), or empty
  // Told of each table's rows as they go to the results files (the file's name, its header and
  // the rows, CSV with CRLF), so a page embedded in a study can hand the same rows on.
  std::function<void(const std::string& table, const std::string& header, const std::string& rows)> rowsWritten;
};

// Where the board in play stands in the protocol, for its row; zero and empty without one.
struct ProtocolPlace {
  std::string protocol;  // the protocol's study name
  std::string sha256;    // of the protocol file's bytes
  int block = 0;         // from 1
  std::string blockLabel;
  int trial = 0;  // the board's place in the whole protocol, from 1
  bool practice = false;
};

// No row of the press log.
inline constexpr size_t kNoRow = static_cast<size_t>(-1);

// A rectangle's edges, in screen coordinates.
struct Rect {
  float left = 0, right = 0, top = 0, bottom = 0;
};

// One row of a board's press log: a press, or a dialog that was open during the board.
struct PressRecord {
  std::string event;      // "press", "menu", "hint-screen", "about", "quit-dialog", "idle-warning", "page-hidden"
  double ms = 0;          // since the board's start (for a dialog: when it opened)
  double msEnd = -1;      // a dialog: when it closed; -1 while open, and for a press
  int x = 0, y = 0;
  std::string under;      // "1".."100", "menu" or empty
  int sought = 0;
  std::string result;     // "found", "wrong", "miss", "hint"
  std::string device;     // "mouse", "key", "touch"
  std::string key;        // the key's name when device is "key"
  float clock = 0;        // a press: the game clock since the board's start, as its finds are timed
  int shown[3] = {0, 0, 0};  // a press: the running time shown at the top left (h, min, s)
};

// One reading of the pointer during a board, for its path.
struct PathPoint {
  double ms = 0;  // since the board's start
  int x = 0, y = 0;
};

// How a board ended, or how the program is ending while a board is in play.
namespace outcome {
inline constexpr const char* kCompleted = "completed";
inline constexpr const char* kEnded = "ended";
inline constexpr const char* kNextLevel = "next-level";
inline constexpr const char* kSameLevel = "same-level";
inline constexpr const char* kFromLevelOne = "from-level-one";
inline constexpr const char* kStartScreen = "start-screen";
inline constexpr const char* kQuit = "quit";
inline constexpr const char* kIdle = "idle";
inline constexpr const char* kClosed = "closed";
// Added at a later start for a board whose program died before its row was written.
inline constexpr const char* kInterrupted = "interrupted";
inline constexpr const char* kTimeLimit = "time-limit";
}  // namespace outcome

// The board in play: its finds and clock, and the round loop's own variables. A board's start
// sets the finds, the clock's start, the idle timer and the hint key afresh; the rest keep their
// values from one board to the next.
struct Round {
  int foundCount = 0;  // the highest number found so far
  int nextNumber = 1;  // the number sought
  float roundStart = 0;  // the game clock when the board started
  float clockNow = 0;    // its last reading
  float clockHours = 0, clockMinutes = 0, clockSeconds = 0;  // the running time shown
  std::string hintKey = kHintDisarmed;
  int pressColour = 0;  // the tint of the pressed look: found, wrong or the menu tab

  // The pointer and the keyboard as the round loop last read them.
  int mouseButtons = 0;
  float mouseX = 0, mouseY = 0;
  float prevMouseX = 0, prevMouseY = 0;
  std::string roundKey;
  std::string holdKey;
  float idleStart = 0;
  float idleNow = 0;
  bool missHeld = false;  // the left button is still down since a press on nothing
};

// Where a game's rows are kept until they are in the results tables (results/).
class ResultsWriter;

// The records of the boards for the results history: who plays, the board in play's presses
// and finds as the records measure them, and where they go. They change nothing in the game.
struct Game;

struct StudyRecord {
  StudyContext study;
  ProtocolPlace place;
  int wrongPresses = 0;              // presses on a number button other than the sought one
  std::vector<int> hintFinds;        // numbers found by the hint key
  std::array<double, kLastNumber + 1> findMillis{};  // ms since the board's start, at the step of each find
  double boardStartMonotonic = 0;    // monotonic seconds when the board's clock started
  double boardStartUnix = 0;         // the wall clock then, for its row's start
  int boardNumber = 0;               // boards built in this run
  int boardLevel = 0;                // the level of the board in play (a menu command changes level)
  bool boardInPlay = false;          // from the board's start until its row is kept
  std::string boardOutcome;          // set when the board ends
  const char* endingOutcome = nullptr;  // why the program is ending, when it is not a closed window
  std::vector<PressRecord> pressLog;
  std::vector<PathPoint> pointerPath;  // where the board read the pointer, at most once a frame
  size_t pressLogKept = 0;           // the press log's rows handed to the results writer so far
  std::shared_ptr<ResultsWriter> resultsWriter;
  size_t awaySeen = 0;               // the machine's times away already in the press log (or before the board)
  size_t awayOpenRow = kNoRow;       // the press log's page-hidden row still open
  // Writes the press log's finished rows to the files as they happen; set by the round.
  void (*keepBoardEvents)(Game&) = nullptr;
};

struct Game {
  explicit Game(Machine& machine) : m(machine), scr(machine.screen()) {}
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  Machine& m;
  Screen& scr;

  // Session state: the last command code of any screen, the player's choices.
  int CommandCode = 0;
  int level = 0;
  int pressHighlight = 1;  // 1: the pressed look tinted, -1: plain ("*" switches)
  int toStartScreen = 0;
  int16_t analysisOn = 0;
  int16_t layoutMode = 0;

  Round round;

  // Shared arrays.
  std::array<ButtonRecord, kButtonRows> ButtonTable{};
  // The in-round menus' images, drawn once at the start; the plus of the option marks, taken
  // each time the start screen opens; the face of the button shown pressed, until its release.
  Block gameMenuImage, menuTabImage, restartMenuImage;
  Block plusImage;
  Block pressedFace;
  std::array<float, kLastNumber + 1> FoundTimes{};
  std::vector<int16_t> pictureColour;  // re-sized by every picture read, released after drawing
  std::vector<int16_t> pictureOrder;
  // The sample lists: each sampled pixel's place, its colour and (on the title) its row's colour.
  std::array<float, kSampleSlots> pixelX{}, pixelY{};
  std::array<int, kSampleSlots> pixelColour{}, pixelRowColour{};

  // Where the last picture read lies (as placed, on the start screen). A picture with nothing in
  // it keeps the one before, and is drawn there.
  Rect pictureRect;
  // The window of the scratch print that the next number face is sampled from.
  Rect samplingWindow;

  StudyRecord record;

  // A protocol's rules for the board in play; without a protocol they stay as here.
  bool hintAllowed = true;           // "Pagalba" arms a hint letter
  float boardTimeLimit = 0;          // seconds of the game clock; 0: none
};

// Upper-cases the letters of a key string (the game compares keys after upper-casing).
std::string upperKey(const std::string& key);

// Time since the board's clock started, by the monotonic clock: what the records measure with.
double boardSeconds(Game& g);
double boardMillis(Game& g);

}  // namespace zv
