/*
 * Turns board histories, the press log, the board file and the path table into the figures,
 * progress points, clocks and paths a report draws. Tables arrive as TableSource functions that
 * open them afresh at each call, since readReport goes through the histories three times: to find
 * the latest boards and paths, to mark the boards whose searches count, and to add those searches
 * up. Between passes a map of Wanted by board id tells the readers of the other tables which rows
 * to keep, and what they find lands in that map or in ReportData. The histories must come oldest
 * first, as the choice of paths and dots relies on it. Reading a single board's path uses the same
 * readers.
 */
#include "results/report_data.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "platform/host/files.h"
#include "platform/host/text.h"

namespace zv {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kDistanceBin = 50;     // screen pixels
constexpr size_t kDistanceDots = 3000;  // the newest searches drawn as dots

// Days since 1970-01-01 of a civil date.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day falls at the very end.
  y -= m <= 2;
  // Division truncates towards zero, so a negative year is shifted by 399 first to round down to
  // its 400-year era.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The day within the March-based year: March is month 0, January 10, February 11. For 1970-01-01
  // the year is 1969 and this gives 1532 / 5 + 1 - 1 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 days make 400 years. For 1970-01-01: 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The rows of a table read by its header names, one call per row with the columns' values.
void eachRow(LineSource& lines, const Table& table, const std::function<void(const std::vector<std::string>&)>& take) {
  RowReader reader(table);
  std::string line;
  std::vector<std::string> values;
  bool terminated = false, tooLong = false, first = true;
  while (lines.next(line, terminated, tooLong)) {
    // An empty or overlong line is skipped, but as the first line it still uses up the one chance
    // of being the header.
    if (tooLong || line.empty()) {
      first = false;
      continue;
    }
    // Only the first line is tried as a header. If it is not one, it falls through and is read as
    // a row, so a table without a header loses nothing.
    if (first) {
      first = false;
      if (reader.takeHeader(line)) {
        if (reader.foreign()) return;  // not this table
        continue;
      }
    }
    // The same vector is refilled for each row, so a callback must copy what it wants to keep.
    if (reader.fields(line, terminated, values)) take(values);
  }
}

// The position is that in the table's own list of names, not in the file's header. A name the
// table lacks gives the number of names, one past the last column, and callers index rows with it
// unchecked, so the names passed in must match the table's.
size_t columnOf(const Table& table, const std::string& name) {
  auto names = table.names();
  return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The range is checked on the wide value before it is narrowed to int. Unreadable and out-of-range
// text both give nullopt, so callers drop the row in one test.
std::optional<int> smallInt(const std::string& s, int lo, int hi) {
  auto v = readInteger(s);
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return static_cast<int>(*v);
}

double centreDistance(const ButtonRect& a, const ButtonRect& b) {
  double ax = (a.x1 + a.x2) / 2.0, ay = (a.y1 + a.y2) / 2.0, bx = (b.x1 + b.x2) / 2.0, by = (b.y1 + b.y2) / 2.0;
  return std::hypot(ax - bx, ay - by);
}

// Distances in 1/16 px: a board's 99 of them in 198 bytes.
constexpr double kDistanceStep = 1.0 / 16;

// Milliseconds on the same scale as the find times of a board, since searchSeconds subtracts one
// from the other.
struct Interval {
  double from, to;
};

// What the later passes look for, by board id.
struct Wanted {
  // Index into the participants of ReportData, not a pointer, so it survives the vector growing.
  size_t participant = 0;
  bool searched = false;  // a board of its participant's latest level and layout, without the hint key
  bool latest = false;    // its participant's latest board
  std::optional<size_t> path;  // its place in its participant's paths
  std::vector<Interval> dialogs;
  std::vector<uint16_t> distances;  // numbers 2-100; empty until the board file has all 100
};

// Null for a board wanted only for its figures or clock. The place stored in `path` holds only
// while the participant's paths are neither reordered nor erased, so the tables are read between
// the sorting and the erasing in readReport.
BoardPath* pathOf(const Wanted& w, ReportData& data) {
  return w.path ? &data.participants[w.participant].paths[*w.path] : nullptr;
}

// One pass fills three things: the dialog times of every wanted board, the finds of boards with a
// path, and the clock of each participant's latest board.
void readPressLog(LineSource& lines, std::unordered_map<std::string, Wanted>& wanted, ReportData& data) {
  const Table& t = pressLogTable();
  const size_t board = columnOf(t, "board"), event = columnOf(t, "event"), ms = columnOf(t, "ms"),
               msEnd = columnOf(t, "ms_end"), sought = columnOf(t, "sought"), result = columnOf(t, "result"),
               clock = columnOf(t, "clock_s"), shown = columnOf(t, "clock_shown"), x = columnOf(t, "x"),
               y = columnOf(t, "y");
  // The set holds the numbers whose times were read; a clock is handed over only when all 100 are
  // there, so repeated rows cannot make it look complete.
  std::unordered_map<std::string, std::pair<BoardClock, std::set<int>>> clocks;
  eachRow(lines, t, [&](const std::vector<std::string>& f) {
    auto it = wanted.find(f[board]);
    if (it == wanted.end()) return;
    // Rows other than presses are kept as the stretch of time a dialog was open; one with an
    // unreadable end, or an end before its start, is ignored.
    if (f[event] != "press") {
      auto from = readInteger(f[ms]), to = readInteger(f[msEnd]);
      if (from && to && *to >= *from) it->second.dialogs.push_back({static_cast<double>(*from), static_cast<double>(*to)});
      return;
    }
    if (f[result] != "found" && f[result] != "hint") return;
    if (BoardPath* path = pathOf(it->second, data)) {
      auto n = smallInt(f[sought], 1, 100), px = smallInt(f[x], -100000, 100000), py = smallInt(f[y], -100000, 100000);
      auto at = readInteger(f[ms]);
      if (n && px && py && at) path->finds.push_back({*n, *px, *py, *at});
    }
    if (!it->second.latest) return;
    auto number = smallInt(f[sought], 1, 100);
    auto seconds = readDecimal(f[clock]);
    if (!number || !seconds) return;
    auto& entry = clocks[f[board]];
    // Indexed by the number itself, unlike the buttons of the board file, which sit at number - 1.
    entry.first.found[static_cast<size_t>(*number)] = static_cast<float>(*seconds);
    entry.second.insert(*number);
    // The row of number 100 also carries the clock as shown at the end. If its three parts cannot
    // be read, 100 is taken out of the set again and the whole clock counts as incomplete.
    if (*number == 100 && scanned(f[shown], "%d:%d:%d", &entry.first.shown[0], &entry.first.shown[1],
                                      &entry.first.shown[2]) != 3)
      entry.second.erase(*number);
  });
  // The lookup with at() cannot fail, as an id enters `clocks` only after it was found in
  // `wanted`.
  for (auto& [id, entry] : clocks)
    if (entry.second.size() == 100) data.participants[wanted.at(id).participant].latestClock = entry.first;
}

// Gathers the 100 buttons of a board from rows in any order, and passes them on only once
// complete: as rectangles to its path, as distances to its searches, or both.
void readBoardFile(LineSource& lines, std::unordered_map<std::string, Wanted>& wanted, ReportData& data) {
  const Table& t = boardFileTable();
  const size_t board = columnOf(t, "board"), number = columnOf(t, "number"), x1 = columnOf(t, "x1"),
               y1 = columnOf(t, "y1"), x2 = columnOf(t, "x2"), y2 = columnOf(t, "y2");
  // Boards whose rows are still coming in.
  std::unordered_map<std::string, std::pair<std::array<ButtonRect, 100>, std::set<int>>> partial;
  eachRow(lines, t, [&](const std::vector<std::string>& f) {
    auto it = wanted.find(f[board]);
    if (it == wanted.end()) return;
    BoardPath* path = pathOf(it->second, data);
    // Distances already filled mean the board is done, so further rows for it are not gathered
    // again.
    const bool forDistances = it->second.searched && it->second.distances.empty();
    if (!forDistances && !(path && path->buttonsRead < 100)) return;
    auto n = smallInt(f[number], 1, 100);
    ButtonRect b;
    auto a = smallInt(f[x1], -100000, 100000), c = smallInt(f[y1], -100000, 100000),
         d = smallInt(f[x2], -100000, 100000), e = smallInt(f[y2], -100000, 100000);
    if (!n || !a || !c || !d || !e) return;
    b = {*a, *c, *d, *e};
    auto& entry = partial[f[board]];
    entry.first[static_cast<size_t>(*n - 1)] = b;
    // A repeated number replaces its rectangle but does not count twice towards the 100.
    entry.second.insert(*n);
    if (entry.second.size() < 100) return;
    if (path && path->buttonsRead < 100) {
      path->buttons = entry.first;
      path->buttonsRead = 100;
    }
    if (!forDistances) {
      // Dropped as soon as it has been used, so memory holds only the boards still incomplete.
      partial.erase(f[board]);
      return;
    }
    std::vector<uint16_t>& out = it->second.distances;
    for (size_t k = 1; k < 100; ++k) {
      // Element 0 is the way from 1 to 2, the last one from 99 to 100. 100 px is stored as 1600;
      // the cap of 65535, just under 4096 px, keeps a larger distance from wrapping in 16 bits.
      double distance = centreDistance(entry.first[k - 1], entry.first[k]) / kDistanceStep;
      out.push_back(static_cast<uint16_t>(std::min(65535.0, std::round(distance))));
    }
    partial.erase(f[board]);
  });
}

void readPathFile(LineSource& lines, std::unordered_map<std::string, Wanted>& wanted, ReportData& data) {
  const Table& t = pathTable();
  const size_t board = columnOf(t, "board"), ms = columnOf(t, "ms"), x = columnOf(t, "x"), y = columnOf(t, "y");
  // Readings are kept in file order here; inTimeOrder sorts and thins them after the whole table
  // is read.
  eachRow(lines, t, [&](const std::vector<std::string>& f) {
    auto it = wanted.find(f[board]);
    BoardPath* path = it == wanted.end() ? nullptr : pathOf(it->second, data);
    if (!path) return;
    auto at = readInteger(f[ms]);
    auto px = smallInt(f[x], -100000, 100000), py = smallInt(f[y], -100000, 100000);
    if (at && px && py) path->readings.push_back({*at, *px, *py});
  });
}

// The readings of a path, at most `most` of them evenly spread, the first and the last kept.
void thin(std::vector<PathSample>& readings, size_t most) {
  // A limit below 2 leaves the readings as they are, since the step would divide by zero or could
  // not keep both ends.
  if (readings.size() <= most || most < 2) return;
  std::vector<PathSample> kept;
  // Ten readings thinned to 5 give a step of 2.25, so places 0, 2, 5, 7 and 9 are kept. The min
  // below guards against rounding past the last one.
  const double step = static_cast<double>(readings.size() - 1) / static_cast<double>(most - 1);
  for (size_t i = 0; i < most; ++i)
    kept.push_back(readings[std::min(readings.size() - 1, static_cast<size_t>(std::llround(static_cast<double>(i) * step)))]);
  readings = std::move(kept);
}

// The seconds of each search of a board, from the previous find to this one, with the time of
// the dialogs open in between left out.
std::array<double, 101> searchSeconds(const BoardResult& r, const std::vector<Interval>& dialogs) {
  // Indexed by the number found; slot 0 stays unused.
  std::array<double, 101> s{};
  // Number 1 has no find before it, so its search runs from millisecond 0.
  double previous = 0;
  for (int n = 1; n <= 100; ++n) {
    double at = static_cast<double>(r.findMillis[static_cast<size_t>(n - 1)]);
    double spent = at - previous;
    // Only the part of a dialog inside this search is taken off, so one that spans a find is
    // shared between both searches. A search from 4000 to 9000 with a dialog from 5000 to 6500
    // leaves 3500 ms, or 3.5 s.
    for (const Interval& d : dialogs) spent -= std::max(0.0, std::min(at, d.to) - std::max(previous, d.from));
    // Overlapping dialogs are each taken off in full, so the rest can fall below zero and is held
    // at 0.
    s[static_cast<size_t>(n)] = std::max(0.0, spent) / 1000.0;
    previous = at;
  }
  return s;
}

void addSearches(SearchFigures& s, const BoardResult& r, const Wanted& w) {
  ++s.boards;
  if (!w.dialogs.empty()) ++s.withDialogs;
  auto seconds = searchSeconds(r, w.dialogs);
  for (int n = 1; n <= 100; ++n) {
    s.sum[static_cast<size_t>(n)] += seconds[static_cast<size_t>(n)];
    ++s.count[static_cast<size_t>(n)];
  }
  // A board without distances still counts in the sums per number, but adds no dots and no
  // distance bins.
  if (w.distances.empty()) return;
  std::vector<SearchDot> dots;
  for (int n = 2; n <= 100; ++n) {
    // Distances start at number 2, hence n - 2; number 1 has no button to come from and is left
    // out.
    double d = w.distances[static_cast<size_t>(n - 2)] * kDistanceStep, t = seconds[static_cast<size_t>(n)];
    dots.push_back({d, t});
    // Bins are 50 px wide: a distance of 130 falls in bin 2, which covers 100 up to 150. Each
    // holds the sum of seconds and the count, so a mean can be taken later.
    auto& bin = s.bins[static_cast<int>(d / kDistanceBin)];
    bin.first += t;
    ++bin.second;
    s.maxDistance = std::max(s.maxDistance, d);
    s.maxSeconds = std::max(s.maxSeconds, t);
  }
  // The newest boards' searches are drawn; the older ones are dropped once enough are kept.
  s.dotCount += dots.size();
  s.dots.push_front(std::move(dots));
  // Whole boards are dropped, and only if at least kDistanceDots remain without them. At 99 dots a
  // board, 31 boards (3069) stay, and a 32nd pushes the oldest out.
  while (s.dots.size() > 1 && s.dotCount - s.dots.back().size() >= kDistanceDots) {
    s.dotCount -= s.dots.back().size();
    s.dots.pop_back();
  }
}

// Opens each history anew, so it can be called repeatedly over the same sources. `counts` is given
// on one pass only, or the damaged rows would be added up several times.
void readHistories(const std::vector<TableSource>& histories, const std::function<void(BoardResult&&)>& take,
                   ReportData* counts) {
  for (const TableSource& source : histories) {
    std::unique_ptr<LineSource> lines = source();
    // A source that yields nothing stands for a missing file and is passed over, while a history
    // that cannot be read stops the whole reading with an exception.
    if (!lines) continue;
    HistoryRead h = readHistory(*lines, take);
    if (!h.problem.empty()) throw FileError("history", "cannot read: " + h.problem);
    if (counts) {
      counts->historyFound = true;
      counts->damaged += h.damaged;
    }
  }
}

// The press log, the board file and the path table read for the boards `wanted`.
void readWanted(const TableSource& pressLog, const TableSource& boardFile, const TableSource& pathFile,
                std::unordered_map<std::string, Wanted>& wanted, ReportData& data) {
  // A table may be absent in two ways: an empty source, or a source that returns null. Either
  // leaves its part of the data unfilled. The three readers do not use each other's results, so
  // their order is free.
  if (pressLog)
    if (auto lines = pressLog()) readPressLog(*lines, wanted, data);
  if (boardFile)
    if (auto lines = boardFile()) readBoardFile(*lines, wanted, data);
  if (pathFile)
    if (auto lines = pathFile()) readPathFile(*lines, wanted, data);
}

// A path's readings sorted by time, counted, then thinned to `most`.
void inTimeOrder(BoardPath& b, size_t most) {
  // Stable, so readings of the same millisecond keep their order in the file.
  std::stable_sort(b.readings.begin(), b.readings.end(),
                   [](const PathSample& u, const PathSample& v) { return u.ms < v.ms; });
  // Counted before thinning, so the number read stays known when fewer are kept.
  b.readingsRead = b.readings.size();
  thin(b.readings, most);
}

bool drawable(const BoardResult& b) { return hasDrawnPath(b); }

struct DirectorySources {
  std::vector<TableSource> histories;
  TableSource pressLog, boardFile, pathFile;
};

// Nothing is opened here: each source holds its own copy of the path and opens the file when
// called, so the sources outlive this function's locals.
DirectorySources sourcesOf(const std::filesystem::path& gameDirectory) {
  GameFiles files(gameDirectory);
  auto fileSource = [](std::filesystem::path path) -> TableSource {
    return [path]() -> std::unique_ptr<LineSource> {
      auto lines = std::make_unique<FileLines>(path);
      // Missing is tested before not open: an absent file is an ordinary case and gives null, but
      // one that is there and cannot be opened throws.
      if (lines->missing()) return nullptr;
      if (!lines->isOpen()) throw FileError(path.string(), "cannot read: " + lines->problem());
      return lines;
    };
  };
  DirectorySources s;
  for (const std::filesystem::path& p : historyFiles(gameDirectory)) s.histories.push_back(fileSource(p));
  s.pressLog = fileSource(files.resolve(kPressLogFile));
  s.boardFile = fileSource(files.resolve(kBoardFile));
  s.pathFile = fileSource(files.resolve(kPathFile));
  return s;
}

// Finds the participant or adds one at the end, so participants stand in the order they first
// appear. Adding may move the vector, so a reference taken earlier must not be used after this
// call.
size_t indexOf(ReportData& data, const std::string& participant) {
  for (size_t i = 0; i < data.participants.size(); ++i)
    if (data.participants[i].stats.participant == participant) return i;
  data.participants.push_back({});
  data.participants.back().stats.participant = participant;
  return data.participants.size() - 1;
}

}  // namespace

std::optional<double> wallClock(const std::string& iso) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
  // The %n must report 19 characters, the length of 2024-05-01T09:30:00, so a one-digit field is
  // refused. What follows those characters is not looked at.
  if (scanned(iso, "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 || used != 19)
    return std::nullopt;
  // Second 60 is let through for a leap second.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || y < 1900) return std::nullopt;
  // No time zone is applied: the result is the written clock time counted in seconds from 1970, so
  // 1970-01-02T00:00:01 gives 86401.
  return static_cast<double>(daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d))) * kSecondsPerDay +
         h * 3600.0 + mi * 60.0 + s;
}

size_t ReportData::completed() const {
  size_t n = 0;
  for (const ParticipantReport& p : participants) n += p.stats.completed();
  return n;
}

int ReportData::unfinished() const {
  int n = 0;
  for (const ParticipantReport& p : participants) n += p.stats.unfinished + p.stats.practiceUnfinished;
  return n;
}

ReportData readReport(const std::vector<TableSource>& histories, const TableSource& pressLog,
                      const TableSource& boardFile, const TableSource& pathFile) {
  ReportData data;
  // First: the figures, the progress and each participant's latest board.
  readHistories(
      histories,
      [&](BoardResult&& b) {
        ParticipantReport& p = data.participants[indexOf(data, b.participant)];
        // Added before the paths are dealt with, so that `latest` already takes this board into
        // account when an older path has to make room.
        p.stats.add(b);
        BoardKind kind = kindOf(b);
        if (pathFile && drawable(b)) {
          // Oldest first while reading; the newest kPathBoards stay, and the latest completed
          // board always (boards a time limit ended may follow it).
          if (p.paths.size() == kPathBoards) {
            // The paths run oldest first, so the first one that is not the latest completed board
            // is the oldest that may go.
            auto old = std::find_if(p.paths.begin(), p.paths.end(), [&](const BoardPath& k) {
              return !p.stats.latest || k.board.board != p.stats.latest->board;
            });
            p.paths.erase(old == p.paths.end() ? p.paths.begin() : old);
          }
          p.paths.push_back({b, {}, 0, {}, {}, 0});
        }
        // Boards of other kinds make no progress point, nor does one whose start time cannot be
        // read.
        if (kind == BoardKind::Plain || kind == BoardKind::Hinted)
          if (auto when = wallClock(b.started)) p.progress[{b.level, b.layout}].push_back({*when, b.totalSeconds, kind == BoardKind::Hinted});
      },
      &data);
  std::unordered_map<std::string, Wanted> wanted;
  for (size_t i = 0; i < data.participants.size(); ++i) {
    ParticipantReport& p = data.participants[i];
    // The order has to be final before the loop below stores each path's place in `wanted`.
    std::reverse(p.paths.begin(), p.paths.end());
    // The latest completed board first, the others newest first.
    if (p.stats.latest)
      std::stable_partition(p.paths.begin(), p.paths.end(),
                            [&](const BoardPath& k) { return k.board.board == p.stats.latest->board; });
    for (size_t k = 0; k < p.paths.size(); ++k) {
      Wanted& w = wanted[p.paths[k].board.board];
      w.participant = i;
      w.path = k;
    }
    if (!p.stats.latest) continue;
    p.search.key = {p.stats.latest->level, p.stats.latest->layout};
    // The id is what ties a board to the other tables, so a latest board without one gets no
    // clock, though its level and layout still choose the searches.
    if (!p.stats.latest->board.empty()) {
      Wanted& w = wanted[p.stats.latest->board];
      w.participant = i;
      w.latest = true;
    }
  }
  // An empty `wanted` is not enough to stop: a latest board without an id adds no entry, yet the
  // searches of its level and layout must still be summed.
  if (wanted.empty() && std::none_of(data.participants.begin(), data.participants.end(),
                                     [](const ParticipantReport& p) { return p.stats.latest.has_value(); }))
    return data;
  // Then the boards of each latest level and layout, for where their time went.
  auto searched = [&](const BoardResult& b) -> std::optional<size_t> {
    if (kindOf(b) != BoardKind::Plain) return std::nullopt;
    // Every participant was added in the first pass, so here indexOf serves as a lookup.
    size_t i = indexOf(data, b.participant);
    const ParticipantReport& p = data.participants[i];
    if (!p.stats.latest || p.search.key != GroupKey{b.level, b.layout}) return std::nullopt;
    return i;
  };
  // Second pass: marks the boards whose distances are needed. It must come before readWanted,
  // because readBoardFile gathers buttons only for marked boards and for paths.
  readHistories(
      histories,
      [&](BoardResult&& b) {
        if (auto i = searched(b); i && !b.board.empty()) {
          Wanted& w = wanted[b.board];
          w.participant = *i;
          w.searched = true;
        }
      },
      nullptr);
  readWanted(pressLog, boardFile, pathFile, wanted, data);
  // A path is drawn over its buttons: boards the board file or the path table lack are left out,
  // and every path thinned: the latest board's to kLatestReadingsKept, the others' further.
  for (ParticipantReport& p : data.participants) {
    // Erasing shifts the places stored in `wanted`, so this waits until the tables have been read;
    // the last pass uses only dialogs and distances from there.
    std::erase_if(p.paths, [](const BoardPath& b) { return b.buttonsRead < 100 || b.readings.empty(); });
    for (BoardPath& b : p.paths) {
      const bool latest = p.stats.latest && b.board.board == p.stats.latest->board;
      inTimeOrder(b, latest ? kLatestReadingsKept : kPathReadingsKept);
    }
  }
  static const Wanted kNothing;
  // Third pass: the sums need the dialogs and distances that readWanted has just filled in.
  readHistories(
      histories,
      [&](BoardResult&& b) {
        auto i = searched(b);
        if (!i) {
          if (kindOf(b) == BoardKind::Hinted) {
            // Boards with hints are counted for the latest level and layout, but their times stay
            // out of the search figures.
            size_t k = indexOf(data, b.participant);
            if (data.participants[k].search.key == GroupKey{b.level, b.layout}) ++data.participants[k].search.hintBoards;
          }
          return;
        }
        // A board without an id is added with no dialogs and no distances, so its full times
        // count.
        auto it = b.board.empty() ? wanted.end() : wanted.find(b.board);
        addSearches(data.participants[*i].search, b, it == wanted.end() ? kNothing : it->second);
      },
      nullptr);
  return data;
}

ReportData readReportTexts(const std::string& history, const std::string& boardFile, const std::string& pressLog,
                           const std::string& pathFile) {
  auto text = [](const std::string& t) -> TableSource {
    // Empty text becomes an empty source, as if there were no such table; without the path text,
    // readReport collects no paths.
    if (t.empty()) return {};
    return [&t] { return std::make_unique<TextLines>(t); };
  };
  // The sources refer to the caller's strings without copying them, which holds because they are
  // used up before this function returns.
  std::vector<TableSource> histories = {[&history] { return std::make_unique<TextLines>(history); }};
  // The press log and the board file change places here: readReport takes the press log first.
  return readReport(histories, text(pressLog), text(boardFile), text(pathFile));
}

ReportData readReportData(const std::filesystem::path& gameDirectory) {
  DirectorySources s = sourcesOf(gameDirectory);
  ReportData data = readReport(s.histories, s.pressLog, s.boardFile, s.pathFile);
  data.source = gameDirectory.string();
  return data;
}

// Participants are appended, never merged: the same name in two directories gives two entries,
// told apart by `directory`. Sources are joined as "a, b".
void poolReport(ReportData& pooled, ReportData&& one, const std::string& where) {
  pooled.historyFound |= one.historyFound;
  pooled.damaged += one.damaged;
  for (ParticipantReport& p : one.participants) {
    p.directory = where;
    pooled.participants.push_back(std::move(p));
  }
  pooled.source += (pooled.source.empty() ? "" : ", ") + where;
}

ReportData readReportData(const std::vector<std::filesystem::path>& gameDirectories) {
  // A lone directory skips the pooling, so its participants are not marked with a directory.
  if (gameDirectories.size() == 1) return readReportData(gameDirectories.front());
  ReportData pooled;
  for (const std::filesystem::path& dir : gameDirectories) poolReport(pooled, readReportData(dir), dir.string());
  return pooled;
}

bool hasDrawnPath(const BoardResult& b) {
  // Without an id the board's rows in the other tables could not be found.
  if (b.board.empty() || b.practice) return false;
  BoardKind kind = kindOf(b);
  // A board ended by the time limit has a path to draw although it was not completed.
  return kind == BoardKind::Plain || kind == BoardKind::Hinted || b.outcome == outcome::kTimeLimit;
}

std::vector<BoardResult> completedBoards(const std::vector<TableSource>& histories, const std::string& participant) {
  std::vector<BoardResult> boards;
  readHistories(
      histories,
      [&](BoardResult&& b) {
        if (b.participant == participant && drawable(b)) boards.push_back(std::move(b));
      },
      nullptr);
  // The histories run oldest first; the list is wanted newest first.
  std::reverse(boards.begin(), boards.end());
  return boards;
}

std::optional<BoardPath> readBoardPath(const std::vector<TableSource>& histories, const TableSource& pressLog,
                                       const TableSource& boardFile, const TableSource& pathFile,
                                       const std::string& participant, const std::string& board) {
  ReportData data;
  // One nameless participant is enough for the shared readers: a Wanted points at participant 0 by
  // default, and `paths` stays valid as no other is added.
  data.participants.emplace_back();
  std::vector<BoardPath>& paths = data.participants.front().paths;
  readHistories(
      histories,
      [&](BoardResult&& b) {
        // Should the id occur more than once, the last matching row replaces the earlier ones.
        if (b.board == board && b.participant == participant && drawable(b)) paths.assign(1, {std::move(b), {}, 0, {}, {}, 0});
      },
      nullptr);
  if (paths.empty()) return std::nullopt;
  std::unordered_map<std::string, Wanted> wanted;
  // Only the path is asked for; with `searched` and `latest` left false, no distances or clock are
  // gathered.
  wanted[board].path = 0;
  readWanted(pressLog, boardFile, pathFile, wanted, data);
  // Unlike in readReport, a path lacking buttons or readings is still returned, so the caller must
  // check buttonsRead and the readings before drawing.
  inTimeOrder(paths.front(), kLatestReadingsKept);
  return std::move(paths.front());
}

std::vector<BoardResult> completedBoardsIn(const std::filesystem::path& gameDirectory, const std::string& participant) {
  return completedBoards(sourcesOf(gameDirectory).histories, participant);
}

std::optional<BoardPath> boardPathIn(const std::filesystem::path& gameDirectory, const std::string& participant,
                                     const std::string& board) {
  DirectorySources s = sourcesOf(gameDirectory);
  return readBoardPath(s.histories, s.pressLog, s.boardFile, s.pathFile, participant, board);
}

}  // namespace zv
