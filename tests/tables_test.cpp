// The results tables' one declaration: the README's column tables and the data dictionary follow
// it; the reader takes what spreadsheets write and refuses values that cannot be, the same for
// --results and --report on every directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/host/diagnostics.h"
#include "results/history.h"
#include "results/report.h"
#include "results/summary.h"
#include "results/tables.h"
#include "tests/support/scratch.h"

// Board results are built in memory, written as CSV rows into a scratch directory, then read back
// by the row parser, the text, JSON and HTML printers, or after rows have been appended. The first
// tests instead compare text made from the column declarations with files in the source tree, and
// rewrite those files when ZV_UPDATE_README is set. The helpers build on one another: boardRow
// fills a result, row writes it in the current format, and firstFields, inFormat and withField
// turn that line into an older, cut or impossible one.
ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN

namespace zv {
namespace {

namespace fs = std::filesystem;

// The README's block for a table: between its "columns" marker and the next "end" marker.
TEST(Tables, TheReadmesColumnTablesAreTheDeclaration) {
  const fs::path readme = fs::path(ZV_SOURCE_DIR) / "README.md";
  std::string text = test::readAll(readme);
  ASSERT_FALSE(text.empty());
  bool update = std::getenv("ZV_UPDATE_README") != nullptr;
  // The markers are searched for afresh for every table, because a replacement of another length
  // moves the text after it. A missing marker ends the test through ASSERT before the write at the
  // end, so the README on disk then stays as it was.
  for (const Table* t : allTables()) {
    const std::string open = "<!-- columns " + t->file + " -->\n", close = "<!-- end -->";
    size_t a = text.find(open);
    ASSERT_NE(a, std::string::npos) << "README has no column table for " << t->file;
    a += open.size();
    size_t b = text.find(close, a);
    ASSERT_NE(b, std::string::npos);
    // Here a stands just past the opening marker's line and b at the closing marker, so the
    // replaced span holds neither, and the next update finds both again.
    const std::string expected = columnTableMarkdown(*t);
    if (update) text.replace(a, b - a, expected);
    else EXPECT_EQ(text.substr(a, b - a), expected) << t->file << ": ZV_UPDATE_README=1 rewrites it";
  }
  if (update) std::ofstream(readme, std::ios::binary) << text;
}

// The copy beside the R reader, for tables that come without one (a study server's).
TEST(Tables, TheRReadersDictionaryIsTheDeclarations) {
  const fs::path copy = fs::path(ZV_SOURCE_DIR) / "analysis" / kDictionaryFile;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file. The read in the next statement therefore sees the new text.
  if (std::getenv("ZV_UPDATE_README")) std::ofstream(copy, std::ios::binary) << dataDictionary();
  EXPECT_EQ(test::readAll(copy), dataDictionary()) << copy << ": ZV_UPDATE_README=1 rewrites it";
}

TEST(Tables, TheDictionaryNamesEveryColumnOfEveryTable) {
  std::istringstream in(dataDictionary());
  std::string line;
  std::getline(in, line);
  // getline takes off the LF alone, so the CR of the CRLF line end is still part of the header
  // line.
  EXPECT_EQ(line, "table,column,type,unit,since,values,meaning\r");
  std::map<std::string, std::vector<std::string>> named;
  std::map<std::string, std::string> values, types;  // by "table column"
  while (std::getline(in, line)) {
    auto f = splitCsv(line);
    // This is an ASSERT because the lines below index up to f[6]; a shorter row has to end the
    // test before that.
    ASSERT_EQ(f.size(), 7u) << line;
    EXPECT_FALSE(f[6].empty()) << line;
    named[f[0]].push_back(f[1]);
    types[f[0] + " " + f[1]] = f[2];
    values[f[0] + " " + f[1]] = f[5];
  }
  // The vectors are compared in order, so a dictionary that lists the right columns in another
  // order fails too. A table missing from the dictionary gives an empty list here and shows up as
  // a mismatch.
  for (const Table* t : allTables()) EXPECT_EQ(named[t->file], t->names()) << t->file;
  EXPECT_EQ(named["--results"], (std::vector<std::string>{"directory", "hint_used", "jatos_worker_id", "jatos_study_result_id",
                                      "jatos_component_result_id"}));
  EXPECT_EQ(pathHeader(), "participant,session,board,ms,x,y\r\n");
  // The full width of a current history row, written out as a number so that adding a column fails
  // here until someone confirms it. The migration test below expects the same 125 fields on each
  // rewritten line.
  EXPECT_EQ(named[kHistoryFile].size(), 125u);

  // The allowed values a reader makes its factor levels from; empty where any value of the type goes.
  const std::string history = kHistoryFile, presses = kPressLogFile;
  // Builds the expected cell from the declared outcome names with one space between them, the form
  // the dictionary's values column uses, so a new outcome needs no change here.
  std::string outcomes;
  for (const std::string& o : outcomeNames()) outcomes += (outcomes.empty() ? "" : " ") + o;
  const std::pair<std::string, std::string> cases[] = {
      {history + " outcome", outcomes},
      {history + " layout", "spiral split"},
      {history + " backend", "window page"},
      {history + " practice", "1 0"},
      {history + " level", ""},
      {history + " participant", ""},
      {history + " ms_100", ""},
      {presses + " event", "press menu hint-screen about quit-dialog idle-warning page-hidden"},
      {presses + " result", "found wrong miss hint"},
      {presses + " device", "mouse touch key"},
      {presses + " key", ""},
      {presses + " under", ""},
      {"--results hint_used", "true false"},
      {"--results directory", ""},
  };
  for (const auto& [column, want] : cases) {
    // Without this check a misspelt column would pass whenever the wanted text is empty, since
    // operator[] on the map would insert an empty string and compare equal.
    ASSERT_TRUE(values.count(column)) << column;
    EXPECT_EQ(values[column], want) << column;
  }
  EXPECT_EQ(types[history + " started"], "datetime");
  EXPECT_EQ(types[presses + " clock_s"], "decimal");
  EXPECT_EQ(types["--results hint_used"], "flag");
}

// A column whose reader takes only some words lists exactly those: each reads back, and
// a word beside them makes the row damaged.
TEST(Tables, TheAllowedValuesAreWhatTheHistorysReaderTakes) {
  // A valid row for the words to be tried in. The find times rise from 1000 ms to 100000 ms,
  // because the reader refuses times that go backwards.
  BoardResult base;
  base.started = "2026-01-05T10:00:00+01:00";
  base.level = 1;
  base.layout = "spiral";
  for (int k = 0; k < 100; ++k) base.findMillis[k] = 1000LL * (k + 1);
  base.session = "0123456789abcdef0123456789abcdef";
  base.board = base.session + "-1";
  const std::string line = historyRow(base);
  const auto names = historyTable().names();
  for (const Column& c : historyTable().columns) {
    if (c.repeat || allowedValues(c).empty() || c.name == "backend") continue;  // backend is described, not enforced
    for (const std::string& v : allowedValues(c)) {
      // Starts again from the unchanged row for every word, with its CRLF taken off, so exactly
      // one cell differs from a row known to be good and a refusal can only come from that cell.
      auto f = splitCsv(line.substr(0, line.size() - 2));
      f[static_cast<size_t>(std::find(names.begin(), names.end(), c.name) - names.begin())] = v;
      std::string changed = csvRow(f);
      EXPECT_TRUE(parseHistoryRow(changed.substr(0, changed.size() - 2), HistoryForm::Current)) << c.name << " " << v;
      // The near miss: "split" becomes "splitx" and must be refused, which shows that the reader
      // compares whole words and not beginnings.
      f[static_cast<size_t>(std::find(names.begin(), names.end(), c.name) - names.begin())] = v + "x";
      changed = csvRow(f);
      EXPECT_FALSE(parseHistoryRow(changed.substr(0, changed.size() - 2), HistoryForm::Current)) << c.name << " " << v << "x";
    }
  }
}

}  // namespace
}  // namespace zv
ZV_STRING_RESTRICT_FALSE_ALARM_END

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
namespace zv {
namespace {

namespace fs = std::filesystem;

// A complete result whose details follow from n, so that tests can predict them. For n = 2 it
// starts on 2026-01-03, has level 1 (odd n give level 2), 2 wrong presses and a board id ending in
// "-2". With found = 3 the numbers 1 to 3 have times 1000, 2000 and 3000 ms and the rest have -1,
// which the row shows as empty cells. The total is not tied to the find times.
BoardResult boardRow(const std::string& participant, int n, double total, const std::string& how = "completed",
                     int found = 100) {
  BoardResult r;
  r.started = "2026-01-0" + std::to_string(1 + n % 9) + "T10:00:00+01:00";
  r.level = 1 + n % 2;
  r.layout = "split";
  r.totalSeconds = total;
  r.wrongPresses = n;
  for (int k = 0; k < 100; ++k) r.findMillis[k] = k < found ? 1000LL * (k + 1) : -1;
  r.participant = participant;
  r.session = "0123456789abcdef0123456789abcdef";
  r.board = r.session + "-" + std::to_string(n);
  r.seed = "7";
  r.outcome = how;
  r.found = found;
  r.version = "0.1.0";
  r.backend = "window";
  r.display = "scale 2";
  r.ended = "2026-01-05T10:10:00+01:00";
  return r;
}

std::string row(const BoardResult& r) { return historyRow(r); }

// The first `columns` fields of a row of ours, with its CRLF.
std::string firstFields(const std::string& line, int columns) {
  // Cutting the tail off gives an older row only where the older format is a plain beginning of
  // the current one, as those of 106 and 116 columns are. Formats that lack a column from the
  // middle need inFormat.
  auto f = splitCsv(line);
  f.resize(static_cast<size_t>(columns));
  return csvRow(f);
}

// A row of ours as a format before the current one wrote it: without the columns that came later.
std::string inFormat(const std::string& line, int format) {
  // Fields and names are matched by position, so the line must be a current row. Format 4 loses
  // attempt, order and onset_ms, format 5 loses order and onset_ms, and format 6 loses onset_ms
  // alone; the remaining fields keep their order.
  auto f = splitCsv(line);
  auto names = historyTable().names();
  auto keep = historyTable().names(format);
  std::vector<std::string> out;
  for (size_t i = 0; i < f.size(); ++i)
    if (std::find(keep.begin(), keep.end(), names[i]) != keep.end()) out.push_back(f[i]);
  return csvRow(out);
}

// The row with one field replaced.
std::string withField(const std::string& line, const std::string& column, const std::string& value) {
  // The column must be one of the current names, since the position found is used as an index
  // without a check. The other fields of a boardRow line hold no comma or quote, so joining them
  // unquoted leaves them as they were.
  auto f = splitCsv(line);
  auto names = historyTable().names();
  f[static_cast<size_t>(std::find(names.begin(), names.end(), column) - names.begin())] = value;
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) out += (i ? "," : "") + f[i];  // unquoted, as a hostile file may be
  return out + "\r\n";
}

// The three numbers on which the text output, the report and the expected values of a case have to
// agree. Practice boards are left out of completed.
struct Counts {
  size_t completed = 0;
  int unfinished = 0, damaged = 0;
  bool operator==(const Counts& o) const {
    return completed == o.completed && unfinished == o.unfinished && damaged == o.damaged;
  }
};

// GoogleTest prints a failed comparison through this operator, so the message shows the counts in
// words instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Counts& c) {
  return o << c.completed << " completed, " << c.unfinished << " unfinished, " << c.damaged << " damaged";
}

// Reads the number at the start of the line, not the one nearest the words: "2 damaged rows" gives
// 2. A line without the words, or one that begins with them, gives 0, so the caller can add the
// result for every line.
int numberBefore(const std::string& line, const std::string& words) {
  size_t at = line.find(words);
  return at == std::string::npos || at == 0 ? 0 : std::atoi(line.c_str());
}

// What --results says, summed over the files it reads.
Counts fromResultsText(const std::string& text) {
  Counts c;
  std::istringstream in(text);
  bool practice = false;
  for (std::string line; std::getline(in, line);) {
    // The headings switch the state and the table lines below them inherit it. Boards completed
    // with the hint key come after a heading that ends practice, so they are counted.
    if (line.rfind("Practice boards", 0) == 0) practice = true;
    else if (line.rfind("Completed with", 0) == 0 || line.rfind("Results from", 0) == 0) practice = false;
    int level = 0, boards = 0;
    char layout[16];
    // A table line such as "1  split  2  502.0" yields level 1, the layout and 2 boards. The
    // column titles fail at the first number, and "1 unfinished board" fails at the third item, so
    // neither is taken for a table line. The width 15 leaves room for the terminator in the 16
    // characters of layout.
    if (!practice && std::sscanf(line.c_str(), "%d %15s %d", &level, layout, &boards) == 3 && level >= 1)
      c.completed += static_cast<size_t>(boards);
    c.unfinished += numberBefore(line, " unfinished board");
    c.damaged += numberBefore(line, " damaged row");
  }
  return c;
}

// What the report says in its summary line.
Counts fromReport(const std::string& html) {
  Counts c;
  // Reads the number right after the first place the label occurs, or 0 when the report leaves the
  // label out. The search minds case, so the label with the capital B is not found inside
  // "Nebaigtų", where that letter is small.
  auto after = [&](const std::string& words) {
    size_t at = html.find(words);
    return at == std::string::npos ? 0 : std::atoi(html.c_str() + at + words.size());
  };
  c.completed = static_cast<size_t>(after("Baigtų lentų: "));
  c.unfinished = after("Nebaigtų lentų: ");
  c.damaged = after("Sugadintų eilučių praleista: ");
  return c;
}

TEST(Tables, ResultsAndReportAgreeOnEveryDirectory) {
  const std::string header = historyHeader();
  const std::string first = earlierHistoryHeader();
  const std::string second = firstFields(header, 116);
  // Two completed boards at different levels, one ended after 3 finds and one completed with a
  // hint. Most cases below are put together from these lines, so their expected counts can be
  // added up by hand.
  const std::string a = row(boardRow("P1", 1, 700)), b = row(boardRow("P1", 2, 650)),
                    ended = row(boardRow("P1", 3, 12.5, "ended", 3)), hinted = [&] {
                      BoardResult r = boardRow("P1", 4, 600);
                      r.hintNumbers = {5};
                      return row(r);
                    }();
  // Imitates a table that went through other software: a byte order mark, a first column without a
  // name, extra columns at the end and LF line ends. Columns therefore have to be found by name
  // and not by position.
  std::string spreadsheet = "\xEF\xBB\xBF," + first.substr(0, first.size() - 2) + ",outcome,found,note\n";
  // Both rows come from the same board and differ in the leading index and the last time cell.
  // Every field is quoted, and 100001.0 and 100.0 must still be read as whole numbers.
  for (int n : {1, 2}) {
    auto f = splitCsv(firstFields(a, 106));
    f.back() = std::to_string(100000 + n) + ".0";  // as pandas writes a column that had a gap
    std::string line = std::to_string(n);
    for (const std::string& v : f) line += ",\"" + v + "\"";
    spreadsheet += line + ",completed,100.0,a note\n";
  }
  {
    auto f = splitCsv(firstFields(ended, 106));  // found 3: the times of the others empty
    std::string line = "3";
    for (const std::string& v : f) line += "," + v;
    spreadsheet += line + ",ended,3.0,\n";
  }
  // One directory's contents and the counts that both outputs must give for it.
  struct Case {
    const char* name;
    std::string history, beside;  // rezultatai.csv and rezultatai-nauji.csv ("-" for none)
    Counts expected;
  };
  // Several rules show in the counts. A board that stands twice counts twice, and a repeated or
  // foreign header is not itself a damaged row, though a row under a foreign header is. Later,
  // longer rows are accepted after an older header, but a row of 106 fields under the current
  // header is damaged, and so is a last row without its line end. Each of the 11 altered rows
  // breaks one rule; ms_2 = 500, for example, comes before ms_1 = 1000.
  const Case cases[] = {
      {"current history", header + a + b + ended + hinted, "-", {3, 1, 0}},
      {"two histories joined", header + a + ended + header + b + first + firstFields(b, 106), "-", {3, 1, 0}},
      {"foreign header, rows beside it", "name,score\r\nAna,12\r\n", header + a + ended, {1, 1, 1}},
      {"a foreign header with nothing else", "name,score\r\n", header + a + b, {2, 0, 0}},
      {"the first version's history", first + firstFields(a, 106) + firstFields(b, 106), "-", {2, 0, 0}},
      {"the history that ends at ended", second + firstFields(a, 116) + firstFields(ended, 116), "-", {1, 1, 0}},
      {"an earlier header, later rows after it", first + firstFields(a, 106) + b + firstFields(ended, 116), "-",
       {2, 1, 0}},
      {"rows cut short", header + a + firstFields(b, 106) + b.substr(0, 300) + "\r\n" + b.substr(0, b.size() - 2),
       "-", {1, 0, 3}},
      {"values that cannot be",
       header + a + withField(b, "total_seconds", "-5.000") + withField(b, "level", "0x10") +
           withField(b, "started", std::string(1000, '\0')) + withField(ended, "found", "101") +
           withField(b, "ms_1", "-9223372036854775808") + withField(b, "participant", "P\xff\xfe") +
           withField(b, "ms_2", "500") + withField(ended, "outcome", "new-board") + withField(b, "found", "99") +
           withField(b, "hint_numbers", "0") + withField(b, "seed", "1e3"),
       "-", {1, 0, 11}},
      {"saved by a spreadsheet", spreadsheet, "-", {2, 1, 0}},
      {"a first line past the longest kept", std::string(2 << 20, 'x') + "\r\n" + a + b, "-", {2, 0, 1}},
      {"LF line ends", [&] {
         // Takes out every CR and keeps the LF, so the header and the rows must be recognised
         // without CRLF.
         std::string t = header + a + ended;
         std::string out;
         for (char ch : t)
           if (ch != '\r') out += ch;
         return out;
       }(),
       "-", {1, 1, 0}},
  };
  for (const Case& c : cases) {
    // Each case reuses the same folder name. freshDir empties it first, so a second file from one
    // case cannot be read in the next.
    fs::path dir = test::freshDir("tables", "agree");
    std::ofstream(dir / kHistoryFile, std::ios::binary) << c.history;
    if (c.beside != "-") std::ofstream(dir / "rezultatai-nauji.csv", std::ios::binary) << c.beside;
    std::ostringstream text, err;
    // Damaged or foreign rows are reported but do not make the command fail: 0 is expected for
    // every case.
    EXPECT_EQ(printResults({dir}, ResultsFormat::Text, text, err), 0) << c.name << err.str();
    Counts results = fromResultsText(text.str());
    std::string html = reportFromDirectory(dir);
    Counts report = c.expected.completed ? fromReport(html) : Counts{};
    EXPECT_EQ(results, c.expected) << c.name << "\n" << text.str();
    EXPECT_EQ(report, c.expected) << c.name;
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace zv
ZV_STRING_RESTRICT_FALSE_ALARM_END

#include <nlohmann/json.hpp>

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
namespace zv {
namespace {

namespace fs = std::filesystem;

// Drops the error text and the return code, for tests that check the printed output itself.
std::string resultsOf(const std::vector<fs::path>& dirs, ResultsFormat format) {
  std::ostringstream out, err;
  printResults(dirs, format, out, err);
  return out.str();
}

TEST(Tables, JsonIsValidAndTyped) {
  // A directory whose name is not UTF-8: the JSON still is.
  fs::path dir = test::freshDir("tables", std::string("json-\xff"));
  // The three rows cover what the JSON has to tell apart: a hinted board outside any study, a
  // practice board of a study, and an unfinished board without a participant. Numbering them 1 to
  // 3 gives the first level 2.
  BoardResult hinted = boardRow("P1", 1, 600);
  hinted.hintNumbers = {3, 7};
  BoardResult study = boardRow("P1", 2, 650);
  study.protocol = "demo";
  study.protocolSha256 = std::string(64, 'a');
  study.block = 1;
  study.blockLabel = "Praktika";
  study.trial = 1;
  study.practice = true;
  std::ofstream(dir / kHistoryFile, std::ios::binary)
      << historyHeader() << row(hinted) << row(study) << row(boardRow("", 3, 9, "ended", 2));
  // parse throws on malformed text, bytes that are not UTF-8 included, so reaching the next line
  // already shows that the output is valid JSON.
  auto json = nlohmann::json::parse(resultsOf({dir}, ResultsFormat::Json));
  ASSERT_EQ(json.size(), 3u);
  EXPECT_NE(json[0]["directory"].get<std::string>().find("json-\xEF\xBF\xBD-"), std::string::npos);  // U+FFFD
  EXPECT_EQ(json[0]["hint_numbers"], nlohmann::json({3, 7}));
  EXPECT_TRUE(json[1]["hint_numbers"].is_null());
  EXPECT_EQ(json[0]["seed"], 7);  // a number, as level is
  EXPECT_EQ(json[0]["level"], 2);
  EXPECT_TRUE(json[0]["protocol"].is_null());
  EXPECT_TRUE(json[0]["practice"].is_null());
  EXPECT_EQ(json[1]["practice"], true);
  EXPECT_EQ(json[1]["block"], 1);
  EXPECT_EQ(json[1]["protocol_sha256"], std::string(64, 'a'));
  EXPECT_TRUE(json[2]["participant"].is_null());
  // This board has 2 finds, so ms_2 is 2000 while ms_3, stored as -1, has to come out as null and
  // not as a number.
  EXPECT_TRUE(json[2]["ms_3"].is_null());
  EXPECT_EQ(json[2]["ms_2"], 2000);
  EXPECT_EQ(json[2]["found"], 2);
  for (const auto& record : json)
    for (const auto& [name, value] : record.items())
      EXPECT_FALSE(value.is_string() && value.get<std::string>().empty()) << name;  // empty is null
  fs::remove_all(dir);
}

TEST(Tables, TheTextSaysWhatThereIsPerParticipantWithPracticeApart) {
  fs::path dir = test::freshDir("tables", "text");
  BoardResult hinted = boardRow("", 1, 600);
  hinted.hintNumbers = {3};
  std::ofstream(dir / kHistoryFile, std::ios::binary) << historyHeader() << row(hinted);
  std::string text = resultsOf({dir}, ResultsFormat::Text);
  // A board finished with the hint key still counts as completed, so the text must not say there
  // is none; it gets a table of its own below.
  EXPECT_EQ(text.find("No completed boards recorded."), std::string::npos) << text;
  EXPECT_NE(text.find("No board completed without the hint key.\nCompleted with the hint key"), std::string::npos)
      << text;

  // Two participants of one protocol, each with a practice board that is faster than any test board.
  std::string history = historyHeader();
  // Trials 1, 2 and 3 get board numbers 2, 4 and 6; even numbers keep them all at level 1. Trial 1
  // is practice at 100 s. The test boards take 502 and 503 s for A1, and 602 and 603 s for B2.
  for (const char* who : {"A1", "B2"})
    for (int trial = 1; trial <= 3; ++trial) {
      BoardResult r = boardRow(who, trial * 2, trial == 1 ? 100 : 500 + trial + (who[0] == 'B' ? 100 : 0));
      r.protocol = "demo";
      r.protocolSha256 = std::string(64, 'b');
      r.block = trial == 1 ? 1 : 2;
      r.blockLabel = trial == 1 ? "Praktika" : "Testas";
      r.trial = trial;
      r.practice = trial == 1;
      r.seed = std::to_string(10 + trial);
      history += row(r);
    }
  // Opening the stream this way truncates the file, so the hinted board written above is gone and
  // the counts below come from the six study boards alone.
  std::ofstream(dir / kHistoryFile, std::ios::binary) << history;
  text = resultsOf({dir}, ResultsFormat::Text);
  // For A1 the boards of 502 and 503 s give best 502.0, median 502.5 and latest 503.0, and their 4
  // and 6 wrong presses give 5.0. If the practice board of 100 s leaked in, the count and the best
  // time would both change.
  const std::string a = "Participant A1:\nProtocol demo " + std::string(64, 'b') +
                        "\n"
                        "level  layout  boards     best   median   latest  wrong presses\n"
                        "    1  split        2    502.0    502.5    503.0            5.0\n"
                        "Practice boards (never a best time):\n"
                        "level  layout  boards     best   median   latest  wrong presses\n"
                        "    1  split        1    100.0    100.0    100.0            2.0\n";
  EXPECT_NE(text.find(a), std::string::npos) << text;
  EXPECT_NE(text.find("Participant B2:\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    1  split        2    602.0    602.5    603.0"), std::string::npos) << text;

  // The report: a section each, naming the participant, the protocol, the seeds and the directory.
  std::string html = reportFromDirectory(dir);
  EXPECT_NE(html.find("Sudaryta iš: " + dir.string()), std::string::npos);
  for (const char* who : {"A1", "B2"}) {
    size_t at = html.find(std::string("<h2>Dalyvis ") + who + "</h2>");
    ASSERT_NE(at, std::string::npos) << who;
    // Cuts out one participant's part, up to the first place where two sections close together.
    // Otherwise a text found in the other participant's part would satisfy the checks.
    std::string section = html.substr(at, html.find("</section></section>", at) - at);
    EXPECT_NE(section.find("Protokolas: demo"), std::string::npos) << who;
    EXPECT_NE(section.find("Sėklos: 11, 12, 13."), std::string::npos) << section.substr(0, 400);
    EXPECT_NE(section.find("<tr class=\"practice\"><td>1</td><td>padalijimas, praktika</td><td>1</td>"),
              std::string::npos);
    // The practice board, the fastest, is no best and no point of the progress.
    EXPECT_EQ(section.find(">100,0\u00a0s</text>"), std::string::npos) << who;
    EXPECT_NE(section.find("Baigtų lentų: 2."), std::string::npos) << who;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zv
ZV_STRING_RESTRICT_FALSE_ALARM_END

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
namespace zv {
namespace {

namespace fs = std::filesystem;

TEST(Tables, AnEarlierHistoryIsMigratedOnceToTheCurrentHeader) {
  const std::string a = row(boardRow("P1", 1, 700)), ended = row(boardRow("P1", 3, 12.5, "ended", 3));
  // The first 200 bytes of a row with a line end put back: too few fields for any format, so there
  // is nothing to migrate and the line can only be carried over.
  const std::string cut = a.substr(0, 200) + "\r\n";
  struct Case {
    const char* name;
    std::string text;
  };
  // Each history holds a whole row, the cut row and, except in the first, an unfinished one,
  // written as that format had them. The older two are made by cutting the tail, the others by
  // leaving out columns by name.
  const Case cases[] = {
      {"the first version's", earlierHistoryHeader() + firstFields(a, 106) + cut},
      {"the one that ends at ended", firstFields(historyHeader(), 116) + firstFields(a, 116) + cut +
                                         firstFields(ended, 116)},
      {"the one before attempt", historyTable().header(4) + inFormat(a, 4) + cut + inFormat(ended, 4)},
      {"the one before order", historyTable().header(5) + inFormat(a, 5) + cut + inFormat(ended, 5)},
      {"the one before onset", historyTable().header(6) + inFormat(a, 6) + cut + inFormat(ended, 6)},
  };
  for (const Case& c : cases) {
    fs::path dir = test::freshDir("tables", "migrate");
    std::ofstream(dir / kHistoryFile, std::ios::binary) << c.text;
    std::vector<std::string> problems;
    ASSERT_TRUE(appendTables(dir, {{kHistoryFile, historyHeader(), row(boardRow("P1", 5, 800))}}, problems)) << c.name;
    std::string text = test::readAll(dir / kHistoryFile);
    EXPECT_EQ(text.rfind(historyHeader(), 0), 0u) << c.name;
    EXPECT_NE(text.find(cut), std::string::npos) << c.name;  // a damaged line stays as it was
    // The new row went into the migrated file itself and not into a second file beside it.
    EXPECT_FALSE(fs::exists(dir / "rezultatai-nauji.csv")) << c.name;
    // Every whole row now has the current columns, and reads back with its values.
    std::vector<BoardResult> boards;
    // The callback gets the rows that could be read, in file order; the damaged line appears in
    // the count alone. The first board is thus the migrated one of 700 s and the last the appended
    // one of 800 s.
    HistoryRead h = readHistoryFile(dir / kHistoryFile, [&](BoardResult&& b) { boards.push_back(std::move(b)); });
    EXPECT_EQ(h.damaged, 1) << c.name;
    ASSERT_GE(boards.size(), 2u) << c.name;
    EXPECT_EQ(boards.front().format, kCurrentFormat) << c.name;
    EXPECT_EQ(boards.front().totalSeconds, 700) << c.name;
    EXPECT_EQ(boards.front().outcome, "completed") << c.name;
    EXPECT_EQ(boards.back().totalSeconds, 800) << c.name;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
      // getline removed the LF but left the CR, so adding "\n" restores the exact bytes of the cut
      // line. Every other line, the header included, must have the current width.
      if (l + "\n" == cut) continue;
      EXPECT_EQ(splitCsv(l).size(), 125u) << c.name << ": " << l;
    }
    fs::remove_all(dir);
  }
}

// A study's history of the format before attempt: read as it is (practice still in its place),
// then rewritten once when a board is added, each row's bytes kept with the new cell put in.
TEST(Tables, AHistoryOfTheFormatBeforeAttemptIsReadAndAppendedTo) {
  BoardResult study = boardRow("P1", 1, 700);
  study.protocol = "demo";
  study.protocolSha256 = std::string(64, 'a');
  study.block = 2;
  // The comma and the quotes force this cell to be quoted, so a rewrite that split lines at bare
  // commas would shift every field after it.
  study.blockLabel = "B, \"two\"";  // quoted in the file
  study.trial = 3;
  study.practice = true;
  const std::string plain = row(boardRow("P1", 2, 650));
  const std::string old = historyTable().header(4) + inFormat(row(study), 4) + inFormat(plain, 4);
  fs::path dir = test::freshDir("tables", "format4");
  std::ofstream(dir / kHistoryFile, std::ios::binary) << old;

  // Reads the file as it stands at the time of the call, so the same checks run before and after
  // the append.
  auto read = [&] {
    std::vector<BoardResult> boards;
    HistoryRead h = readHistoryFile(dir / kHistoryFile, [&](BoardResult&& b) { boards.push_back(std::move(b)); });
    EXPECT_EQ(h.damaged, 0);
    EXPECT_FALSE(h.foreign);
    return boards;
  };
  auto before = read();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].format, 4);
  EXPECT_EQ(before[0].trial, 3);
  EXPECT_EQ(before[0].attempt, 0);
  EXPECT_TRUE(before[0].practice);
  EXPECT_EQ(before[0].blockLabel, "B, \"two\"");
  EXPECT_EQ(before[1].protocol, "");

  // Same study and trial under another board id. With attempt 1 here and none in the old row, the
  // checks can tell a new value from a cell filled in by the migration.
  BoardResult next = study;
  next.board = study.session + "-9";
  next.attempt = 1;
  std::vector<std::string> problems;
  ASSERT_TRUE(appendTables(dir, {{kHistoryFile, historyHeader(), row(next)}}, problems)) << problems.front();
  std::string text = test::readAll(dir / kHistoryFile);
  // The old rows as this version writes them, attempt empty: nothing else moved.
  EXPECT_EQ(text, historyHeader() + row(study) + plain + row(next));
  auto after = read();
  ASSERT_EQ(after.size(), 3u);
  for (const BoardResult& b : after) EXPECT_EQ(b.format, kCurrentFormat);
  EXPECT_EQ(after[0].attempt, 0);
  EXPECT_TRUE(after[0].practice);
  EXPECT_EQ(after[2].attempt, 1);
  EXPECT_EQ(after[2].trial, 3);
  EXPECT_EQ(splitCsv(row(next))[historyTable().index("attempt")], "1");
  // Added to again: no second rewrite, the row goes at the end.
  ASSERT_TRUE(appendTables(dir, {{kHistoryFile, historyHeader(), plain}}, problems));
  EXPECT_EQ(test::readAll(dir / kHistoryFile), text + plain);
  fs::remove_all(dir);
}

// A study's history of the format before the order: its rows keep their attempt, their order is
// empty; rewritten once when a board is added, the new row's order in its place.
TEST(Tables, AHistoryOfTheFormatBeforeOrderIsReadAndAppendedTo) {
  BoardResult study = boardRow("P1", 1, 700);
  study.protocol = "demo";
  study.protocolSha256 = std::string(64, 'b');
  study.block = 3;
  study.blockLabel = "C";
  study.trial = 2;
  study.attempt = 2;
  const std::string plain = row(boardRow("P1", 2, 650));
  // Makes sure that formats 5 and 6 differ by one column, on which the comparison of whole files
  // below relies.
  ASSERT_EQ(historyTable().names(5).size() + 1, historyTable().names(6).size());
  fs::path dir = test::freshDir("tables", "format5");
  std::ofstream(dir / kHistoryFile, std::ios::binary) << historyTable().header(5) + inFormat(row(study), 5) +
                                                             inFormat(plain, 5);
  auto read = [&] {
    std::vector<BoardResult> boards;
    HistoryRead h = readHistoryFile(dir / kHistoryFile, [&](BoardResult&& b) { boards.push_back(std::move(b)); });
    EXPECT_EQ(h.damaged, 0);
    return boards;
  };
  auto before = read();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].format, 5);
  EXPECT_EQ(before[0].attempt, 2);
  EXPECT_EQ(before[0].order, 0);
  EXPECT_EQ(before[0].trial, 2);

  BoardResult next = study;
  next.board = study.session + "-9";
  next.order = 2;
  std::vector<std::string> problems;
  ASSERT_TRUE(appendTables(dir, {{kHistoryFile, historyHeader(), row(next)}}, problems)) << problems.front();
  EXPECT_EQ(test::readAll(dir / kHistoryFile), historyHeader() + row(study) + plain + row(next));
  auto after = read();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].order, 0);
  EXPECT_EQ(after[0].attempt, 2);
  EXPECT_EQ(after[2].order, 2);
  EXPECT_EQ(splitCsv(row(next))[historyTable().index("order")], "2");
  // An order of 0 stands for none and is written as an empty cell, so a migrated row cannot be
  // mistaken for one that had an order.
  EXPECT_EQ(splitCsv(row(study))[historyTable().index("order")], "");
  fs::remove_all(dir);
}

// The onset of the board's frame: before the board's start, at it, after it, or not known; a
// history of the format before it is read with none, and rewritten once when a board is added.
TEST(Tables, TheOnsetRoundTripsAndAHistoryBeforeItIsAppendedTo) {
  // Zero is a real onset here, unlike for attempt and order, where it means none. That is why the
  // value is optional: 0 must be written as "0" and read back as 0, while an unknown onset is an
  // empty cell.
  for (std::optional<long long> onset : {std::optional<long long>(-3), std::optional<long long>(0),
                                         std::optional<long long>(17), std::optional<long long>()}) {
    BoardResult b = boardRow("P1", 1, 700);
    b.onsetMillis = onset;
    // The line is passed with its CRLF still on and without naming a form, and the parser must
    // accept both.
    auto back = parseHistoryRow(row(b));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->onsetMillis, onset);
    EXPECT_EQ(splitCsv(row(b))[historyTable().index("onset_ms")], onset ? std::to_string(*onset) : "");
  }
  const std::string earlier = row(boardRow("P1", 1, 700));
  BoardResult next = boardRow("P1", 2, 650);
  next.onsetMillis = 9;
  fs::path dir = test::freshDir("tables", "format6");
  std::ofstream(dir / kHistoryFile, std::ios::binary) << historyTable().header(6) + inFormat(earlier, 6);
  std::vector<std::string> problems;
  ASSERT_TRUE(appendTables(dir, {{kHistoryFile, historyHeader(), row(next)}}, problems)) << problems.front();
  EXPECT_EQ(test::readAll(dir / kHistoryFile), historyHeader() + earlier + row(next));
  std::vector<BoardResult> boards;
  HistoryRead h = readHistoryFile(dir / kHistoryFile, [&](BoardResult&& r) { boards.push_back(std::move(r)); });
  EXPECT_EQ(h.damaged, 0);
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(boards[0].onsetMillis, std::nullopt);
  EXPECT_EQ(boards[1].onsetMillis, 9);
  fs::remove_all(dir);
}

// A replay of a record made before the attempt writes the rows of its own format: the attempt's
// cell left out and every other as the current format has it; a file of that format takes them
// as it is, and a new one gets that format's header.
TEST(Tables, RowsOfAnEarlierFormatGoToAFileOfItUnchanged) {
  BoardResult study = boardRow("P1", 1, 700);
  study.protocol = "demo";
  study.protocolSha256 = std::string(64, 'a');
  study.block = 1;
  study.blockLabel = "A";
  study.trial = 1;
  study.attempt = 1;
  study.order = 1;
  const BoardResult plain = boardRow("P1", 2, 650);
  EXPECT_EQ(historyRow(study, kCurrentFormat), row(study));
  // Set after the comparison above so that all three older formats have a value to leave out; the
  // check for no onset below would prove little without it.
  study.onsetMillis = 12;
  for (int format : {4, 5, 6})
    for (const BoardResult& b : {study, plain}) {
      // Two independent ways to the same bytes: the writer asked for an older format, and the
      // current row with the later columns removed by name.
      EXPECT_EQ(historyRow(b, format), inFormat(row(b), format));
      // No header is given, so the format has to be recognised from the row alone.
      auto back = parseHistoryRow(historyRow(b, format));
      ASSERT_TRUE(back);
      EXPECT_EQ(back->format, format);
      EXPECT_EQ(back->trial, b.trial);
      // The order column came with format 6. The study's order of 1 therefore survives there and
      // reads as 0 from formats 4 and 5.
      EXPECT_EQ(back->order, format >= 6 ? b.order : 0);
      EXPECT_EQ(back->onsetMillis, std::nullopt);
    }
  // The first append creates the file with the header it was handed, and the second finds that
  // same header and adds its row at the end. Neither may raise the file to the current format.
  const std::string header = historyTable().header(4);
  fs::path dir = test::freshDir("tables", "format4-kept");
  std::vector<std::string> problems;
  ASSERT_TRUE(appendTables(dir, {{kHistoryFile, header, historyRow(plain, 4)}}, problems)) << problems.front();
  ASSERT_TRUE(appendTables(dir, {{kHistoryFile, header, historyRow(study, 4)}}, problems)) << problems.front();
  EXPECT_EQ(test::readAll(dir / kHistoryFile), header + historyRow(plain, 4) + historyRow(study, 4));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zv
ZV_STRING_RESTRICT_FALSE_ALARM_END

#include "platform/backends/headless/headless.h"
#include "results/board_record.h"

namespace zv {
namespace {

// A board played for 25 hours: the game clock (the time of day) has wrapped, the row's total has not.
TEST(Tables, ABoardOverADayKeepsItsWholeTotal) {
  // The board starts at 36000 s and the backend's clock stands at 126000 s, a difference of 90000
  // s. As times of day these are 10:00 and 11:00, which would give 3600 s, a whole day short.
  constexpr double kStart = 10 * 3600.0, kPlayed = 25 * 3600.0;
  HeadlessBackend backend(kStart + kPlayed);
  StudyContext study;
  BoardResults results(backend, {}, study);
  BoardRecord& record = results.record();
  record.level = 1;
  record.clock.startMonotonic = kStart;
  // The record is indexed by the number itself, from 1 to 100, whereas findMillis of a BoardResult
  // starts at 0 for number 1.
  for (int n = 1; n <= 5; ++n) record.findMillis[static_cast<size_t>(n)] = n * 1000.0;
  BoardEnded end;
  end.outcome = outcome::kEnded;
  end.layoutMode = 1;
  end.roundStart = static_cast<float>(kStart);
  end.found = 5;
  // The board was given up without a time for the last find, so its total must come from the
  // clock's distance to the start.
  BoardResult ended = results.result(end);
  EXPECT_NEAR(ended.totalSeconds, kPlayed, 1.0);

  end.outcome = outcome::kCompleted;
  end.found = 100;
  end.foundAllSeconds = 3609.9f;  // what the game's clock gave: 90009.9 s less a day
  record.findMillis[100] = 90009888;
  BoardResult completed = results.result(end);
  // The tolerance separates the two sources: the game's clock plus a day gives 90009.9, while the
  // last find's 90009888 ms would be 90009.888, which is 0.012 away and fails. The day is
  // restored, but the clock's own fraction is kept.
  EXPECT_NEAR(completed.totalSeconds, 90009.9, 0.01);
  EXPECT_EQ(splitCsv(historyRow(completed))[3], "90009.900");

  // The press log's game clock likewise: a press 25 h in.
  PressRecord p{"press", 90009888, -1, 1, 2, "100", 100, "found", "mouse", "", 3609.9f};
  // The tolerance works as above: the press's own 90009.888 s would be too far off, so the cell
  // must hold the game clock's 3609.9 s with the missing 86400 s added.
  EXPECT_NEAR(std::stod(splitCsv(pressLogRow({}, "b", p))[13]), 90009.9, 0.01);
}

}  // namespace
}  // namespace zv
