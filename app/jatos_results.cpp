/*
 * Reads the participants' tables out of a JATOS results archive or its unpacked folder and feeds
 * them to the printed results and the pooled report. Both readers work alike: take the workers
 * from the metadata, map which run holds which table, then read one run's tables at a time and
 * hand them to a callback. Problems travel back as one line of text, empty meaning success. A run
 * may already have been handed on when a later one fails, so a caller must drop what it gathered
 * if a problem comes back.
 */
#include "app/jatos_results.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <system_error>

#include "platform/host/file_reads.h"
#include "platform/host/files.h"
#include "platform/host/text.h"
#include "results/tables.h"

namespace zv {

namespace fs = std::filesystem;

namespace {

// Counted in bytes: 64 shifted left by 20 is 64 MiB, and the messages shift back by 20 to say so.
constexpr size_t kMaxMetadataBytes = size_t{64} << 20;
constexpr const char* kMetadata = "metadata.json";
constexpr std::string_view kStudyResult = "study_result_";
constexpr std::string_view kComponentResult = "comp_result_";

// The error code overload keeps a missing or unreadable path from throwing; it counts as no
// regular file.
bool regularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The id in "<prefix><digits>", or nullopt for any other name.
std::optional<unsigned long long> idIn(std::string_view name, std::string_view prefix) {
  // At most 19 digits are taken: the largest such number, just under 10^19, still fits in 64 bits,
  // so the conversion cannot overflow. A bare prefix without digits is refused too.
  if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 19) return std::nullopt;
  name.remove_prefix(prefix.size());
  unsigned long long id = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
  // The whole rest must be digits: "comp_result_12b" stops at the "b" and gives nullopt, not 12.
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return id;
}

// The defaulted comparison goes by member order, study first and then component, so run (2, 9)
// comes before (10, 1). The maps keyed by it hand runs on in that order.
struct RunKey {
  unsigned long long study = 0, component = 0;
  auto operator<=>(const RunKey&) const = default;
};

// The game's tables a run's files/ may hold: the history, and the others the report reads.
const char* const kTables[] = {kHistoryFile, kPressLogFile, kBoardFile, kPathFile};

// A run's tables as read, by their place in kTables.
using RunTables = std::array<std::optional<std::string>, std::size(kTables)>;

// The table field is an index into kTables, and 0 is the history. The readers test for that 0, and
// heldRun unpacks by the same positions, so the order of kTables cannot change alone.
struct TableEntry {
  RunKey run;
  size_t table = 0;
};

// "study_result_<id>/comp_result_<id>/files/<table>": the run and the table it is.
std::optional<TableEntry> tableEntry(std::string_view name) {
  // For "study_result_12/comp_result_34/files/..." the slashes are at a = 15 and b = 30; the
  // component name is the 14 characters from 16, and the table's name starts at 37, past the 6
  // characters of "files/".
  size_t a = name.find('/');
  if (a == std::string_view::npos) return std::nullopt;
  size_t b = name.find('/', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  auto study = idIn(name.substr(0, a), kStudyResult);
  auto component = idIn(name.substr(a + 1, b - a - 1), kComponentResult);
  if (!study || !component || !name.substr(b + 1).starts_with("files/")) return std::nullopt;
  std::string_view file = name.substr(b + 1 + 6);
  // The rest must equal a table's name in full, so other uploads are passed over.
  for (size_t t = 0; t < std::size(kTables); ++t)
    if (file == kTables[t]) return TableEntry{{*study, *component}, t};
  return std::nullopt;
}

// Built the same way for an archive as for a folder, so a run inside a zip is named as though the
// archive were a directory.
std::string where(const fs::path& archive, const RunKey& k) {
  return (archive / (std::string(kStudyResult) + std::to_string(k.study)) /
          (std::string(kComponentResult) + std::to_string(k.component)) / "files")
      .string();
}

// The worker of each study result, as metadata.json gives them; false (and why) when it is not the
// metadata JATOS documents.
bool readMetadata(const std::string& text, std::map<unsigned long long, std::string>& workers, std::string& problem) {
  // With exceptions turned off, a parse error comes back as a discarded value and becomes a
  // problem line.
  nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    problem = std::string(kMetadata) + " is not JSON";
    return false;
  }
  // Each key is tested with contains() before it is read: operator[] would add a missing key to
  // this root, and on the const values below it needs the key to be there.
  if (!root.is_object() || !root.contains("data") || !root["data"].is_array()) {
    problem = std::string(kMetadata) + " holds no \"data\" list of studies";
    return false;
  }
  for (const nlohmann::json& study : root["data"]) {
    if (!study.is_object() || !study.contains("studyResults") || !study["studyResults"].is_array()) {
      problem = std::string(kMetadata) + ": a study without its \"studyResults\" list";
      return false;
    }
    for (const nlohmann::json& result : study["studyResults"]) {
      // A negative or fractional id is refused here, as it could not match the unsigned study
      // number of a RunKey.
      if (!result.is_object() || !result.contains("id") || !result["id"].is_number_unsigned()) {
        problem = std::string(kMetadata) + ": a study result without its numeric \"id\"";
        return false;
      }
      std::string worker;
      if (result.contains("workerId")) {
        // A worker given as the string "007" is stored as "7", the same as the number 7. Any other
        // text leaves the worker empty, and the study result is still listed.
        const nlohmann::json& w = result["workerId"];
        // JATOS numbers its workers; anything else is not taken for one (the column is a number).
        if (w.is_number_unsigned()) worker = std::to_string(w.get<unsigned long long>());
        else if (w.is_string() && idIn(w.get<std::string>(), "")) worker = std::to_string(*idIn(w.get<std::string>(), ""));
      }
      // If an id occurs twice, the later worker replaces the earlier one.
      workers[result["id"].get<unsigned long long>()] = worker;
    }
  }
  return true;
}

// A run's history and its other tables, with its worker.
HeldResults heldRun(const fs::path& path, const RunKey& key, RunTables& tables,
                    const std::map<unsigned long long, std::string>& workers) {
  HeldResults held;
  held.where = where(path, key);
  // The strings are moved out, not copied, since a table may be very large; the caller's tables
  // are spent afterwards. A table the run lacks becomes an empty string.
  held.history = std::move(tables[0]).value_or("");
  held.pressLog = std::move(tables[1]).value_or("");
  held.boardFile = std::move(tables[2]).value_or("");
  held.pathFile = std::move(tables[3]).value_or("");
  auto worker = workers.find(key.study);
  // A study result that the metadata does not list keeps its run, only without a worker.
  if (worker != workers.end()) held.jatosWorker = worker->second;
  held.jatosStudyResult = std::to_string(key.study);
  held.jatosComponentResult = std::to_string(key.component);
  return held;
}

// Discarding closes the archive without writing anything back, on every way out of readArchive.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

// The text is copied before zip_error_fini, which frees the message that zip_error_strerror
// returned.
std::string zipProblem(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// One entry read whole; false (and why) when it is larger than `limit` or damaged.
bool readEntry(zip_t* z, zip_uint64_t index, size_t limit, std::string& text, std::string& problem) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, index, 0, &st) != 0) {
    problem = zip_strerror(z);
    return false;
  }
  // The size an entry declares is checked first, so an oversized one is refused before any of it
  // is unpacked. It may be absent, hence the valid flag and the second count in the loop below.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > limit) {
    problem = "larger than " + std::to_string(limit >> 20) + " MiB";
    return false;
  }
  zip_file_t* f = zip_fopen_index(z, index, 0);
  if (!f) {
    problem = zip_strerror(z);
    return false;
  }
  text.clear();
  char buffer[65536];
  zip_int64_t got = 0;
  // The entry's checksum is compared as its end is read: a damaged one fails there.
  while ((got = zip_fread(f, buffer, sizeof buffer)) > 0) {
    // Checked before appending, so the text never grows past the limit; exactly the limit is still
    // accepted.
    if (text.size() + static_cast<size_t>(got) > limit) {
      zip_fclose(f);
      problem = "larger than " + std::to_string(limit >> 20) + " MiB";
      return false;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  // Zero is the normal end and a negative count an error. The message belongs to the open entry,
  // so it is copied before the entry is closed.
  if (got < 0) {
    problem = zip_file_strerror(f);
    zip_fclose(f);
    return false;
  }
  if (int code = zip_fclose(f); code != 0) {
    problem = zipProblem(code);
    return false;
  }
  return true;
}

// Where each run's tables are (by their place in kTables), each run in id order.
template <typename Place>
using RunPlaces = std::map<RunKey, std::array<std::optional<Place>, std::size(kTables)>>;

// The runs that hold a history, handed on one at a time with their tables read: a report of a
// large archive holds one participant's tables at once. Returns why it cannot be read, or empty.
std::string readArchive(const fs::path& path, bool allTables, const std::function<void(HeldResults&&)>& take) {
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!z) return path.string() + ": cannot read it as a JATOS results archive: " + zipProblem(code);
  RunPlaces<zip_uint64_t> runs;
  std::optional<zip_uint64_t> metadata;
  // This pass notes only entry indexes and reads no contents, so the entries may stand in any
  // order, the metadata last included.
  const zip_int64_t entries = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(z.get(), index, ZIP_FL_ENC_GUESS);
    if (!name) continue;
    if (std::string_view(name) == kMetadata) metadata = index;
    else if (auto entry = tableEntry(name); entry && (entry->table == 0 || allTables))
      runs[entry->run][entry->table] = index;
  }
  if (!metadata) return path.string() + ": no " + kMetadata + " at its root: not a JATOS results archive";
  std::string text, problem;
  std::map<unsigned long long, std::string> workers;
  if (!readEntry(z.get(), *metadata, kMaxMetadataBytes, text, problem))
    return path.string() + ": " + kMetadata + ": damaged: " + problem;
  if (!readMetadata(text, workers, problem)) return path.string() + ": " + problem;
  for (const auto& [key, places] : runs) {
    // A run without a history is passed over, even when its other tables are there.
    if (!places[0]) continue;
    RunTables tables;
    for (size_t t = 0; t < places.size(); ++t) {
      if (!places[t]) continue;
      tables[t].emplace();
      if (!readEntry(z.get(), *places[t], kMaxArchivedTableBytes, *tables[t], problem))
        return path.string() + ": " + zip_get_name(z.get(), *places[t], ZIP_FL_ENC_GUESS) + ": damaged: " + problem;
    }
    take(heldRun(path, key, tables, workers));
  }
  return {};
}

// The names of the entries of a folder that are folders themselves, with the id in their name.
std::vector<std::pair<unsigned long long, fs::path>> numberedFolders(const fs::path& folder, std::string_view prefix,
                                                                    std::string& problem) {
  std::vector<std::pair<unsigned long long, fs::path>> out;
  std::error_code ec;
  // Both the constructor and increment() report through ec, so a folder that cannot be listed ends
  // the loop instead of throwing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    auto id = idIn(it->path().filename().string(), prefix);
    if (id && isDirectory(it->path())) out.emplace_back(*id, it->path());
  }
  if (ec) problem = folder.string() + ": cannot list it: " + ec.message();
  // Sorted by the number, not the name: 9 comes before 10, though "study_result_10" sorts before
  // "study_result_9" as text.
  std::sort(out.begin(), out.end());
  return out;
}

std::string readFolder(const fs::path& path, bool allTables, const std::function<void(HeldResults&&)>& take) {
  std::string text, problem;
  std::map<unsigned long long, std::string> workers;
  if (!readFileAtMost(path / kMetadata, kMaxMetadataBytes, text, problem)) return (path / kMetadata).string() + ": " + problem;
  if (!readMetadata(text, workers, problem)) return path.string() + ": " + problem;
  RunPlaces<fs::path> runs;
  for (const auto& [study, studyFolder] : numberedFolders(path, kStudyResult, problem))
    for (const auto& [component, folder] : numberedFolders(studyFolder, kComponentResult, problem))
      for (size_t t = 0; t < (allTables ? std::size(kTables) : 1); ++t)
        if (fs::path file = folder / "files" / kTables[t]; regularFile(file)) runs[{study, component}][t] = file;
  // One check serves both levels of listing, since numberedFolders writes to the problem only when
  // a listing fails. No run is handed on before it.
  if (!problem.empty()) return problem;
  for (const auto& [key, places] : runs) {
    if (!places[0]) continue;
    RunTables tables;
    for (size_t t = 0; t < places.size(); ++t) {
      if (!places[t]) continue;
      tables[t].emplace();
      if (!readFileAtMost(*places[t], kMaxArchivedTableBytes, *tables[t], problem))
        return places[t]->string() + ": " + problem;
    }
    take(heldRun(path, key, tables, workers));
  }
  return {};
}

// Only the name is put in lower case, so the suffix must be given in lower case already. The
// unsigned char keeps bytes above 127 within what tolower accepts.
bool endsWith(std::string name, std::string_view suffix) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name.ends_with(suffix);
}

}  // namespace

bool isJatosResults(const fs::path& path) {
  if (isDirectory(path)) {
    if (!regularFile(path / kMetadata)) return false;
    std::string problem;
    return !numberedFolders(path, kStudyResult, problem).empty();
  }
  // A file is judged by its name alone and is not opened here; a zip of another kind is turned
  // down later, by readArchive.
  const std::string name = path.filename().string();
  return endsWith(name, ".jrzip") || endsWith(name, ".zip");
}

std::string eachJatosRun(const fs::path& path, bool allTables, const std::function<void(HeldResults&&)>& take) {
  return isDirectory(path) ? readFolder(path, allTables, take) : readArchive(path, allTables, take);
}

JatosReading readJatosResults(const fs::path& path, bool allTables) {
  JatosReading reading;
  reading.problem = eachJatosRun(path, allTables, [&](HeldResults&& run) { reading.runs.push_back(std::move(run)); });
  // Runs read before the failure are dropped, so a reading holds either every run or a problem.
  if (!reading.problem.empty()) reading.runs.clear();
  return reading;
}

int printResultsWithArchives(const std::vector<fs::path>& paths, ResultsFormat format, std::ostream& out,
                             std::ostream& err) {
  // Filled in the order of the paths, which keeps an archive's runs in their place between the
  // game directories.
  std::vector<ResultsInput> inputs;
  int status = 0;
  for (const fs::path& path : paths) {
    if (!isJatosResults(path)) {
      inputs.push_back({path, std::nullopt});
      continue;
    }
    JatosReading reading = readJatosResults(path);
    if (!reading.problem.empty()) {
      err << "zorvandeliskas: " << shownText(reading.problem) << "\n";
      status = 1;
      continue;
    }
    // An archive of a study whose page never uploaded a table: said in its place among the rest.
    if (reading.runs.empty()) {
      // Text output gets an entry with only its place filled in; for the other formats the note
      // goes to the error stream, apart from the data.
      if (format == ResultsFormat::Text) inputs.push_back({{}, HeldResults{path.string(), {}, {}, {}, {}, {}, {}, {}}});
      else err << "zorvandeliskas: " << shownText(path.string()) << ": no results yet\n";
    }
    for (HeldResults& run : reading.runs) inputs.push_back({{}, std::move(run)});
  }
  // An archive that failed earlier keeps the status at 1 or above, even when printing the rest
  // succeeds.
  return std::max(status, printResults(inputs, format, out, err));
}

int writeReportWithArchives(const std::vector<fs::path>& paths, const std::optional<fs::path>& file, bool open,
                            std::ostream& out, std::ostream& err) {
  // At least one path is needed, as the first is read without a check both here and for the target
  // below.
  if (std::none_of(paths.begin(), paths.end(), isJatosResults)) {
    ReportRequest request{paths.front(), file, open, {paths.begin() + 1, paths.end()}};
    return writeReport(request, out, err);
  }
  ReportData pooled;
  try {
    for (const fs::path& path : paths) {
      if (!isJatosResults(path)) {
        if (!isDirectory(path)) {
          err << "zorvandeliskas: " << shownText(path.string()) << ": not a directory\n";
          return 1;
        }
        poolReport(pooled, readReportData(path), path.string());
        continue;
      }
      // A run at a time: its tables are let go once its part of the report is read.
      std::string problem = eachJatosRun(path, true, [&](HeldResults&& run) {
        poolReport(pooled, readReportTexts(run.history, run.boardFile, run.pressLog, run.pathFile), describedRun(run));
      });
      // Unlike the printed results, one unreadable source ends the whole report; nothing has been
      // written yet, so no report appears with participants left out.
      if (!problem.empty()) {
        err << "zorvandeliskas: " << shownText(problem) << "\n";
        return 1;
      }
    }
  } catch (const FileError& e) {
    err << "zorvandeliskas: " << shownText(e.what()) << "\n";
    return 1;
  }
  // Without a FILE: into the first game directory, or beside the first archive.
  const fs::path& first = paths.front();
  // For "/data/study.jrzip" the report lands in "/data". An unpacked results folder counts as an
  // archive here, so its report goes beside the folder, not into it.
  fs::path target = file ? *file
                         : (isJatosResults(first) ? first.parent_path() : first) / kReportFile;
  return writeReportOf(pooled, target, open, out, err);
}

}  // namespace zv
