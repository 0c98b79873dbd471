// Any bytes through the sequential number reader: numbers or a clear FileError, nothing else.
#include <cmath>

#include "fuzz/fuzz_support.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zv::FuzzBench bench;
  bench.write("numbers.dat", data, size);
  try {
    zv::NumberReader reader(bench.machine->files(), "numbers.dat");
    for (size_t items = 0; !reader.atEnd(); ++items) {
      reader.next();
      if (items > size + 1) __builtin_trap();  // more items than bytes: the reader is stuck
    }
  } catch (const zv::FileError&) {
  }
  return 0;
}
