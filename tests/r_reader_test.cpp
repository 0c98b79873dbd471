// The R reader (analysis/zorvandeliskas.R) on a history whose first thousand presses are mouse
// presses, where readr's own guess would make `key` logical and `under` a number: it reads every
// column with the type and levels the data dictionary gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/host/diagnostics.h"
#include "results/summary.h"
#include "results/tables.h"
#include "tests/support/csv_rows.h"
#include "tests/support/readme_examples.h"
#include "tests/support/scratch.h"

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN

namespace zv {
namespace {

namespace fs = std::filesystem;

// Rscript with readr: Debian's (r-base-core, r-cran-readr).
bool haveRWithReadr() {
  // `!requireNamespace(...)` is FALSE when readr loads, so R quits with status 0. A missing
  // Rscript makes the shell itself return a non-zero status, so both lacks give false here.
  return std::system("Rscript -e 'quit(status = !requireNamespace(\"readr\", quietly = TRUE))' >/dev/null 2>&1") == 0;
}

// Only `ms`, `sought` and the texts vary between presses: `x` follows from `sought`, and `key`
// stays empty unless given, which is how the mouse presses come to have no key in the log.
PressRecord press(double ms, int sought, const std::string& under, const std::string& result,
                  const std::string& device, const std::string& key = {}) {
  PressRecord p;
  p.event = "press";
  p.ms = ms;
  p.x = 100 + sought;
  p.y = 200;
  p.under = under;
  p.sought = sought;
  p.result = result;
  p.device = device;
  p.key = key;
  p.clock = static_cast<float>(ms / 1000.0);
  return p;
}

// Twelve boards: eleven clicked through with the mouse (1100 presses), then one played with
// keys: the hint key, Space on nothing and the menu's key M, with the menu open between.
struct History {
  // Nothing here deletes the directory on destruction. The first test removes it at its end; the
  // second renames it into its own work folder and removes that.
  fs::path dir = test::freshDir("rreader", "history");
  std::string sessionId = "0123456789abcdef0123456789abcdef";

  // Depends on `n` and the fixed session id alone and touches no file, so a test can call it again
  // after `write()` to work out what it should read back. `n` runs from 1 to 12 and also serves as
  // the minute of the start time, padded to two digits.
  BoardResult row(int n) {
    BoardResult r;
    r.started = "2026-01-05T10:" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ":00+01:00";
    r.ended = "2026-01-05T10:" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ":30+01:00";
    // Cycles through three levels: board 1 gets level 2, board 2 level 3, board 3 level 1.
    r.level = 1 + n % 3;
    r.layout = n % 2 ? "split" : "spiral";
    r.totalSeconds = 25.5 + n;
    r.participant = n == 12 ? "NA" : "P01";  // a code readr's defaults would take for a missing value
    r.session = sessionId;
    r.board = sessionId + "-" + std::to_string(n);
    r.seed = n == 12 ? "4000000000" : std::to_string(20 + n);  // past R's integers
    r.version = "0.1.0";
    r.backend = "window";
    r.display = "scale 2";
    r.protocol = "demesys-2026";
    r.protocolSha256 = std::string(64, 'a');
    r.block = 1 + (n > 1);
    r.blockLabel = n == 1 ? "Praktika" : "Testas";
    r.trial = n;
    r.attempt = 1;
    r.practice = n == 1;
    // -1 stands for a number not found. Boards 1 to 11 overwrite all hundred entries, board 12
    // only the first two, so its `ms_100` is the one missing value the R test counts.
    r.findMillis.fill(-1);
    return r;
  }

  // Builds each table as one string, a header and then the rows of all twelve boards, and writes
  // the files at the end. The pooled table comes last because `printResults` is given the
  // directory and needs the files there.
  void write() {
    std::string boards = historyHeader(), presses = pressLogHeader(), rects = boardFileHeader(), path = pathHeader();
    for (int n = 1; n <= 12; ++n) {
      BoardResult r = row(n);
      StudyContext study{r.participant, sessionId, r.seed};
      std::array<ButtonRecord, kButtonRows> buttons{};
      // Entry 0 stays zeroed, as numbers index the array directly. Number 57, for example, spans x
      // 285 to 289.
      for (int16_t k = 1; k <= 100; ++k)
        buttons[static_cast<size_t>(k)] = ButtonRecord{k, static_cast<int16_t>(k * 5), 10, static_cast<int16_t>(k * 5 + 4), 30};
      rects += boardFileRows(study, r.board, buttons);
      // The mouse boards have to come first: their 1100 rows fill the first 1000 that readr
      // guesses from, so the keys and the text "menu" of board 12 lie beyond its view.
      if (n < 12) {
        for (int k = 1; k <= 100; ++k) {
          // `findMillis` counts from 0 and numbers from 1. The time equals the press's own `ms` in
          // the log, 60000 for number 100.
          r.findMillis[static_cast<size_t>(k - 1)] = 600LL * k;
          presses += pressLogRow(study, r.board, press(600.0 * k, k, std::to_string(k), "found", "mouse"));
        }
      } else {
        r.outcome = outcome::kClosed;
        r.found = 2;
        // The only board with a hint number, hence the single TRUE expected in `hint_used`.
        r.hintNumbers = {2};
        r.findMillis[0] = 900;
        r.findMillis[1] = 2000;
        presses += pressLogRow(study, r.board, press(900, 1, "1", "found", "mouse"));
        presses += pressLogRow(study, r.board, press(1500, 2, "", "miss", "key", "Space"));
        presses += pressLogRow(study, r.board, press(2000, 2, "57", "hint", "key", "a"));
        presses += pressLogRow(study, r.board, press(2400, 3, "menu", "miss", "key", "m"));
        // A span and not a press: it sets no key, no `under` and no result, and is the only row
        // with an end time.
        PressRecord menu;
        menu.event = "menu";
        menu.ms = 2400;
        menu.msEnd = 4100;
        presses += pressLogRow(study, r.board, menu);
      }
      // Has to follow the branches above, which fill in the find times and, for board 12, the
      // outcome and the hint.
      boards += historyRow(r);
      path += pathRow(study, r.board, 16.5 * n, 320, 240);
    }
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before `printResults` runs.
    std::ofstream(dir / kHistoryFile, std::ios::binary) << boards;
    std::ofstream(dir / kPressLogFile, std::ios::binary) << presses;
    std::ofstream(dir / kBoardFile, std::ios::binary) << rects;
    std::ofstream(dir / kPathFile, std::ios::binary) << path;
    std::ofstream(dir / kDictionaryFile, std::ios::binary) << dataDictionary();
    std::ostringstream out, err;
    printResults({dir}, ResultsFormat::Csv, out, err);
    std::ofstream(dir / "pooled.csv", std::ios::binary) << out.str();
  }
};

// What the R script prints, one "name value" line each.
std::map<std::string, std::string> runR(const fs::path& dir, const std::string& script) {
  std::ofstream(dir / "check.R", std::ios::binary) << script;
  // Running inside `dir` lets the script name its files relatively. R's messages go to a separate
  // file so that they can't mix with the lines parsed below.
  const std::string command = "cd '" + dir.string() + "' && Rscript check.R > check.out 2> check.err";
  int status = std::system(command.c_str());
  // EXPECT and not ASSERT, since a function that returns a value can't use ASSERT. After a failure
  // the lines printed so far are still returned.
  EXPECT_EQ(status, 0) << test::readAll(dir / "check.err");
  std::map<std::string, std::string> said;
  std::istringstream in(test::readAll(dir / "check.out"));
  std::string line;
  while (std::getline(in, line)) {
    // Splits at the first blank only, so a value may hold blanks itself: "started_1 2026-01-05
    // 09:01:00" keeps both date and time.
    size_t blank = line.find(' ');
    if (blank != std::string::npos) said[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return said;
}

TEST(RReader, ReadsEveryColumnWithTheDictionarysTypeWhereReadrWouldGuessWrong) {
  if (!haveRWithReadr()) GTEST_SKIP() << "Rscript with readr (Debian's r-base-core, r-cran-readr) is not installed";
  History h;
  h.write();
  const std::string reader = (fs::path(ZV_SOURCE_DIR) / "analysis" / "zorvandeliskas.R").string();
  // The handler turns a warning from `zv_read_tables` into a "warning" line and lets the reading
  // go on. Vectors are joined with "|", so one line can carry a whole list of levels.
  auto said = runR(h.dir, "source('" + reader + "')\n" + R"(
say <- function(name, value) cat(name, " ", paste(value, collapse = "|"), "\n", sep = "")
# What readr would do on its own, to show the fixture has the fault.
guessed <- suppressWarnings(readr::read_csv("paspaudimai.csv", show_col_types = FALSE, progress = FALSE))
say("guessed_key", class(guessed$key))
say("guessed_under", class(guessed$under))

t <- withCallingHandlers(zv_read_tables("."), warning = function(w) { say("warning", conditionMessage(w)); invokeRestart("muffleWarning") })
p <- t$presses
say("presses", nrow(p))
say("key_class", class(p$key))
say("keys", sort(unique(p$key[!is.na(p$key)])))
say("key_na", sum(is.na(p$key)))
say("under_class", class(p$under))
say("under_menu", sum(p$under == "menu", na.rm = TRUE))
say("under_57", sum(p$under == "57", na.rm = TRUE))
say("under_na", sum(is.na(p$under)))
say("event_levels", levels(p$event))
say("event_menu", sum(p$event == "menu"))
say("result_levels", levels(p$result))
say("device_levels", levels(p$device))
say("ms_class", class(p$ms))
say("ms_end", p$ms_end[!is.na(p$ms_end)])
say("clock_s_class", class(p$clock_s))
say("clock_shown_class", class(p$clock_shown))
b <- t$boards
say("boards", nrow(b))
say("outcome_levels", levels(b$outcome))
say("outcomes", as.character(b$outcome[c(1, 12)]))
say("layout_levels", levels(b$layout))
say("level_class", class(b$level))
say("ms_100_class", class(b$ms_100))
say("ms_100_na", sum(is.na(b$ms_100)))
say("started_class", class(b$started)[1])
say("started_1", format(b$started[1], "%Y-%m-%d %H:%M:%S", tz = "UTC"))
say("practice_class", class(b$practice))
say("practice", sum(b$practice))
say("hint_numbers", b$hint_numbers[12])
say("participants", unique(b$participant))
say("seed_class", class(b$seed))
say("seed_12", format(b$seed[12], scientific = FALSE))
say("total_seconds_class", class(b$total_seconds))
say("session_class", class(b$session))
say("rectangles", nrow(t$rectangles))
say("x2_class", class(t$rectangles$x2))
say("path_ms_class", class(t$path$ms))
r <- zv_read_results("pooled.csv", "zodynas.csv")
say("pooled", nrow(r))
say("hint_used_class", class(r$hint_used))
say("hint_used", sum(r$hint_used))
say("directory_class", class(r$directory))
)");
  // The fixture shows readr's fault: its guess from the first 1000 rows.
  EXPECT_EQ(said["guessed_key"], "logical");
  EXPECT_EQ(said["guessed_under"], "numeric");

  // `count` looks without inserting. In the other checks a name the script never printed gives an
  // empty string, which fails the comparison.
  EXPECT_EQ(said.count("warning"), 0u) << said["warning"];
  // 1100 mouse presses, four presses on board 12 and the menu's row.
  EXPECT_EQ(said["presses"], "1105");
  EXPECT_EQ(said["key_class"], "character");
  EXPECT_EQ(said["keys"], "a|m|Space");
  EXPECT_EQ(said["key_na"], "1102");  // the mouse presses and the menu's row
  EXPECT_EQ(said["under_class"], "character");
  EXPECT_EQ(said["under_menu"], "1");
  EXPECT_EQ(said["under_57"], "12");  // number 57 found on each mouse board, and under the hint key
  EXPECT_EQ(said["under_na"], "2");  // Space on nothing, the menu's row
  // The history holds only "press" and "menu", so the full list shows that the levels don't come
  // from the data. The same goes for "wrong" and "touch" below.
  EXPECT_EQ(said["event_levels"], "press|menu|hint-screen|about|quit-dialog|idle-warning|page-hidden");
  EXPECT_EQ(said["event_menu"], "1");
  EXPECT_EQ(said["result_levels"], "found|wrong|miss|hint");
  EXPECT_EQ(said["device_levels"], "mouse|touch|key");
  EXPECT_EQ(said["ms_class"], "integer");
  EXPECT_EQ(said["ms_end"], "4100");
  EXPECT_EQ(said["clock_s_class"], "numeric");
  EXPECT_EQ(said["clock_shown_class"], "character");

  EXPECT_EQ(said["boards"], "12");
  std::string outcomes;
  // Joined in the order of `outcomeNames()`, so the order of the levels is checked too.
  for (const std::string& o : outcomeNames()) outcomes += (outcomes.empty() ? "" : "|") + o;
  EXPECT_EQ(said["outcome_levels"], outcomes);
  EXPECT_EQ(said["outcomes"], "completed|closed");
  EXPECT_EQ(said["layout_levels"], "spiral|split");
  EXPECT_EQ(said["level_class"], "integer");
  EXPECT_EQ(said["ms_100_class"], "integer");
  EXPECT_EQ(said["ms_100_na"], "1");
  EXPECT_EQ(said["started_class"], "POSIXct");
  EXPECT_EQ(said["started_1"], "2026-01-05 09:01:00");  // +01:00 taken into account
  EXPECT_EQ(said["practice_class"], "logical");
  EXPECT_EQ(said["practice"], "1");
  EXPECT_EQ(said["hint_numbers"], "2");
  EXPECT_EQ(said["participants"], "P01|NA");  // the code "NA", not a missing value
  EXPECT_EQ(said["seed_class"], "numeric");
  EXPECT_EQ(said["seed_12"], "4000000000");
  EXPECT_EQ(said["total_seconds_class"], "numeric");
  EXPECT_EQ(said["session_class"], "character");
  EXPECT_EQ(said["rectangles"], "1200");
  EXPECT_EQ(said["x2_class"], "integer");
  EXPECT_EQ(said["path_ms_class"], "integer");
  EXPECT_EQ(said["pooled"], "12");
  EXPECT_EQ(said["hint_used_class"], "logical");
  EXPECT_EQ(said["hint_used"], "1");
  EXPECT_EQ(said["directory_class"], "character");
  // Reached even when a check above fails, since EXPECT doesn't return.
  fs::remove_all(h.dir);
}

// The README's R example as written, from a folder that holds the reader where the source tree
// has it and the history as P01 without a dictionary: completed boards without the practice
// board, per level, with the types of the dictionary beside the reader.
TEST(RReader, TheReadmesExampleGivesTheCompletedTestBoardsMeans) {
  if (!haveRWithReadr()) GTEST_SKIP() << "Rscript with readr (Debian's r-base-core, r-cran-readr) is not installed";
  const std::string example = test::readmeExample("history-r");
  ASSERT_FALSE(example.empty()) << "no history-r example in the README";
  History h;
  h.write();
  const fs::path work = test::freshDir("rreader", "example");
  fs::create_directories(work / "analysis");
  for (const char* file : {"zorvandeliskas.R", kDictionaryFile})
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "analysis" / file, work / "analysis" / file);
  fs::remove(h.dir / kDictionaryFile);  // as a study server's files come: the copy beside the reader is read
  // From here `h.dir` no longer exists; `h.row()` still works because it reads nothing from disk.
  fs::rename(h.dir, work / "P01");
  // The added line relies on the example leaving its result in a variable named `means`.
  std::ofstream(work / "example.R", std::ios::binary) << example << "write.csv(means, \"means.csv\", row.names = FALSE)\n";
  ASSERT_EQ(test::failureOf(work, "Rscript example.R"), "");
  std::map<int, std::pair<double, int>> want;  // by level: the sum and count of total_seconds
  // Leaves out board 1, the practice board, and board 12, the closed one. Level 1 gets boards 3, 6
  // and 9 with 28.5, 31.5 and 34.5 seconds, a mean of 31.5.
  for (int n = 2; n <= 11; ++n) {
    BoardResult r = h.row(n);
    want[r.level].first += r.totalSeconds;
    ++want[r.level].second;
  }
  EXPECT_EQ(test::readAll(work / "example.err").find("Warning"), std::string::npos) << test::readAll(work / "example.err");
  std::vector<test::Row> means = test::readTable(work / "means.csv");
  // With the row count equal to the number of levels, a missing or extra level stops the test
  // before the rows are compared.
  ASSERT_EQ(means.size(), want.size());
  for (const test::Row& m : means) {
    EXPECT_EQ(m.at("participant"), "P01");
    auto [sum, count] = want.at(std::stoi(m.at("level")));
    EXPECT_NEAR(std::stod(m.at("total_seconds")), sum / count, 1e-9) << "level " << m.at("level");
  }
  fs::remove_all(work);
}

}  // namespace
}  // namespace zv
ZV_STRING_RESTRICT_FALSE_ALARM_END
