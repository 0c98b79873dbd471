// Prints where the numbers of the first board lie for a fixed seed and a layout, so that a test of
// the real window can click them:  board_layout SEED LAYOUT   (LAYOUT 1 spiral, else split)
// Output: one line "n x1 y1 x2 y2" for each number 1-100.
#include <cstdio>
#include <filesystem>
#include <string>

#include "board/board.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "state/game.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: board_layout SEED LAYOUT\n");
    return 2;
  }
  zv::HeadlessBackend backend;
  zv::MachineOptions options{std::filesystem::temp_directory_path(), std::stoull(argv[1])};
  zv::Machine machine(backend, options);
  zv::Game g(machine);
  g.layoutMode = static_cast<int16_t>(std::stoi(argv[2]));
  machine.startBoardSequence();  // as the board loop does before the first board
  zv::layOutButtons(g);
  for (int n = zv::kFirstNumber; n <= zv::kLastNumber; ++n) {
    const zv::ButtonRecord& b = g.ButtonTable[n];
    std::printf("%d %d %d %d %d\n", n, b.x1, b.y1, b.x2, b.y2);
  }
  return 0;
}
