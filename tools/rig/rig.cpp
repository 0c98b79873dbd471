/*
 * Runs the game on a second thread in lockstep with the driver's thread: one of the two works
 * while the other waits on cv_, and gameTurn_, guarded by mutex_, says whose turn it is. The
 * driver sets a deadline in virtual time or a condition and hands over; the game plays on until a
 * pump of the backend finds either met, then hands back. Input is put into the sink while the game
 * is paused and is seen once it gets its next turn. Nothing moves before start() has created the
 * thread.
 */
#include "tools/rig/rig.h"

#include <atomic>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

#include "platform/host/files.h"
#include "platform/host/game_dir.h"
#include "platform/pc/png.h"
#include "results/history.h"
#include "session/replay.h"
#include "session/program.h"

namespace zv {

namespace {

// Unwinds the game thread when a rig is destroyed before its game ended.
struct RigAbort {};

constexpr double kClickHold = 0.05;

// The process id keeps test processes running side by side apart, the counter several rigs in one
// process: zv-rig-4211-0, then zv-rig-4211-1. Process ids come round again, so a leftover
// directory of the same name is emptied first.
std::filesystem::path freshDirectory() {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("zv-rig-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

std::filesystem::path generatedDataDirectory() { return ZV_DATA_DIR; }

void copyPictureFiles(std::filesystem::path from, const std::filesystem::path& to) {
  if (from.empty()) from = generatedDataDirectory();
  GameFiles source(from);
  for (const auto& name : gamePictureFiles()) std::filesystem::copy_file(source.resolve(name), to / name);
}

Rig::Rig(RigOptions options) : options_(std::move(options)) {
  dir_ = options_.directory;
  if (dir_.empty()) {
    dir_ = freshDirectory();
    ownDir_ = true;
    // A directory given by the caller is used as it stands: dataFiles and pictureSource count only
    // for a fresh one.
    if (options_.dataFiles) copyPictureFiles(options_.pictureSource, dir_);
  }
  backend_ = std::make_unique<HeadlessBackend>(options_.startClock);
  // The limit is a clock reading, not a duration: with the defaults 36000 + 14400 = 50400, or
  // 14:00.
  backend_->setTimeLimit(options_.startClock + options_.timeLimit);
  backend_->setPumpHook([this](InputSink& sink) {
    sink_ = &sink;
    return onPump();
  });
  MachineOptions mo;
  mo.gameDirectory = dir_;
  mo.fixedSeed = options_.seed;
  Backend* machineBackend = backend_.get();
  std::string session;
  if (options_.record) {
    session = newSessionId();
    log_ = std::make_unique<LineLog>(dir_ / recordFileName(session));
    RecordHeader header;
    header.version = ZV_VERSION;
    header.tables = kCurrentFormat;
    header.kind = backend_->kind();
    header.session = session;
    header.seed = options_.seed;
    // Runs after the defaults are filled in, so it can replace them, and before the recorder is
    // given the header.
    if (options_.recordHeader) options_.recordHeader(header);
    recorder_ = std::make_unique<RecordingBackend>(*backend_, *log_, header);
    recorder_->syncWithRowsOf(kHistoryFile);
    machineBackend = recorder_.get();
  }
  machine_ = std::make_unique<Machine>(*machineBackend, mo);
  game_ = std::make_unique<Game>(*machine_);
  if (options_.record) {
    // As the window does with --seed: the rows name the seed.
    game_->study.session = session;
    game_->study.seed = std::to_string(options_.seed);
  }
}

Rig::~Rig() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      abort_ = true;
      // The paused game thread waits for its turn, so it must be given one to wake up, see abort_
      // and unwind. The join has to come before the members it uses are destroyed.
      gameTurn_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  if (ownDir_) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

void Rig::start(std::function<void(Game&)> program) {
  if (!program) program = runProgram;
  started_ = true;
  // With the deadline at the present time, the first pump already hands the turn back.
  until_ = now();
  backend_->setDeadline(until_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set before the thread exists; otherwise the wait below could return before the game had run
    // at all.
    gameTurn_ = true;
  }
  thread_ = std::thread([this, program] {
    int code = 0;
    std::string failure;
    try {
      code = playGame(*game_, program);
    } catch (const RigAbort&) {
      code = 0;
    } catch (const FileError& e) {
      code = 1;
      failure = e.what();
    } catch (const std::exception& e) {
      code = -1;
      failure = e.what();
    }
    // Done before ended_ is set, so a driver that sees the game ended finds the recorder finished
    // too.
    if (recorder_) recorder_->finish(code);
    std::lock_guard<std::mutex> lock(mutex_);
    exitCode_ = code;
    failure_ = failure;
    ended_ = true;
    gameTurn_ = false;
    cv_.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return !gameTurn_; });
}

// On the game thread, at every pump of the backend: hand the turn back when the test's time has
// come or what it waits for holds.
bool Rig::onPump() {
  // The condition is called on the game thread while the driver is blocked, so it can read the
  // game's state without a lock.
  bool yield = backend_->now() >= until_ || (done_ && (*done_)());
  if (!yield) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  gameTurn_ = false;
  // Cleared before the driver wakes, so the result tells only of input from the turn now starting.
  inputGiven_ = false;
  cv_.notify_all();
  cv_.wait(lock, [this] { return gameTurn_; });
  if (abort_) throw RigAbort{};
  return inputGiven_;
}

void Rig::handOver() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Without a running game nobody would hand the turn back, and the wait would never end.
  if (ended_ || !started_) return;
  gameTurn_ = true;
  cv_.notify_all();
  cv_.wait(lock, [this] { return !gameTurn_; });
}

// Even run(0) lets the game work on from its pause to the next pump.
void Rig::run(double seconds) {
  until_ = now() + seconds;
  backend_->setDeadline(until_);
  done_ = nullptr;
  handOver();
}

bool Rig::runUntil(const std::function<bool()>& done, double maxSeconds) {
  if (done()) return true;
  until_ = now() + maxSeconds;
  backend_->setDeadline(until_);
  done_ = &done;
  handOver();
  done_ = nullptr;
  // Asked afresh, because the turn also comes back when time runs out or the game ends.
  return done();
}

// Before the first pump there is no sink yet, so input goes straight to the machine.
InputSink& Rig::input() { return sink_ ? *sink_ : static_cast<InputSink&>(*machine_); }

void Rig::key(const std::string& dosKey) {
  input().keyPressed(dosKey);
  inputGiven_ = true;
}

void Rig::type(const std::string& keys) {
  for (char c : keys) {
    key(std::string(1, c));
    run(kClickHold);
  }
}

void Rig::move(int x, int y) {
  input().pointerMoved(x, y);
  inputGiven_ = true;
}

void Rig::setButtons(int buttons) {
  input().buttonsChanged(buttons);
  inputGiven_ = true;
}

void Rig::click(int x, int y, int buttons) {
  move(x, y);
  setButtons(buttons);
  // The game needs a turn between press and release, or it would find the button already up. A
  // whole click takes 0.1 virtual seconds.
  run(kClickHold);
  setButtons(0);
  run(kClickHold);
}

void Rig::closeWindow() {
  input().quitRequested();
  inputGiven_ = true;
  run(kClickHold);
}

void Rig::setPageHidden(bool hidden) {
  input().pageHidden(hidden, now());
  inputGiven_ = true;
}

bool Rig::ended() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

int Rig::exitCode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exitCode_;
}

const std::string& Rig::failure() const { return failure_; }

std::filesystem::path Rig::screenshot(const std::string& name) {
  const char* env = std::getenv("ZV_SCREENSHOT_DIR");
  // An empty variable counts as unset.
  std::filesystem::path dir = env && *env ? env : ZV_SCREENSHOT_DIR;
  std::filesystem::create_directories(dir);
  auto path = dir / (name + ".png");
  writeScreenPng(screen(), path, 1);
  return path;
}

}  // namespace zv
