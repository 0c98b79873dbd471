// Any bytes as the face button's strip: slid out, or a clear FileError.
#include "fuzz/fuzz_support.h"
#include "menus/start_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::FuzzBench bench;
  bench.write("Bixku.dat", data, size);
  try {
    zv::slideFaceStrip(*bench.game);
  } catch (const zv::FileError&) {
  }
  return 0;
}
