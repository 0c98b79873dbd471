// The catalogues of languages/ as compiled into the program (cmake/embed_languages.cmake).
#pragma once

#include <string_view>
#include <vector>

namespace zv {

struct EmbeddedLanguageFile {
  std::string_view path;  // "CODE/game.lang"
  std::string_view text;
};

const std::vector<EmbeddedLanguageFile>& embeddedLanguageFiles();

}  // namespace zv
