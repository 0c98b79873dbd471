// The mouse driver's calls, waiting for a click or a key, the idle watchdog and its countdown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "input/mouse.h"
#include "input/wait.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/pc/numeric.h"
#include "tests/support/rig.h"
#include "tests/support/bench.h"
#include "tests/support/scratch.h"

namespace zv {
namespace {

const std::string kCtrlX = "\x18";

std::vector<uint8_t> pixelsOf(const Screen& s) {
  return {s.pixels(), s.pixels() + kScreenWidth * kScreenHeight};
}

// Something to hide behind the dialog: every attribute, in stripes and boxes.
void drawBackdrop(Screen& s) {
  for (int y = 0; y < kScreenHeight; ++y) s.drawLine(0, y, kScreenWidth - 1, y, (y / 8) % 16);
  for (int i = 0; i < 16; ++i) s.fillBox(20.0f + 36 * i, 40, 50.0f + 36 * i, 200, 15 - i);
  s.drawCircle(230, 120, 70, 14);
  s.setTextColour(11);
  s.moveCursor(14, 5);
  s.printText("Desimt, devyni, astuoni...", true);
}

// A game on the headless machine, on this thread; `pictures` copies the generated picture files.
// The mouse reset, and the picture of the countdown in a game directory of its own.
struct Bench : test::Bench {
  explicit Bench(double startClock = 10 * 3600.0)
      : test::Bench({.startClock = startClock, .ownDirectory = true, .pictures = {"BIXekm.dat"}}) {
    mouseReset(g);
  }
};

struct Input {
  int buttons = 0;
  float x = 0, y = 0;
  std::string key;
};

Input waitOnce(Game& g, float x = 0, float y = 0) {
  Input in;
  in.x = x;
  in.y = y;
  waitForInput(g, in.buttons, in.x, in.y, in.key);
  return in;
}

TEST(MouseBridge, PointerFollowsTheDriverCounter) {
  Bench b;
  EXPECT_FALSE(b.machine.pointerVisible()) << "hidden after a reset";
  for (int i = 0; i < 5; ++i) mouseShow(b.g);
  EXPECT_TRUE(b.machine.pointerVisible());
  mouseHide(b.g);
  mouseHide(b.g);
  mouseShow(b.g);
  EXPECT_FALSE(b.machine.pointerVisible()) << "two hides need two shows";
  mouseShow(b.g);
  EXPECT_TRUE(b.machine.pointerVisible());
}

TEST(MouseBridge, StatusGivesTheWholeButtonStateAndThePosition) {
  Bench b;
  b.backend.moveAt(b.at(0), 123, 456);
  b.backend.buttonsAt(b.at(0), 3);
  int buttons = -1;
  float x = -1, y = -1;
  mouseStatus(b.g, buttons, x, y);
  EXPECT_EQ(buttons, 3);
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 456);
}

// ---- Waiting for a click or a key ----

TEST(InputWait, ClickReportsWhereTheButtonWasReleased) {
  Bench b;
  b.backend.moveAt(b.at(0.5), 100, 100);
  b.backend.buttonsAt(b.at(0.5), 1);
  b.backend.moveAt(b.at(1.0), 200, 150);
  b.backend.buttonsAt(b.at(1.5), 0);
  double from = b.backend.now();
  Input in = waitOnce(b.g);
  EXPECT_EQ(in.key, "");
  EXPECT_EQ(in.buttons, 1);
  EXPECT_EQ(in.x, 200);
  EXPECT_EQ(in.y, 150);
  EXPECT_GE(b.backend.now() - from, 1.5);
  EXPECT_FALSE(b.machine.pointerVisible());
}

TEST(InputWait, OnlyTheLeftButtonAloneStartsAClick) {
  Bench b;
  const int others[] = {2, 0, 4, 0, 3, 0, 6, 0, 7, 0};
  for (int i = 0; i < 10; ++i) b.backend.buttonsAt(b.at(0.5 + 0.5 * i), others[i]);
  b.backend.keyAt(b.at(6), "a");
  Input in = waitOnce(b.g);
  EXPECT_EQ(in.key, "a");
  EXPECT_EQ(in.buttons, 0);
}

TEST(InputWait, KeyWithTheButtonDownReturnsAtOnceWithThePointerShown) {
  Bench b;
  // Both are there for the first pass.
  b.machine.pointerMoved(300, 200);
  b.machine.buttonsChanged(1);
  b.machine.keyPressed(std::string("\0K", 2));
  Input in = waitOnce(b.g);
  EXPECT_EQ(in.key, std::string("\0K", 2));
  EXPECT_EQ(in.buttons, 1);
  EXPECT_EQ(in.x, 300);
  EXPECT_EQ(in.y, 200);
  EXPECT_TRUE(b.machine.pointerVisible());
  EXPECT_EQ(b.machine.buttons(), 1) << "returned without waiting for the release";
}

TEST(InputWait, KeysWaitWhileAClickIsReleased) {
  Bench b;
  b.backend.buttonsAt(b.at(0.5), 1);
  b.backend.keyAt(b.at(1), kCtrlX);
  b.backend.buttonsAt(b.at(1.5), 0);
  Input in = waitOnce(b.g);
  EXPECT_EQ(in.key, "");
  EXPECT_EQ(in.buttons, 1);
  EXPECT_EQ(b.machine.pendingKeys(), 1u);
}

// Without input the countdown opens after 300 s and ends the program 26 s later; a one-pixel move
// at 200 s, across or down, grants a fresh 300 s, so a key at 450 s still comes back.
TEST(InputWait, PointerMovementRestartsTheIdleTime) {
  struct Case {
    const char* name;
    int dx, dy;
  };
  for (const Case& c : {Case{"across", 1, 0}, Case{"down", 0, 1}, Case{"still", 0, 0}}) {
    SCOPED_TRACE(c.name);
    const bool moved = c.dx != 0 || c.dy != 0;
    Bench b;
    b.machine.pointerMoved(100, 100);
    if (moved) b.backend.moveAt(b.at(200), 100 + c.dx, 100 + c.dy);
    b.backend.keyAt(b.at(450), "q");
    const double begin = b.backend.now();
    try {
      Input in = waitOnce(b.g, 100, 100);
      EXPECT_TRUE(moved);
      EXPECT_EQ(in.key, "q");
    } catch (const EndProgram&) {
      EXPECT_FALSE(moved);
      EXPECT_LT(b.backend.now() - begin, 330);
    }
  }
}

// ---- The idle countdown, played on the rig ----

constexpr float kDialogCorner = 60;

bool dialogShown(const Screen& s) {
  return s.readPixel(kDialogCorner, kDialogCorner) == 15 && s.readPixel(62, 62) == 7 &&
         s.readPixel(64, 64) == 8 && s.readPixel(70, 70) == 0;
}

// Whether the text cell holds any pixel of `colour`.
bool cellHasColour(const Screen& s, int row, int column, int colour) {
  for (int y = (row - 1) * kCellHeight; y < row * kCellHeight; ++y)
    for (int x = (column - 1) * kCellWidth; x < column * kCellWidth; ++x)
      if (s.readPixel(x, y) == colour) return true;
  return false;
}

// The count has started once its first text stands in the dialog.
bool countStarted(const Screen& s) { return dialogShown(s) && cellHasColour(s, 9, 10, 12); }

// The white pixels of the four cells from row 9, column 31, where the seconds stand.
std::vector<bool> secondsMask(const Screen& s) {
  std::vector<bool> mask;
  for (int y = 8 * kCellHeight; y < 9 * kCellHeight; ++y)
    for (int x = 30 * kCellWidth; x < 34 * kCellWidth; ++x) mask.push_back(s.readPixel(x, y) == 15);
  return mask;
}

// The whole number printed there in white, or -1.
int shownSeconds(const Screen& s) {
  static const std::vector<std::vector<bool>> numbers = [] {
    std::vector<std::vector<bool>> masks;
    for (int v = 0; v <= 26; ++v) {
      Screen ref;
      ref.setGraphicsMode();
      ref.setTextColour(15);
      ref.moveCursor(9, 31);
      ref.printNumber(v, true);
      masks.push_back(secondsMask(ref));
    }
    return masks;
  }();
  const auto shown = secondsMask(s);
  for (int v = 0; v <= 26; ++v)
    if (numbers[static_cast<size_t>(v)] == shown) return v;
  return -1;
}

// A program that draws the backdrop and waits once; what the wait returned is kept.
struct WaitProgram {
  Input result;
  bool returned = false;
  std::vector<uint8_t> backdrop;
  std::function<void(Game&)> program() {
    return [this](Game& g) {
      g.scr.setGraphicsMode();
      mouseReset(g);
      drawBackdrop(g.scr);
      backdrop = pixelsOf(g.scr);
      g.m.pointerMoved(500, 400);
      result = waitOnce(g, 500, 400);
      returned = true;
    };
  }
};

TEST(IdleCountdown, OpensAfterFiveIdleMinutesAndRestoresTheScreenOnAKey) {
  Rig rig;
  WaitProgram p;
  rig.start(p.program());
  double opened0 = rig.now();
  rig.run(299.5);
  EXPECT_FALSE(dialogShown(rig.screen()));
  ASSERT_TRUE(rig.runUntil([&] { return shownSeconds(rig.screen()) >= 0 && dialogShown(rig.screen()); }, 3));
  EXPECT_GT(rig.now() - opened0, 300);
  int first = shownSeconds(rig.screen());
  EXPECT_TRUE(first == 26 || first == 25) << first;
  rig.screenshot("idle_countdown");

  rig.run(5);
  int later = shownSeconds(rig.screen());
  EXPECT_TRUE(later == first - 5 || later == first - 4) << first << " then " << later;

  rig.key("a");
  rig.run(0.2);
  EXPECT_FALSE(p.returned) << "the key that cancels is consumed";
  EXPECT_EQ(pixelsOf(rig.screen()), p.backdrop) << "the screen under the dialog comes back exactly";
  rig.key("b");
  rig.run(0.2);
  ASSERT_TRUE(p.returned);
  EXPECT_EQ(p.result.key, "b");
}

// Behind the dialog the screen stays visible as a silhouette in attributes 1 and 0.
TEST(IdleCountdown, TintsWhatItCovers) {
  auto dir = test::freshDir("input", "tints");
  std::ofstream(dir / "BIXekm.dat") << "0,5";  // no picture, no question
  RigOptions options;
  options.directory = dir;
  {
    Rig rig(options);
    WaitProgram p;
    rig.start(p.program());
    ASSERT_TRUE(rig.runUntil([&] { return countStarted(rig.screen()); }, 310));
    auto backdropAt = [&](int x, int y) { return p.backdrop[static_cast<size_t>(y) * kScreenWidth + x]; };
    // Inside the frame, above and below the two text rows.
    for (int y : {66, 90, 127, 160, 165})
      for (int x = 65; x <= 405; ++x)
        ASSERT_EQ(rig.screen().readPixel(x, y), backdropAt(x, y) & 1) << x << "," << y;
  }
  std::filesystem::remove_all(dir);
}

TEST(IdleCountdown, AnyMouseButtonCancels) {
  for (int button : {1, 2, 4}) {
    SCOPED_TRACE("button " + std::to_string(button));
    Rig rig;
    WaitProgram p;
    rig.start(p.program());
    ASSERT_TRUE(rig.runUntil([&] { return dialogShown(rig.screen()); }, 310));
    rig.run(2);
    rig.setButtons(button);
    rig.run(0.2);
    EXPECT_EQ(pixelsOf(rig.screen()), p.backdrop);
    EXPECT_FALSE(p.returned);
    rig.setButtons(0);
    rig.run(0.2);
    if (button == 1) {
      // The held left button was the start of a click; its release completes it.
      ASSERT_TRUE(p.returned);
      EXPECT_EQ(p.result.key, "");
      EXPECT_EQ(p.result.buttons, 1);
    } else {
      EXPECT_FALSE(p.returned);
      rig.key("z");
      rig.run(0.2);
      ASSERT_TRUE(p.returned);
      EXPECT_EQ(p.result.key, "z");
    }
  }
}

// With the right button held and the pointer still, the countdown opens every 300 s and the held
// button closes it on its first pass.
TEST(IdleCountdown, HeldRightButtonClosesEachCountdownAtOnce) {
  Rig rig;
  WaitProgram p;
  rig.start(p.program());
  rig.setButtons(2);
  double begin = rig.now();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(rig.runUntil([&] { return dialogShown(rig.screen()); }, 310));
    EXPECT_NEAR(rig.now() - begin, 300.0 * round, 1.0 * round);
    rig.run(0.5);
    EXPECT_EQ(pixelsOf(rig.screen()), p.backdrop);
  }
  EXPECT_FALSE(p.returned);
  EXPECT_FALSE(rig.ended());
}

void expectSwitchOffTones(const std::vector<ToneRecord>& tones) {
  const double tick = 1 / kTicksPerSecond;
  ASSERT_EQ(tones.size(), 7u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tones[2 * i].frequency, 3500);
    EXPECT_NEAR(tones[2 * i].seconds, tick, 1e-9);
    EXPECT_EQ(tones[2 * i + 1].frequency, 0);
    EXPECT_NEAR(tones[2 * i + 1].seconds, 3 * tick, 1e-9);
  }
  EXPECT_GT(tones[6].frequency, 0) << "the closing beep";
  for (size_t i = 1; i < tones.size(); ++i)
    EXPECT_NEAR(tones[i].start, tones[i - 1].start + tones[i - 1].seconds, 1e-6) << "one after another";
}

// Ends 26 to 27 s after the count starts, also when the count or the idle time spans midnight.
TEST(IdleCountdown, RunsOutAndEndsTheProgram) {
  struct Case {
    const char* name;
    double startClock;
  };
  const Case cases[] = {
      {"morning", 10 * 3600.0},
      {"idle time spans midnight", kSecondsPerDay - 100},
      {"countdown spans midnight", kSecondsPerDay - 310},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RigOptions options;
    options.startClock = c.startClock;
    Rig rig(options);
    WaitProgram p;
    rig.start(p.program());
    double begin = rig.now();
    ASSERT_TRUE(rig.runUntil([&] { return countStarted(rig.screen()); }, 310));
    double counting = rig.now();
    EXPECT_GT(counting - begin, 300);
    EXPECT_LT(counting - begin, 301.5);
    ASSERT_TRUE(rig.runUntil([&] { return rig.ended(); }, 40));
    EXPECT_EQ(rig.exitCode(), 0);
    EXPECT_FALSE(p.returned);
    expectSwitchOffTones(rig.backend().tones());
    double sounded = rig.backend().tones().at(0).start - counting;
    EXPECT_GE(sounded, 26.0 - 0.06);
    EXPECT_LE(sounded, 27.1);
    EXPECT_EQ(pixelsOf(rig.screen()), std::vector<uint8_t>(kScreenWidth * kScreenHeight, 0));
  }
}

// A key seen after the 26 s but before the next refresh reading still ends the program.
TEST(IdleCountdown, KeyAfterTheTimeIsUpStillEnds) {
  RigOptions options;
  options.startClock = 10 * 3600.0 + 0.2;
  Rig rig(options);
  WaitProgram p;
  rig.start(p.program());
  // The count starts at the clock reading taken just before its texts appear.
  ASSERT_TRUE(rig.runUntil([&] { return countStarted(rig.screen()); }, 310));
  const double start = std::floor(rig.now() * kTicksPerSecond) / kTicksPerSecond;
  const double end = start + 26;
  // The first refresh reading after the end lies at the next whole second.
  const double refresh = std::ceil(end);
  ASSERT_GT(refresh - end, 0.15) << "the fixture needs room between the end and the next refresh";
  rig.run(end + 0.08 - rig.now());
  ASSERT_FALSE(rig.ended());
  rig.key("a");
  ASSERT_TRUE(rig.runUntil([&] { return rig.ended(); }, 5));
  EXPECT_EQ(rig.exitCode(), 0);
  ASSERT_FALSE(rig.backend().tones().empty());
  EXPECT_LT(rig.backend().tones()[0].start, refresh) << "ended on the key, not at the refresh";
}

// Without its picture the countdown asks first; the question waits without a time limit and "t"
// lets the count run as usual.
TEST(IdleCountdown, MissingPictureAsksAndTheCountRunsAfterT) {
  RigOptions options;
  options.dataFiles = false;
  Rig rig(options);
  WaitProgram p;
  rig.start(p.program());
  rig.run(301);
  ASSERT_EQ(rig.backend().tones().size(), 1u);
  EXPECT_EQ(rig.backend().tones()[0].frequency, 4000);
  rig.run(600);
  EXPECT_FALSE(rig.ended());
  rig.key("t");
  ASSERT_TRUE(rig.runUntil([&] { return rig.ended(); }, 40));
  EXPECT_EQ(rig.exitCode(), 0);
  EXPECT_EQ(rig.backend().tones().size(), 8u);
}

TEST(IdleWatchdog, QuietUntilMoreThanFiveMinutesAcrossMidnight) {
  Bench b(kSecondsPerDay - 100);
  float idleStart = b.machine.timerSeconds();
  float now = 0;
  b.backend.sleepFor(b.machine, 299);
  checkIdle(b.g, idleStart, now);
  EXPECT_LT(now, 300.0f) << "the clock has passed midnight";
  EXPECT_TRUE(b.backend.tones().empty());
  // The countdown opens; a key at once cancels it and the idle time restarts.
  b.backend.sleepFor(b.machine, 2);
  b.backend.keyAt(b.at(0.5), "x");
  checkIdle(b.g, idleStart, now);
  EXPECT_EQ(idleStart, now);
  EXPECT_GT(now, 200.0f);
  EXPECT_EQ(b.machine.pendingKeys(), 0u) << "the countdown took the key";
}

}  // namespace
}  // namespace zv
