// The command line of the window program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

constexpr int kMinScale = 1;
constexpr int kMaxScale = 16;

struct Options {
  enum class Action { Play, Help, Version, Results, Report, CheckProtocol, Replay, Export, StudyPackage, Wrong };
  Action action = Action::Play;
  std::optional<std::filesystem::path> dir;         // the first --dir
  std::vector<std::filesystem::path> dirs;          // every --dir; more than one only to pool results
  std::optional<int> scale;  // kMinScale..kMaxScale; unset: the largest that fits
  bool fullscreen = false;
  bool flashCorner = false;  // --flash-corner: a photodiode's square at each board's onset
  std::optional<uint64_t> seed;
  std::optional<std::filesystem::path> reportFile;  // --report FILE; unset: the default name
  bool openReport = false;                          // --open: show the report in the browser
  std::string participant;  // empty: none given
  std::string language;     // --language CODE: the words' catalogue; empty: the built-in default
  std::optional<int> order;  // --order N: the protocol's block order, from 1; unset: the code decides
  std::vector<std::filesystem::path> resultDirs;  // --results DIR ...; empty: the game directory
  std::string format = "text";                     // --format: text, csv or json
  std::optional<std::filesystem::path> protocol;   // --protocol FILE, or --check-protocol FILE
  std::string resume;  // --resume: "ask", "resume" or "restart"; empty: as the protocol says
  std::vector<int> blocks;  // --blocks 2,3: only these blocks of the protocol, ascending; empty: all
  std::optional<std::filesystem::path> replay;     // --replay FILE: a session record
  double speed = 1;                                // --speed N: the replay N times faster
  bool check = false;                              // --check: replay headless and compare
  bool partial = false;                            // --partial: with --check, a record without its end
  std::optional<std::filesystem::path> exportDir;  // --export psych-ds DIR: the dataset's directory
  std::optional<std::filesystem::path> studyPackage;  // --study-package FILE.zip (with --protocol)
  std::string problem;  // what was wrong, for Action::Wrong
};

constexpr size_t kMaxParticipantLength = 64;
constexpr int kMaxOrder = 1000000;
constexpr double kMaxReplaySpeed = 100;
// A language's code: 2 to 8 of a-z, 0-9 and '-' ("default" names the built-in one, not a language).
bool validLanguageCode(std::string_view code);
// A participant code: letters, digits, '-', '_' and '.', 1 to 64 of them.
bool validParticipant(std::string_view code);

// Parses the arguments after the program name. "--opt value" and "--opt=value" are both taken.
// An option given twice is refused, but --dir with --results or --report (each directory pooled)
// and an option the page's address gave (named in namedAs), which a later one overrides; so are
// options that do not go together. --help and --version win over everything but a
// wrong option.
// A message about args[i] names its option namedAs[i] where that is given and not empty (the
// page's "?seed=" for an argument made from its address), else "option --seed".
Options parseOptions(const std::vector<std::string>& args, const std::vector<std::string>& namedAs = {});
Options parseOptions(int argc, const char* const* argv);

// The usage text, ending in a line end.
std::string usageText();
// "zorvandeliskas <version>".
std::string versionText();

}  // namespace zv
