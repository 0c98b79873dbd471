// The session record: everything a backend hands the machine that the seed does not decide
// (input, clock readings, the date, the display), and what came out (a checksum of every frame
// shown, a checksum of each row added to the tables), so that a session can be played again exactly and checked.
//
// The record is plain text, one line per event, written as it happens. After the header comes
// "events", then lines "<pumps> <ms> <kind> <values>": <pumps> is how many times the machine took
// input from the backend since the previous line, <ms> the machine's steady clock since the start.
// Time is in whole milliseconds; the recorder hands the game the same milliseconds, so a replay
// sees exactly what the game saw. The README describes every line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/line_log.h"
#include "platform/pc/backend.h"

namespace zv {

inline constexpr const char* kRecordMagic = "zorvandeliskas-record";
// 2: the header says the format of the tables its rows were written in ("tables N"). A record of
// format 1 has no such line: every one was made with table format 4.
// 3: a key press, pointer move or button change may come with its input event's time (line
// "i <ms>" before it); the time a watched frame was presented is a reading (line "p <ms>").
constexpr int kRecordFormat = 3;
constexpr int kRecordFormat1Tables = 4;

// What a record says before its events: who played what on which program.
struct RecordHeader {
  int format = kRecordFormat;
  std::string version;      // of the program that made it
  int tables = 0;           // the format of the results tables its rows were written in
  std::string kind;         // what showed the game: "window", "page"...
  std::string session;      // the session id of the rows
  std::string participant;  // empty: none
  std::string language;     // the words' catalogue; empty: the built-in default (no line)
  std::optional<uint64_t> seed;
  int order = 0;             // the protocol's block order given (--order), from 1; 0: none (no line)
  std::string protocolFile;  // empty: no protocol
  std::string protocolText;  // the protocol file's bytes
  std::string protocolBlocks;  // the blocks played (--blocks), "2,3"; empty: every block
  std::optional<std::string> settings;  // the settings file's bytes at the start; none: no file
};

// One line after the header.
struct RecordLine {
  int64_t pump = 0;  // the machine's input pump it came in (or, for an output, the last before it)
  int64_t ms = 0;    // since the record's start on the machine's steady clock
  char kind = 0;
  std::string text;  // a key, a display, a table's name
  std::vector<uint32_t> digests;  // of a table's rows, one each
  int64_t a = 0, b = 0;
  size_t lineNumber = 0;  // in the file, for messages
};

struct Record {
  RecordHeader header;
  int64_t startMs = 0;        // the steady clock at the start
  int64_t clockOffsetMs = 0;  // time of day minus the steady clock, at the start
  std::vector<RecordLine> lines;
  bool ended = false;  // the program ended the record (a record cut short has no end)
  int64_t endPump = 0;
  std::optional<int> exitCode;
  size_t wholeLines = 0;    // the lines read, each ended by its line end
  bool cutMidLine = false;  // bytes after the last line end: a line the program was writing
};

// Text with a backslash before '\' and as \n, \r, \t, \xHH for the other control bytes, so it
// fits on one line whatever it holds; and back.
std::string recordEscape(std::string_view text);
std::string recordUnescape(std::string_view text);

// The header lines, up to and including "events".
std::string recordHeaderText(const RecordHeader& header);
// Reads a whole record; nullopt with `problem` (a line number and what is wrong) when it is not
// one. A last line cut short (the program died while writing it) is left out.
std::optional<Record> parseRecord(std::string_view text, std::string& problem);

// What a list of saved records shows of one: who played it on which version, and when (its first
// reading of the date, ms since 1970; none when it was cut short before one).
struct RecordAbout {
  std::string participant;
  std::string version;
  std::optional<int64_t> dateMs;
};
RecordAbout aboutRecord(const Record& record);

// The checksum a record gives a table's row (its bytes with the line end), and rows split so.
uint32_t rowDigest(const std::string& row);
std::vector<std::string> splitRows(const std::string& rows);

// A checksum of what a frame shows: its pixels, its palette and the pointer drawn on it.
uint32_t frameChecksum(const Screen& screen, const PointerView& pointer);

// The backend of a recorded session: passes everything to `inner` and writes into `log` what
// the machine gets from it and what comes out. Clocks are read at each input pump and held
// until the next one, in whole milliseconds. Lines go to the log as they happen, but for clock
// steps alone, held up to a second (a record cut there ends at its last other line).
class RecordingBackend : public Backend, private InputSink {
 public:
  RecordingBackend(Backend& inner, LineLog& log, const RecordHeader& header);
  ~RecordingBackend() override;
  RecordingBackend(const RecordingBackend&) = delete;
  RecordingBackend& operator=(const RecordingBackend&) = delete;

  // The program ended with `code`: the end line, and the record on disk.
  void finish(int code);
  // The record goes to disk with the rows of this table (the one whose row ends a board) rather
  // than with every row.
  void syncWithRowsOf(std::string table) { syncTable_ = std::move(table); }

  double clockSeconds() override;
  double monotonicSeconds() override;
  double unixSeconds() override;
  void pumpEvents(InputSink& sink, double waitSeconds) override;
  void present(const Screen& screen, const PointerView& pointer) override;
  double presentedSeconds() override;
  // Not recorded: the mark is no part of the game's frame.
  void nextFrameIsOnset() override { inner_.nextFrameIsOnset(); }
  void queueTone(double frequency, double seconds) override { inner_.queueTone(frequency, seconds); }
  void finishTones() override { inner_.finishTones(); }
  void sleepFor(InputSink& sink, double seconds) override;
  std::string kind() const override { return inner_.kind(); }
  std::string display() override;
  std::string historyRead(const std::string& reading) override;
  void rowsWritten(const std::string& table, const std::string& rows) override;

 private:
  void keyPressed(const std::string& dosKey) override;
  void pointerMoved(int x, int y) override;
  void buttonsChanged(int buttons) override;
  void quitRequested() override;
  void pointerIsTouch(bool touch) override;
  void pageHidden(bool hidden, double monotonicSeconds) override;
  void inputTime(double monotonicSeconds) override;

  void write(char kind, const std::string& values);
  void sampleClocks();

  Backend& inner_;
  LineLog& log_;
  InputSink* target_ = nullptr;  // the machine, during a pump
  int64_t pumps_ = 0;
  int64_t lastLinePump_ = 0;
  int64_t startMs_ = 0;
  int64_t lastLineMs_ = 0;
  int64_t monoMs_ = 0;
  int64_t clockOffsetMs_ = 0;
  bool finished_ = false;
  std::string syncTable_;
  // Clock steps with nothing else happening wait here, written with the next other line or
  // once a second: a waiting screen then writes about once a second instead of at every wake.
  std::string heldSteps_;
  int64_t heldSinceMs_ = 0;
};

struct ReplayOptions {
  // Shows the replay (a window, a page) at the record's pace; null: headless, as fast as it goes.
  Backend* show = nullptr;
  double speed = 1;
  // Compare every frame and row with the record and stop at the first difference.
  bool check = false;
};

// The backend of a replay: hands the machine the recorded input and clocks at the same pumps.
// No input of the viewer reaches the game; Esc or closing the window stops the replay.
class ReplayBackend : public Backend, private InputSink {
 public:
  ReplayBackend(const Record& record, ReplayOptions options);

  // The first difference from the record, empty while there is none.
  const std::string& difference() const { return difference_; }
  // The viewer stopped the replay.
  bool stopped() const { return stopped_; }
  // The record's lines were all replayed.
  bool atEnd() const { return next_ >= record_.lines.size(); }
  int64_t framesShown() const { return frames_; }
  // Takes note of the program's end: in a check, a record that ended with another code, or with
  // lines the replay never reached, differs.
  void programEnded(int code);

  double clockSeconds() override;
  double monotonicSeconds() override;
  double unixSeconds() override;
  void pumpEvents(InputSink& sink, double waitSeconds) override;
  void present(const Screen& screen, const PointerView& pointer) override;
  double presentedSeconds() override;
  void queueTone(double frequency, double seconds) override;
  void finishTones() override;
  void sleepFor(InputSink& sink, double seconds) override;
  std::string kind() const override { return record_.header.kind; }
  std::string display() override;
  std::string historyRead(const std::string& reading) override;
  void rowsWritten(const std::string& table, const std::string& rows) override;

 private:
  // The viewer's input, of which only Esc and a close are heard.
  void keyPressed(const std::string& dosKey) override;
  void pointerMoved(int, int) override {}
  void buttonsChanged(int) override {}
  void quitRequested() override { stopped_ = true; }

  void pump(InputSink& sink);
  void keepPace();
  // The next output line of the current pump when it is of `kind`; lines of earlier pumps that
  // no output took are a difference.
  // The next output line, of this kind; nullptr (and, when `required`, a difference) when the
  // record has none here.
  const RecordLine* takeOutput(char kind, const char* what, bool required = true);
  void differ(const std::string& what);
  std::string where() const;

  const Record& record_;
  ReplayOptions options_;
  size_t next_ = 0;
  int64_t pump_ = 0;
  int64_t monoMs_ = 0;
  int64_t clockOffsetMs_ = 0;
  int64_t frames_ = 0;
  double lastUnix_ = 0;
  std::string lastDisplay_;
  std::string difference_;
  bool stopped_ = false;
  double showStart_ = -1;  // the viewer's steady clock when the replay began
};

}  // namespace zv
