// Plays the game headless as a person would: the game runs on its own thread and takes turns
// with its driver (a test, the soak, the kill test's player), which sends keys, moves and clicks
// and lets virtual time pass. Built as the library zv_player_rig.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/backends/headless/headless.h"
#include "platform/host/line_log.h"
#include "platform/pc/recorder.h"
#include "platform/pc/machine.h"
#include "state/game.h"

namespace zv {

struct RigOptions {
  uint64_t seed = 1;                 // every seedRandom starts from this seed
  double startClock = 10 * 3600.0;   // virtual seconds after midnight
  std::filesystem::path directory;   // empty: a fresh temporary game directory
  bool dataFiles = true;             // copy the generated picture files into a fresh directory
  std::filesystem::path pictureSource{};  // where they are copied from; empty: the build's folder
  double timeLimit = 4 * 3600.0;     // virtual seconds before the run counts as hung
  bool record = false;               // write a session record (recordFile()) as the window does
  // What the record's header says beyond the seed (the participant, a protocol, its order), as
  // the window's would for the study the driver starts.
  std::function<void(RecordHeader&)> recordHeader{};
};

class Rig {
 public:
  explicit Rig(RigOptions options = {});
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // Starts `program` on the game thread (default: the whole program from start-up) and
  // returns with the game paused at its first device read.
  void start(std::function<void(Game&)> program = {});

  // Lets the game run for this much virtual time (returns early if it ends).
  void run(double seconds);
  // Lets the game run until `done` holds (checked at every device read) or `maxSeconds` pass.
  bool runUntil(const std::function<bool()>& done, double maxSeconds = 600);

  // Input, given at the current virtual time while the game is paused.
  void key(const std::string& dosKey);  // one DOS key code
  void type(const std::string& keys);   // one key per character, 0.05 s apart
  void move(int x, int y);
  void setButtons(int buttons);
  void click(int x, int y, int buttons = 1);  // move, press, 0.05 s, release, 0.05 s
  void closeWindow();
  // The page hidden (its tab left for another) or shown again, now.
  void setPageHidden(bool hidden);

  bool ended() const;
  int exitCode() const;            // EndProgram's code; 1 for a file error; -1 for anything else
  const std::string& failure() const;  // the message when the game thread threw something else

  Game& game() { return *game_; }
  Machine& machine() { return *machine_; }
  Screen& screen() { return machine_->screen(); }
  HeadlessBackend& backend() { return *backend_; }
  const std::filesystem::path& directory() const { return dir_; }
  // The session record, with RigOptions::record.
  std::filesystem::path recordFile() const { return log_ ? log_->path() : std::filesystem::path(); }
  double now() const { return backend_->now(); }

  // Writes build/screenshots/<name>.png (ZV_SCREENSHOT_DIR overrides the folder).
  std::filesystem::path screenshot(const std::string& name);

 private:
  bool onPump();  // true when the test gave input during its turn
  InputSink& input();  // the sink of the pump the game is paused in
  void handOver();  // test thread: give the turn to the game and wait for it back

  RigOptions options_;
  std::filesystem::path dir_;
  bool ownDir_ = false;
  std::unique_ptr<HeadlessBackend> backend_;
  std::unique_ptr<LineLog> log_;
  std::unique_ptr<RecordingBackend> recorder_;
  InputSink* sink_ = nullptr;  // where the test's input goes during its turn
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<Game> game_;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool gameTurn_ = false;
  bool started_ = false;
  bool ended_ = false;
  bool abort_ = false;
  bool inputGiven_ = false;
  int exitCode_ = 0;
  std::string failure_;
  double until_ = 0;
  const std::function<bool()>* done_ = nullptr;
};

// The folder holding the generated picture files of the build.
std::filesystem::path generatedDataDirectory();

// Copies the game's picture files, and nothing else, from `from` (empty: the build's folder) into
// `to`: settings or a results history that a player left beside them never reach a test.
void copyPictureFiles(std::filesystem::path from, const std::filesystem::path& to);

}  // namespace zv
