// Everything the game keeps module-wide: the session variables, the board in play (Round), the
// button table, the find times, the screen images, the sample lists, the picture arrays, who
// plays, and the board's events that feed the records of the boards.
// The game's parts are free functions on a Game, named after what they do.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lang/catalogue.h"
#include "platform/pc/machine.h"
#include "platform/pc/screen.h"
#include "state/board_events.h"
#include "state/records.h"

namespace zv {

constexpr int kSampleSlots = 1357;  // sample lists, indices 0-1356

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

// A rectangle's edges, in screen coordinates.
struct Rect {
  float left = 0, right = 0, top = 0, bottom = 0;
};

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
  std::string boardOutcome;  // how the board ended (outcome::...), set as it ends
};

struct Game {
  explicit Game(Machine& machine) : m(machine), scr(machine.screen()), events(machine) {}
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

  // Who plays, and where the board in play stands in a protocol, for the records of the boards.
  StudyContext study;
  ProtocolPlace place;
  // What happens to the boards, told to those who keep their records.
  BoardEvents events;

  // A protocol's rules for the board in play; without a protocol they stay as here.
  bool hintAllowed = true;           // "Pagalba" arms a hint letter
  float boardTimeLimit = 0;          // seconds of the game clock; 0: none

  // The words of every screen, and the keys of their labels: the built-in default unless a
  // language was chosen.
  Catalogue texts = defaultCatalogue();
  const std::string& words(std::string_view key) const { return texts.text(key); }
};

// Upper-cases the letters of a key string (the game compares keys after upper-casing).
std::string upperKey(const std::string& key);

}  // namespace zv
