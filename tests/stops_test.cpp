// The program stopped at any moment: by closing the window or with Ctrl+X, on every screen.
// It ends with status 0, and the settings file is always readable and holds what was chosen
// the last time a board was started.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bench.h"
#include "tests/support/player.h"
#include "tests/support/rig.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettings = "DORaz.dat";

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Settings file bytes holding the two values, as the game writes them: 130 bytes, zero between.
std::string settingsFile(int16_t analysis, int16_t layout) {
  std::string b(130, '\0');
  b[0] = static_cast<char>(analysis & 0xFF);
  b[1] = static_cast<char>((analysis >> 8) & 0xFF);
  b[128] = static_cast<char>(layout & 0xFF);
  b[129] = static_cast<char>((layout >> 8) & 0xFF);
  return b;
}

enum class Stop { CloseWindow, CtrlX };

void stop(Rig& rig, Stop how) {
  if (how == Stop::CloseWindow)
    rig.closeWindow();
  else
    rig.key("\x18");
  rig.runUntil([&] { return rig.ended(); }, 60);
}

const char* nameOf(Stop how) { return how == Stop::CloseWindow ? "window closed" : "Ctrl+X"; }

// ---- the settings file, stopped after every step ----------------------------------------------------

struct Step {
  const char* what;
  std::string keys;  // typed one by one
  double settle;     // seconds to let pass afterwards
  bool waits;        // the screen then waits for input, where Ctrl+X is read
  // The settings file after the step: nullopt when it does not exist yet.
  std::optional<std::string> file;
};

// A player's first start screen, a board, and back to the start screen again.
const std::vector<Step>& firstSession() {
  static const std::vector<Step> steps = {
      {"title", "", 2, true, std::nullopt},
      {"start screen", "x", 4, true, ""},
      {"options page", "N", 1, true, ""},
      {"analysis on", "A", 1, true, ""},
      {"spiral layout", "L", 1, true, ""},
      {"split layout", "E", 1, true, ""},
      {"spiral again", "L", 1, true, ""},
      {"level 3 starts", "3", 0.3, false, settingsFile(1, 1)},
      {"board drawn", "", 6, false, settingsFile(1, 1)},
      {"game menu", "M", 1, true, settingsFile(1, 1)},
      {"restart menu", "I", 1, true, settingsFile(1, 1)},
      {"back to the start screen", "V", 4, true, settingsFile(1, 1)},
      {"options page again", "N", 1, true, settingsFile(1, 1)},
      {"analysis off", "A", 1, true, settingsFile(1, 1)},
      {"split layout again", "E", 1, true, settingsFile(1, 1)},
      {"the same level starts", "P", 0.3, false, settingsFile(0, 0)},
  };
  return steps;
}

TEST(Stops, SettingsFileIsWholeAfterAStopAtEveryStep) {
  const auto& steps = firstSession();
  for (size_t last = 0; last < steps.size(); ++last) {
    for (Stop how : {Stop::CloseWindow, Stop::CtrlX}) {
      if (how == Stop::CtrlX && !steps[last].waits) continue;
      SCOPED_TRACE(std::string("after \"") + steps[last].what + "\", " + nameOf(how));
      Rig rig;
      rig.start();
      for (size_t i = 0; i <= last; ++i) {
        rig.type(steps[i].keys);
        rig.run(steps[i].settle);
      }
      ASSERT_FALSE(rig.ended()) << rig.failure();
      stop(rig, how);
      ASSERT_TRUE(rig.ended());
      EXPECT_EQ(rig.exitCode(), 0) << rig.failure();
      fs::path file = rig.directory() / kSettings;
      const auto& want = steps[last].file;
      ASSERT_EQ(fs::exists(file), want.has_value());
      if (want) {
        EXPECT_EQ(readFile(file), *want);
      }
    }
  }
}

// A file from an earlier run keeps its values until a board is started.
TEST(Stops, EarlierSettingsSurviveAStopBeforeABoardStarts) {
  for (Stop how : {Stop::CloseWindow, Stop::CtrlX}) {
    SCOPED_TRACE(nameOf(how));
    Rig rig;
    std::ofstream(rig.directory() / kSettings, std::ios::binary) << settingsFile(1, 1);
    rig.start();
    rig.type("x");
    rig.run(4);
    rig.type("NAE");  // both changed on the page, nothing started
    rig.run(1);
    EXPECT_EQ(rig.game().analysisOn, 0);
    stop(rig, how);
    EXPECT_EQ(rig.exitCode(), 0) << rig.failure();
    EXPECT_EQ(readFile(rig.directory() / kSettings), settingsFile(1, 1));
  }
}

// ---- closing the window on every screen -----------------------------------------------------------

using test::Player;

struct ScreenCase {
  const char* what;
  std::function<void(Player&)> reach;
  std::function<bool(Rig&)> there;  // holds when that screen is shown
  bool readsCtrlX = true;           // Ctrl+X ends the program there
  bool waitsOnRightClick = true;    // a right click leaves the screen as it is
  int rightX = -1, rightY = -1;     // where the right click goes; -1: where the pointer is
};

bool pixelIs(Rig& rig, int x, int y, int colour) { return rig.screen().readPixel(x, y) == colour; }
bool startScreenShown(Rig& rig) { return pixelIs(rig, 8, 5, 0) && pixelIs(rig, 10, 7, 0) && pixelIs(rig, 2, 1, 8); }
// A drawn button has its white frame one pixel inside its rectangle.
bool buttonDrawn(Rig& rig, int n) {
  const ButtonRecord& b = rig.game().ButtonTable[n];
  return b.x2 > 0 && pixelIs(rig, b.x1 + 1, b.y1 + 1, 15);
}
bool boardShown(Rig& rig) { return buttonDrawn(rig, 1) && buttonDrawn(rig, 100); }
// A menu or a dialog over a board covers a few of its buttons.
bool boardBehind(Rig& rig) {
  int drawn = 0;
  for (int n = 1; n <= 100; ++n) drawn += buttonDrawn(rig, n);
  return drawn >= 40 && drawn < 100;
}
bool quitDialogShown(Rig& rig) { return pixelIs(rig, 150, 130, 15) && pixelIs(rig, 151, 131, 7); }
bool questionAsked(Rig& rig) {
  for (const ToneRecord& t : rig.backend().tones())
    if (t.frequency == 4000) return true;
  return false;
}

// On every screen closing the window ends the program with status 0; where the screen waits for
// input, Ctrl+X does too, leaving a cleared screen, the palette and a hidden pointer, and a right
// click leaves the screen waiting.
TEST(Stops, EveryScreenEndsOnAClosedWindowAndCtrlXButWaitsOnARightClick) {
  const Rgb6 firstGraph{4, 4, 10}, secondGraph{5, 5, 12};
  const std::vector<ScreenCase> cases = {
      {"title", [](Player& p) { p.rig.run(2); }, [](Rig& r) { return !startScreenShown(r); }, true, false},
      {"start screen", [](Player& p) { p.toStartScreen(); }, startScreenShown},
      {"help", [](Player& p) { p.toStartScreen(); p.keys("T"); }, [](Rig& r) { return !startScreenShown(r); }},
      {"help, second page", [](Player& p) { p.toStartScreen(); p.keys("T?"); },
       [](Rig& r) { return !startScreenShown(r); }},
      {"face strip",
       [](Player& p) {
         p.toStartScreen();
         p.rig.click(606, 446);
         p.rig.run(0.1);
       },
       [](Rig& r) {
         for (int x = 527; x < 583; ++x)
           if (pixelIs(r, x, 448, 7)) return true;
         return false;
       },
       true, false},
      {"idle countdown", [](Player& p) { p.toStartScreen(); p.rig.run(305); },
       [](Rig& r) { return pixelIs(r, 60, 60, 15) && pixelIs(r, 62, 62, 7); }, false, false},
      {"missing-file question",
       [](Player& p) {
         fs::remove(p.rig.directory() / "Bixm1.dat");
         p.toStartScreen();
       },
       questionAsked},
      {"board build",
       [](Player& p) {
         p.toStartScreen();
         p.keys("N", 2);
         p.keys("1", 0);
         p.rig.runUntil([&] { return buttonDrawn(p.rig, 1); }, 5);
       },
       [](Rig& r) { return buttonDrawn(r, 1) && !buttonDrawn(r, 100); }, false, false},
      {"round", [](Player& p) { p.toRound(); }, boardShown, false, false},
      {"round, a number held down",
       [](Player& p) {
         p.toRound();
         const ButtonRecord& b = p.rig.game().ButtonTable[1];
         p.rig.move((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
         p.rig.setButtons(1);
         p.rig.run(0.5);
       },
       [](Rig& r) { return r.game().round.foundCount == 1 && r.machine().buttons() == 1; }, false, false},
      {"game menu", [](Player& p) { p.toRound(); p.keys("M"); }, boardBehind},
      {"restart menu", [](Player& p) { p.toRound(); p.keys("MI"); }, boardBehind},
      {"About", [](Player& p) { p.toRound(); p.keys("MA"); }, boardBehind},
      {"hint screen",
       [](Player& p) {
         p.toRound();
         p.rig.move(600, 10);
         p.keys("MP");
       },
       boardBehind},
      // The right click on "Taip" answers nothing.
      {"quit dialog", [](Player& p) { p.toRound(); p.keys("\x1b"); }, quitDialogShown, true, true, 232, 183},
      {"closing curtain",
       [](Player& p) {
         p.toRound();
         p.keys("\x1b", 0.5);
         p.keys("t", 0.3);
       },
       [](Rig& r) { return !quitDialogShown(r); }, false, false},
      {"found-numbers graph",
       [](Player& p) {
         p.toRound(true);
         p.playWholeBoard();
         p.rig.run(3);
       },
       [&](Rig& r) { return r.screen().palette(0) == firstGraph; }},
      {"search-duration graph",
       [](Player& p) {
         p.toRound(true);
         p.playWholeBoard();
         p.rig.run(3);
         p.rig.click(600, 300);
         p.rig.run(2);
       },
       [&](Rig& r) { return r.screen().palette(0) == secondGraph; },
       true, true, 275, 439},  // on the way back
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    Player p{rig};
    rig.start();
    c.reach(p);
    ASSERT_FALSE(rig.ended()) << rig.failure();
    if (std::getenv("ZV_STOP_SHOTS")) rig.screenshot(std::string("stop_") + c.what);
    ASSERT_TRUE(c.there(rig));
    stop(rig, Stop::CloseWindow);
    EXPECT_TRUE(rig.ended());
    EXPECT_EQ(rig.exitCode(), 0) << rig.failure();
  }
  for (const ScreenCase& c : cases) {
    if (!c.readsCtrlX) continue;
    SCOPED_TRACE(std::string(c.what) + ", Ctrl+X");
    Rig rig;
    Player p{rig};
    rig.start();
    c.reach(p);
    const auto palette = rig.screen().paletteEntries();
    stop(rig, Stop::CtrlX);
    ASSERT_TRUE(rig.ended());
    EXPECT_EQ(rig.exitCode(), 0) << rig.failure();
    EXPECT_EQ(test::screenPixels(rig.screen()), std::vector<uint8_t>(kScreenWidth * kScreenHeight, 0));
    EXPECT_EQ(rig.screen().paletteEntries(), palette);
    EXPECT_FALSE(rig.machine().pointerVisible());
  }
  for (const ScreenCase& c : cases) {
    if (!c.waitsOnRightClick) continue;
    SCOPED_TRACE(std::string(c.what) + ", right click");
    Rig rig;
    Player p{rig};
    rig.start();
    c.reach(p);
    if (c.rightX >= 0) {
      rig.move(c.rightX, c.rightY);
      rig.run(0.1);
    }
    rig.setButtons(2);
    rig.run(0.5);
    rig.setButtons(0);
    rig.run(1);
    EXPECT_FALSE(rig.ended()) << rig.failure();
    EXPECT_TRUE(c.there(rig));
  }

}

}  // namespace
}  // namespace zv
