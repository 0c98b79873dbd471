// Any bytes as each results table, read by header name; board rows written and read back.
#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::FuzzBench bench;
  if (!zv::checkTableReader(bench, data, size).empty()) __builtin_trap();
  return 0;
}
