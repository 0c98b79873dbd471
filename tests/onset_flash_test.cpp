// The photodiode's square: drawn by the backend over the frames it shows, white from the frame
// that first shows a board whole, black otherwise, and nowhere in the game's own screen.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/host/options.h"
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
std::string withoutSession(std::string text) {
  static const std::regex code("[0-9a-f]{32}"), rows("\\n[0-9]+ [0-9]+ o [^\\n]*");
  return std::regex_replace(std::regex_replace(text, rows, ""), code, "SESSION");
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
};

Session play(bool flash) {
  RigOptions options;
  options.seed = 7;
  options.record = true;
  Rig rig(options);
  Session s;
  rig.backend().flashCorner(flash);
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
  const std::string history = flashed.history;
  const std::vector<std::string> header = splitCsv(history.substr(0, history.find('\r')));
  const std::string firstRow = history.substr(history.find('\n') + 1);
  const std::vector<std::string> row = splitCsv(firstRow.substr(0, firstRow.find('\r')));
  const size_t column = std::find(header.begin(), header.end(), "onset_ms") - header.begin();
  ASSERT_LT(column, row.size());
  EXPECT_EQ(row[column], std::to_string(std::llround((first.at - flashed.boardStart) * 1000.0)));
  // Without the option the frames are the game's alone; with it the game ran the same: the same
  // frames' checksums, inputs and readings in the record, the same rows.
  for (const Shown& f : plain.frames) EXPECT_TRUE(f.restAsGame && f.corner != OnsetFlash::kWhite);
  EXPECT_EQ(flashed.frames.size(), plain.frames.size());
  EXPECT_EQ(flashed.events, plain.events);
  EXPECT_EQ(flashed.history, plain.history);
  EXPECT_EQ(flashed.presses, plain.presses);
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
