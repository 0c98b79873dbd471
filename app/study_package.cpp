/*
 * Builds the contents of a study package in memory and writes them as a zip. The planned
 * rectangles come from laying out each seeded board in a throwaway headless machine; the same
 * routine feeds the CSV plan and checks the boards built during the reference session. That
 * session runs the game on a headless backend whose pump hook is a scripted player, and its record
 * and tables come back as byte strings. A caller plays the session, looks at its problem text,
 * gathers the package files and then writes the zip. Failures travel as text, except that planning
 * throws when it gets no scratch directory.
 */
#include "app/study_package.h"

#include <zip.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "board/board.h"
#include "platform/backends/headless/headless.h"
#include "platform/host/files.h"
#include "platform/host/line_log.h"
#include "platform/host/replay_scratch.h"
#include "platform/pc/machine.h"
#include "platform/pc/recorder.h"
#include "results/tables.h"
#include "session/board_results.h"
#include "session/program.h"
#include "session/replay.h"
#include "session/study_run.h"
#include "state/game.h"

#ifndef ZV_VERSION
#define ZV_VERSION "unknown"
#endif

namespace zv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kReferenceParticipant = "reference";
constexpr double kPressEvery = 0.5;    // s from one number's press to the next
constexpr double kHeldFor = 0.05;      // s a press is held
constexpr double kScreenEvery = 1.0;   // s before a screen between boards is passed
constexpr double kMostSecondsPerBoard = 600;

struct PlannedRect {
  int x1, y1, x2, y2;
};

// The rectangles a seeded board will have: the board builder's, from its seed, without playing.
std::vector<PlannedRect> plannedRectangles(const PlannedBoard& b, const fs::path& directory) {
  HeadlessBackend backend;
  Machine machine(backend, {directory, std::nullopt});
  Game g(machine);
  g.level = static_cast<int16_t>(b.level);
  g.layoutMode = b.spiral ? 1 : 0;
  // The seed is dereferenced unchecked, so callers must first rule out a board without one.
  machine.startBoardSequence(*b.seed);  // as a protocol's board starts
  layOutButtons(g);
  std::vector<PlannedRect> out;
  for (int n = kFirstNumber; n <= kLastNumber; ++n) {
    // ButtonTable is indexed by the number itself, while the returned vector starts at 0: number n
    // ends up at n - kFirstNumber.
    const ButtonRecord& r = g.ButtonTable[static_cast<size_t>(n)];
    out.push_back({r.x1, r.y1, r.x2, r.y2});
  }
  return out;
}

// "%g" drops trailing zeros, so 600.0 gives "600" and 0.5 gives "0.5".
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Plays the protocol as a person who passes every screen and presses the numbers in order would,
// at fixed times: called at every pump of the headless backend.
class ScriptedPlayer {
 public:
  // The backend and the protocol are kept by reference and must outlive the player; the scratch
  // path is copied.
  ScriptedPlayer(HeadlessBackend& backend, const Protocol& protocol, uint64_t boards, const fs::path& scratch)
      : backend_(backend), protocol_(protocol), boards_(boards), scratch_(scratch) {}
  // Must be called before the first pump that reaches the player's turn, since operator()
  // dereferences game_ without a test.
  void play(Game& game) { game_ = &game; }
  const std::string& problem() const { return problem_; }

  // Does at most one thing a call, then sets the time of the next through after(). The result is
  // true when input was given and false when the call only waited.
  bool operator()(InputSink& sink) {
    const double now = backend_.now();
    // A pump can come before the next action is due; the deadline is set again and nothing else
    // changes.
    if (now < next_) {
      backend_.setDeadline(next_);
      return false;
    }
    Game& g = *game_;
    // A held button is released before the state of the game is looked at, so a press that ends
    // the board still gets its release.
    if (held_) {
      sink.buttonsChanged(0);
      held_ = false;
      return after(now, kPressEvery - kHeldFor);
    }
    if (g.events.inPlay()) {
      const ButtonRecord& last = g.ButtonTable[kLastNumber];
      // The pixel just inside the last number's corner stands for the whole board: until it has
      // colour 15 the player looks again every 0.1 s and neither checks nor presses anything.
      if (g.m.screen().readPixel(last.x1 + 1, last.y1 + 1) != 15) return after(now, 0.1, false);  // being built
      checkAgainstPlan(g);
      // The target comes from the game's own count, not from a counter here: with 41 found, 42 is
      // pressed, and a press that did not count is simply made again.
      const int n = g.round.foundCount + 1;
      // Every number is found but the board is still in play, so there is no button to press and
      // the player waits.
      if (n > kLastNumber) return after(now, 0.1, false);
      const ButtonRecord& b = g.ButtonTable[static_cast<size_t>(n)];
      sink.pointerMoved((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
      sink.buttonsChanged(1);
      held_ = true;
      return after(now, kHeldFor);
    }
    // A screen before, between or after the boards: a space passes it. Once every board was
    // played and the last words passed, a protocol that goes on to the start screen is closed.
    if (static_cast<uint64_t>(g.events.boardNumber()) >= boards_ && passedAfterLast_++ >= 1) sink.quitRequested();
    else sink.keyPressed(" ");
    return after(now, kScreenEvery);
  }

 private:
  // Every action is timed from the moment of this call, not from the earlier due time. The
  // deadline is set along with next_ so that the backend knows when the player wants its next
  // turn.
  bool after(double now, double seconds, bool gave = true) {
    next_ = now + seconds;
    backend_.setDeadline(next_);
    return gave;
  }

  // The board as built is the plan's: a difference would make the plan a false promise.
  void checkAgainstPlan(Game& g) {
    const int board = g.events.boardNumber();
    // Called on each turn during a board, but the comparison is made once per board. After the
    // first mismatch no more are made, so the first problem is the one reported.
    if (board == checked_ || !problem_.empty()) return;
    checked_ = board;
    int trial = 0;
    for (const PlannedBoard& b : planBoards(protocol_)) {
      // Boards count from 1, so board 3 is matched with the third entry of the plan.
      if (++trial != board) continue;
      if (!b.seed) return;
      std::vector<PlannedRect> plan = plannedRectangles(b, scratch_);
      for (int n = kFirstNumber; n <= kLastNumber; ++n) {
        const ButtonRecord& r = g.ButtonTable[static_cast<size_t>(n)];
        const PlannedRect& p = plan[static_cast<size_t>(n - kFirstNumber)];
        if (r.x1 != p.x1 || r.y1 != p.y1 || r.x2 != p.x2 || r.y2 != p.y2) {
          problem_ = "board " + std::to_string(board) + ": number " + std::to_string(n) +
                     " was built where the plan does not put it";
          return;
        }
      }
      return;
    }
  }

  HeadlessBackend& backend_;
  const Protocol& protocol_;
  uint64_t boards_;
  fs::path scratch_;
  Game* game_ = nullptr;
  // On the backend's clock; 0 lets the first call act without a wait.
  double next_ = 0;
  bool held_ = false;
  int checked_ = 0;
  int passedAfterLast_ = 0;
  std::string problem_;
};

std::string fileNameOf(const Protocol& protocol) {
  // Only the last part of the path is kept, so no directory of this host gets into the package:
  // "studies/a.json" gives "a.json". The fallback covers a path with no file name.
  std::string name = fs::path(protocol.file).filename().string();
  return name.empty() ? "protokolas.json" : name;
}

}  // namespace

// sourceRevision() is written by the build (cmake/revision.cmake).

std::string boardPlanCsv(const Protocol& protocol) {
  std::string out = csvRow({"trial", "block", "label", "level", "layout", "seed", "practice", "hint", "graphs",
                            "time_limit_s", "number", "x1", "y1", "x2", "y2", "note"});
  std::string problem;
  std::optional<ScratchDirectory> scratch = ScratchDirectory::make(problem);
  if (!scratch) throw std::runtime_error(problem);
  for (const PlannedBoard& b : planBoards(protocol)) {
    // These ten columns are the same in every row of a board. Both kinds of row below add six
    // more, which must keep matching the sixteen names in the header.
    std::vector<std::string> head = {std::to_string(b.trial), std::to_string(b.block), b.label,
                                     std::to_string(b.level), b.spiral ? "spiral" : "split",
                                     b.seed ? std::to_string(*b.seed) : "", b.practice ? "1" : "0", b.hint ? "1" : "0",
                                     b.graphs ? "1" : "0", b.timeLimitSeconds ? number(*b.timeLimitSeconds) : ""};
    if (!b.seed) {
      std::vector<std::string> row = head;
      row.insert(row.end(), {"", "", "", "", "", "no seed: its board is drawn when it is played, so it cannot be planned"});
      out += csvRow(row);
      continue;
    }
    std::vector<PlannedRect> rects = plannedRectangles(b, scratch->path());
    for (size_t i = 0; i < rects.size(); ++i) {
      std::vector<std::string> row = head;
      row.insert(row.end(), {std::to_string(i + 1), std::to_string(rects[i].x1), std::to_string(rects[i].y1),
                             std::to_string(rects[i].x2), std::to_string(rects[i].y2), ""});
      out += csvRow(row);
    }
  }
  return out;
}

ReferenceSession playReferenceSession(const Protocol& protocol, const std::optional<fs::path>& pictures) {
  ReferenceSession out;
  const uint64_t boards = planBoards(protocol).size();
  // Refused before anything is created or played: 1000 boards pass, 1001 do not.
  if (boards > kMostPackagedBoards) {
    out.problem = protocol.file + ": plans " + std::to_string(boards) + " boards; a study package plays at most " +
                  std::to_string(kMostPackagedBoards);
    return out;
  }
  std::string problem;
  std::optional<ScratchDirectory> scratch = makeReplayDirectory(pictures, problem);
  if (!scratch) {
    out.problem = problem;
    return out;
  }
  const fs::path dir = scratch->path();
  // A session id of the protocol's own, so that the same protocol gives the same record.
  StudyContext study;
  study.participant = kReferenceParticipant;
  study.session = protocol.sha256.substr(0, 32);
  RecordHeader header;
  header.version = ZV_VERSION;
  header.tables = kCurrentFormat;
  header.kind = "headless";
  header.session = study.session;
  header.participant = study.participant;
  header.protocolFile = fileNameOf(protocol);
  header.protocolText = protocol.bytes;
  out.recordName = recordFileName(study.session);
  HeadlessBackend backend;
  // One share more than there are boards leaves time for the screens around them, and a limit
  // above zero when there are none: 3 boards get 600 * 4 = 2400 s.
  backend.setTimeLimit(backend.now() + kMostSecondsPerBoard * static_cast<double>(boards + 1));
  ScriptedPlayer player(backend, protocol, boards, dir);
  // The hook refers to the local player, so the backend must not be pumped after this function's
  // locals are gone.
  backend.setPumpHook([&player](InputSink& sink) { return player(sink); });
  int code = 0;
  {
    // The log and the recorder live in this inner block, so both are destroyed before the files
    // are read back below.
    LineLog log(dir / out.recordName);
    if (!log.isOpen()) {
      out.problem = (dir / out.recordName).string() + ": " + log.problem();
      return out;
    }
    RecordingBackend recorder(backend, log, header);
    recorder.syncWithRowsOf(kHistoryFile);
    try {
      // As playProgram plays a protocol, but for the player's sight of the game.
      Machine machine(recorder, {dir, std::nullopt});
      Game game(machine);
      game.study = study;
      boardResults(game, kCurrentFormat);
      player.play(game);
      code = playGame(game, [&protocol](Game& g) { runStudy(g, protocol); });
    } catch (const HeadlessTimeout&) {
      out.problem = protocol.file + ": the reference session did not end in its time (" +
                    number(kMostSecondsPerBoard) + " s a board)";
      return out;
    }
    // The status goes to the recorder even when it is not 0; only afterwards is it judged.
    recorder.finish(code);
  }
  // Looked at before the status, so a board that differs from its plan is named even if the
  // session also ended badly.
  if (!player.problem().empty()) {
    out.problem = protocol.file + ": " + player.problem();
    return out;
  }
  if (code != 0) {
    out.problem = protocol.file + ": the reference session ended with status " + std::to_string(code);
    return out;
  }
  GameFiles files(dir);
  for (const std::string& name : {out.recordName, std::string(kHistoryFile), std::string(kPressLogFile),
                                  std::string(kBoardFile), std::string(kPathFile)}) {
    // A table the session did not write is left out and is no failure.
    if (!files.exists(name)) continue;
    std::string text;
    // The limit is 2^28 bytes (256 MiB) a file. A failure here leaves the files already read in
    // the result, so callers must go by the problem text, not by whether files is empty.
    if (!readFileAtMost(files.resolve(name), size_t{1} << 28, text, problem)) {
      out.problem = name + ": " + problem;
      return out;
    }
    out.files[name] = std::move(text);
  }
  return out;
}

// Does not look at reference.problem; the caller has to do that first. An exception from
// boardPlanCsv passes through.
std::map<std::string, std::string> studyPackageFiles(const Protocol& protocol, const ReferenceSession& reference) {
  const std::string name = fileNameOf(protocol);
  std::map<std::string, std::string> files;
  files["protocol/" + name] = protocol.bytes;
  // The digest, two spaces and the name form a line sha256sum can check; the path is relative, so
  // the check is run from the package's top directory.
  files["protocol.sha256"] = protocol.sha256 + "  protocol/" + name + "\n";
  files["version.txt"] = std::string("zorvandeliskas ") + ZV_VERSION + "\nsource revision " + sourceRevision() +
                         "\ntable format " + std::to_string(kCurrentFormat) + "\nrecord format " +
                         std::to_string(kRecordFormat) + "\n";
  files["plan.csv"] = boardPlanCsv(protocol);
  for (const auto& [file, bytes] : reference.files) files["reference/" + file] = bytes;
  files["README.txt"] =
      "Study package of " + protocol.study + ", made by zorvandeliskas " + ZV_VERSION + " (source revision " +
      sourceRevision() +
      ").\n\n"
      "protocol/" + name + "  the study's protocol\n"
      "protocol.sha256    its sha256 (check: sha256sum -c protocol.sha256)\n"
      "version.txt        the program's version and source revision, its table and record formats\n"
      "plan.csv           every board in the order played: trial, block, level, layout, seed, and the\n"
      "                   rectangle (x1 y1 x2 y2 on the 640x480 screen) of each number 1 to 100, computed\n"
      "                   from the board's seed without playing; a board without a seed is drawn when\n"
      "                   played and cannot be planned (its row says so)\n"
      "reference/         a session of the protocol played headless by a scripted player (every screen\n"
      "                   passed with a space after 1 s, the numbers pressed in order 0.5 s apart):\n"
      "                   its record " + reference.recordName + " and the tables it wrote\n\n"
      "Anyone can re-check it with the same version of the program:\n"
      "  zorvandeliskas --check-protocol protocol/" + name + "\n"
      "      prints the plan of every board\n"
      "  zorvandeliskas --replay reference/" + reference.recordName + " --check --dir reference\n"
      "      replays the reference session: identical, every frame and row, and its tables unchanged\n";
  return files;
}

std::string writeZip(const fs::path& file, const std::map<std::string, std::string>& files) {
  // The zip is built beside its target and renamed at the end, so a failure while writing leaves
  // an earlier file of that name as it was.
  const fs::path temporary = file.string() + ".part";
  std::error_code ec;
  fs::remove(temporary, ec);
  int error = 0;
  zip_t* zip = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) {
    // With no archive open there is nothing for zip_strerror to ask, so the bare code is turned
    // into a message through a zip_error_t of its own.
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    std::string problem = file.string() + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
    return problem;
  }
  auto failed = [&](const std::string& what) {
    // The message is copied before zip_discard, which frees the archive the text belongs to.
    std::string problem = file.string() + ": " + what + ": " + zip_strerror(zip);
    zip_discard(zip);
    fs::remove(temporary, ec);
    return problem;
  };
  for (const auto& [name, bytes] : files) {
    // The last argument, 0, leaves the buffer with the caller. libzip reads it only at zip_close,
    // so `files` must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    if (!source) return failed(name);
    zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive takes over the source only when the add succeeds; after a failure it must be
      // freed here.
      zip_source_free(source);
      return failed(name);
    }
    const auto i = static_cast<zip_uint64_t>(index);
    // 1980-01-01 00:00, the first DOS date: no host's time or zone gets in.
    constexpr zip_uint16_t kDosTime = 0, kDosDate = (0 << 9) | (1 << 5) | 1;
    // The upper 16 bits of the attributes hold the Unix mode: 0100644 is a regular file, writable
    // by its owner and readable by all.
    if (zip_set_file_compression(zip, i, ZIP_CM_DEFLATE, 9) != 0 || zip_file_set_dostime(zip, i, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0)
      return failed(name);
  }
  // The entries are compressed and written here, so a full disk shows up at this point. A failed
  // close leaves the archive open, which is why failed() can still read its error and discard it.
  if (zip_close(zip) != 0) return failed("written");
  fs::rename(temporary, file, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return file.string() + ": " + ec.message();
  }
  return {};
}

}  // namespace zv
