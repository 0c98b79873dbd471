// Any bytes as a picture file: read, shuffle and draw it, or a clear FileError.
#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::FuzzBench bench;
  if (!zv::checkPictureReader(bench, data, size).empty()) __builtin_trap();
  return 0;
}
