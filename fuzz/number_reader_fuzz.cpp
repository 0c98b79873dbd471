// Any bytes through the sequential number reader: numbers or a clear FileError, nothing else.
#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::FuzzBench bench;
  if (!zv::checkNumberReader(bench, data, size).empty()) __builtin_trap();
  return 0;
}
