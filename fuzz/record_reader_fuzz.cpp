// Any bytes as a session record (--replay FILE --check): refused with its line, or replayed to its
// first difference or its end.
#include "fuzz/record_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::FuzzBench bench;
  if (!zv::checkRecordReader(bench, data, size).empty()) __builtin_trap();
  return 0;
}
