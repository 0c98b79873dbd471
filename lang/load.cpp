/*
 * Picks the source of a language, reads its files and passes the result through the drawing checks
 * before handing it over. A directory in the game directory takes the place of the shipped
 * language of the same code as a whole; the two are not merged, and gaps are filled from the
 * default.
 */
#include "lang/load.h"

#include <algorithm>

#include "lang/check.h"
#include "platform/host/files.h"

namespace zv {

namespace {

// 1,048,576 bytes for each file.
constexpr size_t kMaxCatalogueBytes = 1 << 20;

std::filesystem::path labDirectory(const std::filesystem::path& gameDir, const std::string& code) {
  return gameDir / "languages" / code;
}

}  // namespace

std::vector<std::string> knownLanguages(const std::filesystem::path& gameDir) {
  std::vector<std::string> codes = shippedLanguages();
  // Adds only codes not shipped, so a language present in both places is listed once; "default" is
  // left out because it is the fallback and not a choice.
  for (const std::string& name : subdirectoryNames(gameDir / "languages"))
    if (name != "default" && std::find(codes.begin(), codes.end(), name) == codes.end()) codes.push_back(name);
  std::sort(codes.begin(), codes.end());
  return codes;
}

namespace {

// A catalogue that would not draw right is refused with its first fault.
bool drawable(Catalogue& c, Catalogue& out, std::string& problem) {
  if (std::vector<std::string> faults = catalogueFaults(c); !faults.empty()) {
    problem = faults.front();
    return false;
  }
  out = std::move(c);
  return true;
}

bool readLanguage(const std::string& code, const std::filesystem::path& gameDir, Catalogue& out,
                  std::string& problem);

}  // namespace

bool loadLanguage(const std::string& code, const std::filesystem::path& gameDir, Catalogue& out,
                  std::string& problem) {
  // Loaded into a local first, so out changes only when both reading and checking succeed.
  Catalogue c;
  return readLanguage(code, gameDir, c, problem) && drawable(c, out, problem);
}

namespace {

bool readLanguage(const std::string& code, const std::filesystem::path& gameDir, Catalogue& out,
                  std::string& problem) {
  if (code.empty()) {
    out = defaultCatalogue();
    return true;
  }
  const std::vector<std::string> lab = subdirectoryNames(gameDir / "languages");
  // The code must equal the name of an existing subdirectory before it is used to build a path.
  if (std::find(lab.begin(), lab.end(), code) == lab.end()) {
    const std::vector<std::string> shipped = shippedLanguages();
    if (std::find(shipped.begin(), shipped.end(), code) == shipped.end()) {
      problem = unknownLanguageProblem(code, knownLanguages(gameDir));
      return false;
    }
    return loadCatalogue(code, nullptr, out, problem);
  }
  LanguageFiles files;
  for (const std::string& name : catalogueFileNames()) {
    const std::filesystem::path file = labDirectory(gameDir, code) / name;
    std::string text, why;
    bool missing = false;
    if (!readRegularFile(file, why, &missing)) {
      // A language may lack some of the files, and its texts from them then stay the default's.
      // Any other failure refuses the whole language.
      if (missing) continue;
      problem = file.string() + ": " + why;
      return false;
    }
    if (!readFileAtMost(file, kMaxCatalogueBytes, text, why)) {
      problem = file.string() + ": " + why;
      return false;
    }
    files.emplace_back(name, std::move(text));
  }
  return loadCatalogue(code, &files, out, problem);
}

}  // namespace

}  // namespace zv
