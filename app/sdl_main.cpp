// The window program: options, the game directory, the SDL window, and the game itself.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <vector>

#include "app/jatos_results.h"
#include "app/psychds_export.h"
#include "app/study_package.h"
#include "lang/load.h"
#include "platform/host/files.h"
#include "platform/host/game_dir.h"
#include "platform/pc/machine.h"
#include "platform/host/options.h"
#include "platform/backends/sdl/sdl_backend.h"
#include "results/history.h"
#include "results/report.h"
#include "results/summary.h"
#include "platform/host/line_log.h"
#include "platform/host/replay_scratch.h"
#include "platform/host/text.h"
#include "session/replay.h"
#include "session/program.h"
#include "session/study_run.h"
#include "state/game.h"
#include "study/protocol.h"

#ifndef ZV_VERSION
#define ZV_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Every message may quote outside text (a file name, a value read): it is escaped into one line.
int fail(const std::string& what) {
  std::cerr << "zorvandeliskas: " << zv::shownText(what) << "\n";
  return kExitFailure;
}

// The /proc link gives the program's real path even when argv[0] is a bare name found through
// PATH. Where the link cannot be read, argv[0] stands in, and a null argv[0] becomes an empty
// path.
fs::path executablePath(const char* argv0) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(argv0 ? argv0 : "") : self;
}

zv::GameDirectoryChoice gameDirectory(const zv::Options& options) {
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  if (ec) here = ".";
  // getenv gives null for an unset variable, and that null is passed on as it is.
  return zv::chooseGameDirectory(options.dir, here, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

int play(const zv::Options& options, const zv::GameDirectoryChoice& dir, const char* argv0,
         const zv::Protocol* protocol) {
  // ZV_PICTURES_FROM names freshly built pictures (scripts/play.sh): they replace older copies.
  const char* fresh = std::getenv("ZV_PICTURES_FROM");
  bool refresh = fresh && *fresh;
  std::string lookedIn;
  if (refresh) lookedIn = fresh;
  else
    for (const fs::path& c : zv::installedDataCandidates(executablePath(argv0)))
      lookedIn += (lookedIn.empty() ? "" : ", ") + c.string();
  std::optional<fs::path> source = refresh ? std::optional<fs::path>(fresh) : zv::installedDataDirectory(executablePath(argv0));
  std::string problem = zv::prepareGameDirectory(dir, source, refresh, lookedIn);
  if (!problem.empty()) return fail(problem);
  zv::removeLeftScratchDirectories();
  // What a game that died left in its journal goes into the tables before the window opens: the
  // wait for a directory another game holds locked is then no window frozen on the screen.
  zv::recoverInterruptedBoards(dir.directory);
  // The backend outlives the machine and the game, and its destructor releases the window and
  // the audio device however the game ends.
  zv::SdlBackend backend({options.scale, options.fullscreen, options.flashCorner});
  zv::StudyContext study;
  study.blocks = options.blocks;
  study.participant = options.participant;
  // --language wins over the protocol's "language".
  study.language = !options.language.empty() ? options.language : protocol ? protocol->language : "";
  if (options.seed) study.seed = std::to_string(*options.seed);
  study.order = options.order.value_or(0);
  return zv::playRecordedProgram(backend, {dir.directory, options.seed}, study, protocol);
}

// Where a replay takes its pictures: freshly built ones, the game directory's, or the installed.
std::optional<fs::path> replayPictures(const zv::Options& options, const char* argv0) {
  const char* fresh = std::getenv("ZV_PICTURES_FROM");
  if (fresh && *fresh) return fs::path(fresh);
  fs::path dir = gameDirectory(options).directory;
  // A game directory without pictures is passed over, and the installed ones are tried.
  if (zv::holdsPictureFiles(dir)) return dir;
  return zv::installedDataDirectory(executablePath(argv0));
}

// Plays a record again in a scratch directory of its own, so that no row reaches the real tables.
int replay(const zv::Options& options, const char* argv0) {
  const std::string file = options.replay->string();
  std::string text, problem;
  if (!zv::readFileAtMost(*options.replay, zv::kMaxRecordBytes, text, problem)) return fail(file + ": " + problem);
  // What earlier replays killed before their end left in the temporary directory goes first.
  zv::removeLeftScratchDirectories();
  std::optional<zv::ScratchDirectory> scratch = zv::makeReplayDirectory(replayPictures(options, argv0), problem);
  if (!scratch) return fail(problem);
  zv::ReplayOutcome outcome;
  // The tables of the --dir given, when it holds any (a directory of pictures alone has none).
  const bool tables = options.check && options.dir && zv::holdsTables(*options.dir);
  if (options.check) {
    zv::RecordCheck check;
    check.partial = options.partial;
    if (tables) check.tables = *options.dir;
    outcome = zv::checkRecord(text, file, scratch->path(), check);
  } else {
    zv::SdlBackend backend({options.scale, options.fullscreen});
    outcome = zv::replayRecord(text, file, {&backend, options.speed, false}, scratch->path());
  }
  if (outcome.refused) {
    std::cerr << "zorvandeliskas: " << zv::shownText(outcome.problem) << "\n";
    return kExitUsage;
  }
  if (!options.check) return 0;
  if (!outcome.difference.empty()) {
    std::cout << zv::shownText(file + ": differs: " + outcome.difference) << "\n";
    return kExitFailure;
  }
  std::string said = file + ": identical";
  if (outcome.cutShort) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(outcome.lastMs) / 1000.0);
    said += " up to line " + std::to_string(outcome.lastLine) + ", its last whole one, " + seconds +
            " s into the session, " + std::to_string(outcome.frames) +
            " frames (the record stops without its end)";
  } else {
    said += ", " + std::to_string(outcome.frames) + " frames";
  }
  if (outcome.tablesChecked) {
    said += "; the tables of " + options.dir->string() + " hold its " + std::to_string(outcome.rowsNamed) +
            " rows unchanged and no other of the session";
    if (outcome.rowsAfterItsEnd)
      said += " but " + std::to_string(outcome.rowsAfterItsEnd) + " of its last board, written after the record stops";
  }
  std::cout << zv::shownText(said) << "\n";
  return 0;
}

// --export psych-ds DIR: the tables of every --dir (game directories, JATOS results archives)
// pooled into one dataset.
int exportDataset(const zv::Options& options) {
  std::vector<fs::path> dirs = options.dirs;
  if (dirs.empty()) dirs = {gameDirectory(options).directory};
  std::vector<zv::ExportSource> sources;
  for (const fs::path& dir : dirs) {
    if (zv::isJatosResults(dir)) {
      zv::JatosReading reading = zv::readJatosResults(dir, true);
      if (!reading.problem.empty()) return fail(reading.problem);
      for (const zv::HeldResults& run : reading.runs)
        sources.push_back({zv::describedRun(run),
                           {{zv::kHistoryFile, run.history},
                            {zv::kPressLogFile, run.pressLog},
                            {zv::kBoardFile, run.boardFile},
                            {zv::kPathFile, run.pathFile}},
                           run.jatosWorker.empty() ? "" : "jatos-worker-" + run.jatosWorker});
      continue;
    }
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return fail(dir.string() + ": no such game directory: nothing is exported");
    std::string problem;
    sources.push_back(zv::exportSourceOf(dir, problem));
    if (!problem.empty()) return fail(problem);
  }
  zv::ExportAbout about;
  about.version = ZV_VERSION;
  if (options.protocol) {
    zv::ProtocolReading reading = zv::readProtocolFile(*options.protocol);
    if (!reading.protocol) {
      std::cerr << "zorvandeliskas: " << zv::shownText(reading.problem) << "\n";
      return kExitUsage;
    }
    about.protocolFile = options.protocol->filename().string();
    about.protocolStudy = reading.protocol->study;
    about.protocolSha256 = reading.protocol->sha256;
  }
  const zv::PsychDsDataset dataset = zv::psychDsDataset(sources, about);
  const std::string problem = zv::writePsychDsDataset(dataset, *options.exportDir);
  if (!problem.empty()) return fail(problem);
  std::cout << zv::shownText(options.exportDir->string()) << ": a Psych-DS dataset of " << dataset.dataFiles
            << " data files, " << dataset.rows << " rows\n";
  return 0;
}

// --study-package FILE.zip --protocol P: what a lab deposits before it collects data.
int writeStudyPackage(const zv::Options& options, const char* argv0) {
  zv::ProtocolReading reading = zv::readProtocolFile(*options.protocol);
  if (!reading.protocol) {
    std::cerr << "zorvandeliskas: " << zv::shownText(reading.problem) << "\n";
    return kExitUsage;
  }
  zv::removeLeftScratchDirectories();
  zv::ReferenceSession reference = zv::playReferenceSession(*reading.protocol, replayPictures(options, argv0));
  if (!reference.problem.empty()) return fail(reference.problem);
  std::string problem = zv::writeZip(*options.studyPackage, zv::studyPackageFiles(*reading.protocol, reference));
  if (!problem.empty()) return fail(problem);
  std::cout << zv::shownText(options.studyPackage->string()) << ": the study package of "
            << zv::shownText(reading.protocol->study) << ", with its reference session " << reference.recordName << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  zv::Options options = zv::parseOptions(argc, argv);
  switch (options.action) {
    case zv::Options::Action::Wrong:
      std::cerr << "zorvandeliskas: " << options.problem << "\n\n" << zv::usageText();
      return kExitUsage;
    case zv::Options::Action::Version:
      std::cout << zv::versionText() << "\n";
      return 0;
    case zv::Options::Action::Help: {
      auto dir = gameDirectory(options);
      std::cout << zv::usageText() << "\nGame directory: " << zv::shownText(dir.directory.string()) << " (" << dir.reason << ")\n";
      return 0;
    }
    case zv::Options::Action::Results:
      try {
        // The directories after --results and those of --dir, every one pooled.
        std::vector<fs::path> dirs = options.resultDirs;
        dirs.insert(dirs.end(), options.dirs.begin(), options.dirs.end());
        if (dirs.empty()) dirs.push_back(gameDirectory(options).directory);
        auto format = options.format == "csv"    ? zv::ResultsFormat::Csv
                      : options.format == "json" ? zv::ResultsFormat::Json
                                                 : zv::ResultsFormat::Text;
        return zv::printResultsWithArchives(dirs, format, std::cout, std::cerr);
      } catch (const std::exception& e) {
        return fail(e.what());
      }
    case zv::Options::Action::Report:
      try {
        // Every --dir pooled: game directories and JATOS results archives.
        std::vector<fs::path> dirs = options.dirs;
        if (dirs.size() <= 1) dirs = {gameDirectory(options).directory};
        return zv::writeReportWithArchives(dirs, options.reportFile, options.openReport, std::cout, std::cerr);
      } catch (const std::exception& e) {
        return fail(e.what());
      }
    case zv::Options::Action::Replay:
      try {
        return replay(options, argc > 0 ? argv[0] : nullptr);
      } catch (const std::exception& e) {
        return fail(e.what());
      }
    case zv::Options::Action::Export:
      try {
        return exportDataset(options);
      } catch (const std::exception& e) {
        return fail(e.what());
      }
    case zv::Options::Action::StudyPackage:
      try {
        return writeStudyPackage(options, argc > 0 ? argv[0] : nullptr);
      } catch (const std::exception& e) {
        return fail(e.what());
      }
    case zv::Options::Action::CheckProtocol:
    case zv::Options::Action::Play:
      break;
  }
  // A protocol is checked whole before anything starts.
  std::optional<zv::Protocol> protocol;
  if (options.protocol) {
    zv::ProtocolReading reading = zv::readProtocolFile(*options.protocol);
    if (!reading.protocol) {
      std::cerr << "zorvandeliskas: " << zv::shownText(reading.problem) << "\n";
      return kExitUsage;
    }
    protocol = std::move(reading.protocol);
    // --resume wins over the protocol's own "resume".
    if (!options.resume.empty()) protocol->resume = zv::resumeChoiceNamed(options.resume).value_or(protocol->resume);
    if (const std::string wrong = options.order ? zv::givenOrderProblem(*protocol, *options.order) : "";
        !wrong.empty()) {
      std::cerr << "zorvandeliskas: " << wrong << "\n";
      return kExitUsage;
    }
    if (std::string problem = zv::blocksProblem(*protocol, options.blocks); !problem.empty()) {
      std::cerr << "zorvandeliskas: " << problem << "\n";
      return kExitUsage;
    }
    if (options.action == zv::Options::Action::CheckProtocol) {
      zv::writePlanText(*protocol, [](std::string_view piece) { std::cout.write(piece.data(), std::ssize(piece)); });
      return std::cout.flush() ? 0 : fail("the plan could not be written out");
    }
  }
  // An unknown language is refused before a window opens, with the codes there are.
  if (const std::string code = !options.language.empty() ? options.language : protocol ? protocol->language : "";
      !code.empty()) {
    zv::Catalogue catalogue;
    std::string problem;
    if (!zv::loadLanguage(code, gameDirectory(options).directory, catalogue, problem)) {
      std::cerr << "zorvandeliskas: " << zv::shownText(problem) << "\n";
      return kExitUsage;
    }
  }
  try {
    return play(options, gameDirectory(options), argc > 0 ? argv[0] : nullptr, protocol ? &*protocol : nullptr);
  } catch (const zv::EndProgram& end) {
    return end.code;
  } catch (const std::exception& e) {  // FileError, WindowError and the rest: one line, status 1
    return fail(e.what());
  }
}
