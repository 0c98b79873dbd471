#include "results/history.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/host/console.h"
#include "platform/host/diagnostics.h"
#include "platform/host/file_reads.h"
#include "platform/host/files.h"
#include "platform/host/system_time.h"
#include "platform/host/text.h"
#include "platform/pc/numeric.h"
#include "results/pointer_path.h"
#include "results/write_through.h"

#ifndef ZV_VERSION
#define ZV_VERSION "unknown"
#endif

namespace zv {

namespace fs = std::filesystem;

namespace {

// The longest first line looked at when checking a file's header.
constexpr size_t kHeaderLimit = 16384;

std::string withoutLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Says once per file and run that a file was left alone.
void warnForeignOnce(const fs::path& file, const fs::path& instead) {
  warnOncePerRun()("foreign " + file.string(),
                   file.string() +
                       ": its first row is not a header this program writes; the file is left as it is and new rows go to " +
                       instead.string());
}

// Says once per file and run that an earlier history could not be rewritten yet.
void warnFailedMigrationOnce(const fs::path& file, const fs::path& instead, const std::string& problem) {
  warnOncePerRun()("not migrated " + file.string(), file.string() + ": " + problem + "; new rows go to " +
                                                        instead.string() + " until it can be rewritten");
}

enum class Target { Use, Foreign, Failed };

// Rewrites a history of the earlier form under the current header, a line at a time, so that its
// size costs no memory; it replaces the old file whole or not at all. A disk without room for the
// copy is told before it is tried.
bool migrateHistory(const fs::path& file, std::string& problem) {
  if (!roomForCopyOf(file)) {
    problem = "no room on the disk for the rewritten copy";
    return false;
  }
  FileLines in(file);
  if (!in.isOpen()) {
    problem = "cannot read: " + in.problem();
    return false;
  }
  WholeFileWriter out(file);
  if (!out.isOpen()) {
    problem = out.problem();
    return false;
  }
  std::string line;
  bool ended = false, tooLong = false, first = true, ok = out.write(historyHeader());
  while (ok && in.next(line, ended, tooLong)) {
    if (first) {  // the old header
      first = false;
      continue;
    }
    // The reader takes a line's CR LF; a damaged line is kept with one.
    ok = out.write(migratedLine(ended ? line + "\r" : line, ended));
  }
  if (ok && !in.problem().empty()) {
    problem = "cannot read: " + in.problem();
    return false;
  }
  if (!ok || !out.commit()) {
    problem = out.problem();
    return false;
  }
  return true;
}

// Whether rows may be appended to `file` under `header`; migrates the earlier history form.
Target checkTable(const fs::path& file, const std::string& header, bool history, std::string& problem) {
  if (!isNonEmptyRegularFile(file)) return Target::Use;  // new, empty, or not a file (appending then says why)
  auto first = readFirstLine(file, kHeaderLimit);
  if (!first) return Target::Use;
  std::string expected = withoutLineEnd(header);
  if (*first == expected) return Target::Use;
  if (history && isEarlierHistoryHeader(*first)) {
    if (!migrateHistory(file, problem)) {
      problem = "cannot rewrite under the new header: " + problem;
      return Target::Failed;
    }
    return Target::Use;
  }
  return Target::Foreign;
}

bool appendRows(const fs::path& file, const TableRows& table, bool sync, std::string& problem) {
  AppendOnlyFile out(file);
  if (!out.isOpen()) {
    problem = out.problem();
    return false;
  }
  // Under the lock nobody is writing: a row without its line end is what a program that died
  // in the middle of it left. It goes; that program's own journal still has it.
  if (!out.dropUnendedTail()) {
    problem = out.problem();
    return false;
  }
  std::string data = out.empty() ? table.header : std::string();
  data += table.rows;
  bool ok = out.append(data, sync);
  if (!ok) problem = out.problem();
  if (!out.close() && ok) {
    ok = false;
    problem = out.problem();
  }
  return ok;
}

fs::path foreignFallback(const GameFiles& files, const std::string& name) {
  return files.resolve(foreignFileName(name));
}

void warnNotSaved(const std::vector<std::string>& problems) {
  for (const std::string& p : problems) writeDiagnosticLine("zorvandeliskas: warning: " + p);
}

}  // namespace

bool appendTables(const fs::path& directory, const std::vector<TableRows>& tables, std::vector<std::string>& problems,
                  const AppendOptions& options, std::vector<fs::path>* written) {
  GameFiles files(directory);
  if (written) written->assign(tables.size(), fs::path());
  std::optional<DirectoryLock> lock;
  if (!options.lockHeld) lock.emplace(directory, options.lockWaitSeconds);
  if (lock && !lock->locked()) {
    for (const TableRows& t : tables)
      if (!t.rows.empty()) problems.push_back((directory / t.name).string() + ": not saved yet: " + lock->problem());
    return false;
  }
  bool ok = true;
  for (size_t i = 0; i < tables.size(); ++i) {
    const TableRows& t = tables[i];
    if (t.rows.empty()) continue;
    fs::path file = files.resolve(t.name);
    std::string problem;
    Target target = checkTable(file, t.header, t.name == kHistoryFile, problem);
    if (target != Target::Use) {
      // A foreign header, or an earlier history that cannot be rewritten yet: the rows go beside
      // it until it can.
      fs::path instead = foreignFallback(files, t.name);
      if (target == Target::Foreign) warnForeignOnce(file, instead);
      else warnFailedMigrationOnce(file, instead, problem);
      file = instead;
      target = checkTable(file, t.header, false, problem);
      if (target == Target::Foreign) problem = "its first row is not a header this program writes either";
    }
    if (target != Target::Use || !appendRows(file, t, options.sync, problem)) {
      problems.push_back(file.string() + ": result not saved: " + problem);
      ok = false;
    } else if (written) {
      (*written)[i] = file;
    }
  }
  return ok;
}

std::vector<fs::path> tableFiles(const fs::path& directory, const std::string& name) {
  GameFiles files(directory);
  return {files.resolve(name), foreignFallback(files, name)};
}

std::string newSessionId() { return randomHexDigits(32); }

void recoverInterruptedBoards(const fs::path& directory) {
  std::vector<std::string> problems;
  recoverLeftBoards(directory, problems);
  warnNotSaved(problems);
}

}  // namespace zv
