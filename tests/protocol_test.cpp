// The protocol reader: what it refuses and how it says so, the plan it makes, the digest that
// names the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/host/diagnostics.h"
#include "results/history.h"
#include "study/protocol.h"
#include "study/sha256.h"
#include "tests/support/scratch.h"

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::freshDir;
using test::readAll;

// A scratch folder removed at the end of the test.
struct ScratchDir {
  explicit ScratchDir(const std::string& name) : dir(freshDir("protocol", name)) {}
  ~ScratchDir() { fs::remove_all(dir); }
  const fs::path& path() const { return dir; }
  fs::path dir;
};

// A protocol around one block given as its JSON members.
std::string withBlock(const std::string& members) {
  return R"({"study": "s", "blocks": [{"label": "A")" + (members.empty() ? "" : ", " + members) + "}]}";
}

struct Bad {
  std::string json;
  std::string message;  // the whole line after "p.json: "
};

TEST(Protocol, EveryBadProtocolIsRefusedWithOneLineNamingTheField) {
  const Bad cases[] = {
      {"{\"study\": \"s\",", "(the whole file): not JSON: parse error at line 1, column 15: syntax error while parsing "
                             "object key - unexpected end of input; expected string literal"},
      {"[1]", "(the whole file): wants an object, not a list"},
      {R"({"blocks": [{"label": "A"}]})", "/study: is required"},
      {R"({"study": "a b", "blocks": [{"label": "A"}]})", "/study: wants 1 to 64 letters, digits, '-', '_' or '.'"},
      {R"({"study": "s", "colour": 1, "blocks": [{"label": "A"}]})", "/colour: unknown field"},
      {R"({"study": "s", "intro": "yes", "blocks": [{"label": "A"}]})", "/intro: wants true or false, not text"},
      {R"({"study": "s", "keep_in_browser": 1, "blocks": [{"label": "A"}]})", "/keep_in_browser: wants true or false, not a whole number"},
      {R"({"study": "s", "after_last": "menu", "blocks": [{"label": "A"}]})",
       "/after_last: wants \"end\" or \"start-screen\", not \"menu\""},
      {R"({"study": "s"})", "/blocks: is required"},
      {R"({"study": "s", "blocks": []})", "/blocks: is empty: a protocol has at least one block"},
      {R"({"study": "s", "blocks": {"label": "A"}})", "/blocks: wants a list of blocks, not an object"},
      {R"({"study": "s", "blocks": [{"boards": 2}]})", "/blocks/0/label: is required"},
      {withBlock(R"("a/b~c": 1)"), "/blocks/0/a~1b~0c: unknown field"},
      {withBlock(R"("level": 11)"), "/blocks/0/level: a level is a whole number from 1 to 10, not 11"},
      {withBlock(R"("level": 0)"), "/blocks/0/level: a level is a whole number from 1 to 10, not 0"},
      {withBlock(R"("level": 2.5)"), "/blocks/0/level: a level is a whole number from 1 to 10, not a number with a fraction"},
      {withBlock(R"("level": "3")"), "/blocks/0/level: a level is a whole number from 1 to 10, not text"},
      {withBlock(R"("layout": "grid")"), "/blocks/0/layout: wants \"spiral\" or \"split\", not \"grid\""},
      {withBlock(R"("boards": 0)"), "/blocks/0/boards: a count is a whole number from 1 to 1000, not 0"},
      {withBlock(R"("boards": 3, "seeds": [1, 2])"), "/blocks/0/seeds: has 2 seeds for 3 boards"},
      {withBlock(R"("seeds": [1, -2])"), "/blocks/0/seeds: has 2 seeds for 1 board"},
      {withBlock(R"("boards": 2, "seeds": [1, -2])"),
       "/blocks/0/seeds/1: wants a whole number from 0 to 18446744073709551615, not -2"},
      {withBlock(R"("seed": 1, "seeds": [1])"), "/blocks/0/seeds: goes without \"seed\": give one or the other"},
      {withBlock(R"("seed": "7")"), "/blocks/0/seed: wants a whole number from 0 to 18446744073709551615, not text"},
      {withBlock(R"("boards": 2, "seed": 18446744073709551615)"), "/blocks/0/seed: is too large for 2 boards"},
      {withBlock(R"("time_limit_s": 0)"), "/blocks/0/time_limit_s: wants seconds above 0 and at most 86400, not 0"},
      {withBlock(R"("time_limit_s": "60")"), "/blocks/0/time_limit_s: wants a number of seconds, not text"},
      {withBlock(R"("hint": 0)"), "/blocks/0/hint: wants true or false, not a whole number"},
      {withBlock(R"("text": "Ačiū")"), "/blocks/0/text: has a character the game's font cannot draw"},
      {withBlock(R"("text": "a\tb")"), "/blocks/0/text: has a character the game's font cannot draw"},
      {R"({"study": "s", "final_text": ")" + [] {
         std::string t;
         for (int i = 0; i < 21; ++i) t += "eilute\\n";
         return t;
       }() + R"(", "blocks": [{"label": "A"}]})",
       "/final_text: is too long to show: 22 lines of 64 characters, at most 20"},
      {R"({"study": "s", "blocks": [{"label": "A"}, {"label": ""}]})",
       "/blocks/1/label: wants one line of 1 to 64 characters"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.json);
    ProtocolReading r = parseProtocol(c.json, "p.json");
    EXPECT_FALSE(r.protocol);
    EXPECT_EQ(r.problem, "p.json: " + c.message);
  }
}

TEST(Protocol, AFileTooLargeOrMissingIsRefusedBeforeItIsParsed) {
  ScratchDir dir("files");
  fs::path big = dir.path() / "big.json";
  std::ofstream(big) << std::string(kMaxProtocolBytes + 1, ' ');
  EXPECT_EQ(readProtocolFile(big).problem,
            big.string() + ": (the whole file): too large: more than 1048576 bytes");
  EXPECT_EQ(readProtocolFile(dir.path() / "none.json").problem,
            (dir.path() / "none.json").string() + ": (the whole file): cannot be read: No such file or directory");
}

TEST(Protocol, TheDefaultsAndThePlanOfEveryBoard) {
  const std::string json = R"({"study": "demo", "blocks": [
    {"label": "Praktika", "practice": true},
    {"label": "Testas", "boards": 3, "level": 4, "layout": "split", "seed": 10, "hint": false, "graphs": true,
     "time_limit_s": 90.5},
    {"label": "Laisvai", "boards": 2, "seeds": [7, 3]}]})";
  ProtocolReading r = parseProtocol(json, "demo.json");
  ASSERT_TRUE(r.protocol) << r.problem;
  const Protocol& p = *r.protocol;
  EXPECT_FALSE(p.askParticipant);
  EXPECT_FALSE(p.keepInBrowser);
  ProtocolReading kept = parseProtocol(R"({"study": "s", "keep_in_browser": true, "blocks": [{"label": "A"}]})", "k.json");
  ASSERT_TRUE(kept.protocol) << kept.problem;
  EXPECT_TRUE(kept.protocol->keepInBrowser);
  EXPECT_TRUE(p.intro);
  EXPECT_TRUE(p.endsProgram);
  EXPECT_EQ(p.finalText, "Aciu! Testas baigtas.");
  EXPECT_EQ(p.sha256, sha256Hex(json));
  EXPECT_EQ(planText(p),
            "Study demo, demo.json (sha256 " + p.sha256 + ")\n"
            "3 blocks, 6 boards; participant code not asked for; title and help text first; after the last board the "
            "program ends\n\n"
            "trial  block  label                 level  layout  seed                  practice  hint  graphs  limit_s\n"
            "    1      1  Praktika                  1  spiral  random                yes       on    off     -\n"
            "    2      2  Testas                    4  split   10                    no        off   on      90.5\n"
            "    3      2  Testas                    4  split   11                    no        off   on      90.5\n"
            "    4      2  Testas                    4  split   12                    no        off   on      90.5\n"
            "    5      3  Laisvai                   1  spiral  7                     no        on    off     -\n"
            "    6      3  Laisvai                   1  spiral  3                     no        on    off     -\n");
}

// The largest protocol plans tens of millions of boards: its table is made and handed on a piece
// at a time, each board made as it is reached, and it is the same table as a short plan's.
TEST(Protocol, ALongPlanIsListedInBoundedPiecesAsItIsMade) {
  constexpr int kBlocks = 300;
  std::string json = R"({"study": "long", "blocks": [)";
  for (int b = 0; b < kBlocks; ++b)
    json += std::string(b ? "," : "") + R"({"label": "B)" + std::to_string(b) + R"(", "boards": 1000, "seed": )" +
            std::to_string(b * 1000) + "}";
  json += "]}";
  ProtocolReading r = parseProtocol(json, "long.json");
  ASSERT_TRUE(r.protocol) << r.problem;
  EXPECT_EQ(planBoards(*r.protocol).size(), uint64_t{kBlocks} * 1000);

  size_t pieces = 0, largest = 0, lines = 0;
  std::string last;
  writePlanText(*r.protocol, [&](std::string_view piece) {
    ++pieces;
    largest = std::max(largest, piece.size());
    lines += static_cast<size_t>(std::count(piece.begin(), piece.end(), '\n'));
    last = std::string(piece.substr(piece.rfind('\n', piece.size() - 2) + 1));
  });
  EXPECT_GT(pieces, 100u);
  EXPECT_LE(largest, size_t{1} << 17);
  EXPECT_EQ(lines, size_t{kBlocks} * 1000 + 4);
  EXPECT_EQ(last, "300000    300  B299                      1  spiral  299999                no        on    off     -\n");

  // Boards in the order played, each with its block's settings and its own seed.
  uint64_t trial = 0;
  for (const PlannedBoard& b : planBoards(*r.protocol)) {
    ++trial;
    ASSERT_EQ(static_cast<uint64_t>(b.trial), trial);
    ASSERT_EQ(b.block, static_cast<int>((trial - 1) / 1000) + 1);
    ASSERT_EQ(b.seed, trial - 1);
  }
  EXPECT_EQ(trial, uint64_t{kBlocks} * 1000);
}

TEST(Protocol, TextIsWrappedAtBlanksIntoTheBoxInTheFontsCodePage) {
  struct Case {
    std::string utf8;
    std::vector<std::string> lines;
  };
  const std::string word64(64, 'w');
  const Case cases[] = {
      {"Aciu!", {"Aciu!"}},
      {"pirma\n\nantra", {"pirma", "", "antra"}},
      {std::string(59, 'a') + " bbbb cc", {std::string(59, 'a') + " bbbb", "cc"}},
      {word64 + "xyz", {word64, "xyz"}},
      {"16 \xC2\xB1 2 min.", {"16 \xF1 2 min."}},  // the font's own plus-minus
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    auto lines = studyTextLines(c.utf8);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, c.lines);
  }
}

TEST(Protocol, Sha256OfTheStandardMessages) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256Hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// A history written before the protocol columns came keeps its rows, which get them empty.
TEST(Protocol, AHistoryFromBeforeTheProtocolColumnsIsRewrittenUnderTheNewHeader) {
  ScratchDir dir("history");
  BoardResult old;
  old.started = "2026-01-05T10:00:00+01:00";
  old.level = 1;
  old.layout = "split";
  old.session = "s";
  old.board = "s-1";
  for (long long& ms : old.findMillis) ms = 100;
  std::string row = historyRow(old);
  std::string oldRow = row.substr(0, row.size() - 2 - 7) + "\r\n";  // without the seven empty columns
  std::ofstream(dir.path() / kHistoryFile, std::ios::binary) << headerBeforeProtocols() << oldRow;
  BoardResult next = old;
  next.board = "s-2";
  next.protocol = "demo";
  next.trial = 1;
  std::vector<std::string> problems;
  ASSERT_TRUE(appendTables(dir.path(), {{kHistoryFile, historyHeader(), historyRow(next)}}, problems))
      << problems.front();
  EXPECT_EQ(readAll(dir.path() / kHistoryFile), historyHeader() + row + historyRow(next));
}

}  // namespace
}  // namespace zv
