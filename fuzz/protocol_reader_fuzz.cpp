// Any bytes as a study protocol (--protocol FILE): refused with the file's name and why, or a
// protocol within the reader's bounds and its plan.
#include "fuzz/record_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::FuzzBench bench;
  if (!zv::checkProtocolReader(bench, data, size).empty()) __builtin_trap();
  return 0;
}
