// Studies played headless as a participant would: the boards follow the protocol however each
// one ends, the rows say where they stand in it, and everyone gets the same boards.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/host/diagnostics.h"
#include "platform/host/replay_scratch.h"
#include "session/replay.h"
#include "results/history.h"
#include "session/study_run.h"
#include "study/protocol.h"
#include "study/sha256.h"
#include "tests/support/csv_rows.h"
#include "tests/support/rig.h"
#include "tests/support/screen_text.h"

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN

namespace zv {
namespace {

namespace fs = std::filesystem;

using test::Row;
using test::readTable;

Protocol protocolOf(const std::string& json) {
  ProtocolReading r = parseProtocol(json, "studija.json");
  EXPECT_TRUE(r.protocol) << r.problem;
  return r.protocol.value_or(Protocol{});
}

struct Participant {
  Rig rig;
  Protocol protocol;
  explicit Participant(const std::string& json, uint64_t rigSeed = 1) : rig(withSeed(rigSeed)), protocol(protocolOf(json)) {}
  Participant(const std::string& json, RigOptions options) : rig(std::move(options)), protocol(protocolOf(json)) {}
  static RigOptions withSeed(uint64_t seed) {
    RigOptions o;
    o.seed = seed;
    return o;
  }

  Game& g() { return rig.game(); }
  void start(const std::string& code) {
    g().study.participant = code;
    rig.start([this](Game& game) { runStudy(game, protocol); });
  }
  void press(const std::string& key, double settle = 0.3) {
    rig.key(key);
    rig.run(settle);
  }
  // Until board n of this run is built and its clock runs.
  void waitForBoard(int n) {
    ASSERT_TRUE(rig.runUntil(
        [&] {
          const ButtonRecord& b = g().ButtonTable[100];
          return g().events.inPlay() && g().events.boardNumber() == n && rig.screen().readPixel(b.x1 + 1, b.y1 + 1) == 15;
        },
        30))
        << "board " << n << (rig.ended() ? " never came: the program ended" : " never came");
  }
  void clickNumber(int n) {
    const ButtonRecord& b = g().ButtonTable[static_cast<size_t>(n)];
    rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
  }
  // The text of the framed box's first row, as the panel shows it.
  std::string panelRow(int row, int length) { return textAt(rig.screen(), row, 9, length, 15); }
  std::vector<Row> boards() { return readTable(rig.directory() / kHistoryFile); }
};

const std::string kThreeBlocks = R"({
  "study": "demo",
  "intro": false,
  "final_text": "Aciu! Testas baigtas.",
  "blocks": [
    {"label": "Praktika", "level": 2, "layout": "split", "seed": 11, "practice": true,
     "text": "Pirma - praktika."},
    {"label": "Laikas", "boards": 2, "level": 3, "seeds": [21, 22], "time_limit_s": 5},
    {"label": "Testas", "boards": 5, "level": 5, "seed": 31, "hint": false, "graphs": true}
  ]
})";

TEST(StudyPlay, ThreeBlocksFollowTheProtocolWhateverEndsEachBoard) {
  Participant p(kThreeBlocks);
  p.start("P-01");
  // The block's text, in its box, until a key.
  ASSERT_TRUE(p.rig.runUntil([&] { return p.panelRow(14, 17) == "Pirma - praktika."; }, 10));
  p.rig.run(2);
  EXPECT_FALSE(p.g().events.inPlay());
  p.press("x");

  p.waitForBoard(1);
  EXPECT_EQ(p.g().level, 2);
  EXPECT_EQ(p.g().layoutMode, 0);
  p.press("K");

  // The time limit: the board ends by itself, and the participant is told so until a key.
  p.waitForBoard(2);
  p.clickNumber(1);
  ASSERT_TRUE(p.rig.runUntil([&] { return p.panelRow(14, 15) == "Laikas baigesi."; }, 8));
  p.rig.run(2);
  EXPECT_FALSE(p.g().events.inPlay());
  EXPECT_EQ(p.g().events.boardNumber(), 2);
  p.press("x");
  p.waitForBoard(3);
  p.press("M");
  p.press("K");  // "Kita lygi": the protocol's level still follows

  // Hint key off: "Pagalba" closes the menu with no letter armed; then the whole board.
  p.waitForBoard(4);
  EXPECT_EQ(p.g().level, 5);
  p.press("M");
  p.press("P");
  EXPECT_EQ(p.g().round.hintKey, kHintDisarmed);
  for (int n = 1; n <= 100; ++n) {
    p.clickNumber(n);
    ASSERT_EQ(p.g().round.foundCount, n);
  }
  // The graphs are on in this block: the first, any key, the second, "TOLIAU".
  p.rig.run(3);
  EXPECT_FALSE(p.g().events.inPlay());
  p.press("x", 3);
  p.press("T", 1);

  p.waitForBoard(5);
  for (const char* keys : {"MIT", "MIR", "MIV", "K"}) {
    int board = p.g().events.boardNumber();
    for (const char* k = keys; *k; ++k) p.press(std::string(1, *k));
    if (board < 8) p.waitForBoard(board + 1);
  }
  // The final words, then the end of the program.
  ASSERT_TRUE(p.rig.runUntil([&] { return p.panelRow(14, 21) == "Aciu! Testas baigtas."; }, 10));
  EXPECT_FALSE(p.rig.ended());
  p.press("x", 2);
  ASSERT_TRUE(p.rig.ended());
  EXPECT_EQ(p.rig.exitCode(), 0);

  const std::string sha = sha256Hex(kThreeBlocks);
  struct Expected {
    const char* trial;
    const char* block;
    const char* label;
    const char* level;
    const char* layout;
    const char* seed;
    const char* practice;
    const char* outcome;
  };
  const Expected expected[] = {
      {"1", "1", "Praktika", "2", "split", "11", "1", "ended"},
      {"2", "2", "Laikas", "3", "spiral", "21", "0", "time-limit"},
      {"3", "2", "Laikas", "3", "spiral", "22", "0", "next-level"},
      {"4", "3", "Testas", "5", "spiral", "31", "0", "completed"},
      {"5", "3", "Testas", "5", "spiral", "32", "0", "same-level"},
      {"6", "3", "Testas", "5", "spiral", "33", "0", "from-level-one"},
      {"7", "3", "Testas", "5", "spiral", "34", "0", "start-screen"},
      {"8", "3", "Testas", "5", "spiral", "35", "0", "ended"},
  };
  std::vector<Row> rows = p.boards();
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("trial " + std::to_string(i + 1));
    Row& r = rows[i];
    const Expected& e = expected[i];
    EXPECT_EQ(r["trial"], e.trial);
    EXPECT_EQ(r["attempt"], "1");
    EXPECT_EQ(r["block"], e.block);
    EXPECT_EQ(r["block_label"], e.label);
    EXPECT_EQ(r["level"], e.level);
    EXPECT_EQ(r["layout"], e.layout);
    EXPECT_EQ(r["seed"], e.seed);
    EXPECT_EQ(r["practice"], e.practice);
    EXPECT_EQ(r["outcome"], e.outcome);
    EXPECT_EQ(r["protocol"], "demo");
    EXPECT_EQ(r["protocol_sha256"], sha);
    EXPECT_EQ(r["participant"], "P-01");
  }
  double limited = std::stod(rows[1]["total_seconds"]);
  EXPECT_GE(limited, 5.0);
  EXPECT_LT(limited, 5.2);
  EXPECT_EQ(rows[1]["found"], "1");
  EXPECT_EQ(rows[3]["found"], "100");

  // The hint key asked for and refused: a dialog row of no length, and no find by the hint.
  std::vector<Row> presses = readTable(p.rig.directory() / kPressLogFile);
  int hintDialogs = 0, hintFinds = 0;
  for (Row& r : presses) {
    if (r["board"] != rows[3]["board"]) continue;
    if (r["event"] == "hint-screen") {
      ++hintDialogs;
      EXPECT_EQ(r["ms"], r["ms_end"]);
    }
    if (r["result"] == "hint") ++hintFinds;
  }
  EXPECT_EQ(hintDialogs, 1);
  EXPECT_EQ(hintFinds, 0);
  // The start screen's settings were neither read nor written.
  EXPECT_FALSE(fs::exists(p.rig.directory() / "DORaz.dat"));
}

// A board its time limit ends is followed by the protocol's words, before the next block's text
// and before the final words; a board ended otherwise in the same block is not. The rows are as
// without the notice.
TEST(StudyPlay, TheTimeLimitIsToldInTheProtocolsWordsBeforeWhatFollows) {
  Participant p(R"({"study": "laikas", "intro": false, "final_text": "Pabaiga",
    "time_limit_text": "Laikas baigesi - ne béda, toliau.",
    "blocks": [{"label": "A", "boards": 2, "seed": 1, "time_limit_s": 2},
               {"label": "B", "seed": 2, "time_limit_s": 3, "text": "Antra dalis"}]})");
  const std::string told = "Laikas baigesi - ne b\x82" "da, toliau.";  // code page 437, as the screen has it
  p.start("P1");
  p.waitForBoard(1);
  p.press("K");  // ended before its limit: the next board at once
  p.waitForBoard(2);
  ASSERT_TRUE(p.rig.runUntil([&] { return p.panelRow(14, 33) == told; }, 4));
  EXPECT_EQ(textAt(p.rig.screen(), 28, 27, 17, 7), "Spauskite klavisa");
  p.rig.run(5);  // it waits for the participant
  EXPECT_EQ(p.panelRow(14, 33), told);
  EXPECT_EQ(p.g().events.boardNumber(), 2);
  p.press("x");
  ASSERT_TRUE(p.rig.runUntil([&] { return p.panelRow(14, 11) == "Antra dalis"; }, 4));
  p.rig.run(0.5);
  p.press("x");
  p.waitForBoard(3);
  ASSERT_TRUE(p.rig.runUntil([&] { return p.panelRow(14, 33) == told; }, 5));
  p.rig.run(0.5);
  p.rig.click(320, 240);  // a click goes on as a key does
  ASSERT_TRUE(p.rig.runUntil([&] { return p.panelRow(14, 7) == "Pabaiga"; }, 4));
  p.press("x", 2);
  ASSERT_TRUE(p.rig.ended());

  std::vector<Row> rows = p.boards();
  ASSERT_EQ(rows.size(), 3u);
  const char* outcomes[] = {"ended", "time-limit", "time-limit"};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]["outcome"], outcomes[i]);
    EXPECT_EQ(rows[i]["trial"], std::to_string(i + 1));
    EXPECT_EQ(rows[i]["order"], "1");
  }
  EXPECT_LT(std::stod(rows[1]["total_seconds"]), 2.2);  // the notice's wait is not the board's
  EXPECT_LT(std::stod(rows[2]["total_seconds"]), 3.2);
}

const std::string kTwoOrders = R"({"study": "tvarka", "intro": false, "pin_practice": true,
  "orders": [["A", "B"], ["B", "A"]],
  "blocks": [
    {"label": "Praktika", "practice": true, "seed": 1, "text": "Praktika"},
    {"label": "A", "boards": 2, "seed": 10, "level": 2, "text": "Dalis A"},
    {"label": "B", "seeds": [20], "level": 3, "layout": "split", "text": "Dalis B"}]})";

// Plays a protocol through, each block's text passed and each board ended by K; the texts seen,
// in order.
std::vector<std::string> playThrough(Participant& p, int boards) {
  std::vector<std::string> texts;
  int board = 0;
  while (board < boards) {
    EXPECT_TRUE(p.rig.runUntil([&] { return p.g().events.inPlay() || !p.panelRow(14, 8).starts_with("  "); }, 10));
    if (!p.g().events.inPlay()) {
      std::string text = p.panelRow(14, 8);
      texts.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
      p.rig.run(0.5);  // a key typed as the text is drawn is dropped with those typed before
      p.press("x");
      continue;
    }
    p.waitForBoard(++board);
    p.press("K");
  }
  return texts;
}

TEST(StudyPlay, ParticipantsWithoutAnOrderGetTheOrderTheirCodesGive) {
  struct Case {
    const char* code;
    int given;  // --order; 0: none
    int order;
    std::vector<std::string> texts;
    std::vector<std::string> blocks, seeds;
  };
  const Case cases[] = {
      {"P01", 0, 1, {"Praktika", "Dalis A", "Dalis B"}, {"1", "2", "2", "3"}, {"1", "10", "11", "20"}},
      {"P02", 0, 2, {"Praktika", "Dalis B", "Dalis A"}, {"1", "3", "2", "2"}, {"1", "20", "10", "11"}},
      {"P03", 2, 2, {"Praktika", "Dalis B", "Dalis A"}, {"1", "3", "2", "2"}, {"1", "20", "10", "11"}},
      {"Jonas", 0, 1, {"Praktika", "Dalis A", "Dalis B"}, {"1", "2", "2", "3"}, {"1", "10", "11", "20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(orderForParticipant(c.code, 2), c.given ? 3 - c.order : c.order);
    Participant p(kTwoOrders);
    p.g().study.order = c.given;
    p.start(c.code);
    EXPECT_EQ(playThrough(p, 4), c.texts);
    ASSERT_TRUE(p.rig.runUntil([&] { return p.panelRow(14, 21) == "Aciu! Testas baigtas."; }, 10));
    std::vector<Row> rows = p.boards();
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i]["order"], std::to_string(c.order));
      EXPECT_EQ(rows[i]["trial"], std::to_string(i + 1));
      EXPECT_EQ(rows[i]["block"], c.blocks[i]);
      EXPECT_EQ(rows[i]["seed"], c.seeds[i]);
      EXPECT_EQ(rows[i]["practice"], i == 0 ? "1" : "0");
      EXPECT_EQ(rows[i]["level"], c.blocks[i] == "1" ? "1" : c.blocks[i] == "2" ? "2" : "3");
      EXPECT_EQ(rows[i]["layout"], c.blocks[i] == "3" ? "split" : "spiral");
    }
  }
}

// A study's record says the order it was given: replayed, it plays that order, and the time
// limit's notice, as they were. Without its order line the participant's code decides, and the
// replay differs.
TEST(StudyPlay, ARecordedStudyReplaysItsOrderAndTheNoticeIdentically) {
  const std::string json = R"({"study": "kartojimas", "intro": false, "orders": [[1, 2], [2, 1]],
    "blocks": [{"label": "A", "seed": 3, "text": "Dalis A"}, {"label": "B", "seed": 4, "time_limit_s": 2}]})";
  const Protocol read = protocolOf(json);
  RigOptions options;
  options.seed = 5;
  options.record = true;
  options.recordHeader = [&](RecordHeader& h) {
    h.participant = "P01";
    h.order = 2;
    h.protocolFile = read.file;
    h.protocolText = read.bytes;
  };
  Participant p(json, options);
  p.g().study.order = 2;  // P01 would play order 1
  p.start("P01");
  p.waitForBoard(1);  // B first, past its limit
  ASSERT_TRUE(p.rig.runUntil([&] { return p.panelRow(14, 15) == "Laikas baigesi."; }, 4));
  p.rig.run(0.5);
  p.press("x");
  ASSERT_TRUE(p.rig.runUntil([&] { return p.panelRow(14, 7) == "Dalis A"; }, 4));
  p.rig.run(0.5);
  p.press("x");
  p.waitForBoard(2);
  p.press("K");
  ASSERT_TRUE(p.rig.runUntil([&] { return p.panelRow(14, 21) == "Aciu! Testas baigtas."; }, 4));
  p.rig.run(0.5);
  p.press("x", 2);
  ASSERT_TRUE(p.rig.ended());
  std::vector<Row> rows = p.boards();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["block"] + rows[0]["outcome"] + rows[0]["order"], "2time-limit2");
  EXPECT_EQ(rows[1]["block"] + rows[1]["outcome"] + rows[1]["order"], "1ended2");

  std::ifstream in(p.rig.recordFile(), std::ios::binary);
  const std::string record{std::istreambuf_iterator<char>(in), {}};
  ASSERT_NE(record.find("\norder 2\n"), std::string::npos);
  auto replayed = [](const std::string& text) {
    std::string problem;
    auto scratch = ScratchDirectory::make(problem);
    EXPECT_TRUE(scratch) << problem;
    copyPictureFiles({}, scratch->path());
    return replayRecord(text, "studija.zvr", {nullptr, 1, true}, scratch->path());
  };
  ReplayOutcome same = replayed(record);
  EXPECT_FALSE(same.refused) << same.problem;
  EXPECT_EQ(same.difference, "");
  std::string withoutOrder = record;
  withoutOrder.erase(withoutOrder.find("order 2\n"), 8);
  ReplayOutcome other = replayed(withoutOrder);
  EXPECT_FALSE(other.refused) << other.problem;
  EXPECT_NE(other.difference, "");
  std::string twice = record;
  twice.insert(twice.find("order 2\n"), "order 1\n");
  EXPECT_NE(replayed(twice).problem.find("an order line that is not \"order <number from 1>\", or a second one"),
            std::string::npos);
}

// The rectangles of each trial's board, by trial.
std::map<std::string, std::string> boardsByTrial(Participant& p) {
  std::map<std::string, std::string> trialOf;
  for (Row& r : p.boards()) trialOf[r["board"]] = r["trial"];
  std::map<std::string, std::string> rects;
  for (Row& r : readTable(p.rig.directory() / kBoardFile))
    rects[trialOf[r["board"]]] += r["number"] + ":" + r["x1"] + "," + r["y1"] + "," + r["x2"] + "," + r["y2"] + " ";
  return rects;
}

const std::string kTwoBoards = R"({"study": "pora", "ask_participant": true, "intro": false, "blocks": [
  {"label": "A", "level": 1, "seed": 5},
  {"label": "B", "level": 4, "layout": "split", "seeds": [77]}]})";

TEST(StudyPlay, TwoParticipantsGetTheSameBoardForEachTrial) {
  // Runs with different machine seeds, each board ended its own way: the protocol's seeds decide.
  Participant first(kTwoBoards, 1);
  first.start("A-1");  // given: the field is not shown
  first.waitForBoard(1);
  first.clickNumber(1);
  first.press("K");
  first.waitForBoard(2);
  first.rig.run(300 + 40);  // idle: the countdown ends the program
  ASSERT_TRUE(first.rig.ended());

  Participant second(kTwoBoards, 99);
  second.start("");
  // The code asked for in the game's own field: what --participant refuses is not typed.
  ASSERT_TRUE(second.rig.runUntil([&] { return textAt(second.rig.screen(), 13, 9, 14, 14) == "Dalyvio kodas:"; }, 10));
  second.rig.type("B 2!");
  second.press("\b");
  second.press("7");
  EXPECT_EQ(second.panelRow(14, 4), "B7_ ");
  second.press("\r");
  second.waitForBoard(1);
  second.press("K");
  second.waitForBoard(2);
  second.press("\x1b");
  second.press("T", 4);  // "Taip": the quit question ends the program
  ASSERT_TRUE(second.rig.ended());

  auto a = boardsByTrial(first), b = boardsByTrial(second);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a["1"], a["2"]);
  std::vector<Row> rows = second.boards();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["participant"], "B7");
  EXPECT_EQ(rows[1]["outcome"], "quit");
  EXPECT_EQ(first.boards().at(1)["outcome"], "idle");
}

// A study split over runs (--blocks, as the jsPsych timeline plays it): each run plays its
// blocks, numbered as in the whole plan, the title with the first block, the final words with
// the last.
const std::string kSplitStudy = R"({"study": "dalys", "final_text": "Pabaiga.", "blocks": [
  {"label": "A", "seed": 1}, {"label": "B", "boards": 2, "seed": 2}, {"label": "C", "seed": 3}]})";

TEST(StudyPlay, GivenBlocksAreNumberedAsInTheWholePlan) {
  struct Case {
    std::vector<int> blocks;
    bool title;
    std::vector<std::string> trials;  // block:trial:seed of each board played
    bool finalWords;
  };
  const Case cases[] = {
      {{1}, true, {"1:1:1"}, false},
      {{2, 3}, false, {"2:2:2", "2:3:3", "3:4:3"}, true},
      {{1, 3}, true, {"1:1:1", "3:4:3"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.blocks));
    Participant p(kSplitStudy);
    p.g().study.blocks = c.blocks;
    p.start("P");
    if (c.title) {
      p.rig.run(3);
      EXPECT_EQ(p.g().events.boardNumber(), 0);
      p.press("x", 4);  // the title
      p.press("x");     // the help text
    }
    for (size_t i = 0; i < c.trials.size(); ++i) {
      p.waitForBoard(static_cast<int>(i) + 1);
      p.press("K");
    }
    if (c.finalWords) {
      ASSERT_TRUE(p.rig.runUntil([&] { return p.panelRow(14, 8) == "Pabaiga."; }, 10));
      p.press("x", 2);
    } else {
      p.rig.run(2);
    }
    ASSERT_TRUE(p.rig.ended());
    EXPECT_EQ(p.rig.exitCode(), 0);
    std::vector<std::string> played;
    for (Row& r : p.boards()) {
      played.push_back(r["block"] + ":" + r["trial"] + ":" + r["seed"]);
      EXPECT_EQ(r["protocol_sha256"], sha256Hex(kSplitStudy));
    }
    EXPECT_EQ(played, c.trials);
  }
  Protocol whole = protocolOf(kSplitStudy);
  EXPECT_EQ(blocksProblem(whole, {1, 3}), "");
  EXPECT_EQ(blocksProblem(whole, {2, 4}), "option --blocks: studija.json has 3 blocks, not 4");
}

TEST(StudyPlay, TheTitleAndTheHelpTextComeFirstWhenAskedFor) {
  Participant p(R"({"study": "s", "blocks": [{"label": "A"}]})");
  p.start("");
  p.rig.run(3);
  EXPECT_FALSE(p.g().events.inPlay());
  p.press("x", 4);  // the title
  EXPECT_EQ(textAt(p.rig.screen(), 28, 27, 17, 7), "Spauskite klavisa");
  EXPECT_EQ(p.g().events.boardNumber(), 0);
  p.press("x");  // the help text
  p.waitForBoard(1);
}

TEST(StudyPlay, EscInTheCodeFieldEndsTheProgramAndNothingIsRecorded) {
  Participant p(kTwoBoards);
  p.start("");
  p.rig.run(2);
  p.press("\x1b");
  ASSERT_TRUE(p.rig.ended());
  EXPECT_EQ(p.rig.exitCode(), 0);
  EXPECT_FALSE(fs::exists(p.rig.directory() / kHistoryFile));
}

TEST(StudyPlay, AfterTheLastBoardTheStartScreenFollowsAndTheGameIsItsOwnAgain) {
  Participant p(R"({"study": "s", "intro": false, "after_last": "start-screen", "final_text": "Viskas",
                    "blocks": [{"label": "Vienas", "level": 7, "hint": false, "time_limit_s": 3}]})");
  p.start("");
  p.waitForBoard(1);
  p.press("K");
  ASSERT_TRUE(p.rig.runUntil([&] { return p.panelRow(14, 6) == "Viskas"; }, 10));
  p.press("x", 3);
  // The start screen reads its settings again; "Pradeti" plays a board as without a protocol.
  EXPECT_TRUE(fs::exists(p.rig.directory() / "DORaz.dat"));
  p.press("P");
  p.waitForBoard(2);
  EXPECT_EQ(p.g().level, 1);
  p.rig.run(5);  // no time limit any more
  EXPECT_TRUE(p.g().events.inPlay());
  p.press("K");
  std::vector<Row> rows = p.boards();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["protocol"], "s");
  for (const char* column : {"protocol", "protocol_sha256", "block", "block_label", "trial", "practice", "seed"})
    EXPECT_EQ(rows[1][column], "") << column;
}

}  // namespace
}  // namespace zv
