// Presses and the pointer's path reach their files as they happen, and a board whose program died
// gets its rows back from its journal at the next start, matched by what they are; a journal
// append cut short is taken back; a board's start is taken when it starts.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/host/files.h"
#include "platform/host/line_reader.h"
#include "platform/host/system_time.h"
#include "results/history.h"
#include "results/pointer_path.h"
#include "results/write_through.h"
#include "session/board_results.h"
#include "tests/support/rig.h"
#include "tests/support/scratch.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

std::vector<std::vector<std::string>> dataRows(const fs::path& file) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(test::readAll(file));
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) rows.push_back(splitCsv(line));
  return rows;
}

bool boardShown(Rig& rig) {
  const ButtonRecord& b = rig.game().ButtonTable[100];
  return rig.game().events.inPlay() && b.x2 > 0 && rig.screen().readPixel(b.x1 + 1, b.y1 + 1) == 15;
}

void toFirstBoard(Rig& rig) {
  rig.start();
  rig.run(2);
  rig.type("x");
  rig.run(3);
  rig.type("P");
  rig.runUntil([&] { return boardShown(rig); }, 10);
}

void clickNumber(Rig& rig, int n) {
  const ButtonRecord& b = rig.game().ButtonTable[static_cast<size_t>(n)];
  rig.click((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
}

// Plays the first board of a game in `dir` as `play` says, then dies as if killed (no destructor,
// no row), in a child process; true when it got there.
template <class Play>
bool diesMidBoard(const fs::path& dir, Play play) {
  pid_t child = ::fork();
  if (child == 0) {
    RigOptions o;
    o.directory = dir;
    Rig rig(o);
    toFirstBoard(rig);
    play(rig);
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(WriteThrough, ABoardWhoseProgramDiedGetsAnInterruptedRowFromItsPresses) {
  fs::path dir = test::freshDir("through", "killed");
  copyPictureFiles({}, dir);
  ASSERT_TRUE(diesMidBoard(dir, [](Rig& rig) {
    for (int n = 1; n <= 5; ++n) clickNumber(rig, n);
    clickNumber(rig, 9);  // a wrong press
    rig.run(1);
  }));

  // Every press is on disk already; the board has no row yet.
  auto presses = dataRows(dir / kPressLogFile);
  ASSERT_EQ(presses.size(), 6u);
  EXPECT_FALSE(fs::exists(dir / kHistoryFile));

  for (int start = 0; start < 2; ++start) {  // a second start adds nothing
    RigOptions o;
    o.directory = dir;
    Rig rig(o);
    rig.start();
    rig.run(2);
  }
  auto rows = dataRows(dir / kHistoryFile);
  ASSERT_EQ(rows.size(), 1u);
  std::string line = test::readAll(dir / kHistoryFile).substr(historyHeader().size());
  auto row = parseHistoryRow(line.substr(0, line.size() - 2), HistoryForm::Current);
  ASSERT_TRUE(row) << line;
  EXPECT_EQ(row->outcome, "interrupted");
  EXPECT_EQ(row->found, 5);
  EXPECT_EQ(row->wrongPresses, 1);
  EXPECT_EQ(row->board, presses[0][2]);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(std::to_string(row->findMillis[n]), presses[n][4]) << "ms_" << n + 1;
  EXPECT_EQ(row->findMillis[5], -1);
  EXPECT_EQ(row->level, 1);
  EXPECT_GT(row->totalSeconds, 0);
  EXPECT_LE(row->started, row->ended);
  EXPECT_EQ(dataRows(dir / kPressLogFile).size(), 6u);
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".zurnalas-")) << "a journal was left";
  fs::remove_all(dir);
}

// What the journal says of the board in play must make a row at any moment, also between its
// build and its clock's start, while the game still holds the last board's finds.
TEST(WriteThrough, TheJournalsBoardLinesMakeRowsAfterABoardWithFinds) {
  Rig rig;
  toFirstBoard(rig);
  for (int n = 1; n <= 3; ++n) clickNumber(rig, n);
  rig.type("K");
  rig.runUntil([&] { return boardShown(rig) && rig.game().level == 2; }, 10);
  std::istringstream journal(test::readAll(rig.directory() / journalName(rig.game().study.session)));
  int boardLines = 0;
  for (std::string line; std::getline(journal, line);) {
    if (!line.starts_with("board,")) continue;
    ++boardLines;
    std::string row = line.substr(line.find(',', 6) + 1);
    row.pop_back();  // the CR
    auto parsed = parseHistoryRow(row, HistoryForm::Current);
    ASSERT_TRUE(parsed) << row;
    EXPECT_EQ(parsed->level, 2);
    EXPECT_EQ(parsed->found, 0);
  }
  EXPECT_EQ(boardLines, 2);  // when built, and when its clock started
}

// The data lines of a table file, each without its CRLF.
std::vector<std::string> dataLines(const fs::path& file) {
  std::vector<std::string> out;
  if (!fs::exists(file)) return out;
  std::istringstream in(test::readAll(file));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> linesOf(const std::string& rows) {
  std::vector<std::string> out;
  std::istringstream in(rows);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

bool journalLeft(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(".zurnalas-")) return true;
  return false;
}

// A board killed while the pointer moved after its last press: every table gets back what the
// game had taken, the path's readings too.
TEST(WriteThrough, ABoardKilledMidPlayKeepsItsPointerPathWithItsOtherRows) {
  fs::path dir = test::freshDir("through", "path");
  copyPictureFiles({}, dir);
  const fs::path expected = dir / "expected-path.txt";
  ASSERT_TRUE(diesMidBoard(dir, [&](Rig& rig) {
    for (int n = 1; n <= 3; ++n) clickNumber(rig, n);
    for (int i = 0; i < 30; ++i) {
      rig.move(40 + 15 * i, 100 + 7 * i);
      rig.run(0.05);
    }
    rig.run(0.2);
    Game& g = rig.game();
    std::ofstream(expected, std::ios::binary)
        << pathRows(g.study, g.study.session + "-" + std::to_string(g.events.boardNumber()),
                    boardResults(g).record().pointerPath);
  }));
  const std::vector<std::string> path = linesOf(test::readAll(expected));
  ASSERT_GE(path.size(), 30u);
  {
    RigOptions o;
    o.directory = dir;
    Rig rig(o);
    rig.start();
    rig.run(2);
  }
  EXPECT_EQ(dataLines(dir / kPathFile), path);
  EXPECT_EQ(dataLines(dir / kPressLogFile).size(), 3u);
  EXPECT_EQ(dataLines(dir / kBoardFile).size(), 100u);
  auto history = dataLines(dir / kHistoryFile);
  ASSERT_EQ(history.size(), 1u);
  auto row = parseHistoryRow(history[0], HistoryForm::Current);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->outcome, "interrupted");
  EXPECT_EQ(row->found, 3);
  EXPECT_FALSE(journalLeft(dir));
  fs::remove_all(dir);
}

// A start waits for another program's lock once a run: the window's start waits before its window
// opens, and the game's start after it only tries, so a directory held longer freezes no window.
TEST(WriteThrough, AStartWaitsForAHeldLockOnceARun) {
  fs::path dir = test::freshDir("through", "held");
  copyPictureFiles({}, dir);
  ASSERT_TRUE(diesMidBoard(dir, [](Rig& rig) {
    for (int n = 1; n <= 3; ++n) clickNumber(rig, n);
    rig.run(1);
  }));
  ASSERT_TRUE(journalLeft(dir));

  std::optional<DirectoryLock> other(std::in_place, dir);  // another game holds the directory
  ASSERT_TRUE(other->locked());
  recoverInterruptedBoards(dir);  // waits, and gives up
  EXPECT_TRUE(journalLeft(dir));
  // The other game lets go a second later: a start that waited again would take the rows then.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    other.reset();
  });
  recoverInterruptedBoards(dir);
  const bool leftAfterTry = journalLeft(dir);
  release.join();
  EXPECT_TRUE(leftAfterTry) << "the second start waited for the lock";
  EXPECT_FALSE(fs::exists(dir / kHistoryFile));
  recoverInterruptedBoards(dir);  // free now: taken at once
  EXPECT_FALSE(journalLeft(dir));
  auto history = dataLines(dir / kHistoryFile);
  ASSERT_EQ(history.size(), 1u);
  auto row = parseHistoryRow(history[0], HistoryForm::Current);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->outcome, "interrupted");
  EXPECT_EQ(row->found, 3);
  fs::remove_all(dir);
}

// While the board is in play its press is in the press log, and the path read before it in the
// path's file, each as the board's end would have written it.
TEST(WriteThrough, APressAndThePathBeforeItAreInTheirFilesBeforeTheBoardEnds) {
  Rig rig;
  toFirstBoard(rig);
  for (int i = 0; i < 10; ++i) {
    rig.move(50 + 20 * i, 60 + 10 * i);
    rig.run(0.05);
  }
  clickNumber(rig, 1);
  rig.run(0.3);
  Game& g = rig.game();
  const BoardRecord& record = boardResults(g).record();
  ASSERT_TRUE(g.events.inPlay());
  ASSERT_EQ(record.pressLog.size(), 1u);
  const std::string board = g.study.session + "-" + std::to_string(g.events.boardNumber());
  EXPECT_EQ(dataLines(rig.directory() / kPressLogFile), linesOf(pressLogRow(g.study, board, record.pressLog[0])));
  auto written = dataLines(rig.directory() / kPathFile);
  auto whole = linesOf(pathRows(g.study, board, record.pointerPath));
  ASSERT_GE(written.size(), 10u);
  ASSERT_LE(written.size(), whole.size());
  EXPECT_TRUE(std::equal(written.begin(), written.end(), whole.begin()));
  EXPECT_FALSE(fs::exists(rig.directory() / kHistoryFile));
  // At its end the rest follows, nothing twice.
  rig.type("K");
  rig.run(1);
  auto after = dataLines(rig.directory() / kPathFile);
  EXPECT_EQ(std::set<std::string>(after.begin(), after.end()).size(), after.size());
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), after.begin()));
}

// ---- The journal on its own ---------------------------------------------------------------------

const StudyContext kStudy{"P1", "feedc0de", ""};
const std::string kBoard = "feedc0de-1";

std::string skeletonOf(const std::string& board) {
  BoardResult r;
  r.started = "2026-01-05T10:00:00+01:00";
  r.level = 1;
  r.layout = "split";
  r.participant = kStudy.participant;
  r.session = kStudy.session;
  r.board = board;
  r.outcome = "interrupted";
  r.found = 0;
  r.findMillis.fill(-1);
  r.version = "0.1.0";
  r.backend = "window";
  r.display = "scale 2";
  return historyRow(r);
}

// The n-th press of a board: a find of n.
std::string pressRow(int n, const std::string& board = kBoard) {
  PressRecord p;
  p.event = "press";
  p.ms = 1000.0 * n;
  p.x = 100 + n;
  p.y = 200;
  p.under = std::to_string(n);
  p.sought = n;
  p.result = "found";
  p.device = "mouse";
  p.clock = static_cast<float>(n);
  return pressLogRow(kStudy, board, p);
}

std::string pathLine(int n, const std::string& board = kBoard) { return pathRow(kStudy, board, 17.0 * n, n, 2 * n); }

std::optional<BoardResult> onlyBoardRow(const fs::path& dir) {
  auto history = dataLines(dir / kHistoryFile);
  if (history.size() != 1) return std::nullopt;
  return parseHistoryRow(history[0], HistoryForm::Current);
}

// A full disk cuts a journal append: the cut is taken back, what it held goes in with the next
// append once there is room, and recovery keeps every whole row (none glued to a cut one).
TEST(WriteThrough, AJournalAppendCutByAFullDiskIsTakenBackAndNothingIsGluedToIt) {
  struct Case {
    const char* what;
    bool roomAgain;  // the disk has room again before the program dies
    int finds;       // what the press log holds after recovery
  };
  const Case cases[] = {{"room again", true, 8}, {"full to the end", false, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path dir = test::freshDir("through", "torn");
    std::optional<DirectoryLock> other(std::in_place, dir);  // another game holds the tables: the rows wait
    ASSERT_TRUE(other->locked());
    pid_t child = ::fork();
    if (child == 0) {
      if (!std::freopen("/dev/null", "w", stderr)) std::_Exit(3);
      ::signal(SIGXFSZ, SIG_IGN);
      {
        ResultsWriter w(dir, kStudy.session);
        w.boardStarted(skeletonOf(kBoard), 1767603600);
        for (int n = 1; n <= 5; ++n) w.add(kPressLogFile, pressLogHeader(), pressRow(n));
        off_t size = static_cast<off_t>(fs::file_size(dir / journalName(kStudy.session)));
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        rlimit full = limit;
        full.rlim_cur = static_cast<rlim_t>(size + 40);  // room for part of the next line
        ::setrlimit(RLIMIT_FSIZE, &full);
        w.add(kPressLogFile, pressLogHeader(), pressRow(6));
        w.add(kPressLogFile, pressLogHeader(), pressRow(7));
        if (fs::file_size(dir / journalName(kStudy.session)) != static_cast<uintmax_t>(size)) std::_Exit(4);
        if (c.roomAgain) {
          ::setrlimit(RLIMIT_FSIZE, &limit);
          w.add(kPressLogFile, pressLogHeader(), pressRow(8));
        }
        std::_Exit(0);  // killed: the writer never ends
      }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // Every line of the journal is whole and names what it is.
    for (const std::string& line : linesOf(test::readAll(dir / journalName(kStudy.session))))
      EXPECT_TRUE(line.starts_with("board,") || line.starts_with(std::string(kPressLogFile) + ",")) << line;
    other.reset();  // the other game is gone
    std::vector<std::string> problems;
    EXPECT_EQ(recoverLeftBoards(dir, problems), 1);
    EXPECT_TRUE(problems.empty());
    std::vector<std::string> expected;
    for (int n = 1; n <= c.finds; ++n) expected.push_back(linesOf(pressRow(n))[0]);
    EXPECT_EQ(dataLines(dir / kPressLogFile), expected);
    auto row = onlyBoardRow(dir);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->found, c.finds);
    EXPECT_FALSE(journalLeft(dir));
    fs::remove_all(dir);
  }
}

// The files and the journal hold some of the same rows, not in the same order nor as many: what
// the files lack goes in, nothing twice, and the interrupted row counts every press the board has.
TEST(WriteThrough, RecoveryMatchesRowsByWhatTheyAreNotByHowMany) {
  fs::path dir = test::freshDir("through", "identity");
  auto rows = [](std::initializer_list<int> ns, std::string (*make)(int, const std::string&)) {
    std::string out;
    for (int n : ns) out += make(n, kBoard);
    return out;
  };
  // Presses 1-3 and 6-7 reached the press log (another program's rows between them); 4 and 5 did
  // not; the journal lost 6 and 7 and holds the rest. The path likewise.
  const std::string stranger = pressRow(1, "0ther-1");
  std::ofstream(dir / kPressLogFile, std::ios::binary)
      << pressLogHeader() << rows({1, 2, 3}, pressRow) << stranger << rows({6, 7}, pressRow);
  std::ofstream(dir / kPathFile, std::ios::binary) << pathHeader() << rows({1, 2, 5}, pathLine);
  std::string journal = "board,1767603600.000," + skeletonOf(kBoard);
  for (int n : {1, 2, 3, 4, 5, 8}) journal += std::string(kPressLogFile) + "," + pressRow(n);
  for (int n : {1, 2, 3, 4, 5, 6}) journal += std::string(kPathFile) + "," + pathLine(n);
  journal += std::string(kPressLogFile) + ",not,a,row\r\n";                  // damage: skipped
  journal += std::string("kelias.csv,") + pathLine(7).substr(0, 20) + "\r\n";  // a cut row: skipped
  std::ofstream(dir / journalName("feedc0de"), std::ios::binary) << journal;

  std::vector<std::string> problems;
  EXPECT_EQ(recoverLeftBoards(dir, problems), 1);
  EXPECT_TRUE(problems.empty());
  auto expect = [](std::string text) { return linesOf(text); };
  EXPECT_EQ(dataLines(dir / kPressLogFile),
            expect(rows({1, 2, 3}, pressRow) + stranger + rows({6, 7}, pressRow) + rows({4, 5, 8}, pressRow)));
  EXPECT_EQ(dataLines(dir / kPathFile), expect(rows({1, 2, 5, 3, 4, 6}, pathLine)));
  auto row = onlyBoardRow(dir);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->outcome, "interrupted");
  EXPECT_EQ(row->found, 8);
  EXPECT_EQ(row->findMillis[5], 6000);
  EXPECT_EQ(row->findMillis[7], 8000);
  EXPECT_FALSE(journalLeft(dir));
  // Once more: nothing left to do.
  EXPECT_EQ(recoverLeftBoards(dir, problems), 0);
  fs::remove_all(dir);
}

// A journal that cannot be made is said at once, and only once; the board's row is in the history
// from its start, so that a program killed during it leaves one, and its own row, when it ends,
// is the one read.
TEST(WriteThrough, ABoardWhoseJournalCannotBeMadeHasItsRowFromItsStart) {
  fs::path dir = test::freshDir("through", "nojournal");
  fs::create_directories(dir / (journalName(kStudy.session) + ".new") / "x");  // in the way of its making
  auto boards = [&] {
    std::vector<BoardResult> out;
    readHistoryFile(dir / kHistoryFile, [&](BoardResult&& b) { out.push_back(std::move(b)); });
    return out;
  };
  testing::internal::CaptureStderr();
  {
    ResultsWriter w(dir, kStudy.session);
    w.boardStarted(skeletonOf(kBoard), 1767603600);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("zorvandeliskas: warning: cannot make the journal"), std::string::npos) << said;
    // Killed now, the board would have this row.
    EXPECT_EQ(dataLines(dir / kHistoryFile), linesOf(skeletonOf(kBoard)));
    testing::internal::CaptureStderr();
    w.boardStarted(skeletonOf(kBoard), 1767603601);  // its clock starts: no second row
    for (int n = 1; n <= 3; ++n) {
      w.add(kPressLogFile, pressLogHeader(), pressRow(n));
      w.flush();
    }
    EXPECT_EQ(dataLines(dir / kPressLogFile).size(), 3u);
    ASSERT_EQ(boards().size(), 1u);
    EXPECT_EQ(boards()[0].outcome, "interrupted");
    BoardResult ended = *parseHistoryRow(skeletonOf(kBoard));
    ended.outcome = "ended";
    ended.found = 3;
    for (int n = 0; n < 3; ++n) ended.findMillis[n] = 1000 * (n + 1);
    ended.ended = "2026-01-05T10:01:00+01:00";
    w.add(kHistoryFile, historyHeader(), historyRow(ended));
    w.boardEnded();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(dataLines(dir / kHistoryFile).size(), 2u);
  auto read = boards();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].outcome, "ended");
  EXPECT_EQ(read[0].found, 3);
  fs::remove_all(dir);
}

// A board that got its row at its start, the journal working again later: recovery gives it the
// interrupted row its presses make, which is the one read.
TEST(WriteThrough, ABoardWithOnlyItsRowFromItsStartGetsItsInterruptedRow) {
  fs::path dir = test::freshDir("through", "placeholder");
  std::ofstream(dir / kHistoryFile, std::ios::binary) << historyHeader() << skeletonOf(kBoard);
  std::ofstream(dir / kPressLogFile, std::ios::binary) << pressLogHeader() << pressRow(1) << pressRow(2);
  std::ofstream(dir / journalName(kStudy.session), std::ios::binary)
      << "board,1767603600.000," << skeletonOf(kBoard) << kPressLogFile << "," << pressRow(3);
  std::vector<std::string> problems;
  EXPECT_EQ(recoverLeftBoards(dir, problems), 1);
  EXPECT_EQ(dataLines(dir / kHistoryFile).size(), 2u);
  std::vector<BoardResult> boards;
  readHistoryFile(dir / kHistoryFile, [&](BoardResult&& b) { boards.push_back(std::move(b)); });
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(boards[0].found, 3);
  EXPECT_FALSE(boards[0].ended.empty());
  fs::remove_all(dir);
}

// The row a board got at its start gives way to its own row only: a board of another session
// between them, or a placeholder whose board never ended, is read as it is, in its place.
TEST(WriteThrough, ABoardsRowFromItsStartGivesWayToItsOwnRowOnly) {
  auto placeholder = [](const std::string& session, int n) {
    BoardResult r = *parseHistoryRow(skeletonOf(kBoard));
    r.session = session;
    r.board = session + "-" + std::to_string(n);
    return r;
  };
  auto ended = [&](const std::string& session, int n) {
    BoardResult r = placeholder(session, n);
    r.outcome = "ended";
    r.ended = "2026-01-05T10:01:00+01:00";
    return r;
  };
  const std::string text = historyHeader() + historyRow(placeholder("a", 1)) + historyRow(ended("b", 1)) +
                           historyRow(ended("a", 1)) + historyRow(placeholder("a", 2)) + historyRow(ended("a", 3)) +
                           historyRow(placeholder("c", 1));
  TextLines lines(text);
  std::vector<std::string> read;
  readHistory(lines, [&](BoardResult&& b) { read.push_back(b.board + " " + b.outcome); });
  EXPECT_EQ(read, (std::vector<std::string>{"b-1 ended", "a-1 ended", "a-2 interrupted", "a-3 ended",
                                            "c-1 interrupted"}));
}

// What a killed rewrite of the history left is removed at the next start: only files named as
// that rewrite names them, and never one of the program that starts.
TEST(WriteThrough, ACopyLeftByAKilledRewriteIsRemovedAtTheNextStart) {
  fs::path dir = test::freshDir("through", "litter");
  std::ofstream(dir / kHistoryFile, std::ios::binary) << historyHeader();
  const std::string own = "." + std::string(kHistoryFile) + "." + std::to_string(::getpid()) + ".0.tmp";
  const std::vector<std::string> left = {"." + std::string(kHistoryFile) + ".999999999.0.tmp",
                                         "." + std::string(kHistoryFile) + ".12.3.tmp"};
  const std::vector<std::string> kept = {own,
                                         "." + std::string(kHistoryFile) + ".12.tmp",
                                         "." + std::string(kHistoryFile) + ".x1.0.tmp",
                                         ".rezultatai.html.12.0.tmp",
                                         "rezultatai.csv.12.0.tmp",
                                         "." + std::string(kPressLogFile) + ".12.0.tmp"};
  for (const auto& name : left) std::ofstream(dir / name) << "a copy";
  for (const auto& name : kept) std::ofstream(dir / name) << "kept";
  fs::create_symlink(dir / kHistoryFile, dir / ("." + std::string(kHistoryFile) + ".13.0.tmp"));
  std::vector<std::string> problems;
  recoverLeftBoards(dir, problems);
  EXPECT_TRUE(problems.empty());
  for (const auto& name : left) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_TRUE(fs::is_symlink(dir / ("." + std::string(kHistoryFile) + ".13.0.tmp")));
  EXPECT_EQ(test::readAll(dir / kHistoryFile), historyHeader());
  fs::remove_all(dir);
}

// Seconds since 1970 of a row's "2026-01-05T10:00:00+01:00".
long long rowSeconds(const std::string& cell) {
  std::tm t{};
  int offH = 0, offM = 0;
  char sign = '+';
  EXPECT_EQ(std::sscanf(cell.c_str(), "%d-%d-%dT%d:%d:%d%c%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                        &t.tm_min, &t.tm_sec, &sign, &offH, &offM),
            9)
      << cell;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  const long long offset = (sign == '-' ? -1 : 1) * (offH * 3600LL + offM * 60LL);
  return static_cast<long long>(timegm(&t)) - offset;
}

// The monotonic clock when the board ended, as the results saw it.
struct EndTime : BoardListener {
  explicit EndTime(HeadlessBackend& b) : backend(b) {}
  void boardEnded(const BoardEnded&) override { at = backend.monotonicSeconds(); }
  HeadlessBackend& backend;
  double at = -1;
};

// A wall clock set back or on during a board moves neither its start nor its end: the end is the
// start and the board's time on the monotonic clock, so it is never before the start.
TEST(WriteThrough, TheBoardsTimesAreItsStartAndItsDurationWhateverTheWallClockDoes) {
  for (double shift : {-3600.0, -2 * 3600.0, 3600.0}) {
    SCOPED_TRACE(shift);
    Rig rig;
    EndTime end(rig.backend());
    rig.game().events.listen(end);
    toFirstBoard(rig);
    const BoardTimer timer = rig.game().events.timer();
    clickNumber(rig, 1);
    rig.run(7.4);
    rig.backend().shiftWallClock(shift);  // in the middle of the board
    clickNumber(rig, 2);
    rig.run(3.3);
    rig.type("K");
    rig.run(1);
    auto rows = dataRows(rig.directory() / kHistoryFile);
    ASSERT_EQ(rows.size(), 1u);
    const size_t ended = historyTable().index("ended");
    ASSERT_GT(end.at, timer.startMonotonic);
    const double lasted = end.at - timer.startMonotonic;
    EXPECT_EQ(rows[0][0], isoLocalTime(timer.startUnix));
    EXPECT_EQ(rows[0][ended], isoLocalTime(timer.startUnix + lasted));
    // Whole seconds in the row: its end is its start and its duration, cut to the second.
    const long long between = rowSeconds(rows[0][ended]) - rowSeconds(rows[0][0]);
    EXPECT_GE(between, 0);
    EXPECT_NEAR(static_cast<double>(between), lasted, 1.0);
  }
}

}  // namespace
}  // namespace zv
