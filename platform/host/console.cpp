#include "platform/host/console.h"

#include <cstdio>
#include <string>

#include "platform/host/text.h"

namespace zv {

// stdio rather than iostreams: the page would link all of the C++ library's locales for one line.
void writeDiagnosticLine(std::string_view raw) {
  // Whatever outside text the line quotes, it stays one line and sends the terminal nothing.
  const std::string line = shownText(raw);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

}  // namespace zv
