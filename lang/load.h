// Finding a language: a lab's languages/CODE/ in the game directory first, then the shipped ones.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "lang/catalogue.h"

namespace zv {

// The codes there are: the shipped ones and the game directory's languages/*/, sorted.
std::vector<std::string> knownLanguages(const std::filesystem::path& gameDir);

// The catalogue of code (empty: the built-in default). False with one line naming the codes
// there are when there is no such language, or naming the file and line of a fault, or a text
// that overflows its room or a hotkey taken twice on one screen (lang/check.h).
bool loadLanguage(const std::string& code, const std::filesystem::path& gameDir, Catalogue& out,
                  std::string& problem);

}  // namespace zv
