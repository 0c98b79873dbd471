# cmake -DROOT=<source tree> -DOUT=<file.cpp> -P embed_languages.cmake
# Writes every languages/CODE/*.lang into a C++ table, byte for byte.
file(GLOB files RELATIVE "${ROOT}/languages" "${ROOT}/languages/*/*.lang")
list(SORT files)
set(body "")
foreach(f IN LISTS files)
  file(READ "${ROOT}/languages/${f}" text HEX)
  # As hex bytes, so that no text can end a literal early.
  string(REGEX REPLACE "(..)" "\\\\x\\1" text "${text}")
  string(APPEND body "    {\"${f}\", std::string_view(\"${text}\", sizeof(\"${text}\") - 1)},\n")
endforeach()
file(WRITE "${OUT}.new" "// Made by cmake/embed_languages.cmake from languages/: do not edit.\n"
  "#include \"lang/embedded.h\"\n\nnamespace zv {\n\n"
  "const std::vector<EmbeddedLanguageFile>& embeddedLanguageFiles() {\n"
  "  static const std::vector<EmbeddedLanguageFile> files = {\n${body}  };\n  return files;\n}\n\n}  // namespace zv\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
