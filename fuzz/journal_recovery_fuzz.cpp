// Any bytes as the journal of a killed program, recovered into the tables at the next start.
#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::FuzzBench bench;
  if (!zv::checkJournalRecovery(bench, data, size).empty()) __builtin_trap();
  return 0;
}
