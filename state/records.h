// What the records of the boards are made of: a button's rectangle, a press or a dialog of the
// press log, a reading of the pointer, who plays, where a board stands in a protocol and how it
// ended. The game's code says them through the board's events (state/board_events.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zv {

struct ButtonRecord {
  int16_t serial = 0;
  int16_t x1 = 0;
  int16_t y1 = 0;
  int16_t x2 = 0;
  int16_t y2 = 0;
};

constexpr int kButtonRows = 131;  // rows 0-130
using ButtonTableRows = std::array<ButtonRecord, kButtonRows>;

// The number buttons are rows and command codes 1-100.
constexpr int kFirstNumber = 1;
constexpr int kLastNumber = 100;

// Who plays and on what, for the records of the boards; the game itself never reads it.
struct StudyContext {
  std::string participant;  // empty when none was given
  std::string session;      // 32 hex digits; made when the first record needs it
  std::string seed;         // the seed of the boards (--seed, or the protocol's for its board), or empty
  int order = 0;            // the protocol's block order given (--order, ?order=), from 1; 0: none given
  std::vector<int> blocks = {};  // --blocks: the protocol's blocks to play, ascending; empty: all of them
  std::string language = {};  // the words' catalogue (--language, ?lang=, the protocol's); empty: the default
};

// Where the board in play stands in the protocol, for its row; zero and empty without one.
struct ProtocolPlace {
  std::string protocol;  // the protocol's study name
  std::string sha256;    // of the protocol file's bytes
  int block = 0;         // from 1
  std::string blockLabel;
  int trial = 0;  // the board's place in the whole protocol, from 1
  int attempt = 1;  // the try at this trial, from 1 (a run resumed plays a cut-off trial again)
  bool practice = false;
  int order = 0;  // the block order played, from 1
};

// No row of the press log.
inline constexpr size_t kNoRow = static_cast<size_t>(-1);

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

}  // namespace zv
