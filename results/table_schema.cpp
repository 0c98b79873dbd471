// The declaration of the four tables: every column, its type, the format it came in, its meaning
// and its codec; the data dictionary and the README's column tables made from it.
#include <algorithm>
#include <cmath>

#include "platform/host/diagnostics.h"
#include "platform/host/text.h"
#include "platform/pc/numeric.h"
#include "results/cell_codecs.h"
#include "results/tables.h"

namespace zv {

namespace {

using T = ColumnType;
using B = BoardResult;
using P = PressLogLine;
using L = ButtonLine;
using W = PathLine;
using namespace cells;

// Negative and NaN input both come out as "0", because std::max keeps its first argument unless
// the second is greater. Halves round away from zero, so 1234.5 gives "1235".
std::string millisText(double v) { return std::to_string(std::llround(std::max(0.0, v))); }

// The game clock's reading, written so that a single-precision value reads back the same. Past
// a day the clock has wrapped (it is the time of day); the board's own ms give the days.
std::string clockText(float seconds, double ms) {
  // Widened to double before the days are added, so a float's short mantissa does not lose the
  // fraction of a second once the sum grows large.
  double value = seconds;
  // Whole days are what the board's ms has beyond the clock's reading. With ms = 90,000,000 (25
  // hours) and a reading of 3600 s, (90000 - 3600) / 86400 gives 1 day. Rounding to the nearest
  // day absorbs the small disagreement between the two clocks: a reading of 3599.95 s still gives
  // 1.
  double days = std::nearbyint((ms / 1000.0 - value) / kSecondsPerDay);
  // Within the first day the quotient rounds to zero, possibly a negative zero when the reading
  // runs slightly ahead of ms. The test leaves the reading untouched then.
  if (days > 0) value += days * kSecondsPerDay;
  // Nine significant digits are enough to tell any two floats apart. The g form drops trailing
  // zeros, so 12.5 is written "12.5", and a reading with a day added, 90000.0546875, is written
  // "90000.0547".
  return formatted("%.9g", value);
}

// The running time as the board shows it, "h:mm:ss".
std::string shownText(const int (&hms)[3]) { return formatted("%d:%02d:%02d", hms[0], hms[1], hms[2]); }

// The press log mixes presses and dialogs in one table. Its codecs ask this to decide which cells
// stay empty: a dialog has no x, y, sought, clock_s or clock_shown, a press has no ms_end.
bool isPress(const P& r) { return r.press->event == "press"; }

// This and the lists below are functions, not plain constants, because CellCodec::values is a
// function pointer with this signature. The static inside lives until the program ends, so the
// reference handed out stays valid.
const std::vector<std::string>& layoutNames() {
  static const std::vector<std::string> names = {"spiral", "split"};
  return names;
}

// What shows the game (a test's own rig writes "headless", which no player's row holds).
const std::vector<std::string>& backendNames() {
  static const std::vector<std::string> names = {"window", "page"};
  return names;
}

// Words for the press log's result column. The list's order is the order in which the dictionary
// prints them.
const std::vector<std::string>& pressResults() {
  static const std::vector<std::string> names = {"found", "wrong", "miss", "hint"};
  return names;
}

const std::vector<std::string>& deviceNames() {
  static const std::vector<std::string> names = {"mouse", "touch", "key"};
  return names;
}

// For hint_used, which is a Flag by type but is spelled in words. It needs its own list because
// allowedValues would otherwise give it the "1" and "0" of oneZero.
const std::vector<std::string>& trueFalse() {
  static const std::vector<std::string> names = {"true", "false"};
  return names;
}

// The fallback allowedValues uses for a Flag column whose codec names no words of its own.
const std::vector<std::string>& oneZero() {
  static const std::vector<std::string> names = {"1", "0"};
  return names;
}

// What a board row holds across its columns: the numbers found have their times, in order, and
// the rest none; the hints are among the finds; a completed board found them all.
bool boardRowHolds(const void* row) {
  // The cast is unchecked: the table passes rows as void pointers, so this check may be attached
  // only to a table whose rows are BoardResult, as historyTable does.
  const B& r = *static_cast<const B*>(row);
  if (r.outcome == outcome::kCompleted && r.found != kLastNumber) return false;
  // Looking at the last hint is enough because the numbers are kept in rising order. With 40
  // found, a last hint of 41 refuses the row. The empty test must come first, since back() on an
  // empty vector is undefined.
  if (!r.hintNumbers.empty() && r.hintNumbers.back() > r.found) return false;
  long long previous = 0;
  for (int n = 0; n < kLastNumber; ++n) {
    long long t = r.findMillis[static_cast<size_t>(n)];
    // The first comparison wants both sides to agree: a number up to found must have a time, a
    // later one must not. With found = 2, the first two entries must be 0 or more and the other
    // entries negative. The second part refuses times that go backwards: 900 then 850 fails, 900
    // then 900 passes.
    if ((n < r.found) != (t >= 0) || (t >= 0 && t < previous)) return false;
    if (t >= 0) previous = t;
  }
  return true;
}

}  // namespace

// The views point at string literals, so a caller may keep them. These words appear in both the
// dictionary and the README tables, and changing one changes both outputs.
std::string_view typeName(ColumnType type) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when a type is added. The return after the switch only serves a value outside the enum.
  switch (type) {
    case T::Text: return "text";
    case T::Integer: return "integer";
    case T::Decimal: return "decimal";
    case T::DateTime: return "datetime";
    case T::Numbers: return "integers";
    case T::Flag: return "flag";
  }
  return "text";
}

// Goes through the columns in declaration order and skips those that came later than the format.
// That order is the field order in the files, and RowReader derives each format's positions from
// it, so moving a column changes how existing rows are read. An earlier format need not be a
// prefix of a later one: attempt (5) and order (6) stand before practice (4). A format older than
// every column gives an empty list.
std::vector<std::string> Table::names(int format) const {
  std::vector<std::string> out;
  for (const Column& c : columns) {
    if (c.since > format) continue;
    // A single column adds its bare name and the loop below does not run. A repeated one adds only
    // the numbered names: ms_ with a repeat of 100 gives ms_1 to ms_100 and no ms_.
    if (c.repeat == 0) out.push_back(c.name);
    for (int n = 1; n <= c.repeat; ++n) out.push_back(c.name + std::to_string(n));
  }
  return out;
}

std::string Table::header(int format) const { return csvRow(names(format)); }

// Builds the whole name list on each call and searches it, so a caller working through many rows
// should look a column up once. In the history "ms_1" is at 6, after the six single columns, while
// the bare stem "ms_" gives npos.
size_t Table::index(std::string_view name) const {
  auto all = names();
  auto it = std::find(all.begin(), all.end(), name);
  return it == all.end() ? std::string_view::npos : static_cast<size_t>(it - all.begin());
}

// Of a run of formats with equal columns, the newest stands for the run. The history gives 1, 3,
// 4, 5, 6, 7, since format 3 added nothing to it. The press log gives 2 and 7, the path only 7.
std::vector<int> distinctFormats(const Table& table) {
  std::vector<int> formats;
  for (int f = 1; f <= kCurrentFormat; ++f) {
    // Formats from before the table existed have no columns. Without this skip the path's format 3
    // would count as distinct from 4 and stand for an empty header.
    if (table.names(f).empty()) continue;
    // The current format is taken without a comparison: no column is newer, so names(f + 1) would
    // be equal and the last format would be dropped.
    if (f == kCurrentFormat || table.names(f) != table.names(f + 1)) formats.push_back(f);
  }
  return formats;
}

// Built on the first call and shared from then on, so pointers to the table and its columns stay
// valid. The field counts by format are 106, 116, 116, 122, 123, 124 and 125. RowReader tells the
// rows of a headerless file apart by these counts alone, so a new format has to change the count.
// Outcome and found carry a value for format 1 rows, which lack both columns; the other later
// columns mean an empty cell there.
const Table& historyTable() {
  static const Table table{
      kHistoryFile,
      "one row per board, however it ended",
      {
          {"started", T::DateTime, "", 1, "local date and time the board started", dateTime(&B::started, true)},
          {"level", T::Integer, "", 1, "1 to 10, the level the board was played at", integer(&B::level, 1, kTopLevel)},
          {"layout", T::Text, "", 1, "`spiral` or `split`", word(&B::layout, layoutNames)},
          {"total_seconds", T::Decimal, "s", 1,
           "the board's time until it ended, as the game clock measured it (steps of about 1/18.2 s)",
           seconds(&B::totalSeconds)},
          {"wrong_presses", T::Integer, "", 1, "presses on a number button other than the sought one",
           integer(&B::wrongPresses, 0, kMostCount)},
          {"hint_numbers", T::Numbers, "", 1,
           "the numbers found by the hint key, separated by blanks (empty when none)", risingNumbers(&B::hintNumbers)},
          {"ms_", T::Integer, "ms", 1,
           "when each number was found (its press's input event), since the board's start, from a monotonic "
           "clock; empty for the numbers not found",
           numberedMillis(&B::findMillis), kLastNumber},
          {"participant", T::Text, "", 2, "the participant code (`--participant`, or `?participant=` on the page), or empty",
           text(&B::participant)},
          {"session", T::Text, "", 2, "32 hex digits (128 random bits), new at every program start", text(&B::session)},
          {"board", T::Text, "", 2, "`<session>-<n>`: the board's number in the session", text(&B::board)},
          {"seed", T::Integer, "", 2, "the board's seed in its protocol, else the `--seed` given, or empty",
           digits(&B::seed)},
          // The first format's rows were all completed boards.
          {"outcome", T::Text, "", 2,
           "`completed`; `ended` (the key K); `next-level`, `same-level`, `from-level-one`, `start-screen` (the "
           "menu command that ended it); `quit` (the quit confirmed); `idle` (the countdown ran out); `closed` (the "
           "window closed, the page's quit button, Ctrl+X where the game waits for input, a signal, \"Naujas dalyvis\" on the page); `time-limit` (the protocol's time limit "
           "for the board ran out); `interrupted` (the game died during the board: the row was added at the next "
           "start)",
           word(&B::outcome, outcomeNames), 0, outcome::kCompleted},
          {"found", T::Integer, "", 2, "how many numbers were found", integer(&B::found, 0, kLastNumber), 0,
           std::to_string(kLastNumber)},
          {"version", T::Text, "", 2, "the program's version", text(&B::version)},
          {"backend", T::Text, "", 2, "`window` or `page`", allowing(text(&B::backend), backendNames)},
          {"display", T::Text, "", 2, "`scale N` for a window, the canvas size `WxH` in CSS pixels for the page",
           text(&B::display)},
          {"ended", T::DateTime, "", 2,
           "local date and time the board ended: its start plus its time on the steady clock, so a wall clock set "
           "during the board does not move it",
           dateTime(&B::ended, false)},
          {"protocol", T::Text, "", 4, "the protocol's `study` name (see Studies), or empty without a protocol",
           text(&B::protocol)},
          {"protocol_sha256", T::Text, "", 4, "the SHA-256 of the protocol file's bytes (64 hex digits), or empty",
           hex(&B::protocolSha256, 64)},
          {"block", T::Integer, "", 4,
           "the block's number in the protocol's list of blocks, from 1, whatever the order it was played in; or "
           "empty",
           countFromOne(&B::block)},
          {"block_label", T::Text, "", 4, "the block's `label`, or empty", text(&B::blockLabel)},
          {"trial", T::Integer, "", 4,
           "the board's place in the whole protocol as played, from 1 (what `--check-protocol` lists for its order), "
           "or empty",
           countFromOne(&B::trial)},
          {"attempt", T::Integer, "", 5, "the try at this trial of the protocol, from 1; empty without a protocol", countFromOne(&B::attempt)},
          {"order", T::Integer, "", 6,
           "the protocol's block order the participant played, from 1 (1 when the protocol lists no `orders`; "
           "see Studies); empty without a protocol",
           countFromOne(&B::order)},
          {"practice", T::Flag, "", 4, "`1` for a practice block's board, `0` for another, or empty",
           flagWhere(&B::practice, [](const B& r) { return !r.protocol.empty(); })},
          {"onset_ms", T::Integer, "ms", 7,
           "when the frame that first showed the whole board was presented, since the board's start (which the "
           "`ms` columns count from): the window, when the present call returned; the page, when the "
           "animation frame that showed it ran (its requestAnimationFrame callback; a hidden page's, when it is shown "
           "again). Subtract it from a find's ms to "
           "count from the onset; empty when not known (a board that ended before it was shown)",
           signedMillis(&B::onsetMillis)},
      },
      boardRowHolds};
  return table;
}

// The codecs read through the pointers in PressLogLine, so the study, board name and press must
// outlive the writing of the row. Cells that do not apply are written empty, not left out, which
// keeps the field count the same for presses and dialogs: 13 in format 2, and 15 since clock_s and
// clock_shown came in 3.
const Table& pressLogTable() {
  static const Table table{
      kPressLogFile,
      "one row per press on a board and one per dialog opened during it",
      {
          {"participant", T::Text, "", 2, "as in the board row", written<P>([](const P& r, int) { return r.study->participant; })},
          {"session", T::Text, "", 2, "as in the board row", written<P>([](const P& r, int) { return r.study->session; })},
          {"board", T::Text, "", 2, "the board, as in the board row", written<P>([](const P& r, int) { return *r.board; })},
          {"event", T::Text, "", 2,
           "`press`, or a dialog: `menu`, `hint-screen`, `about`, `quit-dialog`, `idle-warning` (the idle "
           "countdown), `page-hidden` (the page was in the background)",
           allowing(written<P>([](const P& r, int) { return r.press->event; }), pressLogEvents)},
          {"ms", T::Integer, "ms", 2,
           "since the board's start (monotonic), whole ms: the press (its input event's time, see Timing), or "
           "when the dialog opened (the key or click that opened it, else when it opened)",
           written<P>([](const P& r, int) { return millisText(r.press->ms); })},
          {"ms_end", T::Integer, "ms", 2, "a dialog: when it closed (the key or click that closed it; subtract `ms` to leave the time in dialogs out)",
           written<P>([](const P& r, int) { return isPress(r) ? std::string() : millisText(r.press->msEnd); })},
          {"x", T::Integer, "px", 2, "a press: the pointer on the 640x480 screen",
           written<P>([](const P& r, int) { return isPress(r) ? std::to_string(r.press->x) : std::string(); })},
          {"y", T::Integer, "px", 2, "a press: the pointer on the 640x480 screen",
           written<P>([](const P& r, int) { return isPress(r) ? std::to_string(r.press->y) : std::string(); })},
          {"under", T::Text, "", 2, "the number under the pointer, `menu` for the menu tab (its key M included), or empty",
           written<P>([](const P& r, int) { return r.press->under; })},
          {"sought", T::Integer, "", 2, "a press: the number sought",
           written<P>([](const P& r, int) { return isPress(r) ? std::to_string(r.press->sought) : std::string(); })},
          {"result", T::Text, "", 2,
           "`found`, `wrong`, `miss` (no number: nothing, or the menu tab) or `hint` (the hint key's own find)",
           allowing(written<P>([](const P& r, int) { return r.press->result; }), pressResults)},
          {"device", T::Text, "", 2, "`mouse`, `touch` (the page) or `key`", allowing(written<P>([](const P& r, int) { return r.press->device; }), deviceNames)},
          {"key", T::Text, "", 2, "the key's name when `device` is `key` (`a`, `Space`, `Enter`, `Escape`, `F1`...)",
           written<P>([](const P& r, int) { return r.press->key; })},
          {"clock_s", T::Decimal, "s", 3,
           "the game clock's reading since the board's start (steps of about 1/18.2 s), the time the game's own "
           "graphs give a find",
           written<P>([](const P& r, int) { return isPress(r) ? clockText(r.press->clock, r.press->ms) : std::string(); })},
          {"clock_shown", T::Text, "h:mm:ss", 3,
           "the running time the board showed at the top left then (refreshed once a second)",
           written<P>([](const P& r, int) { return isPress(r) ? shownText(r.press->shown) : std::string(); })},
      }};
  return table;
}

// All eight columns came in format 2, so the header has been the same since then. The row carries
// its number itself; the codecs' index argument is unused because no column here is repeated.
const Table& boardFileTable() {
  static const Table table{
      kBoardFile,
      "100 rows per board, written when it is built: the button rectangle of each number",
      {
          {"participant", T::Text, "", 2, "as in the board row", written<L>([](const L& r, int) { return r.study->participant; })},
          {"session", T::Text, "", 2, "as in the board row", written<L>([](const L& r, int) { return r.study->session; })},
          {"board", T::Text, "", 2, "the board, as in the board row", written<L>([](const L& r, int) { return *r.board; })},
          {"number", T::Integer, "", 2, "1 to 100", written<L>([](const L& r, int) { return std::to_string(r.number); })},
          {"x1", T::Integer, "px", 2, "left edge on the 640x480 screen (inclusive)",
           written<L>([](const L& r, int) { return std::to_string(r.button->x1); })},
          {"y1", T::Integer, "px", 2, "top edge (inclusive)", written<L>([](const L& r, int) { return std::to_string(r.button->y1); })},
          {"x2", T::Integer, "px", 2, "right edge (inclusive; a press counts strictly inside)",
           written<L>([](const L& r, int) { return std::to_string(r.button->x2); })},
          {"y2", T::Integer, "px", 2, "bottom edge (inclusive)", written<L>([](const L& r, int) { return std::to_string(r.button->y2); })},
      }};
  return table;
}

// The times pass through millisText and lose their fraction, so neighbouring rows can show the
// same ms: 15.6 and 16.4 are both written as 16.
const Table& pathTable() {
  static const Table table{
      kPathFile,
      "the pointer's path on a board: one row per position the game read, at most one a frame",
      {
          {"participant", T::Text, "", 4, "as in the board row", written<W>([](const W& r, int) { return r.study->participant; })},
          {"session", T::Text, "", 4, "as in the board row", written<W>([](const W& r, int) { return r.study->session; })},
          {"board", T::Text, "", 4, "the board, as in the board row", written<W>([](const W& r, int) { return *r.board; })},
          {"ms", T::Integer, "ms", 4, "since the board's start (monotonic): when the move that put the pointer there happened",
           written<W>([](const W& r, int) { return millisText(r.ms); })},
          {"x", T::Integer, "px", 4, "the pointer on the 640x480 screen", written<W>([](const W& r, int) { return std::to_string(r.x); })},
          {"y", T::Integer, "px", 4, "the pointer on the 640x480 screen", written<W>([](const W& r, int) { return std::to_string(r.y); })},
      }};
  return table;
}

// The pointers refer to the function-local statics above and stay valid after the vector is gone.
// The extras of --results are left out because they are no file of their own; dataDictionary adds
// them itself.
std::vector<const Table*> allTables() { return {&historyTable(), &pressLogTable(), &boardFileTable(), &pathTable()}; }

// Only described: the summary writes these cells itself.
const Table& resultsExtrasTable() {
  // The codecs here have neither a write nor a read function, and calling an empty std::function
  // throws std::bad_function_call. The table therefore serves descriptions only and must not be
  // used to write or read rows. Its file name is the option's name, which becomes the table cell
  // in the dictionary.
  static const Table table{
      "--results",
      "`--results --format csv` or `json`: one row per board of every directory, the history's columns between these two",
      {
          {"directory", T::Text, "", 2, "the directory whose history holds the board, as it was given", CellCodec{}},
          {"hint_used", T::Flag, "", 2,
           "`true` when the hint key found a number on the board (`hint_numbers` not empty), else `false`",
           allowing(CellCodec{}, trueFalse)},
          // Only when a JATOS results archive is among the inputs, after hint_used.
          {"jatos_worker_id", T::Integer, "", 6, "a JATOS results archive's board: the worker's id in JATOS, else empty",
           CellCodec{}},
          {"jatos_study_result_id", T::Integer, "", 6, "a JATOS results archive's board: its study result's id",
           CellCodec{}},
          {"jatos_component_result_id", T::Integer, "", 6,
           "a JATOS results archive's board: its component result's id", CellCodec{}},
      }};
  return table;
}

std::vector<std::string> allowedValues(const Column& column) {
  // The codec's own list goes first so that it can override the type's default: hint_used is a
  // Flag but yields "true" and "false".
  if (column.codec.values) return column.codec.values();
  if (column.type == T::Flag) return oneZero();
  // An empty result means that the column has no fixed list of words, not that its cells must be
  // empty.
  return {};
}

// The history's outcome column takes its words from here, so a new outcome needs an entry in this
// list as well as a description in that column's meaning.
const std::vector<std::string>& outcomeNames() {
  static const std::vector<std::string> names = {
      outcome::kCompleted, outcome::kEnded,  outcome::kNextLevel, outcome::kSameLevel, outcome::kFromLevelOne,
      outcome::kStartScreen, outcome::kQuit, outcome::kIdle,      outcome::kClosed,    outcome::kTimeLimit,
      outcome::kInterrupted};
  return names;
}

// The word "press" must stay spelled as isPress compares it. Any other event is treated as a
// dialog, with an end time and without pointer or clock cells.
const std::vector<std::string>& pressLogEvents() {
  static const std::vector<std::string> events = {"press",       "menu",        "hint-screen", "about",
                                                  "quit-dialog", "idle-warning", "page-hidden"};
  return events;
}

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
std::string dataDictionary() {
  // The seven names here and the seven cells built in the row lambda below must keep the same
  // order and number.
  std::string out = csvRow({"table", "column", "type", "unit", "since", "values", "meaning"});
  std::vector<const Table*> tables = allTables();
  // Appended to this function's own copy of the list, so the extras come last in the dictionary
  // and other callers of allTables do not see them.
  tables.push_back(&resultsExtrasTable());
  for (const Table* t : tables)
    for (const Column& c : t->columns) {
      std::string meaning = c.meaning;
      // The meanings are shared with the README, where backticks mark code. The CSV gets them as
      // plain text, stripped from a copy because the declaration itself stays as it is.
      std::erase(meaning, '`');
      std::string values;
      // The separator goes in front of every word but the first, giving "spiral split" for layout.
      // Words must contain no blanks, or a reader could not split the cell again.
      for (const std::string& v : allowedValues(c)) values += (values.empty() ? "" : " ") + v;
      // Only the name differs between the numbered columns, so the values and the meaning are
      // worked out once and captured by reference.
      auto row = [&](const std::string& name) {
        out += csvRow({t->file, name, std::string(typeName(c.type)), c.unit, std::to_string(c.since), values, meaning});
      };
      // The same split as in Table::names: either this line adds one row or the loop below adds
      // one for each number, so the dictionary spells out ms_1 to ms_100 in 100 rows.
      if (c.repeat == 0) row(c.name);
      for (int n = 1; n <= c.repeat; ++n) row(c.name + std::to_string(n));
    }
  return out;
}

// Unlike the dictionary, a repeated column takes a single line here, shown as its first and last
// name: ms_1 ... ms_100.
std::string columnTableMarkdown(const Table& table) {
  std::string out = "| Column | Type | Unit | Since | |\n|---|---|---|---|---|\n";
  for (const Column& c : table.columns) {
    std::string name = c.repeat ? "`" + c.name + "1` ... `" + c.name + std::to_string(c.repeat) + "`" : "`" + c.name + "`";
    // The cells go in unescaped, backticks included, as the README wants them. A vertical bar or a
    // line break in a unit or meaning would break the table's row, so the declarations must avoid
    // both.
    out += "| " + name + " | " + std::string(typeName(c.type)) + " | " + c.unit + " | " + std::to_string(c.since) +
           " | " + c.meaning + " |\n";
  }
  return out;
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

}  // namespace zv
