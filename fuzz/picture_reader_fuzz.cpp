// Any bytes as a picture file: read, shuffle and draw it, or a clear FileError.
#include "fuzz/fuzz_support.h"
#include "pictures/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::FuzzBench bench;
  bench.write("Bixm1.dat", data, size);
  zv::Game& g = *bench.game;
  try {
    // Answer the missing-file question with "t" so the reading goes on.
    bench.machine->keyPressed("t");
    int n = zv::readPicture(g, "Bixm1.dat", g.rectLeft, g.rectRight, g.rectTop, g.rectBottom);
    if (n < 5 || n > 32767) __builtin_trap();
    if (g.pictureColour.size() != static_cast<size_t>(n) + 1) __builtin_trap();
    zv::shufflePictureOrder(g, n);
    zv::drawPictureTransparent(g, n, g.rectTop, g.rectBottom, g.rectLeft);
    zv::drawPicture(g, n, g.rectTop, g.rectBottom, g.rectLeft);
  } catch (const zv::FileError&) {
  } catch (const zv::EndProgram&) {
  }
  zv::releasePicture(g);
  while (!bench.machine->pollKey().empty()) {
  }
  return 0;
}
