// The README's analysis examples, each run as written on a study played headless as a person
// would: a practice board, a board killed midway (its row added at the next start), a completed
// board with a dialog and the hint key, a plain completed one and one the time limit ended. Each
// must give the search times worked out here from the press log, from the completed test boards
// alone.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <fstream>
#include <set>

#include "platform/host/diagnostics.h"
#include "results/history.h"
#include "session/study_run.h"
#include "study/protocol.h"
#include "tests/support/csv_rows.h"
#include "tests/support/readme_examples.h"
#include "tests/support/rig.h"
#include "tests/support/scratch.h"

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN

namespace zv {
namespace {

namespace fs = std::filesystem;

using test::Row;
using test::readTable;

// Two files of one study: the killed run's differs in its final words only, so its hash differs
// and a start of the other is no going on from it.
std::string studyProtocol(const std::string& finalText) {
  return R"({"study": "demesys-2026", "intro": false, "final_text": ")" + finalText + R"(", "blocks": [
    {"label": "Praktika", "level": 1, "seed": 11, "practice": true},
    {"label": "Testas", "boards": 2, "level": 1, "seeds": [21, 22]},
    {"label": "Laikas", "level": 1, "seed": 31, "time_limit_s": 5}]})";
}

struct Player {
  Rig& rig;
  Game& g() { return rig.game(); }
  void start(const std::string& json, const std::string& participant) {
    ProtocolReading r = parseProtocol(json, "studija.json");
    ASSERT_TRUE(r.protocol) << r.problem;
    Protocol protocol = *r.protocol;
    g().study.participant = participant;
    rig.start([protocol](Game& game) { runStudy(game, protocol); });
  }
  void press(const std::string& key, double settle = 0.3) {
    rig.key(key);
    rig.run(settle);
  }
  void click(int n) {
    const ButtonRecord& b = g().ButtonTable[static_cast<size_t>(n)];
    rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
    rig.run(0.35 + 0.01 * (n % 7));
  }
  bool waitForBoard(int n) {
    return rig.runUntil(
        [&] {
          const ButtonRecord& b = g().ButtonTable[100];
          return g().events.inPlay() && g().events.boardNumber() == n && rig.screen().readPixel(b.x1 + 1, b.y1 + 1) == 15;
        },
        30);
  }
};

// The practice board ended by K, then 20 numbers of trial 2, and the program dies: no row, no
// destructor, in a child process. True when it got there.
bool killedInTrialTwo(const fs::path& dir) {
  pid_t child = ::fork();
  if (child == 0) {
    RigOptions o;
    o.directory = dir;
    o.seed = 7;
    Rig rig(o);
    Player p{rig};
    p.start(studyProtocol("Pabaiga."), "P02");
    if (!p.waitForBoard(1)) std::_Exit(1);
    p.press("K");
    if (!p.waitForBoard(2)) std::_Exit(1);
    for (int n = 1; n <= 20; ++n) p.click(n);
    rig.run(1);
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The whole study again under the other file: practice, trial 2 with the menu and a find by the
// hint key, trial 3 plain, trial 4 until its time limit.
void playTheStudy(Rig& rig) {
  Player p{rig};
  p.start(studyProtocol("Aciu! Testas baigtas."), "P02");
  ASSERT_TRUE(p.waitForBoard(1));
  for (int n = 1; n <= 100; ++n) p.click(n);

  ASSERT_TRUE(p.waitForBoard(2));
  for (int n = 1; n <= 4; ++n) p.click(n);
  p.press("M", 2.5);     // the menu, open a while
  p.press("\x1b", 0.5);
  for (int n = 5; n <= 10; ++n) p.click(n);
  p.press("M", 0.3);
  p.press("P", 2);       // the hint screen
  const std::string letter = p.g().round.hintKey;
  ASSERT_EQ(letter.size(), 1u);
  rig.click(630, 470);   // closes it over nothing
  rig.run(0.5);
  p.press(letter, 0.8);  // finds 11 by itself
  p.press(letter, 0.3);
  if (letter == "M") p.press("\x1b", 0.3);  // that letter opens the menu too
  for (int n = 12; n <= 100; ++n) p.click(n);

  ASSERT_TRUE(p.waitForBoard(3));
  for (int n = 1; n <= 100; ++n) p.click(n);

  ASSERT_TRUE(p.waitForBoard(4));
  for (int n = 1; n <= 6; ++n) p.click(n);
  ASSERT_TRUE(rig.runUntil([&] { return !p.g().events.inPlay(); }, 10));
  for (int k = 0; k < 5 && !rig.ended(); ++k) p.press("x", 2);  // the words after it, the final words
  ASSERT_TRUE(rig.ended());
}

// The jsPsych data the plugin would give for the boards of the history, in the CSV jsPsych writes
// (every field quoted, null empty, arrays as JSON): a row per board with the board row's columns,
// its presses and its rectangles (without the join columns), and a row of another plugin first.
void writeJsPsychCsv(const fs::path& dir, const std::vector<Row>& boards, const std::vector<Row>& presses,
                     const std::vector<Row>& rects) {
  const std::set<std::string> numberColumns = {"level", "total_seconds", "wrong_presses", "seed", "found", "block",
                                               "trial", "attempt", "practice", "ms", "ms_end", "x", "y",
                                               "sought", "clock_s", "number", "x1", "y1", "x2", "y2"};
  auto typed = [&](const std::string& name, const std::string& v) -> nlohmann::json {
    bool numbered = name.size() > 3 && name.starts_with("ms_") && std::isdigit(static_cast<unsigned char>(name[3]));
    if (!numberColumns.count(name) && !numbered) return v;
    if (v.empty()) return nullptr;
    double d = std::stod(v);
    if (d == std::floor(d)) return static_cast<long long>(d);
    return d;
  };
  auto objects = [&](const std::vector<Row>& rows, const std::string& board) {
    nlohmann::json out = nlohmann::json::array();
    for (const Row& r : rows) {
      if (r.at("board") != board) continue;
      nlohmann::json o = nlohmann::json::object();
      for (const auto& [k, v] : r)
        if (k != "participant" && k != "session" && k != "board") o[k] = typed(k, v);
      out.push_back(o);
    }
    return out;
  };
  const std::vector<std::string> history = historyTable().names();
  std::vector<std::string> columns = {"trial_type", "trial_index", "time_elapsed", "rt", "response"};
  columns.insert(columns.end(), history.begin(), history.end());
  columns.push_back("presses");
  columns.push_back("rectangles");
  auto quoted = [](const std::string& s) {
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  };
  auto cell = [&](const nlohmann::json& v) {
    if (v.is_null()) return std::string();
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
  };
  std::string csv;
  for (size_t i = 0; i < columns.size(); ++i) csv += (i ? "," : "") + quoted(columns[i]);
  csv += "\r\n";
  std::vector<std::map<std::string, nlohmann::json>> rows;
  rows.push_back({{"trial_type", "html-keyboard-response"}, {"trial_index", 0}, {"rt", 2113}, {"response", " "}});
  for (const Row& b : boards) {
    std::map<std::string, nlohmann::json> row = {{"trial_type", "zorvandeliskas"}, {"trial_index", rows.size()}};
    for (const auto& [k, v] : b) row[k] = typed(k, v);
    row["presses"] = objects(presses, b.at("board"));
    row["rectangles"] = objects(rects, b.at("board"));
    rows.push_back(row);
  }
  for (auto& row : rows) {
    for (size_t i = 0; i < columns.size(); ++i) {
      auto it = row.find(columns[i]);
      csv += (i ? "," : "") + quoted(it == row.end() ? std::string() : cell(it->second));
    }
    csv += "\r\n";
  }
  std::ofstream(dir / "zorvandeliskas-demo.csv", std::ios::binary) << csv;
}

bool haveRWithJsonlite() {
  return std::system("Rscript -e 'quit(status = !requireNamespace(\"jsonlite\", quietly = TRUE))' >/dev/null 2>&1") == 0;
}

class ReadmeExamples : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(test::freshDir("examples", "study"));
    copyPictureFiles({}, *dir_);
    ASSERT_TRUE(killedInTrialTwo(*dir_));
    RigOptions o;
    o.directory = *dir_;
    o.seed = 8;
    Rig rig(o);
    playTheStudy(rig);
  }
  static void TearDownTestSuite() {
    if (!dir_) return;
    fs::remove_all(*dir_);
    delete dir_;
    dir_ = nullptr;
  }
  const fs::path& dir() { return *dir_; }
  std::vector<Row> boards() { return readTable(dir() / kHistoryFile); }
  std::vector<Row> presses() { return readTable(dir() / kPressLogFile); }

  // The completed test boards, by the rows' own columns.
  std::vector<Row> completedTestBoards() {
    std::vector<Row> out;
    for (const Row& b : boards())
      if (b.at("outcome") == "completed" && b.at("practice") == "0") out.push_back(b);
    return out;
  }

  // The example's search times (board, sought, search_ms) against the press log's, board by
  // board: the completed test boards' finds and nothing else.
  void expectSearchTimes(const std::vector<Row>& got) {
    std::vector<Row> log = presses();
    std::map<std::string, std::map<int, double>> want;
    for (const Row& b : completedTestBoards()) want[b.at("board")] = test::searchTimesByHand(log, b.at("board"));
    ASSERT_EQ(want.size(), 2u);
    size_t finds = 0;
    for (const Row& r : got) {
      const std::string& board = r.at("board");
      ASSERT_TRUE(want.count(board)) << "a find of a board that is no completed test board: " << board;
      int n = std::stoi(r.at("sought"));
      EXPECT_NEAR(std::stod(r.at("search_ms")), want[board].at(n), 1e-6) << board << " number " << n;
      ++finds;
    }
    EXPECT_EQ(finds, 200u);
  }

  // The mean search time over both completed test boards (one participant, one block).
  double meanSearchMs() {
    std::vector<Row> log = presses();
    double sum = 0;
    int count = 0;
    for (const Row& b : completedTestBoards())
      for (auto [n, ms] : test::searchTimesByHand(log, b.at("board"))) {
        sum += ms;
        ++count;
      }
    return sum / count;
  }

  static fs::path* dir_;
};

fs::path* ReadmeExamples::dir_ = nullptr;

// The history holds what the examples must tell apart.
TEST_F(ReadmeExamples, TheHistoryHoldsEveryKindOfBoardTheyMustFilter) {
  std::vector<std::string> kinds;
  for (const Row& b : boards()) kinds.push_back(b.at("trial") + ":" + b.at("outcome") + ":" + b.at("practice"));
  EXPECT_EQ(kinds, (std::vector<std::string>{"1:ended:1", "2:interrupted:0", "1:completed:1", "2:completed:0",
                                             "3:completed:0", "4:time-limit:0"}));
  std::vector<Row> rows = boards();
  EXPECT_EQ(rows[1].at("found"), "20");
  EXPECT_EQ(rows[3].at("hint_numbers"), "11");
  EXPECT_EQ(rows[5].at("found"), "6");
  // Every value in a column the dictionary gives values for is one of them (the rig's own
  // backend name aside).
  for (const auto& [table, file] : {std::pair{&historyTable(), kHistoryFile}, std::pair{&pressLogTable(), kPressLogFile}})
    for (const Column& c : table->columns) {
      std::vector<std::string> allowed = allowedValues(c);
      if (allowed.empty() || c.name == "backend") continue;
      for (const Row& r : readTable(dir() / file)) {
        const std::string& v = r.at(c.name);
        EXPECT_TRUE(v.empty() || std::find(allowed.begin(), allowed.end(), v) != allowed.end()) << c.name << ": " << v;
      }
    }
}

TEST_F(ReadmeExamples, TheResultsHistoryPandasExampleGivesThePressLogsSearchTimes) {
  const std::string python = test::pythonWithPandas();
  if (python.empty()) GTEST_SKIP() << "python3 with pandas (Debian's python3-pandas) is not installed";
  const std::string example = test::readmeExample("history-pandas");
  ASSERT_FALSE(example.empty());
  std::ofstream(dir() / "history.py", std::ios::binary)
      << example << "\nsearches[[\"board\", \"sought\", \"search_ms\"]].to_csv(\"history-searches.csv\", index=False)\n"
      << "means.reset_index().to_csv(\"history-means.csv\", index=False)\n";
  ASSERT_EQ(test::failureOf(dir(), python + " history.py"), "");
  expectSearchTimes(readTable(dir() / "history-searches.csv"));
  // One mean per level and hint use: the board with the hint's find and the one without.
  std::vector<Row> means = readTable(dir() / "history-means.csv");
  ASSERT_EQ(means.size(), 2u);
  std::vector<Row> log = presses();
  for (const Row& b : completedTestBoards()) {
    bool hint = !b.at("hint_numbers").empty();
    const Row& m = means[hint ? 1 : 0];  // False sorts first
    EXPECT_EQ(m.at("participant"), "P02");
    EXPECT_EQ(m.at("level"), "1");
    EXPECT_EQ(m.at("hint_used"), hint ? "True" : "False");
    double sum = 0;
    for (auto [n, ms] : test::searchTimesByHand(log, b.at("board"))) sum += ms;
    EXPECT_NEAR(std::stod(m.at("search_ms")), sum / 100, 1e-6);
  }
}

TEST_F(ReadmeExamples, TheStudiesExampleTimesOnlyCompletedTestBoards) {
  const std::string python = test::pythonWithPandas();
  if (python.empty()) GTEST_SKIP() << "python3 with pandas (Debian's python3-pandas) is not installed";
  const std::string example = test::readmeExample("studies-pandas");
  ASSERT_FALSE(example.empty());
  std::ofstream(dir() / "studies.py", std::ios::binary)
      << example << "\ntimes.reset_index().to_csv(\"studies-times.csv\", index=False)\n"
      << "found.reset_index().to_csv(\"studies-found.csv\", index=False)\n";
  ASSERT_EQ(test::failureOf(dir(), python + " studies.py"), "");
  std::map<std::string, double> seconds;  // by trial: the completed test boards' own
  for (const Row& b : completedTestBoards()) seconds[b.at("trial")] = std::stod(b.at("total_seconds"));
  std::vector<Row> times = readTable(dir() / "studies-times.csv");
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times[0].at("participant"), "P02");
  EXPECT_EQ(times[0].size(), 3u) << "trials 2 and 3 only: no practice, no time-limited board";
  for (const auto& [trial, s] : seconds) EXPECT_NEAR(std::stod(times[0].at(trial)), s, 1e-9) << "trial " << trial;
  // The time-limited board: the numbers found within the limit, as its presses say.
  int found = 0;
  std::string limited = boards().back().at("board");
  for (const Row& r : presses()) found += r.at("board") == limited && r.at("result") == "found";
  std::vector<Row> within = readTable(dir() / "studies-found.csv");
  ASSERT_EQ(within.size(), 1u);
  EXPECT_EQ(within[0].size(), 2u);
  EXPECT_EQ(std::stod(within[0].at("4")), found);
}

TEST_F(ReadmeExamples, TheJsPsychPandasExampleGivesThePressLogsSearchTimes) {
  const std::string python = test::pythonWithPandas();
  if (python.empty()) GTEST_SKIP() << "python3 with pandas (Debian's python3-pandas) is not installed";
  const std::string example = test::readmeExample("jspsych-pandas");
  ASSERT_FALSE(example.empty());
  writeJsPsychCsv(dir(), boards(), presses(), readTable(dir() / kBoardFile));
  std::ofstream(dir() / "jspsych.py", std::ios::binary)
      << example << "\nfinds[[\"board\", \"sought\", \"search_ms\"]].to_csv(\"jspsych-searches.csv\", index=False)\n"
      << "means.reset_index().to_csv(\"jspsych-means.csv\", index=False)\n";
  ASSERT_EQ(test::failureOf(dir(), python + " jspsych.py"), "");
  expectSearchTimes(readTable(dir() / "jspsych-searches.csv"));
  std::vector<Row> means = readTable(dir() / "jspsych-means.csv");
  ASSERT_EQ(means.size(), 1u);
  EXPECT_EQ(means[0].at("participant"), "P02");
  EXPECT_EQ(means[0].at("block_label"), "Testas");
  EXPECT_NEAR(std::stod(means[0].at("search_ms")), meanSearchMs(), 1e-6);
}

TEST_F(ReadmeExamples, TheJsPsychRExampleGivesThePressLogsSearchTimes) {
  if (!haveRWithJsonlite()) GTEST_SKIP() << "Rscript with jsonlite (Debian's r-base-core, r-cran-jsonlite) is not installed";
  const std::string example = test::readmeExample("jspsych-r");
  ASSERT_FALSE(example.empty());
  writeJsPsychCsv(dir(), boards(), presses(), readTable(dir() / kBoardFile));
  std::ofstream(dir() / "jspsych.R", std::ios::binary)
      << example << "\nwrite.csv(finds[, c(\"board\", \"sought\", \"search_ms\")], \"jspsych-r-searches.csv\", row.names = FALSE)\n"
      << "write.csv(means, \"jspsych-r-means.csv\", row.names = FALSE)\n";
  ASSERT_EQ(test::failureOf(dir(), "Rscript jspsych.R"), "");
  expectSearchTimes(readTable(dir() / "jspsych-r-searches.csv"));
  std::vector<Row> means = readTable(dir() / "jspsych-r-means.csv");
  ASSERT_EQ(means.size(), 1u);
  EXPECT_EQ(means[0].at("participant"), "P02");
  EXPECT_EQ(means[0].at("block_label"), "Testas");
  EXPECT_NEAR(std::stod(means[0].at("search_ms")), meanSearchMs(), 1e-6);
}

}  // namespace
}  // namespace zv
ZV_STRING_RESTRICT_FALSE_ALARM_END
