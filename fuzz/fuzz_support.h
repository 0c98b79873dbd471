// What the fuzz targets share: a headless machine on a scratch game directory.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "session/game.h"

namespace zv {

struct FuzzBench {
  std::filesystem::path dir;
  HeadlessBackend backend;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Game> game;

  FuzzBench() {
    dir = std::filesystem::temp_directory_path() / ("zv-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    machine = std::make_unique<Machine>(backend, MachineOptions{dir, 1});
    game = std::make_unique<Game>(*machine);
    machine->screen().setGraphicsMode();
    // A run that would wait forever (a question nobody answers) stops here instead.
    backend.setTimeLimit(backend.now() + 3600);
  }

  void write(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                        static_cast<std::streamsize>(size));
  }
};

}  // namespace zv
