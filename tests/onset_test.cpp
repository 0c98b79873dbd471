// A board's onset: the frame that first shows it whole. The photodiode's square, drawn by the
// backend over the frames it shows, white from that frame, black otherwise, and nowhere in the
// game's own screen; and a frame whose time the backend learns only later, as the page's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/options.h"
#include "platform/host/replay_scratch.h"
#include "session/replay.h"
#include "platform/pc/presentation.h"
#include "results/tables.h"
#include "tests/support/rig.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each run has a session code of its own: the same one stands for both, and the record's
// checksums of rows (which hold it) are left out.
std::string withoutSession(const std::string& text) {
  const auto digits = [](std::string_view w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // A row checksum's line: "<n> <ms> o ...".
  const auto rowLine = [&](std::string_view line) {
    const size_t a = line.find(' '), b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    return b != std::string_view::npos && digits(line.substr(0, a)) && digits(line.substr(a + 1, b - a - 1)) &&
           line.substr(b + 1, 2) == "o ";
  };
  std::string kept;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    if (start == 0 || !rowLine(line)) {
      if (start > 0) kept += '\n';
      kept += line;
    }
    start = end + 1;
  }
  // Every run of 32 lower-case hex digits (a session code) reads the same.
  std::string out;
  size_t run = 0;
  for (char c : kept) {
    out += c;
    run = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ? run + 1 : 0;
    if (run == 32) {
      out.replace(out.size() - 32, 32, "SESSION");
      run = 0;
    }
  }
  return out;
}

struct Shown {
  double at;         // virtual time of the present
  uint32_t corner;   // the square's ink (a pixel of the corner as shown)
  bool squareWhole;  // every pixel of the corner has that ink
  bool boardWhole;   // all 100 buttons drawn on the game's screen
  bool restAsGame;   // outside the square, the frame is the game's screen and its arrow
};

struct Session {
  std::vector<Shown> frames;
  double boardStart = 0;
  std::string events;  // the session record from its events on: inputs, frames' checksums, rows
  std::string history, presses;
  std::string record;
};

// The history's first row, as name -> value.
std::string boardValue(const std::string& history, const std::string& name) {
  const std::vector<std::string> header = splitCsv(history.substr(0, history.find('\r')));
  const std::string firstRow = history.substr(history.find('\n') + 1);
  const std::vector<std::string> row = splitCsv(firstRow.substr(0, firstRow.find('\r')));
  const size_t column = std::find(header.begin(), header.end(), name) - header.begin();
  return column < row.size() ? row[column] : "(none)";
}

Session play(bool flash, double paintPeriod = 0) {
  RigOptions options;
  options.seed = 7;
  options.record = true;
  Rig rig(options);
  Session s;
  rig.backend().flashCorner(flash);
  rig.backend().paintEvery(paintPeriod);
  rig.backend().observeFrames([&](const Screen& screen, const std::vector<uint32_t>& shown) {
    Shown f{rig.now(), shown[static_cast<size_t>(kScreenHeight - 1) * kScreenWidth + kScreenWidth - 1], true, true,
            true};
    const PixelRect a = OnsetFlash::kArea;
    std::vector<uint32_t> game(shown.size());
    frameToArgb(screen, game.data());
    const PointerView pointer{rig.game().m.pointerVisible(), rig.game().m.pointerX(),
                              rig.game().m.pointerY()};
    if (pointer.visible) drawPointer(game.data(), pointer.x, pointer.y);
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        const size_t i = static_cast<size_t>(y) * kScreenWidth + x;
        const bool inSquare = x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h;
        if (inSquare) f.squareWhole = f.squareWhole && shown[i] == f.corner;
        else f.restAsGame = f.restAsGame && shown[i] == game[i];
      }
    for (int n = 1; n <= 100; ++n) {
      const ButtonRecord& b = rig.game().ButtonTable[n];
      f.boardWhole = f.boardWhole && b.x2 > 0 && screen.readPixel(b.x1 + 1, b.y1 + 1) == 15;
    }
    s.frames.push_back(f);
  });
  rig.start();
  rig.run(2);
  rig.key("x");
  rig.run(3);
  rig.key("N");
  rig.run(0.3);
  rig.key("1");
  EXPECT_TRUE(rig.runUntil([&] { return rig.game().events.inPlay(); }, 30));
  s.boardStart = rig.game().events.timer().startMonotonic;
  // Past the running clock's next refresh, so a frame comes after the square's time.
  rig.run(1.5);
  rig.closeWindow();
  rig.run(1);
  const std::string record = readBytes(rig.recordFile());
  s.record = record;
  s.events = withoutSession(record.substr(record.find("events\n")));
  s.history = withoutSession(readBytes(rig.directory() / kHistoryFile));
  s.presses = withoutSession(readBytes(rig.directory() / kPressLogFile));
  return s;
}

TEST(OnsetFlash, TheSquareIsWhiteFromTheBoardsFirstFrameAndTheGameDoesNotSeeIt) {
  const Session flashed = play(true);
  const Session plain = play(false);
  ASSERT_FALSE(flashed.frames.empty());
  size_t onset = flashed.frames.size();
  for (size_t i = 0; i < flashed.frames.size(); ++i) {
    const Shown& f = flashed.frames[i];
    EXPECT_TRUE(f.squareWhole) << "frame " << i;
    EXPECT_TRUE(f.restAsGame) << "frame " << i << ": only the square is drawn over the game's frame";
    EXPECT_TRUE(f.corner == OnsetFlash::kWhite || f.corner == OnsetFlash::kBlack) << "frame " << i;
    if (onset == flashed.frames.size() && f.corner == OnsetFlash::kWhite) onset = i;
  }
  ASSERT_LT(onset, flashed.frames.size()) << "no frame had the white square";
  // White first on the frame that first shows the board whole, after its start: never before.
  const Shown& first = flashed.frames[onset];
  EXPECT_TRUE(first.boardWhole);
  EXPECT_GE(first.at, flashed.boardStart);
  for (size_t i = 0; i < onset; ++i) {
    EXPECT_EQ(flashed.frames[i].corner, OnsetFlash::kBlack) << "frame " << i;
    EXPECT_FALSE(flashed.frames[i].boardWhole && flashed.frames[i].at >= flashed.boardStart) << "frame " << i;
  }
  // White while the frames come within its time of the onset, then black for good (one board).
  size_t after = onset + 1;
  for (; after < flashed.frames.size() && flashed.frames[after].at - first.at < OnsetFlash::kFlashSeconds; ++after)
    EXPECT_EQ(flashed.frames[after].corner, OnsetFlash::kWhite) << "frame " << after;
  ASSERT_LT(after, flashed.frames.size()) << "no frame came after the square's time";
  for (size_t i = after; i < flashed.frames.size(); ++i)
    EXPECT_EQ(flashed.frames[i].corner, OnsetFlash::kBlack) << "frame " << i;
  // The board's onset_ms is that frame's present.
  EXPECT_EQ(boardValue(flashed.history, "onset_ms"), std::to_string(std::llround((first.at - flashed.boardStart) * 1000.0)));
  // Without the option the frames are the game's alone; with it the game ran the same: the same
  // frames' checksums, inputs and readings in the record, the same rows.
  for (const Shown& f : plain.frames) EXPECT_TRUE(f.restAsGame && f.corner != OnsetFlash::kWhite);
  EXPECT_EQ(flashed.frames.size(), plain.frames.size());
  EXPECT_EQ(flashed.events, plain.events);
  EXPECT_EQ(flashed.history, plain.history);
  EXPECT_EQ(flashed.presses, plain.presses);
}

// Frames shown at the next of fixed instants, their time told only once it has passed (the page's
// animation frames): the onset is that instant, the record holds the reading where the game got
// it, later than the frame, and replays identical.
TEST(Onset, AFrameTimedOnlyLaterGivesTheInstantItWasShown) {
  constexpr double kPeriod = 0.1;  // longer than a frame, so the reading comes some pumps later
  const Session late = play(true, kPeriod);
  size_t onset = 0;
  while (onset < late.frames.size() && late.frames[onset].at < late.boardStart) ++onset;
  ASSERT_LT(onset, late.frames.size());
  const double shown = std::ceil(late.frames[onset].at / kPeriod) * kPeriod;
  EXPECT_GT(shown, late.frames[onset].at + 0.001);
  EXPECT_EQ(boardValue(late.history, "onset_ms"), std::to_string(std::llround((shown - late.boardStart) * 1000.0)));
  // The square still marks the frame presented first, whatever its time.
  EXPECT_EQ(late.frames[onset].corner, OnsetFlash::kWhite);
  // The reading is not the frame's next line, as the window's is: it came at a later pump.
  const size_t p = late.record.find(" p ");
  ASSERT_NE(p, std::string::npos);
  const size_t line = late.record.rfind('\n', p) + 1;
  const size_t previous = late.record.rfind('\n', line - 2) + 1;
  EXPECT_EQ(late.record.substr(previous, line - previous).find(" f "), std::string::npos)
      << late.record.substr(previous, line - previous);
  std::string problem;
  auto scratch = ScratchDirectory::make(problem);
  ASSERT_TRUE(scratch) << problem;
  copyPictureFiles({}, scratch->path());
  ReplayOutcome out = replayRecord(late.record, "late.zvr", {nullptr, 1, true}, scratch->path());
  EXPECT_FALSE(out.refused) << out.problem;
  EXPECT_EQ(out.difference, "");
}

// The option, the page's ?flash=1 and where they are refused.
TEST(OnsetFlash, TheOptionGoesOnlyWithPlaying) {
  EXPECT_FALSE(parseOptions({}).flashCorner);
  const Options on = parseOptions({"--flash-corner", "--seed", "3"});
  EXPECT_EQ(on.action, Options::Action::Play);
  EXPECT_TRUE(on.flashCorner);
  EXPECT_EQ(parseOptions({"--flash-corner=1"}).action, Options::Action::Wrong);
  EXPECT_EQ(parseOptions({"--flash-corner", "--flash-corner"}).action, Options::Action::Wrong);
  for (std::vector<std::string> other : {std::vector<std::string>{"--results"}, {"--report"}, {"--replay", "a.zvr"},
                                         {"--replay", "a.zvr", "--check"}, {"--check-protocol", "p.json"}}) {
    other.push_back("--flash-corner");
    const Options o = parseOptions(other);
    EXPECT_EQ(o.action, Options::Action::Wrong) << other[0];
    EXPECT_NE(o.problem.find("--flash-corner"), std::string::npos) << o.problem;
  }
  EXPECT_EQ(parseOptions({"--flash-corner", "--help"}).action, Options::Action::Help);
}

}  // namespace
}  // namespace zv
