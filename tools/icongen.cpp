// Draws the program's icon with the game's own drawing code: the smiling face of the start screen's
// face button on a raised blue button, written as PNG files of several sizes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "board/board.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/pc/png.h"
#include "screens/ornaments.h"
#include "state/game.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: icongen OUT_DIR SIZE...\n");
    return 2;
  }
  zv::HeadlessBackend backend;
  zv::Machine machine(backend, zv::MachineOptions{std::filesystem::temp_directory_path(), 1});
  zv::Game g(machine);
  g.scr.setGraphicsMode();
  constexpr int kSide = 32;
  g.scr.fillBox(0, 0, kSide - 1, kSide - 1, 1);
  g.scr.drawBox(0, 0, kSide - 1, kSide - 1, 0);
  zv::drawButtonFrame(g, 0, 0, kSide - 1, kSide - 1);
  zv::drawSmiley(g, -5, 0, 14);  // the face's centre is 21 right of and 16 below the offset point
  try {
    for (int i = 2; i < argc; ++i) {
      int size = std::stoi(argv[i]);
      if (size % kSide != 0) throw std::invalid_argument("sizes must be multiples of 32");
      std::filesystem::path out = std::filesystem::path(argv[1]) / (std::to_string(size) + ".png");
      zv::writeScreenRegionPng(g.scr, out, 0, 0, kSide, kSide, size / kSide);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "icongen: %s\n", e.what());
    return 1;
  }
  return 0;
}
