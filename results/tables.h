// The results tables, each declared once as a list of columns. A column carries its codec: how
// its cells are written from a row and read back into one, the format it came in and what the
// rows of earlier formats hold in it. The writers, the readers (by header name), the journal's
// recovery, the one-time migration, the data dictionary and the README's column tables are loops
// over that declaration: a new column is one line in it.
//
// What is where: table_schema.cpp (the declaration, the dictionary), table_codec.cpp (CSV, the
// values, rows written and read), table_readers.cpp (reading files by header name),
// table_migration.cpp (earlier formats rewritten).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/line_reader.h"
#include "state/game.h"

namespace zv {

inline constexpr const char* kHistoryFile = "rezultatai.csv";
inline constexpr const char* kPressLogFile = "paspaudimai.csv";
inline constexpr const char* kBoardFile = "lentos.csv";
inline constexpr const char* kPathFile = "kelias.csv";
// The data dictionary: every column of every table, its type, unit and meaning.
inline constexpr const char* kDictionaryFile = "zodynas.csv";
// Where a table's rows go when its file holds a header this program did not write: the file is
// left as it is and the rows go to "<name>-nauji.csv" beside it.
inline constexpr const char* kForeignFileSuffix = "-nauji";

// The formats the tables have had, oldest first. A column names the format it came in.
//   1  the history alone, every row a completed board (started ... ms_100)
//   2  every board however it ended (participant ... ended), the press log, the board file
//   3  the press log's clock_s and clock_shown
//   4  the protocol's columns, the pointer's path
//   5  the history's attempt
//   6  the history's order
//   7  the history's onset_ms
inline constexpr int kCurrentFormat = 7;

enum class ColumnType {
  Text,      // UTF-8 text
  Integer,   // a whole number
  Decimal,   // a number with a decimal point
  DateTime,  // local ISO 8601 with the zone: 2026-01-05T10:00:00+01:00
  Numbers,   // whole numbers separated by blanks
  Flag,      // 1 or 0
};
std::string_view typeName(ColumnType type);

// How one column's cells are written from a row of its table and read back into one; `index` is
// the numbered column's, from 0 (0 for a single column). The row is the table's own row type
// (BoardResult for the history, the *Line structs below for the others).
struct CellCodec {
  std::function<std::string(const void* row, int index)> write;
  // False for a cell the column cannot hold (the row is damaged). Empty for a table only written.
  std::function<bool(void* row, int index, std::string_view cell)> read;
  // The only words a cell may hold besides empty, for the dictionary; none for a column of numbers,
  // times, codes or names.
  const std::vector<std::string>& (*values)() = nullptr;
};

struct Column {
  Column(std::string name, ColumnType type, std::string unit, int since, std::string meaning, CellCodec codec,
         int repeat = 0, std::string before = {})
      : name(std::move(name)), type(type), unit(std::move(unit)), since(since), meaning(std::move(meaning)),
        codec(std::move(codec)), repeat(repeat), before(std::move(before)) {}
  std::string name;  // a repeated column: the stem, numbered from 1 ("ms_" gives ms_1 ... ms_100)
  ColumnType type;
  std::string unit;  // empty when it has none
  int since;         // the format it came in
  std::string meaning;
  CellCodec codec;
  int repeat = 0;      // how many numbered columns it stands for, 0 for a single column
  std::string before;  // what a row of a format before `since` means in it (empty: an empty cell)
};

struct Table {
  Table(std::string file, std::string title, std::vector<Column> columns, std::function<bool(const void*)> check = {})
      : file(std::move(file)), title(std::move(title)), columns(std::move(columns)), check(std::move(check)) {}
  std::string file;
  std::string title;  // what one row is
  std::vector<Column> columns;
  // What a row must hold across its columns once each cell is read; none when empty.
  std::function<bool(const void* row)> check;
  // Every column's name in the order written, repeated columns spelled out.
  std::vector<std::string> names(int format = kCurrentFormat) const;
  // The header row, with its CRLF.
  std::string header(int format = kCurrentFormat) const;
  // A column's place in the current format's rows (spelled out: "ms_1"); npos when it has none.
  size_t index(std::string_view name) const;
};

// One row of a table, with its CRLF: each column's cells as its codec writes them, those of the
// columns that came after `format` left out (a replay writes its record's format).
std::string writeRow(const Table& table, const void* row, int format = kCurrentFormat);
// A row's cells (by the current format's column names, as RowReader gives them, of a row of
// `format`) read into `row`: false for a cell its column cannot hold or a row the check refuses.
bool readRow(const Table& table, const std::vector<std::string>& byColumn, int format, void* row);
// The formats whose header differs from the next one's, oldest first, the current one last.
std::vector<int> distinctFormats(const Table& table);

const Table& historyTable();
const Table& pressLogTable();
const Table& boardFileTable();
const Table& pathTable();
// Every table, in the order the README and the dictionary give them.
std::vector<const Table*> allTables();

// Every outcome a board row may hold, and every event of the press log.
const std::vector<std::string>& outcomeNames();
const std::vector<std::string>& pressLogEvents();

// The columns `--results --format csv|json` adds around the history's: `directory` first, `hint_used` last.
const Table& resultsExtrasTable();
// The words a column's cells may hold besides empty ("1", "0" for a flag); none for a column of
// numbers, times, codes or names.
std::vector<std::string> allowedValues(const Column& column);

// The data dictionary as CSV: table, column, type, unit, since, values (the allowed ones, separated
// by blanks), meaning; header row first. The four tables, then the extras of `--results`.
std::string dataDictionary();
// The README's column table of one table (Markdown).
std::string columnTableMarkdown(const Table& table);

// --- CSV -------------------------------------------------------------------------------------

// Splits one CSV line (RFC 4180 quoting).
std::vector<std::string> splitCsv(const std::string& line);
// As splitCsv; false when a quote is left open (the line was cut inside a quoted field).
bool splitCsvChecked(std::string_view line, std::vector<std::string>& fields);
// The fields of one CSV line as they stand in it, quotes and all (a row's own bytes, to be put
// back together in another order); false when a quote is left open.
bool splitCsvRaw(std::string_view line, std::vector<std::string_view>& fields);
// A field quoted when it needs to be.
std::string csvField(const std::string& text);
// Fields joined into one row, with its CRLF.
std::string csvRow(const std::vector<std::string>& fields);

// --- Values ----------------------------------------------------------------------------------

// A whole number as written by this program or by a spreadsheet ("15021", "15021.0"); nothing
// else: no sign but a leading '-', no other base, no exponent, no blanks.
std::optional<long long> readInteger(std::string_view text);
std::optional<unsigned long long> readUnsigned(std::string_view text);
// A finite decimal number ("612.500", "612.5", "612").
std::optional<double> readDecimal(std::string_view text);
// "2026-01-05T10:00:00+01:00" (a blank for the T, as spreadsheets write it, is taken) in the
// form this program writes; nullopt for anything else.
std::optional<std::string> readDateTime(std::string_view text);
// Whether the text is valid UTF-8 without control characters.
bool cleanText(std::string_view text);

// --- The board row ---------------------------------------------------------------------------

struct BoardResult {
  std::string started;  // local ISO 8601 date and time the board started
  int level = 0;
  std::string layout;       // "spiral" or "split"
  double totalSeconds = 0;  // as the game clock measured it, until the board ended
  int wrongPresses = 0;
  std::vector<int> hintNumbers;
  std::array<long long, kLastNumber> findMillis{};  // numbers 1-100; -1 for a number not found
  std::string participant;
  std::string session;
  std::string board;
  std::string seed;
  std::string outcome = outcome::kCompleted;
  int found = 100;
  std::string version;
  std::string backend;
  std::string display;
  std::string ended;
  // Where the board belongs in a study; all empty (0, false) without a protocol.
  std::string protocol;        // the protocol's study name
  std::string protocolSha256;  // of the protocol file's bytes, 64 hex digits
  int block = 0;               // from 1
  std::string blockLabel;
  int trial = 0;               // the board's place in the whole protocol, from 1
  int attempt = 0;             // the try at this trial, from 1
  int order = 0;               // the block order played, from 1
  bool practice = false;
  std::optional<long long> onsetMillis;  // the frame that showed the board, ms from its start
  int format = kCurrentFormat;  // the format of the row it was read from
};

// The header row and one data row, each ending in CRLF.
std::string historyHeader();
// The header of the first format, whose rows were all completed boards.
std::string earlierHistoryHeader();
// The header that ended at `ended`, before the protocol's columns came.
std::string headerBeforeProtocols();
std::string historyRow(const BoardResult& result, int format = kCurrentFormat);
// Which rows a file may hold, by its header: under the current header a row of an earlier
// length is a current row cut short, not an earlier one.
enum class HistoryForm { Any, Current, Earlier };
// A row of our own writing (its fields in the written order, the format told by their count);
// nullopt for a damaged or foreign line.
std::optional<BoardResult> parseHistoryRow(const std::string& line, HistoryForm form = HistoryForm::Any);
// Whether a header line (without its line end) is one of an earlier format that is migrated.
bool isEarlierHistoryHeader(std::string_view line);

// The rows of the tables other than the history, as their columns' codecs see them.
struct PressLogLine {
  const StudyContext* study;
  const std::string* board;
  const PressRecord* press;
};
struct ButtonLine {
  const StudyContext* study;
  const std::string* board;
  int number;
  const ButtonRecord* button;
};
struct PathLine {
  const StudyContext* study;
  const std::string* board;
  double ms;
  int x, y;
};

std::string pressLogHeader();
// Each row maker writes the current format unless told another (see writeRow).
std::string pressLogRow(const StudyContext& study, const std::string& board, const PressRecord& press,
                        int format = kCurrentFormat);
std::string boardFileHeader();
// The 100 rows of a board's button rectangles.
std::string boardFileRows(const StudyContext& study, const std::string& board,
                          const std::array<ButtonRecord, kButtonRows>& table, int format = kCurrentFormat);
std::string pathHeader();
// One point of the pointer's path: ms since the board's start, x and y on the 640x480 screen.
std::string pathRow(const StudyContext& study, const std::string& board, double ms, int x, int y,
                    int format = kCurrentFormat);

// --- Reading by header name ------------------------------------------------------------------

// How the rows of a file are read, decided by its first line.
class RowReader {
 public:
  explicit RowReader(const Table& table);
  // Takes the file's first line (a byte-order mark is dropped). True when it was a header;
  // false when it is to be read as a row (a file without a header).
  bool takeHeader(std::string_view firstLine);
  // Its first line is not a header this program writes, nor one whose columns it can find by name.
  bool foreign() const { return foreign_; }
  // The fields of a data row by the table's column names (spelled out); false when the line
  // cannot be a whole row of this file: a cut row is never taken for a row of an earlier format.
  bool fields(std::string_view line, bool terminated, std::vector<std::string>& byColumn);
  // The format of the row just read.
  int format() const { return rowFormat_; }
  // Where the current format's column `column` was in the row just read (its field), or -1.
  int fieldOf(size_t column) const;

 private:
  bool place(const std::vector<std::string>& names);
  const Table& table_;
  std::vector<std::string> all_;  // the current format's names
  std::vector<int> at_;           // for each of all_, its field in the file's rows, or -1
  size_t width_ = 0;              // the header's field count
  bool named_ = false;            // a header we did not write, read by its names
  bool ourHeader_ = false;        // a header of one of our formats (a start of all_)
  bool headerless_ = true;        // until a header is taken
  bool foreign_ = false;
  int rowFormat_ = kCurrentFormat;
  int headerFormat_ = kCurrentFormat;
  std::array<size_t, kCurrentFormat + 1> widths_{};  // each format's field count
  // For each format, where each of all_ is in a row of it (-1: not in it).
  std::array<std::vector<int>, kCurrentFormat + 1> fieldsOf_{};
  int lastPlaces_ = -2;  // the row just read's places: a format's, -1 for at_, -2 before any row
  std::vector<std::string> split_;
};

// One column of a long file taken cheaply, by the name its header gives it whatever the table (a
// header of somebody else's too): each row's field alone, the rest of the row never split.
class ColumnReader {
 public:
  explicit ColumnReader(std::string name) : name_(std::move(name)) {}
  // Takes the file's first line (a byte-order mark is dropped); false when it names no such
  // column (the first field of that name is the column).
  bool takeHeader(std::string_view firstLine);
  // The column's field in a data row, as splitCsvChecked gives it; false when the row has fewer
  // fields or the field is cut inside an open quote (a row cut short keeps the fields before it).
  bool field(std::string_view line, std::string& value);

 private:
  std::string name_;
  int at_ = -1;
  std::vector<std::string> split_;
};

// The values of a column, named by the header, in the rows of `lines`, each once: those not yet
// in `values` are added in the order of their first row. Empty cells and lines longer than a row
// can be are passed over.
void addColumnValues(LineSource& lines, const std::string& column, std::vector<std::string>& values);

// The board rows of a history, line by line: each valid row is handed on, each other line counted.
struct HistoryRead {
  bool exists = false;
  std::string problem;   // why it could not be read (or read to its end); empty when it could
  bool foreign = false;  // its first line is not a header that can be read
  int damaged = 0;
};
HistoryRead readHistory(LineSource& lines, const std::function<void(BoardResult&&)>& take);
// The history file; missing is no problem (exists is false).
HistoryRead readHistoryFile(const std::filesystem::path& file, const std::function<void(BoardResult&&)>& take);
// A board row by its columns' values (as RowReader gives them); nullopt for a value that cannot be.
std::optional<BoardResult> boardFromFields(const std::vector<std::string>& byColumn, int format);

// The history files of a game directory that exist: the table, and the one beside it that takes
// the rows when the table's header is foreign.
std::vector<std::filesystem::path> historyFiles(const std::filesystem::path& directory);
// "<stem>-nauji.csv" for "<stem>.csv".
std::string foreignFileName(const std::string& name);

// --- Migration -------------------------------------------------------------------------------

// The row `reader` just read (from `line`) as the current format writes it: each cell's own bytes
// in its column's place, in the columns it lacks what the rows of its format mean there.
std::string inCurrentFormat(const Table& table, const RowReader& reader, std::string_view line);

// Rewrites a history of an earlier format under the current header, line by line: each valid
// row keeps its values, the columns it lacks empty (a row of the first format gets the outcome
// "completed" and 100 found); other lines stay as they were. False when `write` fails.
bool migrateHistory(LineSource& lines, const std::function<bool(std::string_view)>& write);
// The same on a whole text.
std::string migratedHistory(const std::string& earlierText);
// One line of it after the header (without its LF; `ended` when one followed it).
std::string migratedLine(const std::string& line, bool ended);

// --- Two copies of a table -------------------------------------------------------------------

// `ours` with the rows of `theirs` that it lacks appended, matched by what they are once each is as
// this version writes it (a history of an earlier format is rewritten first, as the game would);
// a line that is no row of the table is kept as it was, a row cut short left out. nullopt when
// `ours` stays as it is.
std::optional<std::string> mergedTable(const Table& table, std::string ours, const std::string& theirs);

}  // namespace zv
