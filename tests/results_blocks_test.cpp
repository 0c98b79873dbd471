// A study's boards as --results and the report show them: block by block, every try of every
// trial however it ended, participants of several directories pooled and kept apart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/host/diagnostics.h"
#include "results/history.h"
#include "results/report.h"
#include "results/summary.h"
#include "session/study_run.h"
#include "study/protocol.h"
#include "study/sha256.h"
#include "tests/support/csv_rows.h"
#include "tests/support/rig.h"
#include "tests/support/scratch.h"

// Plays a three-board study headless for two participants, then checks what the text, CSV, JSON
// and HTML outputs make of the history files left in their directories. The play happens once, on
// the first call of played(), and the Pooled tests share its result, so a test must leave those
// directories as it found them. P01 finishes the last board; P02 stops there and gets a hand-made
// row instead. The last test writes its own one-row history in an older format and needs no play.
ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN

namespace zv {
namespace {

namespace fs = std::filesystem;

// No time-limit words: the player goes straight on to the next board.
const std::string kStudy = R"({"study": "pool", "intro": false, "time_limit_text": "", "blocks": [
  {"label": "Praktika", "level": 1, "seed": 11, "practice": true},
  {"label": "Laikas", "level": 1, "seed": 21, "time_limit_s": 3},
  {"label": "Testas", "level": 1, "seed": 31, "hint": false}]})";

// A participant playing kStudy headless in a game directory of their own.
struct Participant {
  Rig rig;
  Protocol protocol;
  explicit Participant(const std::string& code) {
    ProtocolReading r = parseProtocol(kStudy, "studija.json");
    EXPECT_TRUE(r.protocol) << r.problem;
    // A failed parse is recorded by the EXPECT above, and the empty protocol lets construction go
    // on.
    protocol = r.protocol.value_or(Protocol{});
    rig.game().study.participant = code;
    // The callback holds this and uses the protocol member, so a Participant must stay at one
    // address while its rig runs; played() creates them with new and passes pointers.
    rig.start([this](Game& game) { runStudy(game, protocol); });
  }
  Game& g() { return rig.game(); }
  // An ASSERT here leaves this function alone, not its caller, so play carries on after a timeout.
  // The failure is picked up later by HasFailure() in played().
  void waitForBoard(int n) {
    ASSERT_TRUE(rig.runUntil(
        [&] {
          // The pixel just inside button 100 is tested besides the game state, so the wait also
          // covers what is on the screen before clicks begin.
          const ButtonRecord& b = g().ButtonTable[100];
          return g().events.inPlay() && g().events.boardNumber() == n && rig.screen().readPixel(b.x1 + 1, b.y1 + 1) == 15;
        },
        30))
        << "board " << n;
  }
  void clickNumbers(int upTo) {
    for (int n = 1; n <= upTo; ++n) {
      // The table is indexed by the number to find, from 1, and clicking in that order makes each
      // click a correct find. The click lands on the middle of the button.
      const ButtonRecord& b = g().ButtonTable[static_cast<size_t>(n)];
      rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
      rig.run(0.05);
    }
  }
  // The practice completed, then the time-limited board with `found` numbers found.
  void playPracticeAndLimit(int found) {
    // Each wait must come before the clicks meant for that board. With found below 100, board 2
    // cannot be completed, so the wait for board 3 lasts until the 3 s limit ends it.
    waitForBoard(1);
    clickNumbers(100);
    waitForBoard(2);
    clickNumbers(found);
    waitForBoard(3);
  }
  fs::path dir() const { return rig.directory(); }
};

// A board of the test block that a program's end cut off, as the next start writes it down.
void addInterrupted(const fs::path& dir, const std::string& participant, int found) {
  // The table must already hold a row from real play: its last one lends the start time and
  // session, so the added board belongs to the same sitting.
  std::vector<test::Row> rows = test::readTable(dir / kHistoryFile);
  ASSERT_FALSE(rows.empty());
  std::optional<BoardResult> b = BoardResult{};
  b->started = rows.back()["started"];
  b->level = 1;
  b->layout = "spiral";
  b->totalSeconds = 12.5;
  b->participant = participant;
  b->session = rows.back()["session"];
  b->board = "cut-off-board";
  b->seed = "31";
  b->outcome = outcome::kInterrupted;
  b->found = found;
  // Entry n is for number n + 1, and -1 marks one not found. With found = 37, entries 0 to 36 hold
  // 100 to 3700 ms and entries 37 to 99 hold -1.
  for (int n = 0; n < 100; ++n) b->findMillis[static_cast<size_t>(n)] = n < found ? 100LL * (n + 1) : -1;
  b->protocol = "pool";
  // Hashing the very text that was played puts this row under the same protocol as the real ones.
  b->protocolSha256 = sha256Hex(kStudy);
  // Block, label and trial continue the played rows: practice was trial 1 and the limited board
  // trial 2, so this is trial 3.
  b->block = 3;
  b->blockLabel = "Testas";
  b->trial = 3;
  b->attempt = 1;
  std::vector<std::string> problems;
  ASSERT_TRUE(appendTables(dir, {{kHistoryFile, historyHeader(), historyRow(*b)}}, problems)) << problems.front();
}

// The lines of a text that hold `part`, in order.
std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) out.push_back(line);
  return out;
}

// The result includes from and stops before to. Without from it is empty; without to it runs to
// the end of the text. For "a[b]c" with "[" and "]" it gives "[b".
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  size_t a = text.find(from);
  if (a == std::string::npos) return {};
  size_t b = text.find(to, a + from.size());
  return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// P01 plays it all; P02 is cut off in the test board. Played once for every test below; a test
// that finds it broken fails (a test suite's set-up that fails would only skip them).
struct Played {
  // Both participants are kept until the process ends, since later tests still read their
  // directories.
  Participant* a = nullptr;
  Participant* b = nullptr;
  bool ok = false;
};

const Played& played() {
  // A local static is initialised once, on the first call, inside the SetUp of whichever Pooled
  // test runs first. Later calls return the same result.
  static Played p = [] {
    Played out;
    out.a = new Participant("P01");
    out.a->playPracticeAndLimit(3);
    out.a->clickNumbers(100);
    // No fourth board exists to wait for, so the extra running time lets the game finish with the
    // completed board before its files are read.
    out.a->rig.run(2);
    out.b = new Participant("P02");
    out.b->playPracticeAndLimit(5);
    addInterrupted(out.b->dir(), "P02", 37);
    // This gathers failures from the helpers too, whose ASSERTs merely return early. The first
    // test fails by those directly, the later ones through ok.
    out.ok = !::testing::Test::HasFailure();
    return out;
  }();
  return p;
}

struct Pooled : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(played().ok) << "the two participants' play went wrong";
    a = played().a;
    b = played().b;
  }
  Participant* a = nullptr;
  Participant* b = nullptr;
};

TEST_F(Pooled, TheTextListsEachBlockAndTryAndNamesAParticipantAlone) {
  std::ostringstream out, err;
  ASSERT_EQ(printResults({a->dir()}, ResultsFormat::Text, out, err), 0) << err.str();
  const std::string text = out.str();
  EXPECT_EQ(linesWith(text, "Participant ").size(), 1u) << text;
  EXPECT_NE(text.find("Participant P01:\nProtocol pool " + sha256Hex(kStudy) + "\n"), std::string::npos) << text;
  // The blocks in order, practice apart, the time-limited board with what it found in time.
  std::string blocks = between(text, "Blocks and trials:\n", "\n\n");
  // The capital and the space after "Block" keep the "Blocks and trials:" heading out of the
  // matches.
  std::vector<std::string> heads = linesWith(blocks, "Block ");
  EXPECT_EQ(heads, (std::vector<std::string>{"Block 1 \"Praktika\" (practice):", "Block 2 \"Laikas\":",
                                             "Block 3 \"Testas\":"}))
      << text;
  std::vector<std::string> trials = linesWith(blocks, "  trial ");
  ASSERT_EQ(trials.size(), 3u) << text;
  // rfind with position 0 can match at the start alone, so this is a prefix test. The time that
  // follows depends on the play and is left unchecked.
  EXPECT_EQ(trials[0].rfind("  trial 1, attempt 1: level 1 spiral, completed, 100 found, ", 0), 0u) << trials[0];
  EXPECT_EQ(trials[1].rfind("  trial 2, attempt 1: level 1 spiral, time-limit, 3 found within the limit, 3.0 s", 0), 0u)
      << trials[1];
  EXPECT_EQ(trials[2].rfind("  trial 3, attempt 1: level 1 spiral, completed, 100 found, ", 0), 0u) << trials[2];
  // The figures above stay those of the completed test board alone.
  EXPECT_NE(text.find("1 unfinished board not counted.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Practice boards (never a best time):\n"), std::string::npos) << text;
}

TEST_F(Pooled, ACutOffTrialShowsEachAttemptAndWhyItEnded) {
  std::ostringstream out, err;
  ASSERT_EQ(printResults({b->dir()}, ResultsFormat::Text, out, err), 0) << err.str();
  std::vector<std::string> trials = linesWith(out.str(), "  trial ");
  ASSERT_EQ(trials.size(), 3u) << out.str();
  EXPECT_EQ(trials[1].rfind("  trial 2, attempt 1: level 1 spiral, time-limit, 5 found within the limit", 0), 0u);
  // The whole line can be compared here, because its count and time come from addInterrupted() and
  // not from play.
  EXPECT_EQ(trials[2], "  trial 3, attempt 1: level 1 spiral, interrupted, 37 found, 12.5 s");
  EXPECT_NE(out.str().find("No test board completed.\n"), std::string::npos) << out.str();
  // The two are the limited board and the interrupted one. The completed practice board does not
  // count as a test board either, hence the line checked above.
  EXPECT_NE(out.str().find("2 unfinished boards not counted.\n"), std::string::npos) << out.str();
}

TEST_F(Pooled, CsvAndJsonPoolBothDirectoriesEachRowWithItsOwn) {
  std::ostringstream csv, json, err;
  ASSERT_EQ(printResults({a->dir(), b->dir()}, ResultsFormat::Csv, csv, err), 0) << err.str();
  ASSERT_EQ(printResults({a->dir(), b->dir()}, ResultsFormat::Json, json, err), 0) << err.str();
  std::istringstream in(csv.str());
  std::string line;
  std::getline(in, line);
  std::vector<std::string> columns = splitCsv(line);
  // Columns are found by header name, so their order may change. The name must exist: an unknown
  // one gives columns.size(), one past the last field.
  auto at = [&](const char* name) {
    return static_cast<size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin());
  };
  std::map<std::string, std::vector<std::string>> attemptsByDir;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f = splitCsv(line);
    // Equal lengths keep every index from at() valid for this row.
    ASSERT_EQ(f.size(), columns.size());
    const std::string who = f[at("participant")];
    EXPECT_EQ(f[at("directory")], (who == "P01" ? a->dir() : b->dir()).string());
    // Each row becomes one string of trial/attempt, label, outcome, found and practice flag, such
    // as "2/1 Laikas time-limit 3 0". Comparing whole vectors then also catches missing, extra or
    // reordered rows.
    attemptsByDir[who].push_back(f[at("trial")] + "/" + f[at("attempt")] + " " + f[at("block_label")] + " " +
                                 f[at("outcome")] + " " + f[at("found")] + " " + f[at("practice")]);
  }
  EXPECT_EQ(attemptsByDir["P01"], (std::vector<std::string>{"1/1 Praktika completed 100 1", "2/1 Laikas time-limit 3 0",
                                                          "3/1 Testas completed 100 0"}));
  EXPECT_EQ(attemptsByDir["P02"], (std::vector<std::string>{"1/1 Praktika completed 100 1", "2/1 Laikas time-limit 5 0",
                                                          "3/1 Testas interrupted 37 0"}));
  EXPECT_NE(json.str().find("\"directory\": \"" + b->dir().string() + "\""), std::string::npos);
  EXPECT_NE(json.str().find("\"block_label\": \"Testas\", \"trial\": 3, \"attempt\": 1"), std::string::npos) << json.str();
}

TEST_F(Pooled, TheReportOverTwoDirectoriesShowsBothParticipantsWithTheirBlocks) {
  const fs::path file = test::freshDir("blocks", "report") / "pooled.html";
  std::ostringstream out, err;
  ReportRequest request{a->dir(), file, false};
  request.pooled = {b->dir()};
  ASSERT_EQ(writeReport(request, out, err), 0) << err.str();
  const std::string html = test::readAll(file);
  EXPECT_NE(html.find("Sudaryta iš: " + a->dir().string() + ", " + b->dir().string() + "."), std::string::npos);
  // The first section is cut off where the second participant's id begins, so a match in it cannot
  // come from P02.
  const std::string first = between(html, "<h2>Dalyvis P01 (" + a->dir().string() + ")</h2>", "id=\"dalyvis-2\"");
  const std::string second = between(html, "<h2>Dalyvis P02 (" + b->dir().string() + ")</h2>", "</body>");
  ASSERT_FALSE(first.empty()) << html.substr(0, 2000);
  ASSERT_FALSE(second.empty());
  // Each participant's blocks: the practice apart, the time limit and the cut-off try with why.
  for (const std::string* p : {&first, &second}) {
    std::string blocks = between(*p, "<h2>Blokai ir bandymai</h2>", "</section>");
    EXPECT_NE(blocks.find("<td>1 Praktika, praktika</td><td>1</td><td>1</td>"), std::string::npos) << blocks;
    // The cells run block, trial, attempt, level, layout, ending.
    EXPECT_NE(blocks.find("<td>2 Laikas</td><td>2</td><td>1</td><td>1</td><td>spiralė</td><td>baigėsi laikas</td>"),
              std::string::npos)
        << blocks;
  }
  EXPECT_NE(first.find("<td>3 per laiką</td>"), std::string::npos);
  EXPECT_NE(second.find("<td>5 per laiką</td>"), std::string::npos);
  // The Lithuanian page writes 12.5 with a decimal comma and puts a no-break space before the
  // unit.
  EXPECT_NE(second.find("<td>3 Testas</td><td>3</td><td>1</td><td>1</td><td>spiralė</td><td>nutrūko (programa "
                        "baigėsi lentos viduryje)</td><td>37</td><td>12,5\u00a0s</td>"),
            std::string::npos)
      << second;
  // The time-limited board among P01's other boards' paths, named as such.
  std::string paths = between(first, "<h2>Pelės kelias</h2>", "</section>");
  EXPECT_NE(paths.find("<summary>"), std::string::npos) << paths.substr(0, 400);
  EXPECT_NE(paths.find("baigėsi laikas: rasta 3</summary>"), std::string::npos) << paths.substr(0, 400);
}

TEST_F(Pooled, TheSameCodeInTwoDirectoriesStaysTwoParticipants) {
  // Naming one directory twice gives two sources with identical codes. They must not merge into
  // one participant with six trials; completed() is 2, one finished test board from each.
  ReportData data = readReportData(std::vector<fs::path>{a->dir(), a->dir()});
  ASSERT_EQ(data.participants.size(), 2u);
  EXPECT_EQ(data.participants[0].stats.participant, "P01");
  EXPECT_EQ(data.participants[1].stats.participant, "P01");
  EXPECT_EQ(data.participants[0].stats.trials.size(), 3u);
  EXPECT_EQ(data.completed(), 2u);
}

TEST_F(Pooled, AReportOverADirectoryThatIsNoneSaysSoAndWritesNothing) {
  const fs::path file = test::freshDir("blocks", "none") / "r.html";
  std::ostringstream out, err;
  ReportRequest request{a->dir(), file, false};
  // The main directory is valid, so the single bad pooled one must be enough to stop the report.
  request.pooled = {a->dir() / "missing"};
  EXPECT_EQ(writeReport(request, out, err), 1);
  EXPECT_EQ(err.str(), "zorvandeliskas: " + (a->dir() / "missing").string() + ": not a directory\n");
  EXPECT_FALSE(fs::exists(file));
}

// A history of the format before attempts were counted: its trials are listed without one.
TEST(ResultsBlocks, ARowOfTheFormatBeforeAttemptsShowsNone) {
  BoardResult b;
  b.started = "2026-02-01T09:00:00+01:00";
  b.level = 4;
  b.layout = "split";
  b.totalSeconds = 41.25;
  for (int n = 0; n < 100; ++n) b.findMillis[static_cast<size_t>(n)] = 400LL * (n + 1);
  b.participant = "P09";
  b.board = "old-board";
  b.protocol = "senas";
  b.protocolSha256 = std::string(64, 'b');
  b.block = 2;
  b.blockLabel = "Testas";
  b.trial = 3;
  // A row of format 4 does not carry this value, so the outputs below must show no attempt
  // although it is set here.
  b.attempt = 1;
  const fs::path dir = test::freshDir("blocks", "format4");
  // Header and row must use the same format number. The temporary stream closes at the end of the
  // statement, so the file is complete before it is read.
  std::ofstream(dir / kHistoryFile, std::ios::binary) << historyTable().header(4) << historyRow(b, 4);
  std::ostringstream out, err;
  ASSERT_EQ(printResults({dir}, ResultsFormat::Text, out, err), 0) << err.str();
  // 41.25 lies exactly halfway between two tenths, and the expected text takes the even one, 41.2.
  EXPECT_NE(out.str().find("Block 2 \"Testas\":\n  trial 3: level 4 split, completed, 100 found, 41.2 s\n"),
            std::string::npos)
      << out.str();
  const std::string html = reportFromDirectory(dir);
  // The dash stands in the attempt cell, between trial 3 and level 4.
  EXPECT_NE(html.find("<td>2 Testas</td><td>3</td><td>–</td><td>4</td>"), std::string::npos);
}

}  // namespace
}  // namespace zv
