#include "results/board_record.h"

#include <algorithm>
#include <cmath>

#include "platform/host/system_time.h"
#include "platform/pc/numeric.h"
#include "results/history.h"
#include "results/pointer_path.h"
#include "results/write_through.h"

#ifndef ZV_VERSION
#define ZV_VERSION "unknown"
#endif

namespace zv {

namespace {

bool isDialog(const PressRecord& p) { return p.event != "press"; }

}  // namespace

BoardResults::BoardResults(Backend& backend, std::filesystem::path directory, StudyContext& study, int tableFormat)
    : backend_(backend), directory_(std::move(directory)), study_(study), tableFormat_(tableFormat) {}

BoardResults::~BoardResults() = default;

void BoardResults::tellRowsTo(RowsListener& listener) { rowsListeners_.push_back(&listener); }

void BoardResults::tellRowsTo(std::unique_ptr<RowsListener> listener) {
  keptRowsListeners_.push_back(std::move(listener));
  tellRowsTo(*keptRowsListeners_.back());
}

std::string& BoardResults::session() {
  if (study_.session.empty()) study_.session = newSessionId();
  return study_.session;
}

std::string BoardResults::boardId() { return session() + "-" + std::to_string(record_.number); }

ResultsWriter& BoardResults::writer() {
  if (!writer_) writer_ = std::make_unique<ResultsWriter>(directory_, session(), tableFormat_);
  return *writer_;
}

BoardResult BoardResults::result(const BoardEnded& end) {
  BoardResult r;
  // The date is read here as it always was (the session record keeps each reading), but the
  // board's times come from its start: the wall clock taken when its clock started, and the ended
  // that many monotonic seconds on, so a wall clock set back or on meanwhile moves neither and
  // `ended` is never before `started`.
  const double now = backend_.unixSeconds();
  const double lasted = std::max(0.0, record_.clock.seconds(backend_.monotonicSeconds()));
  const double started = record_.clock.startUnix != 0 ? record_.clock.startUnix : now - lasted;
  r.started = isoLocalTime(started);
  r.ended = isoLocalTime(started + lasted);
  r.level = record_.level;
  r.layout = end.layoutMode == 1 ? "spiral" : "split";
  r.outcome = end.outcome;
  r.found = std::clamp(end.found, 0, kLastNumber);
  const bool completed = r.found == kLastNumber && end.outcome == outcome::kCompleted;
  if (completed) {
    r.totalSeconds = end.foundAllSeconds;
  } else {
    // The game clock's reading now, taken from the backend: the program may be ending, and a
    // device read would end it before the row is made.
    double tick = std::floor(backend_.clockSeconds() * kTicksPerSecond) / kTicksPerSecond;
    r.totalSeconds = elapsed(end.roundStart, static_cast<float>(tick));
  }
  // The game clock is the time of day, so past a day of play its elapsed time has wrapped; the
  // monotonic clock gives the whole days.
  double measured = completed ? record_.findMillis[kLastNumber] / 1000.0 : record_.clock.seconds(backend_.monotonicSeconds());
  double days = std::nearbyint((measured - r.totalSeconds) / kSecondsPerDay);
  if (days > 0) r.totalSeconds += days * kSecondsPerDay;
  r.wrongPresses = record_.wrongPresses;
  r.hintNumbers = record_.hintFinds;
  for (int n = kFirstNumber; n <= kLastNumber; ++n)
    r.findMillis[static_cast<size_t>(n - 1)] = n <= r.found ? std::llround(record_.findMillis[static_cast<size_t>(n)]) : -1;
  r.participant = study_.participant;
  r.session = session();
  r.board = boardId();
  r.seed = study_.seed;
  r.version = ZV_VERSION;
  // Read in this order, as the session record keeps them.
  r.backend = backend_.kind();
  r.display = backend_.display();
  const ProtocolPlace& place = record_.place;
  if (!place.protocol.empty()) {
    r.protocol = place.protocol;
    r.protocolSha256 = place.sha256;
    r.block = place.block;
    r.blockLabel = place.blockLabel;
    r.trial = place.trial;
    r.attempt = place.attempt;
    r.practice = place.practice;
    r.order = place.order;
  }
  if (record_.onsetMillis) r.onsetMillis = std::llround(*record_.onsetMillis);
  return r;
}

// The board's row as it would stand if the program died now. Made as a whole row is, so that it
// reads the date and the display as one does (the session record keeps both readings).
std::string BoardResults::skeletonRow(double startUnix, int level, int layoutMode) {
  BoardEnded interrupted;
  interrupted.outcome = outcome::kInterrupted;
  interrupted.layoutMode = layoutMode;
  BoardResult skeleton = result(interrupted);
  skeleton.started = isoLocalTime(startUnix);
  skeleton.level = level;
  // Before the board's clock starts the record still holds the last board's finds.
  skeleton.found = 0;
  skeleton.findMillis.fill(-1);
  skeleton.hintNumbers.clear();
  skeleton.wrongPresses = 0;
  skeleton.totalSeconds = 0;
  skeleton.ended.clear();
  skeleton.onsetMillis.reset();
  return historyRow(skeleton, tableFormat_);
}

void BoardResults::tellRows(const char* table, const std::string& header, const std::string& rows) {
  if (rows.empty()) return;
  for (RowsListener* l : rowsListeners_) l->rowsWritten(table, header, rows);
}

void BoardResults::boardBuilt(const BoardBuilt& board) {
  record_.number = board.number;
  record_.place = board.place;
  record_.pointerPath.clear();
  ResultsWriter& w = writer();
  // Known to the journal from now, so a board killed before its first press still gets a row;
  // its start is taken again when its clock starts.
  double now = backend_.unixSeconds();
  w.boardStarted(skeletonRow(now, board.level, board.layoutMode), now);
  std::string rects = boardFileRows(study_, boardId(), *board.buttons, tableFormat_);
  w.add(kBoardFile, header(boardFileTable()), rects);
  w.flush();
  tellRows(kBoardFile, header(boardFileTable()), rects);
}

void BoardResults::boardStarted(const BoardStarted& board) {
  record_.wrongPresses = 0;
  record_.hintFinds.clear();
  record_.findMillis.fill(0);
  record_.onsetMillis.reset();
  record_.clock = board.clock;
  record_.pressLog.clear();
  record_.pressLogKept = 0;
  record_.awayOpenRow = kNoRow;
  record_.openDialogs.clear();
  record_.level = board.level;
  writer().boardStarted(skeletonRow(board.clock.startUnix, board.level, board.layoutMode), board.clock.startUnix);
}

void BoardResults::pressed(const PressRecord& press) {
  record_.pressLog.push_back(press);
  keepRows();
  const bool hint = press.result == "hint";
  if ((hint || press.result == "found") && press.sought >= kFirstNumber && press.sought <= kLastNumber)
    record_.findMillis[static_cast<size_t>(press.sought)] = press.ms;
  if (hint) record_.hintFinds.push_back(press.sought);
  if (press.result == "wrong") ++record_.wrongPresses;
}

void BoardResults::dialogOpened(int dialog, const char* event, double ms) {
  PressRecord p;
  p.event = event;
  p.ms = ms;
  record_.openDialogs.emplace_back(dialog, record_.pressLog.size());
  record_.pressLog.push_back(std::move(p));
}

void BoardResults::dialogClosed(int dialog, double ms) {
  auto& open = record_.openDialogs;
  auto it = std::find_if(open.begin(), open.end(), [dialog](const auto& d) { return d.first == dialog; });
  if (it == open.end()) return;
  const size_t row = it->second;
  open.erase(it);
  if (row < record_.pressLog.size() && record_.pressLog[row].msEnd < 0) record_.pressLog[row].msEnd = ms;
  keepRows();
}

void BoardResults::pointerRead(double ms, int x, int y) { addPathReading(record_.pointerPath, ms, x, y); }

// The pointer's path reaches the journal as the board goes, as the presses do.
void BoardResults::polled(double ms) { writer().pathSoFar(study_, boardId(), record_.pointerPath, ms, false); }

void BoardResults::pageHidden(double ms) {
  PressRecord p;
  p.event = "page-hidden";
  p.ms = ms;
  record_.awayOpenRow = record_.pressLog.size();
  record_.pressLog.push_back(std::move(p));
}

void BoardResults::pageShown(double ms) {
  if (record_.awayOpenRow < record_.pressLog.size()) record_.pressLog[record_.awayOpenRow].msEnd = ms;
  record_.awayOpenRow = kNoRow;
}

// The times away learnt together go to the file together.
void BoardResults::timeAwayTold() {
  try {
    keepRows();
  } catch (...) {
    // The program may be ending through here; the board's end writes the rows.
  }
}

void BoardResults::keepRows() {
  std::string rows;
  std::string board = boardId();
  // In order: a dialog still open holds back what follows it until it closes.
  for (; record_.pressLogKept < record_.pressLog.size(); ++record_.pressLogKept) {
    const PressRecord& p = record_.pressLog[record_.pressLogKept];
    if (isDialog(p) && p.msEnd < 0) break;
    rows += pressLogRow(study_, board, p, tableFormat_);
  }
  ResultsWriter& w = writer();
  w.pathSoFar(study_, board, record_.pointerPath, record_.clock.millis(backend_.monotonicSeconds()), false);
  if (rows.empty()) return;
  w.add(kPressLogFile, header(pressLogTable()), rows);
  w.flush();
  tellRows(kPressLogFile, header(pressLogTable()), rows);
}

void BoardResults::boardEnded(const BoardEnded& board) {
  double now = record_.clock.millis(backend_.monotonicSeconds());
  for (size_t i = record_.pressLogKept; i < record_.pressLog.size(); ++i) {
    PressRecord& p = record_.pressLog[i];
    if (isDialog(p) && p.msEnd < 0) p.msEnd = now;
  }
  keepRows();
  record_.pressLog.clear();
  record_.pressLogKept = 0;
  record_.openDialogs.clear();
  record_.awayOpenRow = kNoRow;
  ResultsWriter& w = writer();
  std::string path = pathRows(study_, boardId(), record_.pointerPath, tableFormat_);
  w.pathSoFar(study_, boardId(), record_.pointerPath, now, true);
  record_.pointerPath.clear();
  tellRows(kPathFile, header(pathTable()), path);
  std::string row = historyRow(result(board), tableFormat_);
  w.add(kHistoryFile, header(historyTable()), row);
  w.boardEnded();
  tellRows(kHistoryFile, header(historyTable()), row);
}

}  // namespace zv
