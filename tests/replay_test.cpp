// Sessions recorded as they are played headless, then replayed and checked against their records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/host/line_log.h"
#include "platform/host/replay_scratch.h"
#include "results/history.h"
#include "results/pointer_path.h"
#include "session/replay.h"
#include "tests/support/rig.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void clickNumber(Rig& rig, int n) {
  const ButtonRecord& b = rig.game().ButtonTable[n];
  rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
}

// A session with a bit of everything: a wrong press, the hint, the menu, a whole board and its
// graphs, a board left by the level menu, then quit.
struct RecordedSession {
  std::string record;  // its text
  std::string history, presses, boards, path;  // the tables it wrote

  static RecordedSession play(bool record = true) {
    RigOptions options;
    options.seed = 42;
    options.record = record;
    Rig rig(options);
    rig.start();
    rig.run(2);
    rig.key("x");
    rig.run(3);
    for (const char* k : {"N", "A", "1"}) {  // the options page: graphs on, level 1
      rig.key(k);
      rig.run(0.3);
    }
    auto boardShown = [&] { return rig.game().events.inPlay(); };
    EXPECT_TRUE(rig.runUntil(boardShown, 30));
    rig.run(0.5);
    clickNumber(rig, 7);  // wrong
    rig.move(600, 10);
    rig.key("M");
    rig.run(0.5);
    rig.key("P");
    rig.run(0.5);
    std::string letter = rig.game().round.hintKey;
    rig.click(600, 10);
    rig.key(letter);
    rig.run(0.3);
    rig.key(letter);
    rig.run(0.3);
    if (letter == "M") {
      rig.key("\x1b");
      rig.run(0.3);
    }
    for (int n = rig.game().round.foundCount + 1; n <= 100; ++n) {
      rig.move(300, 200 + n % 40);  // a path between the finds
      rig.run(0.05);
      clickNumber(rig, n);
    }
    rig.run(3);
    rig.click(600, 300);  // the first graph, then the second
    rig.run(2);
    rig.key("T");  // on to the next board
    EXPECT_TRUE(rig.runUntil(boardShown, 30));
    rig.run(0.5);
    clickNumber(rig, 1);
    rig.key("M");  // the menu, the level menu, the same level again
    rig.run(0.5);
    rig.key("I");
    rig.run(0.5);
    rig.key("T");
    rig.run(0.5);
    EXPECT_TRUE(rig.runUntil(boardShown, 30));
    rig.run(0.5);
    rig.key("\x1b");  // the quit question, answered yes
    rig.run(1);
    rig.key("t");
    rig.runUntil([&] { return rig.ended(); }, 30);
    EXPECT_TRUE(rig.ended());
    RecordedSession s;
    if (record) s.record = readBytes(rig.recordFile());
    s.history = readBytes(rig.directory() / kHistoryFile);
    s.presses = readBytes(rig.directory() / kPressLogFile);
    s.boards = readBytes(rig.directory() / kBoardFile);
    s.path = readBytes(rig.directory() / "kelias.csv");
    return s;
  }
};

const RecordedSession& session() {
  static const RecordedSession s = RecordedSession::play();
  return s;
}

// A replay in a scratch directory of its own, stocked with the pictures.
struct Replayed {
  ReplayOutcome outcome;
  std::string history, presses, path;
};

Replayed replay(const std::string& record, bool check = true) {
  std::string problem;
  auto scratch = ScratchDirectory::make(problem);
  EXPECT_TRUE(scratch) << problem;
  const fs::path& dir = scratch->path();
  copyPictureFiles({}, dir);
  Replayed r;
  r.outcome = replayRecord(record, "session.zvr", {nullptr, 1, check}, dir);
  r.history = readBytes(dir / kHistoryFile);
  r.presses = readBytes(dir / kPressLogFile);
  r.path = readBytes(dir / "kelias.csv");
  return r;
}

// The record with its `n`-th line of kind `kind` (counted from 1) changed by `change`.
std::string withLine(const std::string& record, const std::string& kind, int n,
                     const std::function<std::string(const std::string&)>& change) {
  std::string out;
  size_t pos = 0;
  int seen = 0;
  bool events = false;
  while (pos < record.size()) {
    size_t end = record.find('\n', pos);
    std::string line = record.substr(pos, end - pos);
    pos = end + 1;
    size_t sp = line.find(' ');
    sp = sp == std::string::npos ? sp : line.find(' ', sp + 1);  // past "<pumps> <ms>"
    if (events && sp != std::string::npos && (line.compare(sp + 1, kind.size() + 1, kind + " ") == 0 ||
                                              line.compare(sp + 1, std::string::npos, kind) == 0) && ++seen == n)
      line = change(line);
    if (!events && kind.size() > 1 && line.rfind(kind + " ", 0) == 0) line = change(line);
    if (line == "events") events = true;
    out += line + "\n";
  }
  return out;
}

// The record with its first line holding `needle` changed by `change`.
std::string withFirst(const std::string& record, const std::string& needle,
                      const std::function<std::string(const std::string&)>& change) {
  size_t at = record.find(needle);
  if (at == std::string::npos) return record;
  size_t start = record.rfind('\n', at) + 1, end = record.find('\n', at);
  return record.substr(0, start) + change(record.substr(start, end - start)) + record.substr(end);
}

TEST(Replay, ARecordedSessionReplaysIdenticallyEveryTime) {
  const RecordedSession& s = session();
  ASSERT_EQ(s.record.rfind("zorvandeliskas-record 3\nversion " ZV_VERSION "\ntables " + std::to_string(kCurrentFormat) + "\n", 0),
            0u);
  int64_t frames = -1;
  for (int i = 0; i < 3; ++i) {
    Replayed r = replay(s.record);
    ASSERT_FALSE(r.outcome.refused) << r.outcome.problem;
    EXPECT_EQ(r.outcome.difference, "") << "replay " << i;
    EXPECT_FALSE(r.outcome.cutShort);
    EXPECT_GT(r.outcome.frames, 100);
    if (frames >= 0) {
      EXPECT_EQ(r.outcome.frames, frames);
    }
    frames = r.outcome.frames;
    // The tables the replay wrote are the session's, byte for byte.
    EXPECT_EQ(r.history, s.history);
    EXPECT_EQ(r.presses, s.presses);
    EXPECT_EQ(r.path, s.path);
  }
  auto rows = std::count(s.history.begin(), s.history.end(), '\n');
  EXPECT_EQ(rows, 4);  // the header and three boards: completed, same-level, quit
}

TEST(Replay, ACheckNamesTheFirstDifference) {
  const RecordedSession& s = session();
  struct Case {
    const char* what;
    std::string record;
    const char* expected;  // in the difference
  };
  const Case cases[] = {
      {"a frame checksum", withLine(s.record, "f", 40, [](const std::string& l) {
         std::string x = l;
         x.back() = x.back() == '0' ? '1' : '0';
         return x;
       }),
       "frame 40 differs"},
      {"a row of the history", withFirst(s.record, " o rezultatai.csv ", [](const std::string& l) {
         std::string x = l;
         x.back() = x.back() == '0' ? '1' : '0';
         return x;
       }),
       "rezultatai.csv, record line"},
      {"a row the replay does not write",
       withFirst(s.record, " o lentos.csv ", [](const std::string& l) { return l + " 01234567"; }),
       "lentos.csv, record line"},
      {"a key the player never pressed",
       withLine(s.record, "k", 2, [](const std::string& l) { return l.substr(0, l.size() - 1) + "3"; }), ""},
      {"a click somewhere else", withLine(s.record, "m", 30, [](const std::string& l) {
         return l.substr(0, l.find(" m ")) + " m 1 1";
       }),
       ""},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.record, s.record) << c.what;
    Replayed r = replay(c.record);
    EXPECT_FALSE(r.outcome.refused) << c.what << ": " << r.outcome.problem;
    EXPECT_NE(r.outcome.difference, "") << c.what;
    EXPECT_NE(r.outcome.difference.find(c.expected), std::string::npos) << c.what << ": " << r.outcome.difference;
  }
}

TEST(Replay, ARecordOfAnotherVersionOrFormatIsRefused) {
  const RecordedSession& s = session();
  struct Case {
    std::string record;
    const char* expected;
  };
  const Case cases[] = {
      {withLine(s.record, "version", 0, [](const std::string&) { return std::string("version 0.0.1"); }),
       "session.zvr: recorded by version 0.0.1 of the program; this is version"},
      {"zorvandeliskas-record 4\n" + s.record.substr(s.record.find('\n') + 1),
       "session.zvr: a record of format 4; this program reads formats 1 to 3"},
      // An input event's time came with format 3.
      {"zorvandeliskas-record 2\n" + withFirst(s.record, " s ", [](const std::string& l) {
         return l + "\n0 0 i 5";
       }).substr(s.record.find('\n') + 1),
       "an input time in a record of format 1 or 2"},
      // The table format its rows were written in: one this program cannot write, none, two.
      {withLine(s.record, "tables", 0, [](const std::string&) { return std::string("tables 9"); }),
       "session.zvr: its rows are of table format 9; this program writes table formats 4 to 7: the record is not "
       "replayed"},
      {withLine(s.record, "tables", 0, [](const std::string&) { return std::string("tables 3"); }),
       "session.zvr: its rows are of table format 3; this program writes table formats 4 to 7"},
      {withLine(s.record, "tables", 0, [](const std::string&) { return std::string("tables x"); }),
       "session.zvr: line 3: a tables line that is not \"tables <format>\""},
      {withLine(s.record, "tables", 0, [](const std::string&) { return std::string("tables 0"); }),
       "session.zvr: line 3: a tables line that is not"},
      {withLine(s.record, "tables", 0, [](const std::string&) { return std::string("tables 5\ntables 5"); }),
       "session.zvr: line 4: a tables line that is not \"tables <format>\", or a second one"},
      {withLine(s.record, "tables", 0, [](const std::string&) { return std::string("kind window"); }),
       "a header without its tables line"},
      // A record of format 1 says nothing of its tables: a line that does is none of its.
      {"zorvandeliskas-record 1\n" + s.record.substr(s.record.find('\n') + 1),
       "session.zvr: line 3: an unknown header line"},
      {"started,level\n", "session.zvr: not a session record of this program"},
      {s.record.substr(0, s.record.find("events\n")), "the record stops before its first event"},
      {withLine(s.record, "t", 5, [](const std::string& l) { return l + "x"; }), "line "},
  };
  for (const Case& c : cases) {
    Replayed r = replay(c.record);
    EXPECT_TRUE(r.outcome.refused);
    EXPECT_NE(r.outcome.problem.find(c.expected), std::string::npos) << r.outcome.problem;
    EXPECT_EQ(r.history, "") << "nothing was played";
  }
}

// A study split over runs (--blocks) is replayed as it was played: its blocks are in the record.
TEST(Replay, TheBlocksARunPlayedAreInItsRecord) {
  for (const std::string blocks : {"2,3", ""}) {
    RecordHeader h;
    h.version = ZV_VERSION;
    h.tables = kCurrentFormat;
    h.protocolFile = "studija.json";
    h.protocolText = "{\"study\": \"s\"}\n";
    h.protocolBlocks = blocks;
    const std::string text = recordHeaderText(h) + "0 0 s 0 0\n";  // and its start
    EXPECT_EQ(text.find("protocol-blocks") != std::string::npos, !blocks.empty()) << text;
    std::string problem;
    auto record = parseRecord(text, problem);
    ASSERT_TRUE(record) << problem;
    EXPECT_EQ(record->header.protocolBlocks, blocks);
    EXPECT_EQ(record->header.protocolText, h.protocolText);
  }
  const RecordedSession& s = session();
  for (const char* bad : {"3,2", "0", "x"}) {
    Replayed r = replay(withLine(s.record, "participant", 0, [&](const std::string& l) { return l + "\nprotocol-blocks " + bad; }));
    EXPECT_TRUE(r.outcome.refused) << bad;
    EXPECT_NE(r.outcome.problem.find("its protocol's blocks"), std::string::npos) << r.outcome.problem;
  }
}

TEST(Replay, TheLanguageARunSpokeIsInItsRecordAndReplayedIn) {
  RecordHeader h;
  h.version = ZV_VERSION;
  h.tables = kCurrentFormat;
  h.language = "en";
  std::string problem;
  auto record = parseRecord(recordHeaderText(h) + "0 0 s 0 0\n", problem);
  ASSERT_TRUE(record) << problem;
  EXPECT_EQ(record->header.language, "en");
  h.language.clear();
  EXPECT_EQ(recordHeaderText(h).find("language"), std::string::npos);  // the default says nothing
  // The session played in the default's words replayed in English shows other menus.
  const RecordedSession& s = session();
  Replayed r = replay(withLine(s.record, "participant", 0, [](const std::string& l) { return l + "\nlanguage en"; }));
  ASSERT_FALSE(r.outcome.refused) << r.outcome.problem;
  EXPECT_NE(r.outcome.difference, "");
}

// What the page's list of saved records shows of each: the participant and the version of its
// header, and its first reading of the date; a record cut short before one has no date.
TEST(Replay, ARecordIsDatedByItsFirstReadingOfTheDate) {
  int records = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZV_SOURCE_DIR) / "tests" / "replays")) {
    if (!entry.is_regular_file()) continue;
    const std::string text = readBytes(entry.path());
    SCOPED_TRACE(entry.path().string());
    std::string problem;
    auto record = parseRecord(text, problem);
    ASSERT_TRUE(record) << problem;
    RecordAbout about = aboutRecord(*record);
    // The first line "<pumps> <ms> u <date>".
    std::istringstream lines(text.substr(text.find("\nevents\n") + 8));
    std::optional<int64_t> first;
    size_t offset = text.find("\nevents\n") + 8, u = 0;
    for (std::string line; !first && std::getline(lines, line); offset += line.size() + 1) {
      std::istringstream words(line);
      std::string pumps, ms, kind;
      int64_t date = 0;
      if (words >> pumps >> ms >> kind >> date && kind == "u") first = date, u = offset;
    }
    ASSERT_TRUE(first);
    EXPECT_EQ(about.dateMs, first);
    const size_t p = text.find("\nparticipant ") + 13;
    EXPECT_EQ(about.participant, text.substr(p, text.find('\n', p) - p));
    EXPECT_EQ(about.version, ZV_VERSION);
    // Cut short just before that reading.
    auto cut = parseRecord(text.substr(0, u), problem);
    ASSERT_TRUE(cut) << problem;
    EXPECT_EQ(aboutRecord(*cut).dateMs, std::nullopt);
    ++records;
  }
  EXPECT_GT(records, 0);
}

// The fixtures recorded before the history's format 5 (record format 1, whose rows are of table
// format 4) and before its format 6 (record format 2, table format 5) replay identically in their
// own format: the scratch tables keep it throughout, so appending to them never rewrites them
// under the current header. (The study's of format 5 ends a board by its time limit: its replay
// shows no notice, as the program that made it showed none.)
TEST(Replay, ARecordOfAnEarlierTableFormatReplaysInIt) {
  struct Kept {
    const char* folder;
    int recordFormat, tables;
  };
  for (const Kept& kept : {Kept{"format4", 1, 4}, Kept{"format5", 2, 5}}) {
    int records = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(ZV_SOURCE_DIR) / "tests" / "replays" / kept.folder)) {
      SCOPED_TRACE(entry.path().string());
      const std::string text = readBytes(entry.path());
      ASSERT_EQ(text.rfind("zorvandeliskas-record " + std::to_string(kept.recordFormat) + "\n", 0), 0u);
      std::string problem;
      auto record = parseRecord(text, problem);
      ASSERT_TRUE(record) << problem;
      EXPECT_EQ(record->header.tables, kept.tables);
      Replayed r = replay(text);
      ASSERT_FALSE(r.outcome.refused) << r.outcome.problem;
      EXPECT_EQ(r.outcome.difference, "");
      ASSERT_FALSE(r.history.empty());
      const std::string header = historyTable().header(kept.tables);
      ASSERT_NE(header, historyHeader());
      EXPECT_EQ(r.history.substr(0, header.size()), header);
      // Every row is one of its format: as many fields as its header, none of the later columns.
      const size_t fields = historyTable().names(kept.tables).size();
      std::istringstream rows(r.history.substr(header.size()));
      int boards = 0;
      for (std::string line; std::getline(rows, line); ++boards) {
        EXPECT_EQ(splitCsv(line.substr(0, line.size() - 1)).size(), fields) << line;
        auto board = parseHistoryRow(line);
        ASSERT_TRUE(board) << line;
        EXPECT_EQ(board->format, kept.tables);
      }
      EXPECT_GT(boards, 0);
      if (!r.presses.empty()) {
        EXPECT_EQ(r.presses.substr(0, pressLogHeader().size()), pressLogTable().header(kept.tables));
      }
      ++records;
    }
    EXPECT_EQ(records, 3) << kept.folder;
  }
}

// A count of input pumps no real record holds is refused with its line before anything is played:
// 2^32 once kept a check busy for minutes, and INT64_MAX wrapped to a negative pump.
TEST(Replay, APumpCountNoRecordHoldsIsRefusedWithItsLine) {
  const RecordedSession& s = session();
  const std::string marked = withLine(s.record, "t", 5, [](const std::string& l) { return "@" + l; });
  const size_t at = marked.find('@');
  ASSERT_NE(at, std::string::npos);
  const auto lineNumber = std::count(marked.begin(), marked.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
  const std::string where = "session.zvr: line " + std::to_string(lineNumber) + ": ";
  const std::string bound = " input pumps; a record has at most 10000000 between two lines";
  struct Case {
    const char* pumps;
    std::string expected;
  };
  const Case cases[] = {
      {"10000001", where + "a count of 10000001" + bound},
      {"4294967296", where + "a count of 4294967296" + bound},
      {"9223372036854775807", where + "a count of 9223372036854775807" + bound},
      {"9223372036854775808", where + "an event line that is not"},
      {"-1", where + "an event line that is not"},
  };
  for (const Case& c : cases) {
    std::string record = withLine(s.record, "t", 5, [&](const std::string& l) { return c.pumps + l.substr(l.find(' ')); });
    Replayed r = replay(record);
    EXPECT_TRUE(r.outcome.refused) << c.pumps;
    EXPECT_EQ(r.outcome.problem.substr(0, c.expected.size()), c.expected) << r.outcome.problem;
    EXPECT_EQ(r.history, "") << "nothing was played";
  }
  // Every line at the bound's edge but one pump under it still reads: the sum of the counts
  // cannot wrap.
  std::string text = "zorvandeliskas-record 1\nversion v\nevents\n0 0 s 0 0\n";
  for (int i = 0; i < 1000; ++i) text += "10000000 " + std::to_string(i) + " t\n";
  std::string problem;
  auto record = parseRecord(text, problem);
  ASSERT_TRUE(record) << problem;
  EXPECT_EQ(record->lines.back().pump, int64_t{10000000} * 1000);
}

// A time no clock reaches (beyond 2^53 ms) is refused with its line: the replay adds the start,
// the clock's offset and the times of the lines, which overflowed at INT64_MAX.
TEST(Replay, ATimeNoClockReachesIsRefusedWithItsLine) {
  const std::string head = "zorvandeliskas-record 1\nversion v\nevents\n";
  const std::string start = "0 0 s 5 0\n";
  const std::string most = "9007199254740992", beyond = "9007199254740993", max = "9223372036854775807";
  struct Case {
    std::string events;
    std::string problem;  // "": read
  };
  const Case cases[] = {
      {"0 0 s " + most + " -" + most + "\n1 " + most + " t\n1 1 c " + most + "\n0 1 u -" + most + "\n0 1 v 1 " + most + "\n", ""},
      {"0 0 s " + max + " 0\n", "line 4: a start time or clock offset beyond 2^53 ms"},
      {"0 0 s 5 -" + beyond + "\n", "line 4: a start time or clock offset beyond 2^53 ms"},
      {start + "1 " + max + " t\n", "line 5: a time of " + max + " ms, beyond 2^53"},
      {start + "1 100 c " + max + "\n", "line 5: a time beyond 2^53 ms"},
      {start + "1 100 u " + beyond + "\n", "line 5: a time beyond 2^53 ms"},
      {start + "1 100 v 0 -" + beyond + "\n", "line 5: a page event that is not"},
  };
  for (const Case& c : cases) {
    std::string problem;
    auto record = parseRecord(head + c.events, problem);
    if (c.problem.empty()) {
      EXPECT_TRUE(record) << c.events << problem;
    } else {
      EXPECT_FALSE(record) << c.events;
      EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << c.events;
    }
  }
}

// What a program killed in a board leaves: the record up to the last line it wrote, the last one
// perhaps half written.
TEST(Replay, ARecordCutShortReplaysUpToItsLastEvent) {
  const RecordedSession& s = session();
  // Cut in the middle of the first board, after the 50th find's click.
  size_t cut = 0;
  for (int i = 0; i < 50; ++i) cut = s.record.find(" b 0\n", cut + 1);
  ASSERT_NE(cut, std::string::npos);
  std::string record = s.record.substr(0, s.record.find('\n', cut) + 1) + "12 m 3";
  Replayed r = replay(record);
  ASSERT_FALSE(r.outcome.refused) << r.outcome.problem;
  EXPECT_TRUE(r.outcome.cutShort);
  EXPECT_EQ(r.outcome.difference, "");
  // The replay closes the board where the record stops: the finds so far are in its row.
  auto row = parseHistoryRow(r.history.substr(r.history.find('\n') + 1));
  ASSERT_TRUE(row) << r.history;
  EXPECT_EQ(row->outcome, "closed");
  EXPECT_GT(row->found, 10);
  EXPECT_LT(row->found, 100);
  EXPECT_EQ(r.presses.substr(0, 200), s.presses.substr(0, 200));
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The other ways a board ends, the page hidden during one, each session replayed identically.
TEST(Replay, EveryWayABoardEndsReplaysIdentically) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // on the board, 0.6 s apart
    double idleSeconds;             // then left alone this long
    bool hide;                      // the page hidden for 5 s first
    const char* outcomes;           // of the history's rows, in order
  };
  const Case cases[] = {
      {"the key K", {"K"}, 0, false, "ended closed "},
      {"Kita lygi", {"M", "K"}, 0, false, "next-level closed "},
      {"Is naujo, Pradinis", {"M", "I", "R"}, 0, false, "from-level-one closed "},
      {"Is naujo, to the start screen", {"M", "I", "V"}, 0, false, "start-screen "},
      {"idle", {}, 330, false, "idle "},
      {"the page hidden", {}, 0, true, "closed "},
  };
  for (const Case& c : cases) {
    RigOptions options;
    options.seed = 9;
    options.record = true;
    Rig rig(options);
    rig.start();
    rig.run(2);
    rig.key("x");
    rig.run(3);
    rig.key("P");
    ASSERT_TRUE(rig.runUntil([&] { return rig.game().events.inPlay(); }, 30)) << c.name;
    rig.run(0.5);
    clickNumber(rig, 1);
    if (c.hide) {
      rig.setPageHidden(true);
      rig.run(5);
      rig.setPageHidden(false);
      rig.run(0.5);
      clickNumber(rig, 2);
    }
    for (const std::string& k : c.keys) {
      rig.key(k);
      rig.run(0.6);
    }
    rig.run(c.idleSeconds + 4);
    if (!rig.ended()) rig.closeWindow();
    ASSERT_TRUE(rig.runUntil([&] { return rig.ended(); }, 30)) << c.name;
    std::string history = readBytes(rig.directory() / kHistoryFile);
    std::string outcomes;
    std::istringstream rows(history.substr(history.find('\n') + 1));
    for (std::string line; std::getline(rows, line);)
      if (auto row = parseHistoryRow(line)) outcomes += row->outcome + " ";
    EXPECT_EQ(outcomes, c.outcomes) << c.name;
    if (c.hide) {
      EXPECT_NE(readBytes(rig.directory() / kPressLogFile).find(",page-hidden,"), std::string::npos);
    }
    Replayed r = replay(readBytes(rig.recordFile()));
    EXPECT_EQ(r.outcome.difference, "") << c.name;
    EXPECT_EQ(r.history, history) << c.name;
    EXPECT_EQ(r.presses, readBytes(rig.directory() / kPressLogFile)) << c.name;
  }
}

// kelias.csv: where each board read the pointer, at most once a frame, with every click's spot.
TEST(PointerPath, HoldsWhereTheBoardReadThePointer) {
  const RecordedSession& s = session();
  ASSERT_EQ(s.path.rfind("participant,session,board,ms,x,y\r\n", 0), 0u);
  struct Row {
    std::string board;
    long long ms;
    int x, y;
  };
  std::vector<Row> rows;
  std::istringstream in(s.path.substr(s.path.find('\n') + 1));
  for (std::string line; std::getline(in, line);) {
    auto f = splitCsv(line);
    ASSERT_EQ(f.size(), 6u) << line;
    rows.push_back({f[2], std::stoll(f[3]), std::stoi(f[4]), std::stoi(f[5])});
  }
  ASSERT_GT(rows.size(), 200u);
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].board != rows[i - 1].board) continue;
    EXPECT_GE(rows[i].ms, rows[i - 1].ms) << i;
    EXPECT_FALSE(rows[i].x == rows[i - 1].x && rows[i].y == rows[i - 1].y) << "a row that did not move, " << i;
    // At most one a frame (the board's first reading aside).
    auto frame = [](long long ms) { return static_cast<long long>(std::floor(ms / kPathFrameMillis)); };
    if (i >= 2 && rows[i - 2].board == rows[i].board) {
      EXPECT_GT(frame(rows[i].ms), frame(rows[i - 1].ms)) << i;
    }
  }
  // Every click of the first board is on its path, at or before the press.
  std::istringstream presses(s.presses.substr(s.presses.find('\n') + 1));
  int clicks = 0;
  for (std::string line; std::getline(presses, line);) {
    auto f = splitCsv(line);
    if (f[3] != "press" || f[11] != "mouse" || f[2] != rows.front().board) continue;
    ++clicks;
    long long ms = std::stoll(f[4]);
    int x = std::stoi(f[6]), y = std::stoi(f[7]);
    bool seen = std::any_of(rows.begin(), rows.end(),
                            [&](const Row& r) { return r.board == f[2] && r.x == x && r.y == y && r.ms <= ms; });
    EXPECT_TRUE(seen) << line;
  }
  EXPECT_GT(clicks, 90);
}

}  // namespace
}  // namespace zv
