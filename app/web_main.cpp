// The page's program: the saved files in IndexedDB, the page's options, the game.
#include <emscripten.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/web_results.h"
#include "platform/host/files.h"
#include "platform/host/game_dir.h"
#include "platform/pc/machine.h"
#include "platform/host/options.h"
#include "platform/backends/web/web_backend.h"
#include "platform/backends/web/web_page.h"
#include "session/startup.h"
#include "state/game.h"

// Writes the saved files back to IndexedDB, at most once a second, whenever they changed.
extern "C" void zvweb_watch_save();

namespace {

namespace fs = std::filesystem;

// The game directory, kept in IndexedDB between visits.
constexpr const char* kSaveDirectory = "/save";
// The picture files packaged with the page.
constexpr const char* kPackagedDirectory = "/game";
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kQueryLimit = 2048;

// Mounts `path` on IndexedDB and loads what earlier visits saved there. 0 when the browser
// keeps nothing for this page: the directory then lasts only as long as the page.
EM_ASYNC_JS(int, zvweb_mount_save, (const char* path), { return await ZVStorage.mount(UTF8ToString(path)); });

EM_JS(int, zvweb_query, (char* buffer, int size), { return stringToUTF8(location.search, buffer, size); });

std::string pageQuery() {
  std::string query(kQueryLimit, '\0');
  int length = zvweb_query(query.data(), kQueryLimit);
  query.resize(static_cast<size_t>(std::max(0, length)));
  return query;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pictures saved by an older page would hide the ones this page brings, since only missing
// files are copied in.
void dropStalePictures() {
  zv::GameFiles saved(kSaveDirectory);
  std::error_code ec;
  for (const auto& name : zv::gamePictureFiles()) {
    fs::path copy = saved.resolve(name);
    if (fs::exists(copy, ec) && contents(copy) != contents(fs::path(kPackagedDirectory) / name)) fs::remove(copy, ec);
  }
}

void prepareSaveDirectory() {
  if (!zvweb_mount_save(kSaveDirectory))
    std::cerr << "zorvandeliskas: this browser keeps no files for the page; settings last until it is closed\n";
  dropStalePictures();
  std::string problem =
      zv::prepareGameDirectory({kSaveDirectory, "the page's saved files", true}, fs::path(kPackagedDirectory));
  if (!problem.empty()) throw std::runtime_error(problem);
  zvweb_watch_save();
}

int play(const zv::Options& options) {
  prepareSaveDirectory();
  zv::WebBackend backend;
  zv::StudyContext study;
  study.participant = options.participant;
  zv::setPageParticipant(options.participant);
  if (options.seed) study.seed = std::to_string(*options.seed);
  return zv::playProgram(backend, {kSaveDirectory, options.seed}, study);
}

int finish(int code, const std::string& problem) {
  if (!problem.empty()) std::cerr << "zorvandeliskas: " << problem << "\n";
  zv::showProgramEnded(code, problem);
  return code;
}

// A refused participant code gets the page's own word, the code shown as it was typed.
std::string refusedParticipant(const std::vector<std::string>& args) {
  constexpr std::string_view kOption = "--participant=";
  std::string refused;
  for (const auto& a : args) {
    if (!a.starts_with(kOption)) continue;
    std::string code = a.substr(kOption.size());
    refused = zv::validParticipant(code) ? std::string() : code;  // a later repeat wins
  }
  return refused;
}

}  // namespace

int main() {
  std::vector<std::string> args = zv::argumentsFromQuery(pageQuery());
  zv::Options options = zv::parseOptions(args);
  if (options.action == zv::Options::Action::Wrong) {
    std::string code = refusedParticipant(args);
    if (!code.empty() || options.problem.find("--participant") != std::string::npos)
      return finish(kExitUsage, zv::refusedParticipantMessage(code));
  }
  if (options.action == zv::Options::Action::Wrong) return finish(kExitUsage, options.problem);
  try {
    return finish(play(options), "");
  } catch (const zv::EndProgram& end) {
    return finish(end.code, "");
  } catch (const std::exception& e) {  // FileError and the rest: the message, status 1
    return finish(kExitFailure, e.what());
  }
}
