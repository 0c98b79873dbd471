// Time after the program was stopped (a stopped process, a laptop that slept) and under a clock
// that runs faster than real time: the clock jumps as a loop polling without pause would see it,
// so the idle watchdog, its countdown, the board's clock and the records agree with each other.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "session/board_results.h"
#include "platform/pc/numeric.h"
#include "tests/support/player.h"
#include "tests/support/screen_text.h"

namespace zv {
namespace {

constexpr int kNothingX = 630, kNothingY = 470;  // where no button of a board lies
constexpr double kTick = 1 / kTicksPerSecond;

bool countdownDrawn(const Screen& s) { return textAt(s, 9, 10, 21, 12) == "Programa atsijungs po"; }

// The seconds the countdown shows, or -1.
int countdownSeconds(const Screen& s) {
  std::string digits;
  for (char c : textAt(s, 9, 31, 4, 15)) {
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    else if (c != ' ') return -1;
  }
  return digits.empty() ? -1 : std::stoi(digits);
}

// The clock reading (seconds since midnight) of a virtual time.
double clockAt(double t) { return std::fmod(t, kSecondsPerDay); }

// A countdown that opened at `opened`: the number it shows counts down from 26 with the clock,
// and the program ends 26 to 27 s after it opened.
void expectCountsItsSeconds(test::Player& p, double opened) {
  Rig& rig = p.rig;
  auto due = [&] { return std::floor(26 - (std::floor(rig.now() * kTicksPerSecond) * kTick - opened)); };
  for (double at : {rig.now() + 1, opened + 13}) {
    if (at <= rig.now() || at > opened + 25.5) continue;
    rig.run(at - rig.now());
    ASSERT_FALSE(rig.ended()) << rig.now() - opened << " s after it opened";
    ASSERT_TRUE(countdownDrawn(rig.screen()));
    const int shown = countdownSeconds(rig.screen());
    EXPECT_LE(std::abs(shown - due()), 1) << "shows " << shown << " " << rig.now() - opened << " s after it opened";
  }
  ASSERT_TRUE(rig.runUntil([&] { return rig.ended(); }, 20));
  ASSERT_FALSE(rig.backend().tones().empty());
  const double end = rig.backend().tones().front().start - opened;
  EXPECT_GE(end, 26 - kTick);
  EXPECT_LE(end, 27 + 2 * kTick);
}

enum Place { kTitle, kStartScreen, kBoard, kCountdown };

class StallAt : public ::testing::TestWithParam<std::tuple<Place, double>> {};

// The program stopped for 2, 20, 400 and 4000 s on the title, the start screen, a board and inside
// the idle countdown. The stop counts as idle time, as the clock shows it: the countdown opens
// 300 s after the last move or at once after the stop, and then gives its 26 s; a stop inside the
// countdown takes its seconds, and one past its end ends it at the next refresh reading. After a
// stop on a board, a find's time on the board's clock and its ms agree.
TEST_P(StallAt, TheClockJumpsAndTheRulesGoOnFromThere) {
  const auto [place, stop] = GetParam();
  test::Player p;
  Rig& rig = p.rig;
  rig.start();
  rig.run(3);
  double opened = -1;
  if (place != kTitle) p.toStartScreen();
  if (place == kBoard) {
    p.keys("N1", 6);
    ASSERT_TRUE(p.g().events.inPlay());
    p.clickNumber(1);
    ASSERT_EQ(p.g().round.foundCount, 1);
  }
  if (place == kCountdown) {
    ASSERT_TRUE(rig.runUntil([&] { return countdownDrawn(rig.screen()); }, 310));
    opened = rig.now();
    rig.run(1);
  } else {
    rig.move(kNothingX - 10 * static_cast<int>(place), kNothingY);
  }
  double active = rig.now();
  // Stopped in the middle of a second of the clock, so a refresh reading comes 0.5 s after.
  rig.run(std::floor(rig.now()) + 1.5 - rig.now());
  rig.backend().stopFor(stop);
  const double stopped = rig.now();
  rig.run(stop);
  const double resumed = rig.now();
  ASSERT_NEAR(resumed - stopped, stop, 0.01);

  if (place == kCountdown) {
    if (resumed - opened > 26) {
      ASSERT_TRUE(rig.runUntil([&] { return !rig.backend().tones().empty(); }, 1.2)) << "the time is up";
      ASSERT_TRUE(rig.runUntil([&] { return rig.ended(); }, 3));
      const double end = rig.backend().tones().at(0).start;
      const double fraction = clockAt(end) - std::floor(clockAt(end));
      EXPECT_LT(fraction, 0.07 + 0.01) << "ended " << end - resumed << " s after the stop, not at a refresh reading";
      EXPECT_LT(end - resumed, 1.0);
    } else {
      expectCountsItsSeconds(p, opened);
    }
    return;
  }
  if (place == kBoard && resumed - active <= 300) {
    // A find at once after the stop: its time on the board's clock and its ms agree.
    p.clickNumber(2);
    ASSERT_EQ(p.g().round.foundCount, 2);
    active = rig.now() - 0.1;
    for (int n : {1, 2})
      EXPECT_NEAR(p.g().FoundTimes[static_cast<size_t>(n)], boardResults(p.g()).record().findMillis[static_cast<size_t>(n)] / 1000, 2 * kTick)
          << "number " << n;
  }
  if (resumed - active > 300) {
    // At once: the countdown's picture builds up in 0.3 s, then the count starts.
    ASSERT_TRUE(rig.runUntil([&] { return countdownDrawn(rig.screen()); }, 0.5)) << "the stop was idle time";
  } else {
    ASSERT_TRUE(rig.runUntil([&] { return countdownDrawn(rig.screen()); }, 310 - (rig.now() - active)));
    EXPECT_GT(rig.now() - active, 300);
    EXPECT_LT(rig.now() - active, 301.2);
  }
  opened = rig.now();
  expectCountsItsSeconds(p, opened);
}

std::string stopName(const ::testing::TestParamInfo<StallAt::ParamType>& info) {
  static const char* const names[] = {"Title", "StartScreen", "Board", "Countdown"};
  return std::string(names[std::get<0>(info.param)]) + "_" + std::to_string(static_cast<int>(std::get<1>(info.param))) + "s";
}

INSTANTIATE_TEST_SUITE_P(Stops, StallAt,
                         ::testing::Combine(::testing::Values(kTitle, kStartScreen, kBoard, kCountdown),
                                            ::testing::Values(2.0, 20.0, 400.0, 4000.0)),
                         stopName);

// The clock jumped 400 s on the start screen: the countdown stands for its seconds and a key
// cancels it; the start screen is back and the next 300 s begin.
TEST(Stall, AfterALongStopTheCountdownCanBeCancelled) {
  test::Player p;
  Rig& rig = p.rig;
  rig.start();
  rig.run(3);
  p.toStartScreen();
  rig.backend().stopFor(400);
  rig.run(400);
  ASSERT_TRUE(rig.runUntil([&] { return countdownDrawn(rig.screen()); }, 0.5));
  const double opened = rig.now();
  rig.run(24);
  ASSERT_FALSE(rig.ended());
  EXPECT_LE(countdownSeconds(rig.screen()), 2);
  EXPECT_GE(countdownSeconds(rig.screen()), 1);
  rig.key("a");
  rig.run(0.5);
  EXPECT_FALSE(countdownDrawn(rig.screen()));
  ASSERT_TRUE(rig.runUntil([&] { return countdownDrawn(rig.screen()); }, 310));
  EXPECT_NEAR(rig.now() - opened, 24 + 300, 1.2);
}

// Wake-ups a little late (each wait ends 0.5 s late: a busy machine, a throttled tab) inside the
// countdown: every second is still shown in turn and it ends on time, not at once.
TEST(Stall, AShortLatenessInsideTheCountdownTakesNothingFromIt) {
  test::Player p;
  Rig& rig = p.rig;
  rig.start();
  rig.run(3);
  p.toStartScreen();
  ASSERT_TRUE(rig.runUntil([&] { return countdownDrawn(rig.screen()); }, 310));
  const double opened = rig.now();
  rig.backend().setWakeLatency(0.5);
  std::vector<int> shown;
  while (!rig.ended() && rig.now() - opened < 30) {
    rig.run(0.1);
    const int s = countdownSeconds(rig.screen());
    if (!rig.ended() && s >= 0 && (shown.empty() || shown.back() != s)) shown.push_back(s);
  }
  ASSERT_TRUE(rig.ended());
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(shown.front() == 26 || shown.front() == 25) << shown.front();
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i], shown[i - 1] - 1) << "after " << shown[i - 1];
  EXPECT_EQ(shown.back(), 0);
  const double end = rig.backend().tones().at(0).start - opened;
  EXPECT_GE(end, 26 - kTick);
  EXPECT_LE(end, 27 + 0.5 + 2 * kTick);
}

// A clock 200 times faster than real time: a read of 30 us and a wake-up 1 ms late, as a busy
// window program may spend them, are 6 ms and 0.2 s of that clock. The start screen's countdown opens 300 s
// after the last move and a key cancels it; a board played with the pointer moved now and then
// reaches the hour on its clock and goes on, its finds timed alike by both clocks; left alone,
// its countdown opens after 300 s and ends the program 26 s later.
TEST(Stall, UnderAClock200TimesFasterTheGameKeepsPace) {
  test::Player p;
  Rig& rig = p.rig;
  rig.start();
  rig.run(3);
  p.toStartScreen();
  rig.backend().setReadCost(0.006);
  rig.backend().setWakeLatency(0.2);
  // The count starts once the picture is built: 20 paced steps, each a wake-up.
  const double building = 20 * (0.015 + 0.2);
  auto expectCountdownAfterIdle = [&](const char* where) {
    const double active = rig.now();
    ASSERT_TRUE(rig.runUntil([&] { return countdownDrawn(rig.screen()); }, 330)) << where;
    EXPECT_GT(rig.now() - active, 300) << where;
    EXPECT_LT(rig.now() - active, 300 + 1.6 + building) << where;
  };
  rig.move(kNothingX, kNothingY);
  expectCountdownAfterIdle("the start screen");
  p.press("a", 1);
  ASSERT_FALSE(countdownDrawn(rig.screen()));
  ASSERT_FALSE(rig.ended());

  p.keys("N1", 1);
  // The board is built in paced steps, each a late wake-up.
  ASSERT_TRUE(rig.runUntil([&] { return p.g().events.inPlay() && p.button(100).x2 > 0; }, 120));
  rig.run(1);
  p.clickNumber(1);
  ASSERT_EQ(p.g().round.foundCount, 1);
  const double start = rig.now() - p.g().FoundTimes[1];
  for (int i = 0; rig.now() - start < 3602; ++i) {
    rig.move(kNothingX - i % 2, kNothingY);
    rig.run(std::min(200.0, 3602 - (rig.now() - start)));
    ASSERT_FALSE(rig.ended()) << rig.now() - start << " s into the board";
    ASSERT_FALSE(countdownDrawn(rig.screen())) << rig.now() - start << " s into the board";
  }
  EXPECT_EQ(p.g().round.clockHours, 1);
  EXPECT_EQ(textAt(rig.screen(), 1, 1, 8, 7).substr(0, 4), " 1 :") << "the board's clock: " << textAt(rig.screen(), 1, 1, 12, 7);
  p.clickNumber(2);
  ASSERT_EQ(p.g().round.foundCount, 2);
  for (int n : {1, 2})
    EXPECT_NEAR(p.g().FoundTimes[static_cast<size_t>(n)], boardResults(p.g()).record().findMillis[static_cast<size_t>(n)] / 1000, 1.6)
        << "number " << n;
  expectCountdownAfterIdle("the board");
  const double opened = rig.now();
  ASSERT_TRUE(rig.runUntil([&] { return rig.ended(); }, 30));
  EXPECT_NEAR(rig.backend().tones().at(0).start - opened, 26.5, 1.6);
}

}  // namespace
}  // namespace zv
