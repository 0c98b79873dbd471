// A protocol session that stopped goes on where it stopped: played headless as a participant
// would, killed or closed mid-board, then started again in the same directory.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "platform/host/options.h"
#include "platform/host/replay_scratch.h"
#include "platform/pc/recorder.h"
#include "session/replay.h"
#include "results/history.h"
#include "session/program.h"
#include "session/resume.h"
#include "session/study_run.h"
#include "study/protocol.h"
#include "study/sha256.h"
#include "study/study_screens.h"
#include "tests/support/csv_rows.h"
#include "tests/support/rig.h"
#include "tests/support/scratch.h"
#include "tests/support/screen_text.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

using test::Row;
using test::readTable;

// Trials: 1 practice; 2, 3, 4 the test block; 5 the last block.
const std::string kStudy = R"({
  "study": "tesinys",
  "intro": false,
  "blocks": [
    {"label": "Praktika", "level": 1, "seed": 11, "practice": true, "text": "Praktika."},
    {"label": "Testas", "boards": 3, "level": 2, "seed": 21, "text": "Testas."},
    {"label": "Pabaiga", "level": 3, "seed": 41, "text": "Paskutine."}
  ]
})";

// The study with its "resume" field set (none: as kStudy, which asks).
std::string studyResuming(const std::string& choice) {
  if (choice.empty()) return kStudy;
  std::string json = kStudy;
  json.insert(json.find("\"intro\""), "\"resume\": \"" + choice + "\",\n  ");
  return json;
}

Protocol protocolOf(const std::string& json) {
  ProtocolReading r = parseProtocol(json, "studija.json");
  EXPECT_TRUE(r.protocol) << r.problem;
  return r.protocol.value_or(Protocol{});
}

// One start of the program in a game directory, as the participant plays it.
struct Session {
  Rig rig;
  Protocol protocol;
  Session(const fs::path& dir, const std::string& json, bool record = false)
      : rig(options(dir, record)), protocol(protocolOf(json)) {}
  // The protocol's "resume" set as --resume sets it: the file, and so its sha256, unchanged.
  Session(const fs::path& dir, const std::string& json, ResumeChoice choice) : Session(dir, json) {
    protocol.resume = choice;
  }
  static RigOptions options(const fs::path& dir, bool record = false) {
    RigOptions o;
    o.directory = dir;
    o.record = record;
    return o;
  }
  Game& g() { return rig.game(); }
  void start(const std::string& participant) {
    g().study.participant = participant;
    rig.start([this](Game& game) { runStudy(game, protocol); });
  }
  void press(const std::string& key, double settle = 0.3) {
    rig.key(key);
    rig.run(settle);
  }
  // Whether the screen shows the text at the panels' column of that row, in that colour.
  bool shows(int row, int colour, const std::string& text) {
    return textAt(rig.screen(), row, 9, static_cast<int>(text.size()), colour) == text;
  }
  // Waits for a screen of the protocol with this text on that row, in white.
  void waitForText(int row, const std::string& text) {
    ASSERT_TRUE(rig.runUntil([&] { return shows(row, 15, text); }, 10)) << "never shown: " << text;
  }
  // A block's text (one line) until a key.
  void passBlockText(const std::string& text) {
    waitForText(14, text);
    rig.run(0.5);  // a key typed before the text showed whole is passed over
    press("x");
  }
  // A key at a question, once it waits for one.
  void answer(const std::string& key) {
    rig.run(0.5);
    press(key, 1);
  }
  void waitForBoard() {
    const int before = g().events.boardNumber();
    ASSERT_TRUE(rig.runUntil(
        [&] {
          const ButtonRecord& b = g().ButtonTable[100];
          return g().events.inPlay() && g().events.boardNumber() > before &&
                 rig.screen().readPixel(b.x1 + 1, b.y1 + 1) == 15;
        },
        30))
        << (rig.ended() ? "the program ended" : "no board came");
  }
  void clickNumbers(int count) {
    for (int n = 1; n <= count; ++n) {
      const ButtonRecord& b = g().ButtonTable[static_cast<size_t>(n)];
      rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
    }
  }
  // The board comes, a few numbers are found, K ends it.
  void playBoard(int finds = 3) {
    waitForBoard();
    clickNumbers(finds);
    press("K");
  }
  void endAtFinalText() {
    waitForText(14, "Aciu! Testas baigtas.");
    press("x", 2);
    ASSERT_TRUE(rig.ended());
    EXPECT_EQ(rig.exitCode(), 0);
  }
};

// The participant's first session: the practice, then trial 2 until `stop` ends the session.
void playToTrialTwo(Session& s, int finds) {
  s.start("P02");
  s.passBlockText("Praktika.");
  s.playBoard();
  s.passBlockText("Testas.");
  s.waitForBoard();
  s.clickNumbers(finds);
  s.rig.run(1);
}

// The first session, killed in trial 2 with `finds` found: in a child process that ends without
// a destructor, so that no row of the board is written but what the journal held.
void killedInTrialTwo(const fs::path& dir, int finds) {
  pid_t child = ::fork();
  if (child == 0) {
    Session s(dir, kStudy);
    playToTrialTwo(s, finds);
    std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first session did not get to trial 2";
}

fs::path directoryWithPictures(const std::string& name) {
  fs::path dir = test::freshDir("resume", name);
  copyPictureFiles({}, dir);
  return dir;
}

// What the ask screen's rows say (its panel of 8 rows starts at row 11).
constexpr int kAskFirstRow = 11;

struct Expected {
  const char* trial;
  const char* attempt;
  const char* outcome;
};

void expectRows(const fs::path& dir, const std::vector<Expected>& expected) {
  std::vector<Row> rows = readTable(dir / kHistoryFile);
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(rows[i]["trial"], expected[i].trial);
    EXPECT_EQ(rows[i]["attempt"], expected[i].attempt);
    EXPECT_EQ(rows[i]["outcome"], expected[i].outcome);
    EXPECT_EQ(rows[i]["participant"], "P02");
    EXPECT_EQ(rows[i]["protocol_sha256"], sha256Hex(kStudy));
  }
}

// The rectangles of one board, from the board file.
std::string rectanglesOf(const fs::path& dir, const std::string& board) {
  std::string out;
  for (Row& r : readTable(dir / kBoardFile))
    if (r["board"] == board) out += r["number"] + ":" + r["x1"] + "," + r["y1"] + "," + r["x2"] + "," + r["y2"] + " ";
  return out;
}

TEST(StudyResume, KilledInTrialTwoAndStartedAgainGoesOnAtTrialTwoAttemptTwo) {
  fs::path dir = directoryWithPictures("killed");
  killedInTrialTwo(dir, 60);

  Session again(dir, kStudy);
  again.start("P02");
  // Asked first, in a framed box, before anything of the protocol.
  ASSERT_TRUE(again.rig.runUntil([&] { return again.shows(kAskFirstRow, 14, "Testas nebaigtas."); }, 10));
  EXPECT_TRUE(again.shows(kAskFirstRow + 2, 15, "Atlikta lentu: 1 is 5."));
  EXPECT_TRUE(again.shows(kAskFirstRow + 4, 15, "T - testi nuo lentos Nr. 2"));
  EXPECT_TRUE(again.shows(kAskFirstRow + 5, 15, "N - pradeti is naujo"));
  again.rig.screenshot("resume_question");
  // A click and another key answer nothing.
  again.rig.run(0.5);
  again.rig.click(320, 240);
  again.press("x");
  EXPECT_TRUE(again.shows(kAskFirstRow, 14, "Testas nebaigtas."));
  again.answer("t");
  // The text of the block it goes on in, not the practice's; then trial 2 from its start.
  again.passBlockText("Testas.");
  again.waitForBoard();
  EXPECT_EQ(again.g().place.trial, 2);
  EXPECT_EQ(again.g().place.attempt, 2);
  again.press("K");
  again.playBoard();
  again.playBoard();
  again.passBlockText("Paskutine.");
  again.playBoard();
  again.endAtFinalText();

  expectRows(dir, {{"1", "1", "ended"},
                   {"2", "1", "interrupted"},
                   {"2", "2", "ended"},
                   {"3", "1", "ended"},
                   {"4", "1", "ended"},
                   {"5", "1", "ended"}});
  std::vector<Row> rows = readTable(dir / kHistoryFile);
  EXPECT_EQ(rows[1]["found"], "60");
  EXPECT_EQ(rows[2]["seed"], "21");
  EXPECT_NE(rows[1]["session"], rows[2]["session"]);
  // The same board again: the same seed gives the same rectangles.
  EXPECT_EQ(rectanglesOf(dir, rows[1]["board"]), rectanglesOf(dir, rows[2]["board"]));
  EXPECT_FALSE(rectanglesOf(dir, rows[1]["board"]).empty());
}

// The session that went on, recorded, replays the same in a directory without the history it went
// on from: the record holds what the history said.
TEST(StudyResume, ASessionThatWentOnReplaysTheSameWithoutItsHistory) {
  fs::path dir = directoryWithPictures("replayed");
  killedInTrialTwo(dir, 3);
  Session again(dir, kStudy, true);
  again.start("P02");
  ASSERT_TRUE(again.rig.runUntil([&] { return again.shows(kAskFirstRow, 14, "Testas nebaigtas."); }, 10));
  again.answer("T");
  again.passBlockText("Testas.");
  again.playBoard();
  again.waitForBoard();
  again.rig.closeWindow();
  ASSERT_TRUE(again.rig.runUntil([&] { return again.rig.ended(); }, 10));
  // The rig's record names neither the participant nor the protocol: as the window's does.
  std::string record = test::readAll(again.rig.recordFile());
  const std::string noOne = "\nparticipant \n";
  ASSERT_NE(record.find(noOne), std::string::npos);
  record.replace(record.find(noOne), noOne.size(),
                 "\nparticipant P02\nprotocol-file studija.json\nprotocol " + recordEscape(kStudy) + "\n");
  auto replayed = [](const std::string& text) {
    std::string problem;
    auto scratch = ScratchDirectory::make(problem);
    EXPECT_TRUE(scratch) << problem;
    copyPictureFiles({}, scratch->path());
    ReplayOutcome out = replayRecord(text, "irasas.zvr", {nullptr, 1, true}, scratch->path());
    std::vector<Row> rows = readTable(scratch->path() / kHistoryFile);
    return std::make_pair(out, rows);
  };
  auto [same, rows] = replayed(record);
  EXPECT_FALSE(same.refused) << same.problem;
  EXPECT_EQ(same.difference, "");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["trial"] + "/" + rows[0]["attempt"], "2/2");
  EXPECT_EQ(rows[1]["trial"] + "/" + rows[1]["attempt"], "3/1");
  // The reading is what decides: one saying the participant never played plays a first run.
  size_t at = record.find(" r ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(record.substr(at, record.find('\n', at) - at), " r 1 2 1:1 2:1");
  std::string fresh = record;
  fresh.replace(at, record.find('\n', at) - at, " r 0 1");
  EXPECT_NE(replayed(fresh).first.difference, "");  // the check stops at its first frame
}

// The first session closed in trial 2; what the second start does, asked or decided beforehand.
TEST(StudyResume, TheAnswerOrTheProtocolsResumeFieldDecidesWhereTheNextSessionBegins) {
  struct Case {
    const char* name;
    std::string resume;  // the protocol's field; empty: ask
    const char* answer;  // the key pressed at the question; empty: none must be asked
    const char* firstText;
    int trial, attempt;
  };
  const Case cases[] = {
      {"asked-go-on", "", "T", "Testas.", 2, 2},
      {"asked-start-over", "", "N", "Praktika.", 1, 2},
      {"field-resume", "resume", "", "Testas.", 2, 2},
      {"field-restart", "restart", "", "Praktika.", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = directoryWithPictures(c.name);
    {
      Session first(dir, studyResuming(c.resume));
      playToTrialTwo(first, 5);
      first.rig.closeWindow();
      first.rig.run(1);
      ASSERT_TRUE(first.rig.ended());
    }
    Session again(dir, studyResuming(c.resume));
    again.start("P02");
    if (*c.answer) {
      ASSERT_TRUE(again.rig.runUntil([&] { return again.shows(kAskFirstRow, 14, "Testas nebaigtas."); }, 10));
      again.answer(c.answer);
    }
    again.passBlockText(c.firstText);
    again.waitForBoard();
    EXPECT_EQ(again.g().place.trial, c.trial);
    EXPECT_EQ(again.g().place.attempt, c.attempt);
    again.press("K");
    if (c.trial == 1) again.passBlockText("Testas.");
    again.waitForBoard();
    again.rig.closeWindow();
    again.rig.run(1);
    std::vector<Row> rows = readTable(dir / kHistoryFile);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1]["outcome"], "closed");
    EXPECT_EQ(rows[2]["trial"], std::to_string(c.trial));
    EXPECT_EQ(rows[2]["attempt"], std::to_string(c.attempt));
  }
}

// A started-over run counts on its own: its third start goes on at its own cut-off trial, not at
// the first run's.
TEST(StudyResume, AStartOverIsANewRunWhoseOwnCutOffTrialIsWhereItGoesOn) {
  fs::path dir = directoryWithPictures("over");
  killedInTrialTwo(dir, 4);
  {
    Session s(dir, kStudy, ResumeChoice::Restart);
    s.start("P02");
    s.passBlockText("Praktika.");
    s.waitForBoard();
    s.rig.closeWindow();  // trial 1 of the new run, cut off
    s.rig.run(1);
  }
  Session s(dir, kStudy);
  s.start("P02");
  ASSERT_TRUE(s.rig.runUntil([&] { return s.shows(kAskFirstRow + 4, 15, "T - testi nuo lentos Nr. 1"); }, 10));
  s.answer("T");
  s.passBlockText("Praktika.");
  s.waitForBoard();
  EXPECT_EQ(s.g().place.trial, 1);
  EXPECT_EQ(s.g().place.attempt, 3);
}

// Played to its end, started again: it says so, and plays again only when asked.
TEST(StudyResume, AFinishedProtocolSaysSoAndStartsANewRunOnlyWhenAsked) {
  fs::path dir = directoryWithPictures("finished");
  {
    Session s(dir, kStudy);
    s.start("P02");
    s.passBlockText("Praktika.");
    s.playBoard();
    s.passBlockText("Testas.");
    s.playBoard();
    // The time-limit and the other normal ends count as finished too; closing here would not.
    s.playBoard();
    s.playBoard();
    s.passBlockText("Paskutine.");
    s.playBoard();
    s.endAtFinalText();
  }
  ASSERT_EQ(readTable(dir / kHistoryFile).size(), 5u);
  struct Case {
    const char* name;
    ResumeChoice resume;
    const char* key;  // at the question or the notice; empty: nothing shown
    bool playsAgain;
  };
  const Case cases[] = {
      {"asked-no", ResumeChoice::Ask, "N", false},
      {"resume", ResumeChoice::Resume, "x", false},
      {"asked-yes", ResumeChoice::Ask, "T", true},
      {"restart", ResumeChoice::Restart, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path copy = test::freshDir("resume", std::string("finished-") + c.name);
    fs::copy(dir, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Session s(copy, kStudy, c.resume);
    s.start("P02");
    if (c.resume == ResumeChoice::Ask) {
      ASSERT_TRUE(s.rig.runUntil([&] { return s.shows(12, 14, kProtocolFinishedText); }, 10));
      EXPECT_TRUE(s.shows(14, 15, "T - atlikti dar karta"));
      EXPECT_TRUE(s.shows(15, 15, "N - baigti"));
      if (c.key == std::string("N")) s.rig.screenshot("resume_finished");
    } else if (c.resume == ResumeChoice::Resume) {
      s.waitForText(14, kProtocolFinishedText);
    }
    if (*c.key) s.answer(c.key);
    if (!c.playsAgain) {
      ASSERT_TRUE(s.rig.ended());
      EXPECT_EQ(s.rig.exitCode(), 0);
      EXPECT_EQ(s.g().events.boardNumber(), 0);
      EXPECT_EQ(readTable(copy / kHistoryFile).size(), 5u);
      continue;
    }
    // A new run: from trial 1 with its block's text, each trial's attempts counted on.
    s.passBlockText("Praktika.");
    s.waitForBoard();
    EXPECT_EQ(s.g().place.trial, 1);
    EXPECT_EQ(s.g().place.attempt, 2);
    s.press("K");
    s.passBlockText("Testas.");
    s.waitForBoard();
    EXPECT_EQ(s.g().place.trial, 2);
    EXPECT_EQ(s.g().place.attempt, 2);
  }
}

// Another participant, or none, plays the protocol as if nobody had: no question, attempt 1.
// Without a code nothing is ever resumed; a new participant's own cut-off run is.
TEST(StudyResume, ANewParticipantOrNoCodeIsNotAskedAndPlaysAttemptOne) {
  fs::path dir = directoryWithPictures("others");
  killedInTrialTwo(dir, 2);
  struct Start {
    const char* code;
    bool asked;
    int attempt;
  };
  const Start starts[] = {{"P03", false, 1}, {"", false, 1}, {"", false, 1}, {"P03", true, 2}};
  for (const Start& st : starts) {
    SCOPED_TRACE(std::string("participant '") + st.code + "'");
    Session s(dir, kStudy);
    s.start(st.code);
    if (st.asked) {
      ASSERT_TRUE(s.rig.runUntil([&] { return s.shows(kAskFirstRow, 14, "Testas nebaigtas."); }, 10));
      s.answer("N");
    }
    s.passBlockText("Praktika.");
    s.waitForBoard();
    EXPECT_EQ(s.g().place.trial, 1);
    EXPECT_EQ(s.g().place.attempt, st.attempt);
    s.rig.closeWindow();
    s.rig.run(1);
  }
  std::vector<Row> rows = readTable(dir / kHistoryFile);
  ASSERT_EQ(rows.size(), 6u);
  for (size_t i = 2; i < rows.size(); ++i) EXPECT_EQ(rows[i]["trial"], "1");
}

// A session that plays some of the plan's blocks alone (a study split over several runs) goes on
// at the first of its boards not finished, and is a first run while none of them has a row.
TEST(StudyResume, ASessionOfSomeBlocksGoesOnAtItsOwnFirstUnfinishedBoard) {
  fs::path dir = directoryWithPictures("some");
  killedInTrialTwo(dir, 2);  // trial 1 (block 1) finished, trial 2 (block 2) cut off
  struct Case {
    int block;
    ResumeChoice choice;
    bool play;
    int firstTrial;  // 1: from the first of its boards
    int firstBoard, attempt;  // the first board it plays, and as which attempt
  };
  const Case cases[] = {
      {2, ResumeChoice::Resume, true, 2, 2, 2},
      {3, ResumeChoice::Resume, true, 1, 5, 1},  // none of its boards played: a first run
      {1, ResumeChoice::Resume, false, 1, 1, 2},  // its one board finished: said, and not played
      {1, ResumeChoice::Restart, true, 1, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.block));
    Session s(dir, kStudy, c.choice);
    RunStart start;
    s.g().study.participant = "P02";
    s.rig.start([&](Game& g) {
      startUp(g);
      start = startOfRun(g, s.protocol, planBoards(s.protocol),
                         [&](const PlannedBoard& b) { return b.block == c.block; });
      g.m.endProgram();
    });
    if (!c.play) {
      s.waitForText(14, kProtocolFinishedText);
      s.answer("x");
    }
    s.rig.run(1);
    ASSERT_TRUE(s.rig.ended());
    EXPECT_EQ(start.play, c.play);
    EXPECT_EQ(start.firstTrial, c.firstTrial);
    EXPECT_EQ(start.attempt(c.firstBoard), c.attempt);
  }
}

// The rule of where a run stands, on rows as the history holds them.
TEST(StudyResume, RunStateFromTheRowsInTheOrderWritten) {
  struct R {
    int trial;
    const char* outcome;
    int attempt = 1;
    const char* participant = "P1";
    const char* sha = "a";
  };
  struct Case {
    const char* name;
    std::vector<R> rows;
    bool played;
    int nextTrial;
    std::map<int, int> nextAttempts;
  };
  const Case cases[] = {
      {"none", {}, false, 1, {{1, 1}}},
      {"others' rows and another protocol's", {{1, "completed", 1, "P2"}, {1, "completed", 1, "P1", "b"}}, false, 1,
       {{1, 1}}},
      {"killed in trial 2", {{1, "completed"}, {2, "interrupted"}}, true, 2, {{1, 2}, {2, 2}, {3, 1}}},
      {"every normal end finishes a trial",
       {{1, "completed"}, {2, "time-limit"}, {3, "ended"}, {4, "next-level"}, {5, "same-level"},
        {6, "from-level-one"}, {7, "start-screen"}},
       true, 8, {}},
      {"the program's ends do not", {{1, "quit"}, {1, "idle", 2}, {1, "closed", 3}, {1, "interrupted", 4}}, true, 1,
       {{1, 5}}},
      {"resumed and finished trial 2", {{1, "completed"}, {2, "closed"}, {2, "completed", 2}, {3, "idle"}}, true, 3,
       {{2, 3}, {3, 2}}},
      {"a start over begins a new run",
       {{1, "completed"}, {2, "completed"}, {3, "closed"}, {1, "completed", 2}, {2, "interrupted", 2}}, true, 2,
       {{1, 3}, {2, 3}, {3, 2}}},
      {"a new run after the end", {{1, "completed"}, {2, "completed"}, {1, "closed", 2}}, true, 1, {{1, 3}}},
      {"a row of the format before attempt counts as attempt 1", {{1, "closed", 0}}, true, 1, {{1, 2}}},
      {"a row past the trial the run stands at is passed over", {{1, "completed"}, {3, "completed"}}, true, 2,
       {{2, 1}, {3, 2}}},
      {"an outcome not known is no finish", {{1, "exploded"}}, true, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunTracker tracker("a", "P1");
    for (const R& r : c.rows) {
      BoardResult b;
      b.trial = r.trial;
      b.outcome = r.outcome;
      b.attempt = r.attempt;
      b.participant = r.participant;
      b.protocolSha256 = r.sha;
      tracker.add(b);
    }
    EXPECT_EQ(tracker.state().played, c.played);
    EXPECT_EQ(tracker.state().nextTrial, c.nextTrial);
    for (auto [trial, attempt] : c.nextAttempts) EXPECT_EQ(tracker.state().nextAttempt(trial), attempt) << trial;
  }
  // Every outcome a row may hold is one or the other, as listed above.
  std::vector<std::string> finished;
  for (const std::string& o : outcomeNames())
    if (finishedOutcome(o)) finished.push_back(o);
  EXPECT_EQ(finished, (std::vector<std::string>{"completed", "ended", "next-level", "same-level", "from-level-one",
                                                "start-screen", "time-limit"}));
}

TEST(StudyResume, TheFieldAndTheOptionTakeAskResumeOrRestart) {
  struct Case {
    std::string value;
    std::optional<ResumeChoice> choice;
  };
  const Case cases[] = {
      {"ask", ResumeChoice::Ask}, {"resume", ResumeChoice::Resume}, {"restart", ResumeChoice::Restart},
      {"yes", std::nullopt},      {"", std::nullopt},               {"Resume", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ProtocolReading r =
        parseProtocol(R"({"study": "s", "resume": ")" + c.value + R"(", "blocks": [{"label": "A"}]})", "s.json");
    EXPECT_EQ(r.protocol.has_value(), c.choice.has_value()) << r.problem;
    if (r.protocol) EXPECT_EQ(r.protocol->resume, *c.choice);
    else EXPECT_NE(r.problem.find("/resume: wants \"ask\", \"resume\" or \"restart\""), std::string::npos) << r.problem;

    Options o = parseOptions({"--protocol", "p.json", "--resume", c.value});
    if (c.choice) EXPECT_EQ(o.resume, c.value);
    else EXPECT_NE(o.problem.find(c.value.empty() ? "--resume needs a value" : "--resume wants ask, resume or restart"),
                   std::string::npos)
        << o.problem;
  }
  EXPECT_EQ(protocolOf(kStudy).resume, ResumeChoice::Ask);
  ProtocolReading wrongType = parseProtocol(R"({"study": "s", "resume": true, "blocks": [{"label": "A"}]})", "s.json");
  EXPECT_NE(wrongType.problem.find("/resume"), std::string::npos) << wrongType.problem;
  // Only with a protocol to play.
  for (std::vector<std::string> args : {std::vector<std::string>{"--resume=resume"},
                                        {"--check-protocol", "p.json", "--resume", "ask"},
                                        {"--replay", "r.zvr", "--resume", "ask"}})
    EXPECT_NE(parseOptions(args).problem.find("--resume goes with --protocol"), std::string::npos) << args[0];
  EXPECT_EQ(parseOptions({"--resume=restart", "--protocol=p.json"}).action, Options::Action::Play);
}

}  // namespace
}  // namespace zv
