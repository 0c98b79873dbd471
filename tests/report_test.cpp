// The results report: what it shows for a history, how it reads older and newer files, and the
// pictures of the latest board's graphs.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "platform/host/diagnostics.h"
#include "platform/host/text.h"
#include "analysis/graphs.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/pc/numeric.h"
#include "results/path_chart.h"
#include "results/report.h"
#include "results/summary.h"
#include "results/screen_picture.h"
#include "results/svg.h"
#include "tests/support/rig.h"
#include "tests/support/scratch.h"

// The tests build their fixtures by adding strings, where GCC 12 warns falsely.
ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN

namespace zv {
namespace {

namespace fs = std::filesystem;

fs::path tempDir(const std::string& name) { return test::freshDir("report", name); }
using test::readAll;

void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The text between the first `from` and the next `to` after it.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  size_t a = text.find(from);
  if (a == std::string::npos) return {};
  size_t b = text.find(to, a + from.size());
  return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

const std::string kNewColumns = "participant,session,board,seed,outcome,found,version,backend,display,ended";

std::string newHeader() {
  std::string h = earlierHistoryHeader();
  return h.substr(0, h.size() - 2) + "," + kNewColumns + "\r\n";
}

// The first `columns` fields of a row of ours (no quoting needed), with its line end.
std::string firstFields(const std::string& row, int columns) {
  size_t at = 0;
  for (int c = 0; c < columns && at != std::string::npos; ++c) at = row.find_first_of(",\r", at + (c ? 1 : 0));
  return row.substr(0, at) + "\r\n";
}

// Finds at whole game-clock ticks, so the report's pictures use exactly these times. `slow`
// takes `slowTicks` to find, every other number 20 ticks.
struct Board {
  std::string started;
  int level;
  std::string layout;
  int wrong;
  std::vector<int> hints;
  int slow = 57;
  int slowTicks = 150;
  std::string id;
};

BoardResult resultOf(const Board& b) {
  BoardResult r;
  r.started = b.started;
  r.level = b.level;
  r.layout = b.layout;
  r.wrongPresses = b.wrong;
  r.hintNumbers = b.hints;
  long long ticks = 0;
  for (int n = 1; n <= 100; ++n) {
    ticks += n == b.slow ? b.slowTicks : 20;
    r.findMillis[static_cast<size_t>(n - 1)] = std::llround(static_cast<double>(ticks) / kTicksPerSecond * 1000.0);
  }
  r.totalSeconds = static_cast<double>(ticks) / kTicksPerSecond;
  return r;
}

// A row of the earlier version: the columns up to ms_100.
std::string oldRow(const Board& b) { return firstFields(historyRow(resultOf(b)), 106); }

// The row with field `index` (from 0) emptied; our rows need no quoting.
std::string withEmptyField(std::string row, int index) {
  size_t at = 0;
  for (int c = 0; c < index; ++c) at = row.find(',', at) + 1;
  size_t end = row.find_first_of(",\r", at);
  return row.erase(at, end - at);
}

std::string newRow(const Board& b, const std::string& outcome = "completed", int found = 100) {
  std::string row = oldRow(b);
  return row.substr(0, row.size() - 2) + ",p1,s1," + b.id + ",," + outcome + "," + std::to_string(found) +
         ",0.1.0,window,scale 2," + b.started + "\r\n";
}

// 99 numbers of 20 ticks and number 57 of `slowTicks`.
Board board(const std::string& started, int level, const std::string& layout, int slowTicks, const std::string& id,
            int wrong = 0, std::vector<int> hints = {}) {
  return {started, level, layout, wrong, std::move(hints), 57, slowTicks, id};
}

std::string seconds(double ticks) { return formatNumber(ticks / kTicksPerSecond, 1) + " s"; }

// The board file rows of one board: number n at column n-1 of a 10-wide grid of 60x44 buttons.
std::string boardFileRows(const std::string& id) {
  std::string out;
  for (int n = 1; n <= 100; ++n) {
    int x = (n - 1) % 10 * 62 + 10, y = (n - 1) / 10 * 46 + 16;
    out += "p1,s1," + id + "," + std::to_string(n) + "," + std::to_string(x) + "," + std::to_string(y) + "," +
           std::to_string(x + 60) + "," + std::to_string(y + 44) + "\r\n";
  }
  return out;
}

// A history of two levels and layouts: three plain boards and one with the hint key on level 2,
// one board on level 5, then an unfinished board and a damaged row.
struct Fixture {
  fs::path dir;
  std::string html;
};

Fixture playedHistory(bool withBoardFile) {
  Fixture f{tempDir(withBoardFile ? "played-boards" : "played"), {}};
  std::string text = newHeader();
  text += newRow(board("2026-01-05T10:00:00+01:00", 2, "split", 400, "s1-1", 4));
  text += newRow(board("2026-01-06T11:00:00+01:00", 2, "split", 150, "s1-2", 1));  // the best: 2130 ticks
  text += newRow(board("2026-01-07T12:00:00+01:00", 2, "split", 60, "s1-3", 3, {12}));  // faster, but with the hint
  text += newRow(board("2026-01-08T09:30:00+01:00", 2, "split", 250, "s1-4", 2));
  text += newRow(board("2026-01-09T08:00:00+01:00", 5, "spiral", 300, "s1-5", 6));
  std::string unfinished = newRow(board("2026-01-09T09:00:00+01:00", 5, "spiral", 300, "s1-6"), "quit", 39);
  for (int n = 40; n <= 100; ++n) unfinished = withEmptyField(unfinished, 5 + n);  // the numbers not found
  text += unfinished;
  text += "2026-01-09T10:00:00+01:00,5,spiral,12.5,0,,1,2,3\r\n";
  text += newRow(board("2026-01-10T08:00:00+01:00", 5, "spiral", 500, "s1-7", 0));  // the latest board
  writeFile(f.dir / kHistoryFile, text);
  if (withBoardFile) {
    std::string boards = "participant,session,board,number,x1,y1,x2,y2\r\n";
    for (const char* id : {"s1-1", "s1-2", "s1-3", "s1-4", "s1-5", "s1-7"}) boards += boardFileRows(id);
    writeFile(f.dir / kBoardFile, boards);
  }
  f.html = reportFromDirectory(f.dir);
  return f;
}

TEST(Report, ShowsTheSeriesTheBestMarksAndTheTable) {
  Fixture f = playedHistory(true);
  const std::string& html = f.html;
  EXPECT_NE(html.find("Baigtų lentų: 6. Nebaigtų lentų: 1. Sugadintų eilučių praleista: 1."), std::string::npos);

  // One series per level and layout, a point per board, the hint board hollow.
  std::string progress = between(html, "<section id=\"pazanga\">", "</section>");
  std::string level2 = between(progress, "data-series=\"Lygis 2, padalijimas\"", "</g>");
  std::string level5 = between(progress, "data-series=\"Lygis 5, spiralė\"", "</g>");
  EXPECT_EQ(occurrences(level2, "<circle"), 4u);
  EXPECT_EQ(occurrences(level2, "fill=\"#fff\""), 1u);
  EXPECT_EQ(occurrences(level5, "<circle"), 2u);
  EXPECT_EQ(occurrences(progress, "data-series="), 2u);
  // The best of each: level 2's best without the hint, level 5's first board.
  EXPECT_EQ(occurrences(progress, "class=\"mark\""), 2u);
  EXPECT_NE(progress.find(">" + seconds(2130) + "</text>"), std::string::npos);
  EXPECT_NE(progress.find(">" + seconds(2280) + "</text>"), std::string::npos);
  EXPECT_EQ(progress.find(">" + seconds(2040) + "</text>"), std::string::npos);  // the hint board's time

  // The table: boards, best, median, latest, mean wrong presses; the hint board apart.
  std::string table = between(html, "<section id=\"lentele\">", "</section>");
  const std::string row2 = "<tr class=\"plain\"><td>2</td><td>padalijimas</td><td>3</td><td>" + seconds(2130) +
                           "</td><td>" + seconds(2230) + "</td><td>" + seconds(2230) + "</td><td>2,3</td></tr>";
  EXPECT_NE(table.find(row2), std::string::npos) << table;
  const std::string hint2 = "<tr class=\"hint\"><td></td><td>su pagalbos klavišu</td><td>1</td><td>" + seconds(2040) +
                            "</td><td>" + seconds(2040) + "</td><td>" + seconds(2040) + "</td><td>3,0</td></tr>";
  EXPECT_NE(table.find(hint2), std::string::npos) << table;
  const std::string row5 = "<tr class=\"plain\"><td>5</td><td>spiralė</td><td>2</td><td>" + seconds(2280) +
                           "</td><td>" + seconds(2380) + "</td><td>" + seconds(2480) + "</td><td>3,0</td></tr>";
  EXPECT_NE(table.find(row5), std::string::npos) << table;
}

TEST(Report, ShowsWhichNumbersAreSlowAndTheSearchAgainstDistance) {
  Fixture with = playedHistory(true);
  std::string time = between(with.html, "<section id=\"laikas\">", "</section>");
  // The latest board's level and layout: number 57 took 300 and 500 ticks, the mean 400.
  EXPECT_NE(time.find("Lygis 5, spiralė: 2 lent."), std::string::npos);
  EXPECT_NE(time.find(">Nr. 57: " + seconds(400) + "</text>"), std::string::npos) << time;
  EXPECT_EQ(occurrences(between(time, "data-series=\"mean search\"", "</g>"), "<rect"), 100u);
  // Neighbours in the grid lie 62 px apart, the first of each row 566 px from the last of the
  // row above: two bins of the mean.
  std::string means = between(time, "data-series=\"mean by distance\"", "</g>");
  EXPECT_EQ(occurrences(means, "<circle"), 2u) << means;
  EXPECT_EQ(occurrences(between(time, "data-series=\"searches\"", "</g>"), "h0"), 2u * 99u);

  Fixture without = playedHistory(false);
  std::string noDistance = between(without.html, "<section id=\"laikas\">", "</section>");
  EXPECT_EQ(noDistance.find("mean by distance"), std::string::npos);
  EXPECT_NE(noDistance.find("lentos.csv"), std::string::npos);
}

std::vector<uint8_t> unbase64(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = std::strchr(digits, c);
    if (c == '=' || !at || !c) break;
    acc = (acc << 6) | static_cast<uint32_t>(at - digits);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

std::vector<uint8_t> decodePng(const std::vector<uint8_t>& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  bool ok = image.width == kScreenWidth && image.height == kScreenHeight &&
            png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
  png_image_free(&image);
  return ok ? rgb : std::vector<uint8_t>();
}

std::vector<uint8_t> screenRgb(const Screen& s) {
  std::vector<uint8_t> out;
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
    Rgb6 c = s.palette(s.pixels()[i] & 15);
    for (uint8_t level : {c.r, c.g, c.b}) out.push_back(static_cast<uint8_t>((level * 255 + 31) / 63));
  }
  return out;
}

TEST(Report, TheLatestBoardsGraphsAreTheGamesOwnPictures) {
  Fixture f = playedHistory(false);
  std::string latest = between(f.html, "<section id=\"paskutine\">", "</section>");
  std::vector<std::string> shown;
  for (size_t at = latest.find("src=\"data:image/png;base64,"); at != std::string::npos;
       at = latest.find("src=\"data:image/png;base64,", at + 1)) {
    size_t from = at + std::strlen("src=\"data:image/png;base64,");
    shown.push_back(latest.substr(from, latest.find('"', from) - from));
  }
  ASSERT_EQ(shown.size(), 2u);

  // The game's graphs of the same board: finds at those ticks, 500 of them for number 57.
  HeadlessBackend backend;
  Machine machine(backend, {});
  Game g(machine);
  g.round.foundCount = 100;
  long long ticks = 0;
  for (int n = 1; n <= 100; ++n) {
    ticks += n == 57 ? 500 : 20;
    g.FoundTimes[static_cast<size_t>(n)] = static_cast<float>(static_cast<double>(ticks) / kTicksPerSecond);
  }
  g.round.clockMinutes = 2;  // 2480 ticks: 2 min 16.2 s
  g.round.clockSeconds = 16;
  paintFoundGraph(g);
  EXPECT_EQ(decodePng(unbase64(shown[0])), screenRgb(g.scr));
  paintDurationGraph(g);
  EXPECT_EQ(decodePng(unbase64(shown[1])), screenRgb(g.scr));
}

// The two embedded pictures of the report's latest board.
std::vector<std::string> latestPictures(const std::string& html) {
  std::string latest = between(html, "<section id=\"paskutine\">", "</section>");
  std::vector<std::string> shown;
  for (size_t at = latest.find("src=\"data:image/png;base64,"); at != std::string::npos;
       at = latest.find("src=\"data:image/png;base64,", at + 1)) {
    size_t from = at + std::strlen("src=\"data:image/png;base64,");
    shown.push_back(latest.substr(from, latest.find('"', from) - from));
  }
  return shown;
}

TEST(Report, APlayedBoardsGraphsAreTheScreensTheGameShowed) {
  Rig rig;
  Game& g = rig.game();
  rig.start();
  rig.run(2);
  rig.key("x");
  rig.run(3);
  rig.key("N");  // the options page: the graphs on, then back
  rig.run(1);
  rig.key("A");
  rig.run(1);
  rig.key("x");
  rig.run(1);
  rig.key("P");
  auto ready = [&] {
    const ButtonRecord& b = g.ButtonTable[100];
    return g.events.inPlay() && g.round.foundCount == 0 && b.x2 > 0 && rig.screen().readPixel(b.x1 + 1, b.y1 + 1) == 15;
  };
  ASSERT_TRUE(rig.runUntil(ready, 30));
  // Finds at uneven moments, so the game clock's ticks and the ms of the history differ in phase.
  for (int n = 1; n <= 100; ++n) {
    const ButtonRecord& b = g.ButtonTable[static_cast<size_t>(n)];
    rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
    rig.run(0.13 + 0.017 * (n * 7 % 11));
  }
  // The first graph waits for a key: the game's own screen then, and after the key the second.
  ASSERT_TRUE(rig.runUntil([&] { return g.round.foundCount == 100 && !g.events.inPlay(); }, 30));
  rig.run(2);
  std::vector<uint8_t> foundGraph = screenRgb(rig.screen());
  rig.key("x");
  rig.run(2);
  std::vector<uint8_t> durationGraph = screenRgb(rig.screen());

  std::ostringstream out, err;
  fs::path file = rig.directory() / "r.html";
  ASSERT_EQ(writeReport({rig.directory(), file, false}, out, err), 0) << err.str();
  std::vector<std::string> shown = latestPictures(readAll(file));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(decodePng(unbase64(shown[0])), foundGraph);
  EXPECT_EQ(decodePng(unbase64(shown[1])), durationGraph);
}

// Path rows of a board: `readings` positions 10 ms apart walking the grid from button 1 towards
// button 100, and a press log with each find pressed at its button's centre.
void writePathAndPresses(const fs::path& dir, const std::vector<std::pair<std::string, int>>& boards) {
  std::string path = "participant,session,board,ms,x,y\r\n";
  std::string presses = pressLogHeader();
  for (const auto& [id, readings] : boards) {
    for (int i = 0; i < readings; ++i)
      path += "p1,s1," + id + "," + std::to_string(i * 10) + "," + std::to_string(40 + i * 560 / readings) + "," +
              std::to_string(38 + i * 414 / readings) + "\r\n";
    for (int n = 1; n <= 100; ++n) {
      int x = (n - 1) % 10 * 62 + 40, y = (n - 1) / 10 * 46 + 38;
      presses += "p1,s1," + id + ",press," + std::to_string(n * readings / 10) + ",," + std::to_string(x) + "," +
                 std::to_string(y) + "," + std::to_string(n) + "," + std::to_string(n) + ",found,mouse,,1,0:00:01\r\n";
    }
  }
  writeFile(dir / "kelias.csv", path);
  writeFile(dir / kPressLogFile, presses);
}

TEST(Report, DrawsThePointersPathOverTheButtonsColouredByTime) {
  Fixture f = playedHistory(true);
  writePathAndPresses(f.dir, {{"s1-5", 2000}, {"s1-7", 300}});
  std::string html = reportFromDirectory(f.dir);
  std::string section = between(html, "<section id=\"kelias\">", "</section>");
  ASSERT_FALSE(section.empty());
  // The latest board: its 100 buttons numbered, every reading, the time's colours in order,
  // every find where it was pressed, in the colour of its time.
  std::string latest = between(section, "<svg", "</svg>");
  EXPECT_NE(latest.find("Pelės kelias: 2026-01-10 08:00, lenta s1-7, Lygis 5, spiralė"), std::string::npos);
  EXPECT_NE(section.find("žymeklio padėčių: 300)"), std::string::npos);
  EXPECT_EQ(occurrences(between(latest, "class=\"buttons\"", "/>"), "z"), 100u);
  EXPECT_EQ(occurrences(between(latest, "class=\"numbers\"", "</g>"), "<text"), 100u);
  std::string lines = between(latest, "class=\"readings\"", "</g>");
  const auto& colours = pathColours();
  size_t at = 0;
  for (size_t p = 0; p < colours.size(); ++p) {
    size_t next = lines.find("data-part=\"" + std::to_string(p) + "\" stroke=\"" + colours[p] + "\"", at);
    ASSERT_NE(next, std::string::npos) << "part " << p;
    at = next;
  }
  EXPECT_EQ(occurrences(lines, ","), 300u + colours.size() - 1);  // each part starts where the last ended
  std::string finds = between(latest, "class=\"finds\"", "</g>");
  EXPECT_EQ(occurrences(between(finds, "stroke=\"#000\"", "/>"), "h0"), 100u);
  // Find 57 was pressed at 570 of 1000 ms: the sixth of ten parts of the time.
  EXPECT_NE(between(finds, "data-part=\"5\"", "/>").find("M412 268h0"), std::string::npos);
  EXPECT_EQ(occurrences(between(latest, "class=\"labels\"", "</g>"), "<text"), 11u);  // 1, 10, 20 ... 100
  // The other boards with a path, each in a line that opens to it, its path thinned, unnumbered.
  std::string others = between(section, "<h3>Kitos lentos</h3>", "</section>");
  EXPECT_EQ(occurrences(others, "<details>"), 1u);
  EXPECT_NE(others.find("<summary>2026-01-09 08:00, lenta s1-5, Lygis 5, spiralė"), std::string::npos);
  EXPECT_LE(occurrences(between(others, "class=\"readings\"", "</g>"), ","), kPathReadingsKept + colours.size());
  EXPECT_EQ(others.find("class=\"numbers\""), std::string::npos);

  // Without a path table there is no section.
  EXPECT_EQ(f.html.find("id=\"kelias\""), std::string::npos);
}

// The page's report draws any completed board on request: the boards it lists, newest first and
// named as the report names them, and one board read with its buttons, finds and whole path.
TEST(Report, ReadsOneChosenBoardsPathForThePagesReport) {
  Fixture f = playedHistory(true);
  writePathAndPresses(f.dir, {{"s1-5", 2500}, {"s1-7", 300}});
  std::vector<std::string> ids, names;
  for (const BoardResult& b : completedBoardsIn(f.dir, "p1")) {
    ids.push_back(b.board);
    names.push_back(boardLine(b));
  }
  // The unfinished s1-6 and the damaged row are not boards to draw; the hinted s1-3 is.
  EXPECT_EQ(ids, (std::vector<std::string>{"s1-7", "s1-5", "s1-4", "s1-3", "s1-2", "s1-1"}));
  EXPECT_EQ(names[1], "2026-01-09 08:00, lenta s1-5, Lygis 5, spiralė, " + seconds(99 * 20 + 300));
  EXPECT_TRUE(completedBoardsIn(f.dir, "p2").empty());

  std::optional<BoardPath> older = boardPathIn(f.dir, "p1", "s1-5");
  ASSERT_TRUE(older.has_value());
  EXPECT_EQ(older->buttonsRead, 100u);
  EXPECT_EQ(older->finds.size(), 100u);
  EXPECT_EQ(older->readingsRead, 2500u);
  EXPECT_EQ(older->readings.size(), kLatestReadingsKept);
  EXPECT_EQ(older->readings.back().ms, 24990);  // the last reading kept
  std::string chart = chosenPath(older);
  EXPECT_NE(chart.find("Pelės kelias: 2026-01-09 08:00, lenta s1-5, Lygis 5, spiralė"), std::string::npos);
  EXPECT_NE(chart.find("žymeklio padėčių: 2500, nubraižyta 2000"), std::string::npos);
  EXPECT_EQ(occurrences(between(chart, "class=\"numbers\"", "</g>"), "<text"), 100u);
  EXPECT_EQ(occurrences(between(between(chart, "class=\"finds\"", "</g>"), "stroke=\"#000\"", "/>"), "h0"), 100u);

  // What cannot be drawn is said: no path kept, no such board, another participant's, unfinished.
  EXPECT_NE(chosenPath(boardPathIn(f.dir, "p1", "s1-2")).find("failas kelias.csv jo neturi"), std::string::npos);
  for (const auto& [who, id] : std::vector<std::pair<std::string, std::string>>{
           {"p1", "nera"}, {"p2", "s1-5"}, {"p1", "s1-6"}, {"p1", ""}})
    EXPECT_FALSE(boardPathIn(f.dir, who, id).has_value()) << who << " " << id;
  EXPECT_NE(chosenPath(std::nullopt).find("Tokios baigtos lentos"), std::string::npos);
  fs::remove(f.dir / kBoardFile);
  EXPECT_NE(chosenPath(boardPathIn(f.dir, "p1", "s1-5")).find("lentos.csv jos mygtukų neturi"), std::string::npos);
}

// Only the page's report has the chooser and its script; the window's file has no script.
TEST(Report, OnlyThePagesReportAsksForOtherBoards) {
  Fixture f = playedHistory(true);
  writePathAndPresses(f.dir, {{"s1-7", 300}});
  std::string window = reportFromDirectory(f.dir);
  std::string page = reportFromDirectory(f.dir, "the page", {.pathsOnRequest = true});
  EXPECT_EQ(window.find("<script"), std::string::npos);
  EXPECT_EQ(window.find("<select"), std::string::npos);
  std::string section = between(page, "<section id=\"kelias\">", "</section>");
  EXPECT_NE(section.find("<label for=\"kelias-pick\">"), std::string::npos);
  EXPECT_NE(section.find("<select id=\"kelias-pick\" data-participant=\"p1\""), std::string::npos);
  EXPECT_EQ(occurrences(page, "<script>"), 1u);
  EXPECT_NE(page.find("new BroadcastChannel('zv-report')"), std::string::npos);
}

TEST(Report, ReadsOlderAndNewerHistoryFiles) {
  const Board a = board("2026-01-05T10:00:00+01:00", 3, "spiral", 150, "s1-1");
  const Board b = board("2026-01-06T10:00:00+01:00", 3, "spiral", 250, "s1-2");
  const std::string oldHeader = earlierHistoryHeader();
  struct Case {
    const char* name;
    std::string text;
    size_t completed;
    int unfinished, damaged;
  };
  std::string reordered = "ended,outcome,";  // columns found by name, not by place
  {
    std::string h = earlierHistoryHeader();
    reordered += h.substr(0, h.size() - 2) + "\r\n";
    for (const Board& x : {a, b}) {
      std::string row = oldRow(x);
      reordered += x.started + ",completed," + row;
    }
  }
  const Case cases[] = {
      {"old header, old rows", oldHeader + oldRow(a) + oldRow(b), 2, 0, 0},
      {"no header at all", oldRow(a) + oldRow(b), 2, 0, 0},
      {"new header, new rows", newHeader() + newRow(a) + newRow(b, "ended"), 1, 1, 0},
      {"old header, new rows after it", oldHeader + oldRow(a) + newRow(b), 2, 0, 0},
      {"columns in another order", reordered, 2, 0, 0},
      {"a row cut short, then one more", oldHeader + oldRow(a).substr(0, 80) + "\r\n" + oldRow(b), 1, 0, 1},
      {"completed but a number missing", newHeader() + newRow(a) + withEmptyField(newRow(b), 60), 1, 0, 1},
      {"binary junk", std::string("\x00\x01\xff,\"\r\n,,,\r\n", 10), 0, 0, 2},
  };
  for (const auto& c : cases) {
    ReportData data = readReportTexts(c.text);
    EXPECT_EQ(data.completed(), c.completed) << c.name;
    EXPECT_EQ(data.unfinished(), c.unfinished) << c.name;
    EXPECT_EQ(data.damaged, c.damaged) << c.name;
  }
  ReportData data = readReportTexts(newHeader() + newRow(a));
  ASSERT_EQ(data.completed(), 1u);
  ASSERT_TRUE(data.participants[0].stats.latest);
  EXPECT_EQ(data.participants[0].stats.latest->board, "s1-1");
  EXPECT_NEAR(data.participants[0].stats.latest->totalSeconds, resultOf(a).totalSeconds, 0.0005);
}

TEST(Report, SearchTimesLeaveDialogsOutAndHintBoardsApartAndSaySo) {
  const Board plain = board("2026-01-09T08:00:00+01:00", 5, "spiral", 300, "s1-5");
  const Board hinted = board("2026-01-09T09:00:00+01:00", 5, "spiral", 60, "s1-6", 0, {12});
  const Board latest = board("2026-01-10T08:00:00+01:00", 5, "spiral", 500, "s1-7");
  fs::path dir = tempDir("dialogs");
  writeFile(dir / kHistoryFile, newHeader() + newRow(plain) + newRow(hinted) + newRow(latest));
  // The menu open for 18 s while the latest board's number 57 was sought; another board's
  // dialog does not count for it.
  const BoardResult r = resultOf(latest);
  const long long from = r.findMillis[55] + 400, to = from + 18000;
  writeFile(dir / kPressLogFile, pressLogHeader() + "p1,s1,s1-7,menu," + std::to_string(from) + "," +
                                     std::to_string(to) + ",,,,,,,,,\r\n" + "p1,s1,s1-6,about,0,90000,,,,,,,,,\r\n");
  std::string html = reportFromDirectory(dir);
  std::string time = between(html, "<section id=\"laikas\">", "</section>");
  const BoardResult p = resultOf(plain);
  double mean = ((p.findMillis[56] - p.findMillis[55]) + (r.findMillis[56] - r.findMillis[55] - 18000)) / 2000.0;
  EXPECT_NE(time.find(">Nr. 57: " + formatNumber(mean, 1) + " s</text>"), std::string::npos) << time;
  EXPECT_NE(time.find("Lygis 5, spiralė: 2 lent. (paskutinės baigtos lentos lygis ir išdėstymas: 2026-01-10 08:00, "
                      "lenta s1-7)"),
            std::string::npos);
  EXPECT_NE(time.find("1 lent. tokių langų turėjo"), std::string::npos);
  EXPECT_NE(time.find("Lentos su pagalbos klavišu (1) čia neįtrauktos"), std::string::npos);
  std::string last = between(html, "<section id=\"paskutine\">", "</section>");
  EXPECT_NE(last.find("lenta s1-7"), std::string::npos);
  EXPECT_NE(last.find("laikrodis taip, kaip lenta jį parodė paskutinį kartą"), std::string::npos);
}

TEST(Report, AnEmptyOrMissingHistorySaysSoPlainly) {
  struct Case {
    const char* name;
    std::optional<std::string> history;
    std::string says;
  };
  const Case cases[] = {
      {"missing", std::nullopt, "Rezultatų dar nėra: failo rezultatai.csv nėra."},
      {"empty", "", "Rezultatų dar nėra: nebaigta nė viena lenta."},
      {"header only", newHeader(), "Rezultatų dar nėra: nebaigta nė viena lenta."},
      {"damaged only", newHeader() + "x,y\r\n1,2,3\r\n",
       "Rezultatų dar nėra: nebaigta nė viena lenta. Sugadintų eilučių praleista: 2."},
  };
  for (const auto& c : cases) {
    fs::path dir = tempDir("empty");
    if (c.history) writeFile(dir / kHistoryFile, *c.history);
    std::string html = reportFromDirectory(dir);
    EXPECT_NE(html.find(c.says), std::string::npos) << c.name;
    EXPECT_EQ(html.find("<svg"), std::string::npos) << c.name;
    EXPECT_EQ(html.find("<script"), std::string::npos) << c.name;
  }
}

// A history that exists but cannot be read is said to be so, by the report as by --results,
// never shown as an empty one.
TEST(Report, AHistoryThatCannotBeReadIsSaidSoAsResultsSaysIt) {
  fs::path dir = tempDir("unreadable");
  fs::create_directories(dir / kHistoryFile);  // a directory in its place
  std::string html = reportFromDirectory(dir);
  EXPECT_NE(html.find("Rezultatų perskaityti nepavyko: "), std::string::npos) << html;
  EXPECT_NE(html.find("cannot read: Is a directory"), std::string::npos) << html;
  std::ostringstream out, err;
  EXPECT_EQ(printResults({dir}, ResultsFormat::Text, out, err), 1);
  EXPECT_NE(err.str().find("cannot read: Is a directory"), std::string::npos) << err.str();
}

TEST(Report, WritesTheFileAndPrintsItsPath) {
  Fixture f = playedHistory(false);
  std::ostringstream out, err;
  EXPECT_EQ(writeReport({f.dir, std::nullopt, false}, out, err), 0) << err.str();
  fs::path written = f.dir / kReportFile;
  EXPECT_EQ(out.str(), written.string() + "\n");
  EXPECT_EQ(readAll(written), f.html);
  // Nothing in it reaches out of the file: no script, no address but its own pictures.
  EXPECT_EQ(f.html.find("<script"), std::string::npos);
  EXPECT_EQ(f.html.find("http:"), std::string::npos);
  EXPECT_EQ(f.html.find("https:"), std::string::npos);
  EXPECT_EQ(occurrences(f.html, "src="), occurrences(f.html, "src=\"data:image/"));

  std::ostringstream out2, err2;
  fs::path elsewhere = f.dir / "no-such-dir" / "r.html";
  EXPECT_EQ(writeReport({f.dir, elsewhere, false}, out2, err2), 1);
  EXPECT_EQ(out2.str(), "");
  EXPECT_NE(err2.str().find("cannot write the report"), std::string::npos) << err2.str();
}

TEST(ReportCharts, NiceTicksAndNumbers) {
  EXPECT_EQ(niceTicks(0, 230, 5), (std::vector<double>{0, 50, 100, 150, 200}));
  EXPECT_EQ(niceTicks(0, 4.4, 5), (std::vector<double>{0, 1, 2, 3, 4}));
  EXPECT_EQ(niceTicks(3, 3, 5), (std::vector<double>{3}));
  EXPECT_TRUE(niceTicks(0, std::nan(""), 5).empty());
  EXPECT_EQ(formatNumber(115.25, 2), "115,25");
  EXPECT_EQ(formatNumber(-0.01, 1), "0,0");
  EXPECT_EQ(escapeXml("<a href=\"x\">&</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
  EXPECT_EQ(base64({'M', 'a', 'n', 'y'}), "TWFueQ==");
  EXPECT_EQ(base64({'M', 'a'}), "TWE=");
}

// The labels a rendered chart writes with the given anchor, in order.
std::vector<std::string> labelsAnchored(const std::string& svg, const std::string& anchor) {
  std::vector<std::string> out;
  const std::string open = "text-anchor=\"" + anchor + "\">";
  for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    const size_t from = at + open.size();
    out.push_back(svg.substr(from, svg.find("</text>", from) - from));
  }
  return out;
}

// The decimals a step is written with when nothing is lost: 0.05 two, 0.2 one, 2000 none.
int stepDecimals(double step) {
  std::string s = formatted("%.9f", step);
  s.erase(s.find_last_not_of('0') + 1);
  return static_cast<int>(s.size() - s.find('.') - 1);
}

// Tick labels on every scale a chart meets, from hundredths to ten thousands: each with the
// decimals of its step (ticks 0.05 apart print two), all of an axis alike and distinct, each
// reading back as its tick.
TEST(ReportCharts, TickLabelsShowTheDecimalsOfTheirStep) {
  const std::pair<double, double> ranges[] = {
      {0, 0.01},  {0, 0.021},   {0, 0.05},    {0, 0.21},  {0, 0.5},    {0, 1},      {0.98, 1.03}, {0, 2.2},
      {0, 7.5},   {0, 10},      {-0.05, 0.05}, {0, 30},   {0, 230},    {1, 101},    {0, 1000},    {0, 4400},
      {0, 10000}, {9990, 10000}, {0.01, 10000},
  };
  for (const auto& [min, max] : ranges) {
    SCOPED_TRACE(formatted("%g..%g", min, max));
    Chart c;
    c.title = "t";
    c.x = {"X", min, max, {}, {}};
    c.y = {"Y", min, max, {}, {}};
    const std::string svg = renderChart(c);
    const std::vector<double> ticks = niceTicks(min, max, 5);
    ASSERT_GE(ticks.size(), 2u);
    const int decimals = stepDecimals(ticks[1] - ticks[0]);
    std::vector<std::string> x = labelsAnchored(svg, "middle");
    ASSERT_EQ(x.size(), ticks.size() + 2);
    x.resize(ticks.size());  // less the axes' titles
    for (const std::vector<std::string>& labels : {labelsAnchored(svg, "end"), x}) {
      ASSERT_EQ(labels.size(), ticks.size());
      EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size()) << "repeated labels";
      for (size_t i = 0; i < labels.size(); ++i) {
        const std::string& l = labels[i];
        const size_t comma = l.find(',');
        EXPECT_EQ(comma == std::string::npos ? 0 : static_cast<int>(l.size() - comma - 1), decimals) << l;
        std::string dotted = l;
        std::replace(dotted.begin(), dotted.end(), ',', '.');
        EXPECT_NEAR(std::stod(dotted), ticks[i], 0.5 * std::pow(10.0, -decimals)) << l;
      }
    }
  }
  // The axis of "Paieška ir atstumas" that read 0,2 / 0,2 / 0,1 / 0,1 / 0.
  Chart c;
  c.y = {"Y", 0, 0.21, {}, {}};
  EXPECT_EQ(labelsAnchored(renderChart(c), "end"), (std::vector<std::string>{"0,00", "0,05", "0,10", "0,15", "0,20"}));
  // Ticks given by the chart keep their own decimals; one tick alone, its own.
  EXPECT_EQ(tickDecimals({1, 10, 20, 30}), 0);
  EXPECT_EQ(tickDecimals({0.25, 0.5, 0.75}), 2);
  EXPECT_EQ(tickDecimals({3.5}), 1);
}

TEST(ReportCharts, TheBmpPictureHoldsTheScreenAndItsPalette) {
  HeadlessBackend backend;
  Machine machine(backend, {});
  Screen& s = machine.screen();
  s.clearScreen();
  s.setPixel(0, 0, 15);
  s.setPixel(639, 479, 4);
  s.setPalette(4, 63, 0, 0);
  std::vector<uint8_t> bmp = encodeScreenBmp(s);
  ASSERT_EQ(bmp.size(), 14u + 40 + 64 + 320 * 480);
  EXPECT_EQ(bmp[0], 'B');
  const size_t pixels = 14 + 40 + 64;
  EXPECT_EQ(bmp[pixels + 479 * 320] >> 4, 15);  // the top row is stored last
  EXPECT_EQ(bmp[pixels + 319] & 15, 4);
  EXPECT_EQ(bmp[14 + 40 + 4 * 4 + 2], 255);  // attribute 4 is red
}

// Reads BI_RLE4 pixel data back, as a browser would: rows from the bottom up.
std::vector<uint8_t> decodeRle4(const std::vector<uint8_t>& bmp) {
  std::vector<uint8_t> px(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0xff);
  size_t i = 14 + 40 + 64;
  int x = 0, y = kScreenHeight - 1;
  while (i + 1 < bmp.size()) {
    int n = bmp[i], v = bmp[i + 1];
    i += 2;
    if (n > 0) {
      for (int k = 0; k < n; ++k, ++x) px[static_cast<size_t>(y) * kScreenWidth + x] = k % 2 ? v & 15 : v >> 4;
    } else if (v == 0) {
      x = 0, --y;
    } else if (v == 1) {
      break;
    } else {
      for (int k = 0; k < v; ++k, ++x) px[static_cast<size_t>(y) * kScreenWidth + x] = k % 2 ? bmp[i + k / 2] & 15 : bmp[i + k / 2] >> 4;
      i += ((v + 1) / 2 + 1) / 2 * 2;
    }
  }
  return px;
}

TEST(ReportCharts, TheRunLengthPictureHoldsEveryPixel) {
  HeadlessBackend backend;
  Machine machine(backend, {});
  Screen& s = machine.screen();
  s.clearScreen();
  s.fillBox(10, 10, 300, 200, 1);
  uint32_t noise = 12345;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 320; x < 340 + y % 7; ++x) s.setPixel(x, y, (x + y) % 2 ? 14 : 3);    // two colours in turn
    for (int x = 400; x < 400 + y % 260; ++x) {                                        // no runs at all
      noise = noise * 1103515245 + 12345;
      s.setPixel(x, y, static_cast<int>(noise >> 16) & 15);
    }
    s.setPixel(639, y, y % 16);  // one pixel at the row's end
  }
  std::vector<uint8_t> bmp = encodeScreenBmpRle4(s);
  EXPECT_EQ(bmp[30], 2);  // BI_RLE4
  std::vector<uint8_t> px = decodeRle4(bmp);
  int wrong = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) wrong += px[static_cast<size_t>(y) * kScreenWidth + x] != s.readPixel(x, y);
  EXPECT_EQ(wrong, 0);

  s.clearScreen();
  s.fillBox(10, 10, 300, 200, 1);
  EXPECT_LT(encodeScreenBmpRle4(s).size(), 10'000u);  // a flat picture is small
}

}  // namespace
}  // namespace zv
ZV_STRING_RESTRICT_FALSE_ALARM_END
