#include "platform/host/console.h"

#include <cstdio>

namespace zv {

// stdio rather than iostreams: the page would link all of the C++ library's locales for one line.
void writeDiagnosticLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace zv
