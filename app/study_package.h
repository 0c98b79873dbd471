// A study package: one zip a lab can deposit before it collects data, holding what defines the
// study (the protocol, its sha256, the program's version and source revision), the plan of every
// board with the hundred rectangles each will have, a reference session played headless with its
// record and tables, and how anyone re-checks it. The same inputs give the same bytes.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "study/protocol.h"

namespace zv {

// The most boards a package plans and plays.
inline constexpr uint64_t kMostPackagedBoards = 1000;

// The plan of every board as CSV: one row per number of each seeded board (its rectangle); a
// board without a seed is one row that says it cannot be planned.
std::string boardPlanCsv(const Protocol& protocol);

struct ReferenceSession {
  std::string problem;                         // empty when it was played
  std::string recordName;                      // irasas-<session>.zvr
  std::map<std::string, std::string> files;    // the record and the tables, by name
};

// The protocol played headless in a scratch directory holding the pictures of `pictures` by a
// scripted player: every text and screen passed with a space a second later, every number
// pressed in order 0.5 s after the one before, on a fixed session id and participant.
ReferenceSession playReferenceSession(const Protocol& protocol, const std::optional<std::filesystem::path>& pictures);

// The files of the package, by their names inside it, in the order written.
std::map<std::string, std::string> studyPackageFiles(const Protocol& protocol, const ReferenceSession& reference);

// Writes `files` as a zip: deflated entries in name order, every time and attribute fixed.
// Empty, or the problem in one line.
std::string writeZip(const std::filesystem::path& file, const std::map<std::string, std::string>& files);

// The revision of the source the program was built from ("unknown" when the build did not know).
std::string sourceRevision();

}  // namespace zv
