// Handing a file to the desktop: the default program for its type shows it.
#pragma once

#include <filesystem>
#include <string>

namespace zv {

// Starts xdg-open on the file, with an argument vector and no shell, and waits for it. False, with
// the reason in `problem`, when it cannot start or finds no program to show the file.
bool openWithDesktop(const std::filesystem::path& file, std::string& problem);

}  // namespace zv
