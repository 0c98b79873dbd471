// Any bytes as the results history: summarised, damaged rows counted and skipped.
#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::FuzzBench bench;
  if (!zv::checkHistoryReader(bench, data, size).empty()) __builtin_trap();
  return 0;
}
