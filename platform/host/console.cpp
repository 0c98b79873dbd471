#include "platform/host/console.h"

#include <iostream>

namespace zv {

void writeDiagnosticLine(std::string_view line) { std::cerr << line << "\n"; }

}  // namespace zv
