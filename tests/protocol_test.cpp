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

// Gives JSON text to parseProtocol and compares the outcome exactly: either no protocol and one
// problem line, or a protocol that goes on to planText, writePlanText, planBoards and the
// functions that resolve block orders. Messages and tables are written out whole, so changing a
// word or a column width in the reader or the planner means changing it here too. The tests share
// no state: each parses its own text, and those that write files use a scratch directory of their
// own. Smaller pieces are also tested alone: the participant hash, the wrapping of text, SHA-256
// and the rewriting of an older history table.
ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::freshDir;
using test::readAll;

// A scratch folder removed at the end of the test.
struct ScratchDir {
  // The name keeps one test's folder apart from another's under the same "protocol" group. The
  // destructor also runs when an ASSERT leaves the test early, so a failing test still clears its
  // folder.
  explicit ScratchDir(const std::string& name) : dir(freshDir("protocol", name)) {}
  ~ScratchDir() { fs::remove_all(dir); }
  const fs::path& path() const { return dir; }
  fs::path dir;
};

// A protocol around one block given as its JSON members.
std::string withBlock(const std::string& members) {
  // The members are pasted in as raw JSON after the label, and an empty string adds no comma,
  // which keeps the block valid. The text before them is 39 characters long, and the cases that
  // expect "column 52" count on it: two for the comma and blank, nine for "text": and its blank,
  // one for the opening quote and one for the first letter put the second letter at 52.
  return R"({"study": "s", "blocks": [{"label": "A")" + (members.empty() ? "" : ", " + members) + "}]}";
}

struct Bad {
  std::string json;
  std::string message;  // the whole line after "p.json: "
};

// Each case has to produce exactly one line, so an input with two faults also fixes which is found
// first: "seeds": [1, -2] for the default single board is refused for its count, and the -2 is
// reported only once "boards" is 2. Field paths are JSON Pointers, where "/" inside a name becomes
// ~1 and "~" becomes ~0, so a/b~c reads a~1b~0c.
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
      // The character, its code point and where it stands in the file; a control character unshown.
      {withBlock(R"("text": "Főzz")"),
       "/blocks/0/text: has a character the game's font cannot draw: 'ő' (U+0151) at line 1, column 52"},
      {withBlock(R"("text": "a\tb")"),
       "/blocks/0/text: has a character the game's font cannot draw: (U+0009) at line 1, column 52"},
      {"{\"study\": \"s\",\n  \"time_limit_text\": \"Laikas\\nbaig\\u0151si.\",\n  \"blocks\": [{\"label\": \"A\"}]}",
       "/time_limit_text: has a character the game's font cannot draw: 'ő' (U+0151) at line 2, column 35"},
      {"{\"study\": \"s\", \"blocks\": [{\"label\": \"A\",\n\"text\": \"\xF0\x9F\x98\x80 \\ud83d\\ude00\"}]}",
       "/blocks/0/text: has a character the game's font cannot draw: '\xF0\x9F\x98\x80' (U+1F600) at line 2, column 10"},
      {R"({"study": "s", "blocks": [{"label": "Ő"}]})",
       "/blocks/0/label: has a character the game's font cannot draw: 'Ő' (U+0150) at line 1, column 38"},
      {"\xEF\xBB\xBF{\"study\": \"s\", \"blocks\": [{\"label\": \"Ő\"}]}",  // after a byte-order mark
       "/blocks/0/label: has a character the game's font cannot draw: 'Ő' (U+0150) at line 1, column 38"},
      // A name given twice: the parser would keep the last without a word.
      {R"({"study": "s", "blocks": [{"label": "A", "level": 6, "level": 9}]})",
       "/blocks/0/level: \"level\" is given twice in one object: give each field once"},
      {R"({"study": "s", "study": "t", "blocks": [{"label": "A"}]})",
       "/study: \"study\" is given twice in one object: give each field once"},
      {R"({"study": "s", "blocks": [{"label": "A"}, {"label": "B", "a/b": 1, "a/b": 2}]})",
       "/blocks/1/a~1b: \"a/b\" is given twice in one object: give each field once"},
      {R"({"study": "s", "blocks": [{"label": "A"}], "blocks": [{"label": "B"}]})",
       "/blocks: \"blocks\" is given twice in one object: give each field once"},
      // Orders: each lists every block once (practice ones left out when pinned), by number or label.
      {R"({"study": "s", "orders": [1, 2], "blocks": [{"label": "A"}]})",
       "/orders/0: wants a list of blocks (their numbers from 1, or their labels), not a whole number"},
      {R"({"study": "s", "orders": {"a": [1]}, "blocks": [{"label": "A"}]})",
       "/orders: wants a list of block orders, not an object"},
      {R"({"study": "s", "orders": [], "blocks": [{"label": "A"}]})",
       "/orders: is empty: give at least one order, or leave the field out"},
      {R"({"study": "s", "orders": [[1, 3]], "blocks": [{"label": "A"}, {"label": "B"}]})",
       "/orders/0/1: a block's number is a whole number from 1 to 2, not 3"},
      {R"({"study": "s", "orders": [[1, true]], "blocks": [{"label": "A"}, {"label": "B"}]})",
       "/orders/0/1: wants a block's number (from 1) or its label, not true or false"},
      {R"({"study": "s", "orders": [["A", "C"]], "blocks": [{"label": "A"}, {"label": "B"}]})",
       "/orders/0/1: names no block: none is labelled \"C\""},
      {R"({"study": "s", "orders": [["T", 1, 3]], "blocks": [{"label": "P"}, {"label": "T"}, {"label": "T"}]})",
       "/orders/0/0: \"T\" is the label of blocks 2 and 3: name them by their numbers"},
      {R"({"study": "s", "orders": [[2, 1], ["B", "B"]], "blocks": [{"label": "A"}, {"label": "B"}]})",
       "/orders/1/1: names block 2 (\"B\") again: it is /orders/1/0"},
      {R"({"study": "s", "orders": [[3]], "blocks": [{"label": "A"}, {"label": "B"}, {"label": "C"}]})",
       "/orders/0: leaves out block 1 (\"A\") and block 2 (\"B\"): an order places every block once"},
      {R"({"study": "s", "orders": [[2, 1], [2, 1]], "blocks": [{"label": "A"}, {"label": "B"}]})",
       "/orders/1: is the same order as /orders/0"},
      {R"({"study": "s", "pin_practice": true, "blocks": [{"label": "A"}]})", "/pin_practice: goes with \"orders\""},
      {R"({"study": "s", "pin_practice": 1, "orders": [[1]], "blocks": [{"label": "A"}]})",
       "/pin_practice: wants true or false, not a whole number"},
      {R"({"study": "s", "pin_practice": true, "orders": [[1, 2]],
           "blocks": [{"label": "P", "practice": true}, {"label": "A"}]})",
       "/orders/0/0: names block 1 (\"P\"), a practice block: \"pin_practice\" keeps it where it stands, so an order "
       "leaves it out"},
      {R"({"study": "s", "pin_practice": true, "orders": [[]],
           "blocks": [{"label": "P", "practice": true}, {"label": "A"}, {"label": "B"}]})",
       "/orders/0: leaves out block 2 (\"A\") and block 3 (\"B\"): an order places every block but the practice "
       "ones once"},
      {R"({"study": "s", "pin_practice": true, "orders": [[]], "blocks": [{"label": "P", "practice": true}]})",
       "/pin_practice: leaves no block to order: every block is a practice block"},
      {R"({"study": "s", "final_text": ")" + [] {
         // The doubled backslash leaves a JSON \n escape in the text, not a real line break, which
         // a JSON string may not hold. Twenty-one of them end twenty-one lines and begin an empty
         // last one, hence the 22 lines in the message.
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
    // The second argument is only the name that opens the message; no file of that name is read.
    ProtocolReading r = parseProtocol(c.json, "p.json");
    EXPECT_FALSE(r.protocol);
    EXPECT_EQ(r.problem, "p.json: " + c.message);
  }
}

TEST(Protocol, AFileTooLargeOrMissingIsRefusedBeforeItIsParsed) {
  ScratchDir dir("files");
  fs::path big = dir.path() / "big.json";
  // One byte over the limit, and all blanks: if it were parsed, the complaint would be about JSON
  // syntax, so the size message shows that the size is checked first. The unnamed stream closes at
  // the end of the statement, so the whole content is on disk before the reader opens it.
  std::ofstream(big) << std::string(kMaxProtocolBytes + 1, ' ');
  EXPECT_EQ(readProtocolFile(big).problem,
            big.string() + ": (the whole file): too large: more than 1048576 bytes");
  // The words after the last colon are the system's own text for a missing file, so this
  // expectation holds where the platform words it this way.
  EXPECT_EQ(readProtocolFile(dir.path() / "none.json").problem,
            (dir.path() / "none.json").string() + ": (the whole file): cannot be read: No such file or directory");
}

TEST(Protocol, TheDefaultsAndThePlanOfEveryBoard) {
  // The first block gives only a label and "practice", so its row shows the defaults: one board,
  // level 1, spiral, a random seed, hints on, graphs off and no limit. The other two show both
  // ways to seed: "seed": 10 over three boards counts up 10, 11, 12, while "seeds": [7, 3] is used
  // as listed.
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
  // The digest is taken over the text exactly as given, line breaks and indentation included, so
  // two files with the same meaning but different spacing have different digests.
  EXPECT_EQ(p.sha256, sha256Hex(json));
  // The box about the time limit is there because the second block has one, and its words are the
  // default, as the JSON gives no "time_limit_text". The six boards are 1 + 3 + 2.
  EXPECT_EQ(planText(p),
            "Study demo, demo.json (sha256 " + p.sha256 + ")\n"
            "3 blocks, 6 boards; participant code not asked for; title and help text first; after the last board the "
            "program ends\n\n"
            "A board its time limit ends is followed by:\n"
            "       +----------------------------------------------------------------+\n"
            "       |Laikas baigesi.                                                 |\n"
            "       +----------------------------------------------------------------+\n\n"
            "The final words:\n"
            "       +----------------------------------------------------------------+\n"
            "       |Aciu! Testas baigtas.                                           |\n"
            "       +----------------------------------------------------------------+\n\n"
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
  // Each block's seed starts where the block before it stops: block index 1 covers 1000 to 1999,
  // index 2 covers 2000 to 2999. The seeds therefore run without a gap over the whole plan, which
  // lets the loop below work out each one from the trial number alone.
  for (int b = 0; b < kBlocks; ++b)
    json += std::string(b ? "," : "") + R"({"label": "B)" + std::to_string(b) + R"(", "boards": 1000, "seed": )" +
            std::to_string(b * 1000) + "}";
  json += "]}";
  ProtocolReading r = parseProtocol(json, "long.json");
  ASSERT_TRUE(r.protocol) << r.problem;
  EXPECT_EQ(planBoards(*r.protocol).size(), uint64_t{kBlocks} * 1000);

  size_t pieces = 0, largest = 0, lines = 0;
  std::string last;
  // The sink keeps only totals and the latest line, never the whole table, which runs to tens of
  // megabytes.
  writePlanText(*r.protocol, [&](std::string_view piece) {
    ++pieces;
    largest = std::max(largest, piece.size());
    lines += static_cast<size_t>(std::count(piece.begin(), piece.end(), '\n'));
    // The search starts one character before the closing line break, so it finds the break that
    // ends the line before. In "a\nb\n" it starts at index 2, finds index 1 and keeps "b\n". With
    // no earlier break, npos + 1 wraps to 0 and the whole piece is kept. This relies on pieces
    // ending at the end of a line.
    last = std::string(piece.substr(piece.rfind('\n', piece.size() - 2) + 1));
  });
  // The two limits work together: the count rules out a table handed over in a few huge pieces,
  // and the size caps each piece at 131072 bytes however long the plan is.
  EXPECT_GT(pieces, 100u);
  EXPECT_LE(largest, size_t{1} << 17);
  // The 4 are the study line, the summary, a blank line and the column heads. The 5 are the final
  // words' heading, their three-line box and a blank line. No block has a time limit, so there is
  // no box for that.
  EXPECT_EQ(lines, size_t{kBlocks} * 1000 + 4 + 5);  // with the final words' box
  EXPECT_EQ(last, "300000    300  B299                      1  spiral  299999                no        on    off     -\n");

  // Boards in the order played, each with its block's settings and its own seed.
  uint64_t trial = 0;
  for (const PlannedBoard& b : planBoards(*r.protocol)) {
    ++trial;
    // ASSERT stops at the first wrong board; EXPECT could report the same slip for each of 300000
    // boards.
    ASSERT_EQ(static_cast<uint64_t>(b.trial), trial);
    // Trials count from 1, so one is taken off before dividing: trial 1000 gives 999 / 1000 + 1 =
    // block 1, and trial 1001 gives block 2.
    ASSERT_EQ(b.block, static_cast<int>((trial - 1) / 1000) + 1);
    ASSERT_EQ(b.seed, trial - 1);
  }
  // Checks that the iteration really reaches the end; size() alone would not show a loop that
  // stopped early.
  EXPECT_EQ(trial, uint64_t{kBlocks} * 1000);
}

// Orders by number or by label, practice pinned: every order is the whole list of blocks, each
// played with its own settings and seeds, the trials counted as played.
TEST(Protocol, EachOrderPlansEveryBlockOnceTheTrialsAsPlayed) {
  // Labels and numbers are mixed on purpose, and both stand for the place in the list: "A" is
  // block 2 and "B" is block 3. Block 1 is a practice block and pinned, so neither order may name
  // it, yet it still opens both.
  const std::string json = R"({"study": "ab", "pin_practice": true, "orders": [["A", "B", 4], [4, "B", 2]],
    "blocks": [
      {"label": "Praktika", "practice": true, "seed": 1},
      {"label": "A", "boards": 2, "seed": 10, "level": 3},
      {"label": "B", "seeds": [20], "time_limit_s": 30},
      {"label": "C", "layout": "split"}]})";
  ProtocolReading r = parseProtocol(json, "ab.json");
  ASSERT_TRUE(r.protocol) << r.problem;
  const Protocol& p = *r.protocol;
  EXPECT_EQ(orderCount(p), 2);
  // Orders are numbered from 1, but the blocks returned are indexes from 0 into the protocol's
  // list. PlannedBoard::block counts from 1 again, which is why one is subtracted from it before
  // p.blocks is indexed below.
  EXPECT_EQ(blocksInOrder(p, 1), (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(blocksInOrder(p, 2), (std::vector<uint32_t>{0, 3, 2, 1}));
  struct Board {
    int trial, block, level;
    // Empty for a block given neither "seed" nor "seeds", which the plan's table prints as
    // "random".
    std::optional<uint64_t> seed;
  };
  auto planned = [&](int order) {
    std::vector<Board> out;
    for (const PlannedBoard& b : planBoards(p, order)) {
      EXPECT_EQ(b.order, order);
      EXPECT_EQ(b.label, p.blocks[static_cast<size_t>(b.block - 1)].label);
      // Only "B" has a limit, so this fails if settings follow the place in the order instead of
      // the block: in the second order "C" is played second and "A" last.
      EXPECT_EQ(b.timeLimitSeconds.has_value(), b.block == 3);
      out.push_back({b.trial, b.block, b.level, b.seed});
    }
    return out;
  };
  auto same = [](const std::vector<Board>& a, const std::vector<Board>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].trial != b[i].trial || a[i].block != b[i].block || a[i].level != b[i].level || a[i].seed != b[i].seed)
        return false;
    return true;
  };
  EXPECT_TRUE(same(planned(1), {{1, 1, 1, 1}, {2, 2, 3, 10}, {3, 2, 3, 11}, {4, 3, 1, 20}, {5, 4, 1, std::nullopt}}));
  // Compared with the first order, only the trial numbers of the blocks move. "A" keeps seeds 10
  // and 11 for its two boards although they are now trials 4 and 5, so a participant sees the same
  // boards whichever order is played.
  EXPECT_TRUE(same(planned(2), {{1, 1, 1, 1}, {2, 4, 1, std::nullopt}, {3, 3, 1, 20}, {4, 2, 3, 10}, {5, 2, 3, 11}}));
  EXPECT_EQ(planBoards(p, 2).size(), 5u);

  // Without orders: one, the blocks as listed.
  ProtocolReading plain = parseProtocol(R"({"study": "s", "blocks": [{"label": "A"}, {"label": "B"}]})", "s.json");
  ASSERT_TRUE(plain.protocol);
  EXPECT_EQ(orderCount(*plain.protocol), 1);
  EXPECT_EQ(blocksInOrder(*plain.protocol, 1), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(planBoards(*plain.protocol).begin()->order, 1);

  // An order given that the protocol lacks starts nothing.
  EXPECT_EQ(givenOrderProblem(p, 1), "");
  EXPECT_EQ(givenOrderProblem(p, 2), "");
  // An empty string means the order can be played. Otherwise the message starts with the name the
  // protocol was parsed under, and a protocol without "orders" gets its own wording, since order 1
  // is the only one it has.
  EXPECT_EQ(givenOrderProblem(p, 3), "ab.json: /orders: has 2 block orders, 1 to 2, not order 3");
  EXPECT_EQ(givenOrderProblem(*plain.protocol, 2),
            "s.json: lists no \"orders\": its blocks are played as listed, order 1, not order 2");
}

// The rule every machine follows for a participant given no --order: the number a code ends in
// goes round the orders from 1; another code by its FNV-1a hash (0xe40c292c for "a" and
// 0xbf9cf968 for "foobar", the function's published values); no code, order 1.
TEST(Protocol, TheParticipantsCodeChoosesTheOrderTheSameEverywhere) {
  // With no bytes to mix in, the hash is its starting value.
  EXPECT_EQ(fnv1a32(""), 0x811c9dc5u);
  EXPECT_EQ(fnv1a32("a"), 0xe40c292cu);
  EXPECT_EQ(fnv1a32("foobar"), 0xbf9cf968u);
  struct Case {
    const char* code;
    int orders;
    int order;
  };
  // For a number n the order is ((n - 1) mod orders) + 1: "P08" of 3 gives 7 mod 3 + 1 = 2. Zero
  // wraps round to the last order, so "P0" of 3 gives 3. Only the digits at the very end count:
  // "lab2-17" is 17, and "P1x", ending in a letter, goes by its hash. For the long code of 4, the
  // remainder 3 gives order 3.
  const Case cases[] = {
      {"P01", 2, 1}, {"P02", 2, 2}, {"P03", 2, 1}, {"P04", 2, 2},
      {"P07", 3, 1}, {"P08", 3, 2}, {"P09", 3, 3}, {"P10", 3, 1},
      {"lab2-17", 4, 1}, {"17", 4, 1}, {"18", 4, 2}, {"P0", 3, 3}, {"P000", 2, 2},
      // More digits than any integer holds: their remainder, digit by digit.
      {"X12345678901234567890123", 3, 3}, {"X12345678901234567890123", 4, 3},
      {"a", 2, 1}, {"a", 3, 2}, {"foobar", 3, 2}, {"anna", 4, 4}, {"Jonas", 3, 3}, {"P1x", 2, 1}, {"P1x", 3, 2},
      {"", 3, 1}, {"P05", 1, 1}, {"anna", 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(orderForParticipant(c.code, c.orders), c.order) << c.code << " of " << c.orders;
}

// --check-protocol lists every order, each block's text as the screen wraps it before its first
// board.
TEST(Protocol, ThePlanListsEveryOrderWithItsBlocksTexts) {
  // Long enough to need a second line: up to "is" the first has 58 characters, and " eiles," would
  // make it 65, one more than the box's 64.
  const std::string words = "Dabar tikrasis testas: spauskite skaicius nuo 1 iki 100 is eiles, kuo greiciau.";
  const std::string json = R"({"study": "du", "orders": [[1, 2], [2, 1]], "final_text": "Viskas",
    "blocks": [{"label": "A", "seed": 5, "text": ")" + words + R"("}, {"label": "B", "seed": 9}]})";
  ProtocolReading r = parseProtocol(json, "du.json");
  ASSERT_TRUE(r.protocol) << r.problem;
  const std::string box = "       +----------------------------------------------------------------+\n";
  // The text box belongs to the block, not to a place in the table, so it stands directly above
  // A's row in both orders.
  const std::string a = box +
                        "       |Dabar tikrasis testas: spauskite skaicius nuo 1 iki 100 is      |\n"
                        "       |eiles, kuo greiciau.                                            |\n" +
                        box + "    %d      1  A                         1  spiral  5                     no        on    off     -\n";
  const std::string b = "    %d      2  B                         1  spiral  9                     no        on    off     -\n";
  const std::string head = "trial  block  label                 level  layout  seed                  practice  hint  graphs  limit_s\n";
  // The line is taken by value, so the template stays usable for the other order. A one-digit
  // trial number fits the four blanks before it; a longer one would push the columns to the right.
  auto board = [](std::string line, int trial) { return line.replace(line.find("%d"), 2, std::to_string(trial)); };
  const std::string text = planText(*r.protocol);
  EXPECT_NE(text.find("2 block orders; without --order a code ending in a number n plays order ((n - 1) mod 2) + 1, "
                      "another code (its FNV-1a 32-bit hash mod 2) + 1, no code order 1\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("followed by"), std::string::npos);  // no block has a time limit
  // Trials start again at 1 under each order, as each table is what a single participant would
  // play.
  const std::string tables = "\nOrder 1: blocks 1, 2\n" + head + board(a, 1) + board(b, 2) + "\nOrder 2: blocks 2, 1\n" +
                             head + board(b, 1) + board(a, 2);
  // Without this check a text shorter than the tables would make the unsigned subtraction below
  // wrap, and substr would throw instead of showing the text. Only the end is compared, so the
  // introduction above the tables can change freely.
  ASSERT_GE(text.size(), tables.size());
  EXPECT_EQ(text.substr(text.size() - tables.size()), tables) << text;
}

// The README's protocols are ones the reader takes.
TEST(Protocol, TheReadmesProtocolsAreRead) {
  const std::string readme = readAll(fs::path(ZV_SOURCE_DIR) / "README.md");
  int protocols = 0;
  // The opening fence with its line break is 8 characters, hence at + 8 for the start of the JSON.
  // Searching again from at + 1 is enough to leave the fence just handled.
  for (size_t at = readme.find("```json\n"); at != std::string::npos; at = readme.find("```json\n", at + 1)) {
    const size_t start = at + 8, end = readme.find("```", start);
    const std::string json = readme.substr(start, end - start);
    // The README may show other JSON too; only a block that mentions "study" is taken for a
    // protocol.
    if (json.find("\"study\"") == std::string::npos) continue;
    ProtocolReading r = parseProtocol(json, "README.md");
    EXPECT_TRUE(r.protocol) << r.problem << "\n" << json;
    ++protocols;
  }
  // If the fences were written differently, the loop would find nothing and pass without testing
  // anything; the minimum prevents that.
  EXPECT_GE(protocols, 2);
}

TEST(Protocol, TextIsWrappedAtBlanksIntoTheBoxInTheFontsCodePage) {
  struct Case {
    std::string utf8;
    std::vector<std::string> lines;
  };
  const std::string word64(64, 'w');
  // The limit is 64 characters. The 59 letters with " bbbb" fill it exactly, so only "cc" moves
  // down, and a word longer than a line is cut at 64. A blank line in the text is kept as an empty
  // one. The two UTF-8 bytes of the plus-minus sign become one byte, so it takes one place in the
  // line.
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
    // Has to be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, c.lines);
  }
}

TEST(Protocol, Sha256OfTheStandardMessages) {
  // The lengths matter as much as the messages. An empty input is padding alone. The 56-byte
  // message leaves too little of its 64-byte block for the padding bit and the length, so a second
  // block is needed. A million bytes fill 15625 blocks exactly, and the padding gets one of its
  // own.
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
  // Takes off the two characters of the line end and eight commas, one for each empty column. This
  // works only while the protocol columns are the last eight and all empty in this row; a column
  // added after them means changing the 8.
  std::string oldRow = row.substr(0, row.size() - 2 - 8) + "\r\n";  // without the eight empty columns
  // Binary mode keeps each \r\n as written on every platform; the comparison at the end is byte
  // for byte.
  std::ofstream(dir.path() / kHistoryFile, std::ios::binary) << headerBeforeProtocols() << oldRow;
  BoardResult next = old;
  next.board = "s-2";
  next.protocol = "demo";
  next.trial = 1;
  std::vector<std::string> problems;
  // The new header is passed with the row, so the older one in the file can be recognised as
  // different. The old row must then come out exactly as historyRow writes it today, with its
  // eight empty columns back, ahead of the new row.
  ASSERT_TRUE(appendTables(dir.path(), {{kHistoryFile, historyHeader(), historyRow(next)}}, problems))
      << problems.front();
  EXPECT_EQ(readAll(dir.path() / kHistoryFile), historyHeader() + row + historyRow(next));
}

}  // namespace
}  // namespace zv
