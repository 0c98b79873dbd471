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
  // --maskable: the button on a black field twice its side, inside the circle a launcher keeps
  // of a maskable icon (80 % of the side), written as maskable-SIZE.png.
  bool maskable = argc > 1 && std::string(argv[1]) == "--maskable";
  int first = maskable ? 2 : 1;
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: icongen [--maskable] OUT_DIR SIZE...\n");
    return 2;
  }
  zv::HeadlessBackend backend;
  zv::Machine machine(backend, zv::MachineOptions{std::filesystem::temp_directory_path(), 1});
  zv::Game g(machine);
  g.scr.setGraphicsMode();
  constexpr int kButton = 32;
  const int side = maskable ? 2 * kButton : kButton, at = (side - kButton) / 2;
  g.scr.fillBox(0, 0, side - 1, side - 1, 0);
  g.scr.fillBox(at, at, at + kButton - 1, at + kButton - 1, 1);
  g.scr.drawBox(at, at, at + kButton - 1, at + kButton - 1, 0);
  zv::drawButtonFrame(g, at, at, at + kButton - 1, at + kButton - 1);
  zv::drawSmiley(g, at - 5, at, 14);  // the face's centre is 21 right of and 16 below the offset point
  try {
    for (int i = first + 1; i < argc; ++i) {
      int size = std::stoi(argv[i]);
      if (size % side != 0) throw std::invalid_argument("sizes must be multiples of " + std::to_string(side));
      std::string name = (maskable ? "maskable-" : "") + std::to_string(size) + ".png";
      zv::writeScreenRegionPng(g.scr, std::filesystem::path(argv[first]) / name, 0, 0, side, side, size / side);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "icongen: %s\n", e.what());
    return 1;
  }
  return 0;
}
