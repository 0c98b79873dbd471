// The machine's devices on the headless backend, and the rig that plays the game.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <tuple>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/pc/numeric.h"
#include "tests/support/rig.h"
#include "tests/support/bench.h"

namespace zv {
namespace {

// A machine alone: no graphics mode, no time limit.
struct Bench : test::Bench {
  Bench() : test::Bench({.startClock = 1000.0, .seed = std::nullopt, .timeLimit = 0, .graphicsMode = false}) {}
};

TEST(MachineClock, StepsInTimerTicks) {
  Bench b;
  float first = b.machine.timerSeconds();
  // The reading is a whole number of ticks.
  EXPECT_NEAR(std::fmod(first * kTicksPerSecond, 1.0), 0.0, 1e-3);
  float next = first;
  while (next == first) next = b.machine.timerSeconds();
  EXPECT_NEAR(next - first, 1.0 / kTicksPerSecond, 1e-3);
}

TEST(MachineClock, WaitingLoopJumpsToTheNextTickInsteadOfSpinning) {
  Bench b;
  float start = b.machine.timerSeconds();
  int reads = 0;
  while (b.machine.timerSeconds() - start < 10.0f) ++reads;
  // About 182 ticks: a few reads per tick, not a read per virtual microsecond.
  EXPECT_LT(reads, 182 * 12);
  EXPECT_GT(reads, 150);
}

TEST(MachineClock, FallsBackToZeroAtMidnightAndElapsedCountsAcross) {
  HeadlessBackend backend(kSecondsPerDay - 1.0);
  Machine m(backend, MachineOptions{std::filesystem::temp_directory_path(), std::nullopt});
  float before = m.timerSeconds();
  backend.sleepFor(m, 2.0);
  float after = m.timerSeconds();
  EXPECT_LT(after, 2.0f);
  EXPECT_NEAR(elapsed(before, after), 2.0, 0.12);
}

// A loop that reads the clock twice per pass, as the board does, on a machine whose wake-ups
// come late: every tick reaches it in order, and its passes each see every tick, across
// midnight too; a sleep the game asked for owes nothing. Wake-ups later than a second and a half
// (a frozen page) are one jump each, straight to the clock's own reading.
TEST(MachineClock, ALateWakeUpHandsTheGameEveryTickItSleptThrough) {
  struct Case {
    const char* name;
    double start;
    double lateTicks;
    bool jumps;
  };
  for (const Case& c : {Case{"three ticks late", 1000.0, 3, false}, Case{"across midnight", kSecondsPerDay - 2.0, 3, false},
                        Case{"a second late", 1000.0, 18, false}, Case{"a frozen page", 1000.0, 5000, true}}) {
    SCOPED_TRACE(c.name);
    HeadlessBackend backend(c.start);
    Machine m(backend, MachineOptions{std::filesystem::temp_directory_path(), std::nullopt});
    backend.setWakeLatency(c.lateTicks / kTicksPerSecond);
    auto tickOf = [](double reading) { return std::llround(reading * kTicksPerSecond); };
    long long last = tickOf(m.timerSeconds());
    int steps = 0, jumps = 0;
    const double end = backend.now() + 5 + c.lateTicks / kTicksPerSecond;
    while (backend.now() < end) {
      long long idle = tickOf(m.timerSeconds());
      const long long clock = static_cast<long long>(std::floor(backend.clockSeconds() * kTicksPerSecond));
      long long shown = tickOf(m.timerSeconds());
      m.pollKey();
      long long step = shown - last;
      if (step < -1000) step += static_cast<long long>(kSecondsPerDay * kTicksPerSecond) + 1;  // midnight
      if (c.jumps && step > 1) {
        // The wait came between the pass's two readings, or before it.
        ASSERT_GE(shown, clock) << "from tick " << last;
        ++jumps;
      } else {
        ASSERT_TRUE(step == 0 || step == 1) << "from tick " << last << " to " << shown;
        // The board's second reading of a pass never runs ahead of its first by a tick it skipped.
        ASSERT_LE(shown - idle, 1);
      }
      last = shown;
      ++steps;
    }
    EXPECT_GT(steps, 0);
    EXPECT_EQ(jumps > 0, c.jumps);
  }
  // A pace is a sleep the game chose: the clock reads on from where it is, at once.
  HeadlessBackend backend(1000.0);
  Machine m(backend, MachineOptions{std::filesystem::temp_directory_path(), std::nullopt});
  backend.setWakeLatency(3 / kTicksPerSecond);
  float before = m.timerSeconds();
  m.pace(2.0);
  EXPECT_NEAR(elapsed(before, m.timerSeconds()), 2.0 + 3 / kTicksPerSecond, 0.06);
}

TEST(MachineKeys, ScriptedKeysArriveInOrderAtTheirTimes) {
  Bench b;
  b.backend.keyAt(1000.5, "a");
  b.backend.keyAt(1000.5, std::string("\0K", 2));
  b.backend.setTimeLimit(1010);
  EXPECT_EQ(b.machine.pollKey(), "");
  std::string k;
  while ((k = b.machine.pollKey()).empty()) {
  }
  EXPECT_EQ(k, "a");
  EXPECT_GE(b.backend.now(), 1000.5);
  EXPECT_EQ(b.machine.pollKey(), std::string("\0K", 2));
  b.backend.keyAt(1001, std::string("\0H", 2));
  EXPECT_EQ(b.machine.waitKey(), std::string(1, '\0'));
}

TEST(MachineMouse, AClickShorterThanAPollIsStillSeen) {
  Bench b;
  int16_t ax = kMouseReset, bx = 0, cx = 0, dx = 0;
  b.machine.mouseDriver(ax, bx, cx, dx);
  b.machine.pointerMoved(100, 200);
  b.machine.buttonsChanged(1);
  b.machine.pointerMoved(150, 250);
  b.machine.buttonsChanged(0);
  ax = kMouseStatus;
  b.machine.mouseDriver(ax, bx, cx, dx);
  EXPECT_EQ(bx, 1);
  EXPECT_EQ(cx, 100);  // where it was pressed
  EXPECT_EQ(dx, 200);
  // Read twice, so a loop that saw the press and then waits for the release still gets one.
  ax = kMouseStatus;
  b.machine.mouseDriver(ax, bx, cx, dx);
  EXPECT_EQ(bx, 1);
  ax = kMouseStatus;
  b.machine.mouseDriver(ax, bx, cx, dx);
  EXPECT_EQ(bx, 0);
  EXPECT_EQ(cx, 150);
  EXPECT_EQ(dx, 250);
}

// A move and a key that arrive together after a pointer read: the key waits for the read that
// reports the move, so it presses where the pointer went. Keys-only loops are not held up.
TEST(MachineMouse, AKeyAfterAMoveComesOnlyOnceThePointerReadHasReportedIt) {
  Bench b;
  int16_t ax = kMouseReset, bx = 0, cx = 0, dx = 0;
  b.machine.mouseDriver(ax, bx, cx, dx);
  auto status = [&] {
    int16_t f = kMouseStatus;
    b.machine.mouseDriver(f, bx, cx, dx);
  };
  b.machine.pointerMoved(100, 100);
  status();
  ASSERT_EQ(cx, 100);
  b.machine.pointerMoved(300, 200);
  b.machine.keyPressed("x");
  EXPECT_EQ(b.machine.pollKey(), "");
  status();
  EXPECT_EQ(cx, 300);
  EXPECT_EQ(dx, 200);
  EXPECT_EQ(b.machine.pollKey(), "x");

  // A key that came before the move is not held back for it.
  status();
  b.machine.keyPressed("y");
  b.machine.pointerMoved(10, 20);
  EXPECT_EQ(b.machine.pollKey(), "y");

  // Two moves, each with its key, before the next pointer read: each key gets its own position.
  status();
  b.machine.pointerMoved(50, 60);
  b.machine.keyPressed("a");
  b.machine.pointerMoved(70, 80);
  b.machine.keyPressed("b");
  b.machine.pointerMoved(90, 100);
  EXPECT_EQ(b.machine.pollKey(), "");
  for (auto [key, x, y] : {std::tuple{"a", 50, 60}, std::tuple{"b", 70, 80}}) {
    status();
    EXPECT_EQ(cx, x);
    EXPECT_EQ(dx, y);
    EXPECT_EQ(b.machine.pollKey(), key);
  }
  status();
  EXPECT_EQ(cx, 90);
  EXPECT_EQ(dx, 100);
  EXPECT_EQ(b.machine.pollKey(), "");

  // No pointer read since the last key read: the key comes at once.
  b.machine.pointerMoved(400, 300);
  b.machine.keyPressed("z");
  EXPECT_EQ(b.machine.pollKey(), "z");
  b.machine.pointerMoved(401, 300);
  b.machine.keyPressed("w");
  EXPECT_EQ(b.machine.pollKey(), "w");
}

TEST(MachineMouse, VisibilityFollowsTheDriverCounter) {
  Bench b;
  auto call = [&](int16_t f) {
    int16_t ax = f, bx = 0, cx = 0, dx = 0;
    b.machine.mouseDriver(ax, bx, cx, dx);
  };
  call(kMouseReset);
  EXPECT_FALSE(b.machine.pointerVisible());
  for (int i = 0; i < 5; ++i) call(kMouseShow);
  EXPECT_TRUE(b.machine.pointerVisible());
  call(kMouseHide);
  call(kMouseHide);
  call(kMouseShow);
  EXPECT_FALSE(b.machine.pointerVisible());
  call(kMouseShow);
  EXPECT_TRUE(b.machine.pointerVisible());
  b.machine.pointerMoved(-5, 9999);
  EXPECT_EQ(b.machine.pointerX(), 0);
  EXPECT_EQ(b.machine.pointerY(), 479);
}

TEST(MachineSound, ToneWaitsForThePreviousOneThenReturnsAtOnce) {
  Bench b;
  double t0 = b.backend.now();
  b.machine.playTone(1000, 0.5);
  b.machine.playTone(2000, 0.5);
  b.machine.playTone(0, 3);
  b.machine.beep();
  const auto& tones = b.backend.tones();
  ASSERT_EQ(tones.size(), 4u);
  EXPECT_EQ(tones[1].frequency, 2000);
  EXPECT_NEAR(tones[1].start - tones[0].start, 0.5 / kTicksPerSecond, 1e-3);
  EXPECT_NEAR(tones[2].seconds, 3 / kTicksPerSecond, 1e-9);
  // The call of the beep waited only for the silence before it.
  EXPECT_NEAR(b.backend.now() - t0, 4 / kTicksPerSecond, 0.01);
}

// Frames of an animation that each cost 4 ms of work: every frame is shown once, the frames
// keep a period of exactly one step, and a stall of 0.1 s is followed by steady steps again,
// never by a burst of frames catching up.
TEST(MachinePace, StepsFollowFixedDeadlinesAndAStallCausesNoBurst) {
  Bench b;
  constexpr double kStep = 1.0 / 60, kWork = 0.004, kStall = 0.1;
  constexpr int kFrames = 120, kStallAt = 60;
  b.backend.setReadCost(kWork);
  std::vector<double> ends;
  const int presentsBefore = b.backend.presents();
  for (int i = 0; i < kFrames; ++i) {
    b.machine.screen().setPixel(static_cast<float>(i), 0, 15);
    b.backend.pumpEvents(b.machine, 0);  // the frame's work
    if (i == kStallAt) b.backend.sleepFor(b.machine, kStall);
    b.machine.pace(kStep);
    ends.push_back(b.backend.now());
  }
  EXPECT_EQ(b.backend.presents() - presentsBefore, kFrames);
  EXPECT_NEAR(ends[kStallAt - 1] - ends[0], (kStallAt - 1) * kStep, 1e-6) << "not one step plus the work";
  EXPECT_NEAR(ends[kStallAt] - ends[kStallAt - 1], kWork + kStall + kStep, 1e-6) << "a fresh start after the stall";
  for (int i = kStallAt + 1; i < kFrames; ++i) EXPECT_NEAR(ends[i] - ends[i - 1], kStep, 1e-6) << "frame " << i;
}

TEST(MachineRandom, FixedSeedRepeatsAndValuesStayBelowOne) {
  HeadlessBackend backend;
  Machine m(backend, MachineOptions{std::filesystem::temp_directory_path(), 42});
  m.seedRandom(123.0);
  float a = m.randomUnit();
  m.seedRandom(456.0);
  EXPECT_EQ(m.randomUnit(), a);
  for (int i = 0; i < 100000; ++i) {
    float r = m.randomUnit();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
  }
}

TEST(MachineQuit, AClosedWindowEndsTheProgramAtTheNextRead) {
  Bench b;
  b.machine.quitRequested();
  EXPECT_THROW(b.machine.pollKey(), EndProgram);
}

TEST(Rig, TakesTurnsWithTheGameAndSeesItEnd) {
  Rig rig;
  std::string got;
  rig.start([&](Game& g) {
    for (;;) {
      std::string k = g.m.pollKey();
      if (k == "q") g.m.endProgram();
      if (!k.empty()) got += k;
    }
  });
  EXPECT_FALSE(rig.ended());
  rig.type("ab");
  rig.run(1);
  EXPECT_EQ(got, "ab");
  double before = rig.now();
  rig.run(300);  // five idle minutes
  EXPECT_NEAR(rig.now() - before, 300, 0.1);
  rig.key("q");
  rig.run(0.1);
  EXPECT_TRUE(rig.ended());
  EXPECT_EQ(rig.exitCode(), 0);
}

TEST(Rig, UnwindsAGameThatIsStillRunning) {
  Rig rig;
  rig.start([](Game& g) {
    for (;;) g.m.pollKey();
  });
  rig.run(1);
  EXPECT_FALSE(rig.ended());
}  // the destructor ends the game thread

}  // namespace
}  // namespace zv
