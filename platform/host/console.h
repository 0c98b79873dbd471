// Lines for the person who runs the program, on its error stream: warnings that never stop the
// game (a result that could not be kept, a file left alone).
#pragma once

#include <string_view>

namespace zv {

// Writes `line`, its control characters escaped (shownText), and a line end to the error stream.
void writeDiagnosticLine(std::string_view line);

}  // namespace zv
