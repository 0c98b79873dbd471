#include "app/jatos_results.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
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

constexpr size_t kMaxMetadataBytes = size_t{64} << 20;
constexpr const char* kMetadata = "metadata.json";
constexpr std::string_view kStudyResult = "study_result_";
constexpr std::string_view kComponentResult = "comp_result_";

bool regularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The id in "<prefix><digits>", or nullopt for any other name.
std::optional<unsigned long long> idIn(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 19) return std::nullopt;
  name.remove_prefix(prefix.size());
  unsigned long long id = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return id;
}

struct RunKey {
  unsigned long long study = 0, component = 0;
  auto operator<=>(const RunKey&) const = default;
};

// "study_result_<id>/comp_result_<id>/files/rezultatai.csv": the run it belongs to.
std::optional<RunKey> historyEntry(std::string_view name) {
  size_t a = name.find('/');
  if (a == std::string_view::npos) return std::nullopt;
  size_t b = name.find('/', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  auto study = idIn(name.substr(0, a), kStudyResult);
  auto component = idIn(name.substr(a + 1, b - a - 1), kComponentResult);
  if (!study || !component || name.substr(b + 1) != std::string("files/") + kHistoryFile) return std::nullopt;
  return RunKey{*study, *component};
}

std::string where(const fs::path& archive, const RunKey& k) {
  return (archive / (std::string(kStudyResult) + std::to_string(k.study)) /
          (std::string(kComponentResult) + std::to_string(k.component)) / "files")
      .string();
}

// The worker of each study result, as metadata.json gives them; false (and why) when it is not the
// metadata JATOS documents.
bool readMetadata(const std::string& text, std::map<unsigned long long, std::string>& workers, std::string& problem) {
  nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    problem = std::string(kMetadata) + " is not JSON";
    return false;
  }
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
      if (!result.is_object() || !result.contains("id") || !result["id"].is_number_unsigned()) {
        problem = std::string(kMetadata) + ": a study result without its numeric \"id\"";
        return false;
      }
      std::string worker;
      if (result.contains("workerId")) {
        const nlohmann::json& w = result["workerId"];
        if (w.is_number_integer()) worker = std::to_string(w.get<long long>());
        else if (w.is_string()) worker = w.get<std::string>();
      }
      workers[result["id"].get<unsigned long long>()] = worker;
    }
  }
  return true;
}

// The runs found, with their workers, in id order.
JatosReading assemble(const fs::path& path, std::map<RunKey, std::string>& histories,
                      const std::map<unsigned long long, std::string>& workers) {
  JatosReading reading;
  for (auto& [key, text] : histories) {
    HeldResults held;
    held.where = where(path, key);
    held.history = std::move(text);
    auto worker = workers.find(key.study);
    if (worker != workers.end()) held.jatosWorker = worker->second;
    held.jatosStudyResult = std::to_string(key.study);
    held.jatosComponentResult = std::to_string(key.component);
    reading.runs.push_back(std::move(held));
  }
  return reading;
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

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
    if (text.size() + static_cast<size_t>(got) > limit) {
      zip_fclose(f);
      problem = "larger than " + std::to_string(limit >> 20) + " MiB";
      return false;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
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

JatosReading readArchive(const fs::path& path) {
  JatosReading failed;
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!z) {
    failed.problem = path.string() + ": cannot read it as a JATOS results archive: " + zipProblem(code);
    return failed;
  }
  std::map<RunKey, std::string> histories;
  std::optional<zip_uint64_t> metadata;
  const zip_int64_t entries = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(z.get(), index, ZIP_FL_ENC_GUESS);
    if (!name) continue;
    if (std::string_view(name) == kMetadata) {
      metadata = index;
      continue;
    }
    auto key = historyEntry(name);
    if (!key) continue;
    std::string problem;
    if (!readEntry(z.get(), index, kMaxArchivedTableBytes, histories[*key], problem)) {
      failed.problem = path.string() + ": " + name + ": damaged: " + problem;
      return failed;
    }
  }
  if (!metadata) {
    failed.problem = path.string() + ": no " + kMetadata + " at its root: not a JATOS results archive";
    return failed;
  }
  std::string text, problem;
  std::map<unsigned long long, std::string> workers;
  if (!readEntry(z.get(), *metadata, kMaxMetadataBytes, text, problem)) {
    failed.problem = path.string() + ": " + kMetadata + ": damaged: " + problem;
    return failed;
  }
  if (!readMetadata(text, workers, problem)) {
    failed.problem = path.string() + ": " + problem;
    return failed;
  }
  return assemble(path, histories, workers);
}

// The names of the entries of a folder that are folders themselves, with the id in their name.
std::vector<std::pair<unsigned long long, fs::path>> numberedFolders(const fs::path& folder, std::string_view prefix,
                                                                    std::string& problem) {
  std::vector<std::pair<unsigned long long, fs::path>> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    auto id = idIn(it->path().filename().string(), prefix);
    if (id && isDirectory(it->path())) out.emplace_back(*id, it->path());
  }
  if (ec) problem = folder.string() + ": cannot list it: " + ec.message();
  std::sort(out.begin(), out.end());
  return out;
}

JatosReading readFolder(const fs::path& path) {
  JatosReading failed;
  std::string text, problem;
  std::map<unsigned long long, std::string> workers;
  if (!readFileAtMost(path / kMetadata, kMaxMetadataBytes, text, problem)) {
    failed.problem = (path / kMetadata).string() + ": " + problem;
    return failed;
  }
  if (!readMetadata(text, workers, problem)) {
    failed.problem = path.string() + ": " + problem;
    return failed;
  }
  std::map<RunKey, std::string> histories;
  for (const auto& [study, studyFolder] : numberedFolders(path, kStudyResult, problem)) {
    for (const auto& [component, folder] : numberedFolders(studyFolder, kComponentResult, problem)) {
      fs::path file = folder / "files" / kHistoryFile;
      if (!regularFile(file)) continue;
      if (!readFileAtMost(file, kMaxArchivedTableBytes, histories[{study, component}], problem)) {
        failed.problem = file.string() + ": " + problem;
        return failed;
      }
    }
  }
  if (!problem.empty()) {
    failed.problem = problem;
    return failed;
  }
  return assemble(path, histories, workers);
}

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
  const std::string name = path.filename().string();
  return endsWith(name, ".jrzip") || endsWith(name, ".zip");
}

JatosReading readJatosResults(const fs::path& path) {
  return isDirectory(path) ? readFolder(path) : readArchive(path);
}

int printResultsWithArchives(const std::vector<fs::path>& paths, ResultsFormat format, std::ostream& out,
                             std::ostream& err) {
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
      if (format == ResultsFormat::Text) inputs.push_back({{}, HeldResults{path.string(), {}, {}, {}, {}}});
      else err << "zorvandeliskas: " << shownText(path.string()) << ": no results yet\n";
    }
    for (HeldResults& run : reading.runs) inputs.push_back({{}, std::move(run)});
  }
  return std::max(status, printResults(inputs, format, out, err));
}

}  // namespace zv
