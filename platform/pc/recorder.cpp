/*
 * Turns a session into a text record and plays it back. While recording, RecordingBackend stands
 * between the game and another backend: it passes input and output on, writes lines for them, and
 * hands the game times rounded to the milliseconds those lines hold. parseRecord checks such a
 * text and makes a Record of it, which ReplayBackend feeds to the game again while comparing the
 * frames and rows that come out. Both sides count the calls of pumpEvents and sleepFor, and that
 * count ties a line to its place. The clocks the game reads move only inside such a call, so both
 * runs see the same times.
 */
#include "platform/pc/recorder.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/pc/numeric.h"
#include "platform/pc/screen.h"

namespace zv {

namespace {

constexpr int64_t kDayMs = static_cast<int64_t>(kSecondsPerDay) * 1000;
// A time-of-day reading that moves against the steady clock by no more than this keeps the offset
// it had: two readings rounded apart flicker by one.
constexpr int64_t kClockSlackMs = 1;
// The longest the window waits in one go while keeping the record's pace, so Esc is heard.
constexpr double kLongestPaceWait = 0.05;
// The most input pumps one event line may count. Each millisecond the steady clock moves at a
// pump writes a line, so the pumps between two lines fall within one reading of the clock: the
// window's records hold at most a few dozen, and even a browser that rounds its clock to 100 ms
// could fit this many only at 10 ns a pump. A replay runs about 30 million pumps a second, so one
// line of this many costs it a third of a second; 2^32 would cost minutes.
constexpr int64_t kMostPumpsPerLine = 10'000'000;
// Every time in a record, in milliseconds (a clock, an offset, a date), lies within this of zero:
// the whole milliseconds a double holds exactly, some 285,000 years. The replay adds two or
// three of them together, which then cannot overflow.
constexpr int64_t kMostTimeMs = int64_t{1} << 53;

bool isTime(int64_t ms) { return ms >= -kMostTimeMs && ms <= kMostTimeMs; }

// Line kinds. Input, taken at a pump: s t c i k m b h v q. Output, between pumps: f p u d o r. End: e.
constexpr char kStart = 's', kTime = 't', kClock = 'c', kInputTime = 'i', kKey = 'k', kMove = 'm', kButtons = 'b',
               kTouch = 'h', kPage = 'v', kQuit = 'q', kFrame = 'f', kPresented = 'p', kUnix = 'u', kDisplay = 'd',
               kRows = 'o', kHistory = 'r', kEnd = 'e';

// Splits the record's lines between two readers: pump() hands these kinds to the game, and
// takeOutput() matches the others against what the game makes. A new kind of input must be added
// here, or the replay would take it for an output the game failed to make. The start and end lines
// are in neither group, as parseRecord keeps them out of the record's lines.
bool isInputKind(char k) {
  return k == kTime || k == kClock || k == kInputTime || k == kKey || k == kMove || k == kButtons || k == kTouch || k == kPage ||
         k == kQuit;
}

// Rounds to the nearest millisecond, so 1.2346 s becomes 1235. A NaN has no such value and must be
// caught before the call, as presentedSeconds does.
int64_t toMs(double seconds) { return std::llround(seconds * 1000.0); }

int64_t wrapDay(int64_t ms) {
  // The remainder takes the sign of the dividend in C++, so a time before midnight comes out
  // negative and needs a day added: -1 becomes kDayMs - 1.
  ms %= kDayMs;
  return ms < 0 ? ms + kDayMs : ms;
}

std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // The bytes are read as unsigned: a plain char from 0x80 up may be negative, and its shifted
  // value would then index before the digits. 0xA7 gives "a7".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Reads pairs of hex digits of either case. The end pointer is checked as well as the error code,
// since from_chars stops at the first character that is no digit and still succeeds: "4g" would
// otherwise pass as 4. An empty text is valid and gives an empty string, which is not the same as
// nullopt.
std::optional<std::string> bytesOfHex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned v = 0;
    auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
    if (ec != std::errc() || end != hex.data() + i + 2) return std::nullopt;
    out += static_cast<char>(v);
  }
  return out;
}

// Takes the text only when all of it is one number that fits 64 bits: "12x", "+5", " 5" and an
// empty text fail. A failure can still have changed `out` ("12x" leaves 12 there), so callers must
// not use it then.
bool parseInt(std::string_view text, int64_t& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// "name value": the value, or nullopt when the line is not of that name.
std::optional<std::string_view> field(std::string_view line, std::string_view name) {
  if (line == name) return std::string_view{};
  // The space after the name keeps a name from matching a longer one that starts alike:
  // "protocol-file x" is not a "protocol" line, as a '-' follows the eighth letter.
  if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ' ')
    return line.substr(name.size() + 1);
  return std::nullopt;
}

// Splits at each single space and keeps empty words, so a doubled space makes a word that no
// number parser accepts. An empty text gives one empty word, not none; that is why parseRecord
// tests the rest of the line itself where a kind has no values.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t sp = text.find(' ', pos);
    if (sp == std::string_view::npos) sp = text.size();
    out.push_back(text.substr(pos, sp - pos));
    pos = sp + 1;
  }
  return out;
}

// The rows of a table, each with its line end.

std::string hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(v));
  return buf;
}

// Wants exactly the eight digits hex8 writes, zeros in front included: 0x2a is "0000002a", and
// "2a" is refused. Eight hex digits cannot overflow the 32 bits.
std::optional<uint32_t> parseHex8(std::string_view w) {
  uint32_t v = 0;
  if (w.size() != 8) return std::nullopt;
  auto [e, ec] = std::from_chars(w.data(), w.data() + 8, v, 16);
  if (ec != std::errc() || e != w.data() + 8) return std::nullopt;
  return v;
}

}  // namespace

// Each row keeps its line end, and a last row without one is a row too: "a\nb" gives "a\n" and
// "b". An empty text has no rows. Recording and replay both split here, so their digests pair up
// row by row.
std::vector<std::string> splitRows(const std::string& rows) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < rows.size()) {
    size_t end = rows.find('\n', pos);
    end = end == std::string::npos ? rows.size() : end + 1;
    out.push_back(rows.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

// The low 32 bits of the 64-bit hash, line end included. Records keep these numbers instead of the
// rows, so another hash or another cut of it would make every existing record with rows differ on
// replay.
uint32_t rowDigest(const std::string& row) { return static_cast<uint32_t>(XXH3_64bits(row.data(), row.size())); }

// Keeps a value on one line, since a raw line feed in it would end the record line early. Control
// bytes without a short form become \x and two digits (Esc is \x1b), and bytes from 0x80 up pass
// unchanged, so UTF-8 text stays as it is.
std::string recordEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// Reverses recordEscape and never fails: a lone backslash at the end stays, and an escape it does
// not know gives its letter. That last rule is also what turns a doubled backslash into one. In
// "\x1b" the index stands on the x at 1, the digits at 2 and 3 are decoded, and skipping them ends
// the loop.
std::string recordUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    char e = text[++i];
    if (e == 'n') out += '\n';
    else if (e == 'r') out += '\r';
    else if (e == 't') out += '\t';
    else if (e == 'x' && i + 2 < text.size()) {
      auto bytes = bytesOfHex(text.substr(i + 1, 2));
      if (bytes) {
        out += *bytes;
        i += 2;
      } else {
        out += e;
      }
    } else {
      out += e;
    }
  }
  return out;
}

// Writes the header parseRecord reads: the magic line must come first and "events" last, as it
// switches the parser to event lines. The tables line must be there from format 2 on, or the
// parser refuses the record. Missing settings are the word "none" while empty ones are an empty
// value, so the two stay apart when read back.
std::string recordHeaderText(const RecordHeader& h) {
  std::string out = std::string(kRecordMagic) + " " + std::to_string(h.format) + "\n";
  out += "version " + recordEscape(h.version) + "\n";
  if (h.format >= 2) out += "tables " + std::to_string(h.tables) + "\n";
  out += "kind " + recordEscape(h.kind) + "\n";
  out += "session " + recordEscape(h.session) + "\n";
  out += "participant " + recordEscape(h.participant) + "\n";
  if (!h.language.empty()) out += "language " + recordEscape(h.language) + "\n";
  out += "seed " + (h.seed ? std::to_string(*h.seed) : std::string()) + "\n";
  if (h.order > 0) out += "order " + std::to_string(h.order) + "\n";
  if (!h.protocolFile.empty()) {
    out += "protocol-file " + recordEscape(h.protocolFile) + "\n";
    out += "protocol " + recordEscape(h.protocolText) + "\n";
    if (!h.protocolBlocks.empty()) out += "protocol-blocks " + recordEscape(h.protocolBlocks) + "\n";
  }
  out += "settings " + (h.settings ? hexOf(*h.settings) : std::string("none")) + "\n";
  out += "events\n";
  return out;
}

// Reads the text line by line through three stages: the magic line, the header up to "events",
// then the events. On failure it returns nullopt and says why in `problem`, which stays untouched
// on success. A record that simply stops is accepted as long as its start line is there, so a
// session that broke off can still be replayed.
std::optional<Record> parseRecord(std::string_view text, std::string& problem) {
  Record record;
  size_t pos = 0, lineNumber = 0;
  bool inEvents = false, sawStart = false;
  int64_t lastPump = 0;
  auto bad = [&](const std::string& what) {
    problem = "line " + std::to_string(lineNumber) + ": " + what;
    return std::nullopt;
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {  // cut short while it was being written
      // The unfinished line is dropped unread and not counted, so wholeLines covers only lines
      // that have their line end.
      record.cutMidLine = true;
      break;
    }
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (lineNumber == 1) {
      auto format = field(line, kRecordMagic);
      int64_t n = 0;
      if (!format || !parseInt(*format, n)) {
        problem = "not a session record of this program";
        return std::nullopt;
      }
      if (n < 1 || n > kRecordFormat) {
        problem = "a record of format " + std::to_string(n) + "; this program reads formats 1 to " +
                  std::to_string(kRecordFormat);
        return std::nullopt;
      }
      record.header.format = static_cast<int>(n);
      // Format 1 has no tables line, so its value is set here, and the check at "events" then
      // holds for every format. A tables line inside a format 1 record falls through to the
      // unknown header lines.
      if (n == 1) record.header.tables = kRecordFormat1Tables;
      continue;
    }
    if (!inEvents) {
      RecordHeader& h = record.header;
      if (auto v = field(line, "version")) h.version = recordUnescape(*v);
      else if (auto v = field(line, "kind")) h.kind = recordUnescape(*v);
      else if (auto v = field(line, "session")) h.session = recordUnescape(*v);
      else if (auto v = field(line, "participant")) h.participant = recordUnescape(*v);
      else if (auto v = field(line, "language")) h.language = recordUnescape(*v);
      else if (auto v = field(line, "protocol-file")) h.protocolFile = recordUnescape(*v);
      else if (auto v = field(line, "protocol")) h.protocolText = recordUnescape(*v);
      else if (auto v = field(line, "protocol-blocks")) h.protocolBlocks = recordUnescape(*v);
      else if (auto v = h.format >= 2 ? field(line, "tables") : std::nullopt) {
        int64_t n = 0;
        if (h.tables != 0 || !parseInt(*v, n) || n < 1 || n > std::numeric_limits<int>::max())
          return bad("a tables line that is not \"tables <format>\", or a second one");
        h.tables = static_cast<int>(n);
      } else if (auto v = field(line, "seed")) {
        uint64_t u = 0;
        auto [e, ec] = std::from_chars(v->data(), v->data() + v->size(), u);
        // An empty value means the session had no seed. It is tested before the conversion's
        // result, because from_chars reports an empty text as an error.
        if (v->empty()) h.seed.reset();
        else if (ec == std::errc() && e == v->data() + v->size()) h.seed = u;
        else return bad("a seed that is no number");
      } else if (auto v = field(line, "order")) {
        int64_t n = 0;
        if (h.order != 0 || !parseInt(*v, n) || n < 1 || n > std::numeric_limits<int>::max())
          return bad("an order line that is not \"order <number from 1>\", or a second one");
        h.order = static_cast<int>(n);
      } else if (auto v = field(line, "settings")) {
        if (*v == "none") h.settings.reset();
        else if (auto bytes = bytesOfHex(*v)) h.settings = *bytes;
        else return bad("settings that are not hex digits");
      } else if (line == "events") {
        if (h.tables == 0) return bad("a header without its tables line");
        inEvents = true;
      } else {
        return bad("an unknown header line");
      }
      continue;
    }
    // "<pumps> <ms> <kind> <values>"
    size_t sp = line.find(' ');
    // In "3 120 k a" the spaces found are at 1 and 5, so 3 is the pump count, 120 the time, the
    // kind is at 6 and the value starts at 8.
    size_t sp2 = sp == std::string_view::npos ? sp : line.find(' ', sp + 1);
    int64_t pumps = 0, ms = 0;
    if (sp2 == std::string_view::npos || !parseInt(line.substr(0, sp), pumps) || pumps < 0 ||
        !parseInt(line.substr(sp + 1, sp2 - sp - 1), ms) || ms < 0 || sp2 + 1 >= line.size())
      return bad("an event line that is not \"<pumps> <ms> <kind> ...\"");
    if (!isTime(ms)) return bad("a time of " + std::to_string(ms) + " ms, beyond 2^53");
    if (pumps > kMostPumpsPerLine)
      return bad("a count of " + std::to_string(pumps) + " input pumps; a record has at most " +
                 std::to_string(kMostPumpsPerLine) + " between two lines");
    RecordLine l;
    // No overflow: a line of a few bytes adds at most kMostPumpsPerLine, so the sum stays below
    // 2^63 for any record under a petabyte.
    l.pump = lastPump + pumps;
    // Lines hold the pumps since the line before, and the sum makes them absolute: counts of 3, 0
    // and 2 put three lines at pumps 3, 3 and 5. The replay compares these sums with its own
    // count.
    lastPump = l.pump;
    l.ms = ms;
    l.kind = line[sp2 + 1];
    l.lineNumber = lineNumber;
    std::string_view rest = sp2 + 2 < line.size() ? line.substr(sp2 + 2) : std::string_view{};
    if (!rest.empty()) {
      if (rest.front() != ' ') return bad("an event kind of more than one letter");
      rest.remove_prefix(1);
    }
    std::vector<std::string_view> w = words(rest);
    // Succeeds only with exactly `count` words, the first two of which go to a and b. It serves
    // one or two numbers; no values at all is tested on `rest`, since an empty text still counts
    // as one word.
    auto numbers = [&](size_t count) {
      if (w.size() != count) return false;
      if (count >= 1 && !parseInt(w[0], l.a)) return false;
      if (count >= 2 && !parseInt(w[1], l.b)) return false;
      return true;
    };
    if (record.ended) return bad("an event after the end");
    switch (l.kind) {
      case kStart:
        if (!numbers(2) || sawStart) return bad("a start line that is not \"s <ms> <offset>\", or a second one");
        if (!isTime(l.a) || !isTime(l.b)) return bad("a start time or clock offset beyond 2^53 ms");
        sawStart = true;
        record.startMs = l.a;
        record.clockOffsetMs = l.b;
        // The start line lives on in the record's own fields and not among its lines, so the
        // replay never meets it as an event. The end line is treated the same way.
        continue;
      case kTime:
      case kQuit:
        if (!rest.empty()) return bad("a line that wants no values");
        break;
      case kClock:
      case kButtons:
      case kTouch:
      case kUnix:
        if (!numbers(1)) return bad("a line that wants one number");
        if ((l.kind == kClock || l.kind == kUnix) && !isTime(l.a)) return bad("a time beyond 2^53 ms");
        break;
      case kMove:
        if (!numbers(2)) return bad("a move that is not \"m <x> <y>\"");
        break;
      case kPage:
        if (!numbers(2) || (l.a != 0 && l.a != 1) || !isTime(l.b))
          return bad("a page event that is not \"v <0|1> <ms>\"");
        break;
      case kPresented:
        if (record.header.format < 3) return bad("a frame's time in a record of format 1 or 2");
        if (!numbers(1) || !isTime(l.a)) return bad("a frame's time that is not \"p <ms>\"");
        break;
      case kInputTime:
        if (record.header.format < 3) return bad("an input time in a record of format 1 or 2");
        if (!numbers(1) || !isTime(l.a)) return bad("an input time that is not \"i <ms>\"");
        break;
      case kKey:
        // Takes the whole rest of the line instead of its words, so a key that is itself a space
        // survives.
        l.text = recordUnescape(rest);
        if (l.text.empty()) return bad("a key that is empty");
        break;
      case kDisplay:
      case kHistory:
        l.text = recordUnescape(rest);
        break;
      case kFrame: {
        auto v = w.size() == 1 ? parseHex8(w[0]) : std::nullopt;
        if (!v) return bad("a frame that is not \"f <8 hex digits>\"");
        l.a = *v;
        break;
      }
      case kRows: {
        if (w.empty() || w[0].empty()) return bad("rows that are not \"o <table> <digest>...\"");
        l.text = recordUnescape(w[0]);
        for (size_t i = 1; i < w.size(); ++i) {
          auto v = parseHex8(w[i]);
          if (!v) return bad("a row digest that is not 8 hex digits");
          l.digests.push_back(*v);
        }
        break;
      }
      case kEnd:
        record.ended = true;
        record.endPump = l.pump;
        // An end without a code comes from a recording that was destroyed without finish().
        // exitCode then stays unset, and the replay compares no exit code.
        if (!rest.empty()) {
          if (!numbers(1)) return bad("an end that is not \"e [code]\"");
          record.exitCode = static_cast<int>(l.a);
        }
        continue;
      default:
        return bad(std::string("an unknown event kind '") + l.kind + "'");
    }
    if (!sawStart) return bad("an event before the start line");
    record.lines.push_back(std::move(l));
  }
  if (lineNumber == 0) {
    problem = "empty";
    return std::nullopt;
  }
  record.wholeLines = lineNumber;
  if (!inEvents || !sawStart) {
    problem = "the record stops before its first event";
    return std::nullopt;
  }
  return record;
}

RecordAbout aboutRecord(const Record& record) {
  RecordAbout about{record.header.participant, record.header.version, std::nullopt};
  // Only the first reading of the date counts, as the one nearest the session's start. A record
  // without one leaves the date unset.
  for (const RecordLine& l : record.lines)
    if (l.kind == kUnix) {
      about.dateMs = l.a;
      break;
    }
  return about;
}

// ---- RecordingBackend ---------------------------------------------------------------------------

namespace {
// The span of recorded time over which bare clock steps gather in memory before they go to the log
// in one piece. A process killed meanwhile loses only such steps, since a line of any other kind
// goes to the log at once and takes them along.
constexpr int64_t kHeldStepsMs = 1000;
}  // namespace

RecordingBackend::RecordingBackend(Backend& inner, LineLog& log, const RecordHeader& header)
    : inner_(inner), log_(log) {
  log_.append(recordHeaderText(header));
  monoMs_ = toMs(inner_.monotonicSeconds());
  // The time of day is kept as its distance from the steady clock: with the steady clock at 5000
  // ms and the day at 36000000 ms the offset is 35995000, and the first event line reads "0 0 s
  // 5000 35995000".
  clockOffsetMs_ = toMs(inner_.clockSeconds()) - monoMs_;
  startMs_ = monoMs_;
  write(kStart, std::to_string(monoMs_) + " " + std::to_string(clockOffsetMs_));
}

RecordingBackend::~RecordingBackend() {
  if (!finished_) {
    write(kEnd, "");
    log_.sync();
  }
}

// Only the first call writes the end line; the flag also keeps the destructor from adding a second
// one, which parseRecord would refuse.
void RecordingBackend::finish(int code) {
  if (finished_) return;
  finished_ = true;
  write(kEnd, std::to_string(code));
  log_.sync();
}

void RecordingBackend::write(char kind, const std::string& values) {
  // Input carries the moment the backend handed it over; the rest the time the game was at.
  int64_t ms = isInputKind(kind) && kind != kTime && kind != kClock ? toMs(inner_.monotonicSeconds()) : monoMs_;
  // Times in the record never run backwards. An input line reads the live clock, which can be
  // ahead of monoMs_: after a key at 205 ms, an output whose own time is 200 ms is written as 205.
  lastLineMs_ = std::max(lastLineMs_, ms - startMs_);
  std::string line = std::to_string(pumps_ - lastLinePump_);
  line += ' ';
  line += std::to_string(lastLineMs_);
  line += ' ';
  line += kind;
  if (!values.empty()) {
    line += ' ';
    line += values;
  }
  line += '\n';
  lastLinePump_ = pumps_;
  if (kind == kTime) {
    // Clock steps wait here until one is kHeldStepsMs later than the first held. That line is
    // already in the held text, so `line` is cleared before both are joined below.
    if (heldSteps_.empty()) heldSinceMs_ = lastLineMs_;
    heldSteps_ += line;
    if (lastLineMs_ - heldSinceMs_ < kHeldStepsMs) return;
    line.clear();
  }
  if (!heldSteps_.empty()) {
    // The held steps go in front of the new line, because they happened earlier and the pump
    // counts are differences that add up only in the order written.
    line.insert(0, heldSteps_);
    heldSteps_.clear();
  }
  log_.append(line);
}

// Moves the game's clocks, once per pump and after its input. The steady clock comes first because
// the offset is measured from it. monoMs_ must be set before the time line is written, as the
// replay takes its clock from that line's millisecond field.
void RecordingBackend::sampleClocks() {
  int64_t mono = toMs(inner_.monotonicSeconds());
  if (mono > monoMs_) {
    monoMs_ = mono;
    write(kTime, "");
  }
  int64_t offset = toMs(inner_.clockSeconds()) - monoMs_;
  // Compares with the offset last written, not the last one read, so a slow drift adds up and is
  // recorded once it reaches 2 ms. Where the time of day starts again at midnight, the offset
  // falls by a day and one line records that.
  if (std::llabs(offset - clockOffsetMs_) > kClockSlackMs) {
    write(kClock, std::to_string(offset));
    clockOffsetMs_ = offset;
  }
}

double RecordingBackend::monotonicSeconds() { return static_cast<double>(monoMs_) / 1000.0; }

double RecordingBackend::clockSeconds() { return static_cast<double>(wrapDay(monoMs_ + clockOffsetMs_)) / 1000.0; }

// The caller gets the rounded value that was written, not the inner reading, so a replay returns
// exactly the same number.
double RecordingBackend::unixSeconds() {
  int64_t ms = toMs(inner_.unixSeconds());
  write(kUnix, std::to_string(ms));
  return static_cast<double>(ms) / 1000.0;
}

std::string RecordingBackend::display() {
  std::string d = inner_.display();
  write(kDisplay, recordEscape(d));
  return d;
}

std::string RecordingBackend::historyRead(const std::string& reading) {
  std::string r = inner_.historyRead(reading);
  write(kHistory, recordEscape(r));
  return r;
}

// The count goes up first, so input arriving during the call belongs to this pump. The inner
// backend gets this object as its sink: the handlers below write each event and then pass it to
// target_, which is set only for the length of the call. sleepFor works the same way and counts as
// one pump however long it lasts.
void RecordingBackend::pumpEvents(InputSink& sink, double waitSeconds) {
  ++pumps_;
  target_ = &sink;
  inner_.pumpEvents(*this, waitSeconds);
  target_ = nullptr;
  sampleClocks();
}

void RecordingBackend::sleepFor(InputSink& sink, double seconds) {
  ++pumps_;
  target_ = &sink;
  inner_.sleepFor(*this, seconds);
  target_ = nullptr;
  sampleClocks();
}

void RecordingBackend::present(const Screen& screen, const PointerView& pointer) {
  inner_.present(screen, pointer);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(frameChecksum(screen, pointer)));
  write(kFrame, hex);
}

double RecordingBackend::presentedSeconds() {
  const double seconds = inner_.presentedSeconds();
  // Not known yet: a reading that gives a time is recorded where it gives it.
  if (std::isnan(seconds)) return seconds;
  const int64_t ms = toMs(seconds);
  write(kPresented, std::to_string(ms));
  return static_cast<double>(ms) / 1000.0;
}

void RecordingBackend::rowsWritten(const std::string& table, const std::string& rows) {
  std::string values = recordEscape(table);
  for (const std::string& row : splitRows(rows)) values.append(" ").append(hex8(rowDigest(row)));
  write(kRows, values);
  // With no table chosen, each batch of rows syncs the log; otherwise only batches of the chosen
  // table do.
  if (syncTable_.empty() || table == syncTable_) log_.sync();
}

void RecordingBackend::keyPressed(const std::string& dosKey) {
  // An empty key is neither recorded nor passed on, because parseRecord refuses a key line without
  // a key. As in the other handlers, the line is written before the game hears of the event, so
  // whatever the game does in answer follows it in the record.
  if (dosKey.empty()) return;
  write(kKey, recordEscape(dosKey));
  if (target_) target_->keyPressed(dosKey);
}

void RecordingBackend::pointerMoved(int x, int y) {
  write(kMove, std::to_string(x) + " " + std::to_string(y));
  if (target_) target_->pointerMoved(x, y);
}

void RecordingBackend::buttonsChanged(int buttons) {
  write(kButtons, std::to_string(buttons));
  if (target_) target_->buttonsChanged(buttons);
}

void RecordingBackend::quitRequested() {
  write(kQuit, "");
  if (target_) target_->quitRequested();
}

void RecordingBackend::pageHidden(bool hidden, double monotonicSeconds) {
  // On the recorded clock, in its milliseconds, as every other time the game sees.
  const int64_t ms = toMs(monotonicSeconds);
  write(kPage, std::string(hidden ? "1 " : "0 ") + std::to_string(ms));
  if (target_) target_->pageHidden(hidden, static_cast<double>(ms) / 1000.0);
}

void RecordingBackend::inputTime(double monotonicSeconds) {
  // In the record's milliseconds, so a replay times the press exactly as the game did.
  const int64_t ms = toMs(monotonicSeconds);
  write(kInputTime, std::to_string(ms));
  if (target_) target_->inputTime(static_cast<double>(ms) / 1000.0);
}

void RecordingBackend::pointerIsTouch(bool touch) {
  write(kTouch, touch ? "1" : "0");
  if (target_) target_->pointerIsTouch(touch);
}

// ---- ReplayBackend ------------------------------------------------------------------------------

ReplayBackend::ReplayBackend(const Record& record, ReplayOptions options)
    : record_(record), options_(options), monoMs_(record.startMs), clockOffsetMs_(record.clockOffsetMs) {
  // Written as a negation so that NaN, like zero and negative speeds, becomes 1; keepPace divides
  // by this.
  if (!(options_.speed > 0)) options_.speed = 1;
}

std::string ReplayBackend::where() const {
  std::string at = "at " + std::to_string(monoMs_ - record_.startMs) + " ms";
  if (next_ < record_.lines.size()) at += ", record line " + std::to_string(record_.lines[next_].lineNumber);
  return at;
}

// Keeps the first difference only, as later ones may just follow from it. Without the check option
// nothing is noted, so a difference cannot stop the replay.
void ReplayBackend::differ(const std::string& what) {
  if (options_.check && difference_.empty()) difference_ = what;
}

double ReplayBackend::monotonicSeconds() { return static_cast<double>(monoMs_) / 1000.0; }

double ReplayBackend::clockSeconds() { return static_cast<double>(wrapDay(monoMs_ + clockOffsetMs_)) / 1000.0; }

// Returns the next record line if it has this kind and belongs to the current pump, and moves past
// it. Otherwise it returns null and leaves a line of the current pump in place for a later call.
// `required` is false for readings a record may rightly lack.
const RecordLine* ReplayBackend::takeOutput(char kind, const char* what, bool required) {
  // Output lines of earlier pumps not taken by now were outputs the replay did not make.
  while (next_ < record_.lines.size() && record_.lines[next_].pump < pump_ && !isInputKind(record_.lines[next_].kind)) {
    const RecordLine& stale = record_.lines[next_++];
    differ("record line " + std::to_string(stale.lineNumber) + ": the record has " +
           (stale.kind == kFrame ? "a frame" : stale.kind == kRows ? "rows of " + stale.text : "a reading") +
           " the replay did not make");
  }
  if (next_ < record_.lines.size() && record_.lines[next_].pump == pump_ && record_.lines[next_].kind == kind)
    return &record_.lines[next_++];
  // When a record that was cut short has run out, further output is no difference: the session
  // went on, only its record did not.
  if (required && (!atEnd() || record_.ended))
    differ(std::string("the replay made ") + what + " the record does not have, " + where());
  return nullptr;
}

double ReplayBackend::unixSeconds() {
  // Without a matching line the last recorded reading is given again, so the machine's real date
  // never reaches a replayed game.
  if (const RecordLine* l = takeOutput(kUnix, "a reading of the date")) lastUnix_ = static_cast<double>(l->a) / 1000.0;
  return lastUnix_;
}

std::string ReplayBackend::display() {
  if (const RecordLine* l = takeOutput(kDisplay, "a reading of the display")) lastDisplay_ = l->text;
  return lastDisplay_;
}

std::string ReplayBackend::historyRead(const std::string& reading) {
  // A record made before the history's readings were recorded holds none: its sessions took
  // nothing from the history (a study always began at its start).
  if (const RecordLine* l = takeOutput(kHistory, "a reading of the history", false)) return l->text;
  return reading;
}

void ReplayBackend::present(const Screen& screen, const PointerView& pointer) {
  if (options_.show) options_.show->present(screen, pointer);
  ++frames_;
  if (!options_.check) return;
  uint32_t sum = frameChecksum(screen, pointer);
  std::string frame = "frame " + std::to_string(frames_);
  if (const RecordLine* l = takeOutput(kFrame, frame.c_str())) {
    if (static_cast<uint32_t>(l->a) != sum) {
      char buf[64];
      std::snprintf(buf, sizeof buf, ": recorded %08x, replayed %08x", static_cast<unsigned>(l->a),
                    static_cast<unsigned>(sum));
      differ(frame + " differs, at " + std::to_string(monoMs_ - record_.startMs) + " ms, record line " +
             std::to_string(l->lineNumber) + buf);
    }
  }
}

double ReplayBackend::presentedSeconds() {
  // Records made before frames were timed have no such reading: the game saw its clock.
  if (record_.header.format < 3) return monotonicSeconds();
  // A reading the record has not here gave no time yet (a page's frame before its animation
  // frame): the game asks again, and a reading left over in the record is a difference.
  if (const RecordLine* l = takeOutput(kPresented, "a reading of a frame's time", false))
    return static_cast<double>(l->a) / 1000.0;
  return std::numeric_limits<double>::quiet_NaN();
}

void ReplayBackend::rowsWritten(const std::string& table, const std::string& rows) {
  std::string what = "rows of " + table;
  const RecordLine* l = takeOutput(kRows, what.c_str());
  if (!l) return;
  const std::string at = table + ", record line " + std::to_string(l->lineNumber) + ": ";
  if (l->text != table) {
    differ(at + "the record has rows of " + l->text + " there");
    return;
  }
  std::vector<std::string> replayed = splitRows(rows);
  // Rows both sides have are compared first, and the first mismatch is shown with the replay's
  // text, since the record holds only a digest. The counts matter only if those rows agree: 3
  // recorded and 2 equal ones replayed is reported as a difference in number.
  for (size_t i = 0; i < replayed.size() && i < l->digests.size(); ++i)
    if (rowDigest(replayed[i]) != l->digests[i]) {
      differ(at + "row " + std::to_string(i + 1) + " differs; the replay wrote " + recordEscape(replayed[i]));
      return;
    }
  if (replayed.size() != l->digests.size())
    differ(at + "the record has " + std::to_string(l->digests.size()) + " rows, the replay wrote " +
           std::to_string(replayed.size()));
}

void ReplayBackend::queueTone(double frequency, double seconds) {
  // Tones last real seconds, so they are passed on only when the replay runs at the pace of the
  // record.
  if (options_.show && options_.speed == 1) options_.show->queueTone(frequency, seconds);
}

void ReplayBackend::finishTones() {
  if (options_.show && options_.speed == 1 && !stopped_) options_.show->finishTones();
}

// Input from the window showing the replay arrives here and not in the game, whose input comes
// from the record alone. Esc ends the replay; other keys do nothing.
void ReplayBackend::keyPressed(const std::string& dosKey) {
  if (dosKey == "\x1b") stopped_ = true;
}

void ReplayBackend::keepPace() {
  Backend& show = *options_.show;
  if (showStart_ < 0) showStart_ = show.monotonicSeconds();
  // The moment the record's present time is due on the window's clock: 2000 ms into the record at
  // speed 4 is 0.5 s after the start. Counting from the start and not from the last pump lets a
  // replay that fell behind catch up.
  const double due = showStart_ + static_cast<double>(monoMs_ - record_.startMs) / 1000.0 / options_.speed;
  // Runs even when the replay is late and will not wait, so the window still takes input and Esc
  // is noticed.
  show.pumpEvents(*this, 0);
  for (;;) {
    if (stopped_) return;
    double left = due - show.monotonicSeconds();
    if (!(left > 0)) return;
    show.sleepFor(*this, std::min(left, kLongestPaceWait));
  }
}

void ReplayBackend::pump(InputSink& sink) {
  // Counted before anything is read, as in the recorder, so the numbers match those of the
  // record's lines.
  ++pump_;
  // Outputs of earlier pumps the replay never made.
  while (next_ < record_.lines.size() && record_.lines[next_].pump < pump_) {
    const RecordLine& stale = record_.lines[next_++];
    differ("record line " + std::to_string(stale.lineNumber) + ": the replay did not make what the record has there");
  }
  // Hands over this pump's input in the recorded order and stops at the first output line, which
  // is left for takeOutput. Clock lines come after the pump's other input, so the game receives
  // that input with its clock still at the earlier time, as it did while recording.
  while (next_ < record_.lines.size() && record_.lines[next_].pump == pump_ && isInputKind(record_.lines[next_].kind)) {
    const RecordLine& l = record_.lines[next_++];
    switch (l.kind) {
      case kTime: monoMs_ = std::max(monoMs_, record_.startMs + l.ms); break;
      case kClock: clockOffsetMs_ = l.a; break;
      case kKey: sink.keyPressed(l.text); break;
      case kMove: sink.pointerMoved(static_cast<int>(l.a), static_cast<int>(l.b)); break;
      case kButtons: sink.buttonsChanged(static_cast<int>(l.a)); break;
      case kTouch: sink.pointerIsTouch(l.a != 0); break;
      case kPage: sink.pageHidden(l.a != 0, static_cast<double>(l.b) / 1000.0); break;
      case kInputTime: sink.inputTime(static_cast<double>(l.a) / 1000.0); break;
      case kQuit: sink.quitRequested(); break;
      default: break;
    }
  }
  if (options_.show) keepPace();
  // The replay stops where the record does: at its end, when it was cut short, at the viewer's
  // word or at the first difference.
  // A record's last pump is played whole: the program did what it did after it without input.
  bool past = record_.ended ? pump_ > record_.endPump
                            : atEnd() && (record_.lines.empty() || pump_ > record_.lines.back().pump);
  if (past || stopped_ || !difference_.empty()) sink.quitRequested();
}

// The asked wait is ignored: time comes from the record's lines, so without a window to keep pace
// with, the replay runs as fast as the game can.
void ReplayBackend::pumpEvents(InputSink& sink, double) { pump(sink); }

void ReplayBackend::sleepFor(InputSink& sink, double) { pump(sink); }

// The last checks, which need the whole run: record lines left over, another exit code, or another
// number of pumps. The pump count also catches a program that ran past the recorded end until
// pump() asked it to quit. A replay the viewer stopped is not judged, since it ends early by
// design.
void ReplayBackend::programEnded(int code) {
  if (!options_.check || stopped_) return;
  if (!atEnd()) {
    differ("the replay ended at record line " + std::to_string(record_.lines[next_].lineNumber) + " of " +
           std::to_string(record_.lines.back().lineNumber) + ", " + where());
    return;
  }
  if (record_.ended && record_.exitCode && *record_.exitCode != code)
    differ("the program ended with " + std::to_string(code) + ", the record with " + std::to_string(*record_.exitCode));
  if (record_.ended && pump_ != record_.endPump)
    differ("the program ended after " + std::to_string(pump_) + " input pumps, the record after " +
           std::to_string(record_.endPump));
}

}  // namespace zv
