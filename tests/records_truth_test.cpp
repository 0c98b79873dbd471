// Boards played headless whose records must say what was done: each press with its own device,
// key and time, the time spent away marked, the running time never behind the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>

#include "platform/host/diagnostics.h"
#include "platform/pc/numeric.h"
#include "results/history.h"
#include "tests/support/csv_rows.h"
#include "tests/support/rig.h"

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN

namespace zv {
namespace {

namespace fs = std::filesystem;

using test::Row;
using test::readTable;

constexpr int kNothingX = 630, kNothingY = 470;  // where no button lies

struct Player {
  Rig rig;
  explicit Player(uint64_t seed) : rig(options(seed)) {}
  static RigOptions options(uint64_t seed) {
    RigOptions o;
    o.seed = seed;
    return o;
  }
  Game& g() { return rig.game(); }
  void press(const std::string& key, double settle = 0.3) {
    rig.key(key);
    rig.run(settle);
  }
  ButtonRecord button(int n) { return g().ButtonTable[static_cast<size_t>(n)]; }
  void pointAt(int n) {
    ButtonRecord b = button(n);
    rig.move((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
    rig.run(0.1);
  }
  void clickNumber(int n) {
    ButtonRecord b = button(n);
    rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
  }
  void startBoard() {
    rig.start();
    rig.run(2);
    press("x", 3);
    press("P");
    ASSERT_TRUE(rig.runUntil([&] { return g().events.inPlay() && button(100).x2 > 0 && g().round.hintKey == "~ "; }, 20));
    rig.run(0.5);
  }
  // Arms the hint key by the menu's hint screen, closed over nothing; returns its letter.
  std::string armHint() {
    press("M");
    press("P", 1);
    std::string letter = g().round.hintKey;
    rig.click(kNothingX, kNothingY);
    rig.run(0.3);
    return letter;
  }
  std::vector<Row> presses() { return readTable(rig.directory() / kPressLogFile); }
  std::vector<Row> history() { return readTable(rig.directory() / kHistoryFile); }
};

std::vector<Row> rowsOf(const std::vector<Row>& log, const std::string& event) {
  std::vector<Row> out;
  for (const Row& r : log)
    if (r.at("event") == event) out.push_back(r);
  return out;
}

double number(const Row& r, const char* column) { return std::stod(r.at(column)); }

// The running time the board shows at a reading of the game clock: the board's time at the last
// tick that fell in the first 0.06 s of a second, in the game's own float arithmetic.
std::string shownAt(float roundStart, float clockS) {
  auto reading = [](int64_t tick) { return static_cast<float>(static_cast<double>(tick) / kTicksPerSecond); };
  auto tick = static_cast<int64_t>(std::llround((static_cast<double>(roundStart) + clockS) * kTicksPerSecond));
  while (reading(tick) - std::floor(reading(tick)) >= 0.06f) --tick;
  float e = elapsed(roundStart, reading(tick));
  float h = std::floor(e / 3600);
  float m = std::floor(e / 60) - 60 * h;
  float s = std::floor(e) - 60 * m - 3600 * h;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(h), static_cast<int>(m), static_cast<int>(s));
  return text;
}

struct Case {
  const char* what;
  uint64_t seed;  // the boards' random sequences
  std::function<void(Player&)> setUp;  // before the program starts
  std::function<void(Player&)> play;   // on the first board, ready
  std::function<void(Player&)> check;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

const Case kCases[] = {
    {"the press that ends the hint's hold is its own, and the hint names what lies under the pointer",
     2,  // whose hint letter is not M, which opens the menu too
     nullptr,
     [](Player& p) {
       std::string letter = p.armHint();
       ASSERT_EQ(letter.size(), 1u);
       ASSERT_NE(letter, "M") << "the hint key would open the menu";
       p.pointAt(5);
       p.press(letter, 1.2);  // finds 1 by itself and holds it
       p.clickNumber(2);      // the click ends the hold and finds 2 where it lands
       p.rig.run(0.3);
       ASSERT_EQ(p.g().round.foundCount, 2);
     },
     [](Player& p) {
       std::vector<Row> log = rowsOf(p.presses(), "press");
       ASSERT_EQ(log.size(), 3u);  // M, the hint, the click on 2
       const Row& hint = log[1];
       const Row& click = log[2];
       EXPECT_EQ(hint.at("result"), "hint");
       EXPECT_EQ(hint.at("sought"), "1");
       EXPECT_EQ(hint.at("under"), "5");
       EXPECT_EQ(hint.at("device"), "key");
       EXPECT_EQ(click.at("result"), "found");
       EXPECT_EQ(click.at("under"), "2");
       EXPECT_EQ(click.at("device"), "mouse");
       EXPECT_EQ(click.at("key"), "");
       EXPECT_NEAR(number(click, "ms") - number(hint, "ms"), 1200, 60);
       EXPECT_NEAR(number(click, "clock_s") - number(hint, "clock_s"), 1.2, 0.12);
     }},

    {"the idle warning cancelled by a key is a dialog row",
     1,
     nullptr,
     [](Player& p) {
       p.clickNumber(1);
       p.rig.run(300 + 8);
       p.press("x");  // cancels the countdown
       p.clickNumber(2);
       ASSERT_EQ(p.g().round.foundCount, 2);
     },
     [](Player& p) {
       std::vector<Row> log = p.presses();
       std::vector<Row> warnings = rowsOf(log, "idle-warning");
       ASSERT_EQ(warnings.size(), 1u);
       const Row& w = warnings[0];
       std::vector<Row> finds = rowsOf(log, "press");
       EXPECT_NEAR(number(w, "ms") - number(finds[0], "ms"), 300000, 200);
       EXPECT_NEAR(number(w, "ms_end") - number(w, "ms"), 8000, 300);
       EXPECT_EQ(w.at("x"), "");
       EXPECT_LT(number(w, "ms_end"), number(finds[1], "ms"));
     }},

    {"a page hidden while its tab was frozen is marked, and the watchdog counts the time as the clock does",
     1,
     nullptr,
     [](Player& p) {
       p.clickNumber(1);
       p.rig.setPageHidden(true);
       p.rig.backend().stallNextWait(400);
       p.rig.run(310);  // the game gets no turn until the page is shown again
       p.rig.setPageHidden(false);
       // 310 s without input, seen as one jump of the clock: the countdown opens at once and
       // gives the player its 26 s.
       p.rig.run(20);
       ASSERT_FALSE(p.rig.ended()) << "the countdown did not give its 26 s after the page came back";
       p.rig.run(7.5);
       ASSERT_TRUE(p.rig.ended());
     },
     [](Player& p) {
       std::vector<Row> log = p.presses();
       std::vector<Row> hidden = rowsOf(log, "page-hidden");
       ASSERT_EQ(hidden.size(), 1u);
       const Row find = rowsOf(log, "press").at(0);
       EXPECT_NEAR(number(hidden[0], "ms") - number(find, "ms"), 100, 100);
       EXPECT_NEAR(number(hidden[0], "ms_end") - number(hidden[0], "ms"), 310000, 200);
       std::vector<Row> warnings = rowsOf(log, "idle-warning");
       ASSERT_EQ(warnings.size(), 1u);
       EXPECT_NEAR(number(warnings[0], "ms"), number(hidden[0], "ms_end"), 500) << "the countdown opened when the page came back";
       std::vector<Row> h = p.history();
       ASSERT_EQ(h.size(), 1u);
       EXPECT_EQ(h[0].at("outcome"), "idle");
       EXPECT_GT(number(h[0], "total_seconds"), 336);
     }},

    {"a wake-up three ticks late skips no second of the running time",
     1,
     nullptr,
     [](Player& p) {
       p.rig.backend().setWakeLatency(3 / kTicksPerSecond);
       for (int n = 1; n <= 12; ++n) {
         p.rig.run(0.77);
         p.clickNumber(n);
       }
       ASSERT_EQ(p.g().round.foundCount, 12);
     },
     [](Player& p) {
       // The board's clock started at its first reading; the rows give the rest.
       std::vector<Row> log = rowsOf(p.presses(), "press");
       ASSERT_EQ(log.size(), 12u);
       const float start = p.g().round.roundStart;
       for (const Row& r : log)
         EXPECT_EQ(r.at("clock_shown"), shownAt(start, std::stof(r.at("clock_s")))) << "at clock_s " << r.at("clock_s");
     }},

    {"the ms of a find and its press are one reading",
     1,
     [](Player& p) { p.rig.backend().setClockReadCost(0.001); },
     [](Player& p) {
       std::string letter = p.armHint();
       for (int n = 1; n <= 5; ++n) p.clickNumber(n);
       p.press(letter);  // 6 by the hint key
       p.press(letter);
       ASSERT_EQ(p.g().round.foundCount, 6);
     },
     [](Player& p) {
       std::vector<Row> h = p.history();
       ASSERT_EQ(h.size(), 1u);
       int finds = 0;
       for (const Row& r : rowsOf(p.presses(), "press")) {
         if (r.at("result") != "found" && r.at("result") != "hint") continue;
         ++finds;
         EXPECT_EQ(r.at("ms"), h[0].at("ms_" + r.at("sought"))) << "number " << r.at("sought");
       }
       EXPECT_EQ(finds, 6);
     }},
};

class RecordsTruth : public ::testing::TestWithParam<Case> {};

TEST_P(RecordsTruth, TheRecordSaysWhatWasDone) {
  const Case& c = GetParam();
  Player p(c.seed);
  if (c.setUp) c.setUp(p);
  p.g().study.participant = "P-01";
  p.startBoard();
  ASSERT_FALSE(HasFatalFailure());
  c.play(p);
  ASSERT_FALSE(HasFatalFailure());
  if (!p.rig.ended()) {
    p.rig.closeWindow();
    p.rig.run(0.5);
  }
  c.check(p);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordsTruth, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace zv
ZV_STRING_RESTRICT_FALSE_ALARM_END
