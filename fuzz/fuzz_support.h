// What the fuzz targets share: a headless machine on a scratch game directory.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "state/game.h"

namespace zv {

struct FuzzBench {
  static constexpr double kVirtualSecondsPerInput = 3600;
  std::filesystem::path dir;
  HeadlessBackend backend;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Game> game;

  FuzzBench() {
    static int benches = 0;
    dir = std::filesystem::temp_directory_path() /
          ("zv-fuzz-" + std::to_string(::getpid()) + "-" + std::to_string(benches++));
    std::filesystem::create_directories(dir);
    machine = std::make_unique<Machine>(backend, MachineOptions{dir, 1});
    game = std::make_unique<Game>(*machine);
    machine->screen().setGraphicsMode();
  }
  ~FuzzBench() {
    game.reset();
    machine.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  FuzzBench(const FuzzBench&) = delete;
  FuzzBench& operator=(const FuzzBench&) = delete;

  // Puts one input in place. Each input gets its own hour of virtual time: a run that would wait
  // forever (a question nobody answers) stops there, while the paced drawing of thousands of
  // earlier inputs never adds up to a false alarm.
  void write(const std::string& name, const uint8_t* data, size_t size) {
    backend.setTimeLimit(backend.now() + kVirtualSecondsPerInput);
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                        static_cast<std::streamsize>(size));
  }
};

}  // namespace zv
