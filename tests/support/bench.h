// A game on a headless machine, driven by the test's own thread: the fixture of the tests that
// call one part of the game directly (a screen, a wait, a picture) with input scripted ahead.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/pc/screen.h"
#include "state/game.h"

namespace zv::test {

struct BenchOptions {
  double startClock = 10 * 3600.0;             // virtual seconds after midnight
  std::optional<uint64_t> seed = 1;            // the machine's random seed; none: from the clock
  double timeLimit = 3600;                     // virtual seconds before a wait counts as hung
  bool graphicsMode = true;                    // the screen in the game's graphics mode
  bool ownDirectory = false;                   // a fresh game directory of its own, else the temp folder
  std::vector<std::string> pictures{};         // picture files copied into that directory
};

}  // namespace zv::test

namespace zv {
std::filesystem::path generatedDataDirectory();  // tests/support/rig.cpp
}

namespace zv::test {

struct Bench {
  explicit Bench(const BenchOptions& o = {})
      : dir(o.ownDirectory ? freshDirectory(o.pictures) : std::filesystem::temp_directory_path()),
        ownsDirectory(o.ownDirectory),
        backend(o.startClock),
        machine(backend, MachineOptions{dir, o.seed}),
        g(machine) {
    if (o.graphicsMode) g.scr.setGraphicsMode();
    if (o.timeLimit > 0) backend.setTimeLimit(backend.now() + o.timeLimit);
  }
  ~Bench() {
    std::error_code ec;
    if (ownsDirectory) std::filesystem::remove_all(dir, ec);
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // The virtual time `seconds` from now.
  double at(double seconds) const { return backend.now() + seconds; }
  // A key a moment from now, with the pointer resting at (x, y) first.
  void keyAt(const std::string& key, int x = 600, int y = 100) {
    backend.moveAt(at(0.1), x, y);
    backend.keyAt(at(0.2), key);
  }
  // A key `after` seconds from now; returns when it comes.
  double keySoon(const std::string& key, double after = 0.2) {
    double t = at(after);
    backend.keyAt(t, key);
    return t;
  }
  void clickAt(int x, int y) { backend.clickAt(at(0.1), x, y); }

  std::filesystem::path dir;
  bool ownsDirectory;
  HeadlessBackend backend;
  Machine machine;
  Game g;

 private:
  static std::filesystem::path freshDirectory(const std::vector<std::string>& pictures) {
    static int counter = 0;
    auto d = std::filesystem::temp_directory_path() /
             ("zv-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    for (const std::string& p : pictures) std::filesystem::copy_file(generatedDataDirectory() / p, d / p);
    return d;
  }
};

// Every pixel of the screen, row by row.
inline std::vector<uint8_t> screenPixels(const Screen& s) {
  return std::vector<uint8_t>(s.pixels(), s.pixels() + kScreenWidth * kScreenHeight);
}

}  // namespace zv::test
