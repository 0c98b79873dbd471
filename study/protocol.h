// A study written once and run the same for everyone: the protocol file (JSON), read and checked
// whole before anything starts, and the plan of boards it makes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

inline constexpr const char* kDefaultFinalText = "Aciu! Testas baigtas.";
// What the participant is told when a board's time limit has ended it.
inline constexpr const char* kDefaultTimeLimitText = "Laikas baigesi.";
// A protocol larger than this is refused: a study fits in a few kilobytes.
constexpr size_t kMaxProtocolBytes = 1 << 20;
constexpr int kMaxBoardsPerBlock = 1000;
constexpr double kMaxTimeLimitSeconds = 86400;
// The box of a block's text or the final screen: lines of at most this many characters after
// wrapping, at most this many lines.
constexpr int kStudyTextColumns = 64;
constexpr int kStudyTextLines = 20;
constexpr size_t kMaxLabelLength = 64;

struct ProtocolBlock {
  std::string label;
  int boards = 1;
  int level = 1;
  bool spiral = true;  // "spiral"; false: "split"
  std::optional<uint64_t> seed;  // board i of the block gets seed + i - 1
  std::vector<uint64_t> seeds;   // one per board; with neither, the boards are random
  bool practice = false;
  bool hint = true;
  bool graphs = false;
  std::optional<double> timeLimitSeconds;
  std::string text;  // shown before the block, UTF-8 as written; empty: none
};

// What a participant's earlier, unfinished run of the protocol leads to: a question, or the
// answer given beforehand ("resume": go on at the first trial not finished; "restart": a new run
// from the first trial).
enum class ResumeChoice { Ask, Resume, Restart };
// "ask", "resume", "restart"; nullopt for anything else.
std::optional<ResumeChoice> resumeChoiceNamed(std::string_view name);

struct Protocol {
  std::string file;    // as named when read, for messages
  std::string sha256;  // of the file's bytes
  std::string bytes;   // the file as read, for the session record
  std::string study;
  bool askParticipant = false;
  bool intro = true;
  bool endsProgram = true;  // after the last board: "end"; false: "start-screen"
  std::string finalText = kDefaultFinalText;
  ResumeChoice resume = ResumeChoice::Ask;  // "resume"
  std::string timeLimitText = kDefaultTimeLimitText;
  std::vector<ProtocolBlock> blocks;
  // The block orders: each the blocks' indices (from 0) in the order played, practice blocks
  // already in their places when pinned. Empty: one order, the blocks as listed.
  std::vector<std::vector<uint32_t>> orders;
  bool pinPractice = false;  // "pin_practice": the orders list only the other blocks
  // Whether a board ended by its time limit is followed by timeLimitText. Only a replay of a
  // record made before that notice existed turns it off, so the record plays as it was made.
  bool tellTimeLimit = true;
  // The page keeps a participant's rows in the browser after they were taken (downloaded by the
  // lab, or handed to the study's page); by default they go.
  bool keepInBrowser = false;
};

// One board of the plan, in the order played.
struct PlannedBoard {
  int trial = 0;  // its place in the whole protocol as played, from 1
  int block = 0;  // its block's number in the protocol's list, from 1, whatever the order
  int order = 1;  // the block order played, from 1
  std::string label;
  int level = 1;
  bool spiral = true;
  std::optional<uint64_t> seed;
  bool practice = false;
  bool hint = true;
  bool graphs = false;
  std::optional<double> timeLimitSeconds;
};

struct ProtocolReading {
  std::optional<Protocol> protocol;
  std::string problem;  // when there is none: "FILE: /json/pointer: what is wrong", one line
};

// Checks and reads a protocol's bytes; `file` names it in the message.
ProtocolReading parseProtocol(std::string_view bytes, const std::string& file);
// Reads the file (at most kMaxProtocolBytes) and parses it.
ProtocolReading readProtocolFile(const std::filesystem::path& file);

// How many block orders the protocol has (1 when it lists none), and the blocks' indices of one.
int orderCount(const Protocol& protocol);
std::vector<uint32_t> blocksInOrder(const Protocol& protocol, int order);
// The order (from 1) for a participant given no --order, the same on every machine: a code
// ending in digits takes their number n, ((n - 1) mod count) + 1, so that P01, P02, P03 ... go
// round the orders; another code takes (FNV-1a 32-bit of its bytes) mod count, plus 1; no code,
// order 1.
int orderForParticipant(std::string_view code, int count);
uint32_t fnv1a32(std::string_view bytes);
// Why an order given (--order, ?order=) cannot be played with the protocol; empty when it can.
std::string givenOrderProblem(const Protocol& protocol, int order);

// The plan's boards, made one at a time as they are read: a protocol of a megabyte may plan tens
// of millions of boards, and neither playing nor listing them holds more than one.
class Plan {
 public:
  class Iterator {
   public:
    using value_type = PlannedBoard;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    const PlannedBoard& operator*() const { return board_; }
    const PlannedBoard* operator->() const { return &board_; }
    Iterator& operator++();
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const;

   private:
    friend class Plan;
    Iterator(const Protocol& protocol, int order);
    void make();
    const Protocol* protocol_ = nullptr;
    std::vector<uint32_t> sequence_;  // the blocks' indices as played
    size_t block_ = 0;                // in sequence_
    int index_ = 0;  // in the block
    PlannedBoard board_;
  };

  explicit Plan(const Protocol& protocol, int order = 1) : protocol_(protocol), order_(order) {}
  Iterator begin() const { return Iterator(protocol_, order_); }
  std::default_sentinel_t end() const { return {}; }
  uint64_t size() const;

 private:
  const Protocol& protocol_;
  int order_;
};

// The boards of one block order (from 1; an order the protocol lacks plans the first).
Plan planBoards(const Protocol& protocol, int order = 1);
// The plan as a table for a person, for each block order: every board with its block, level,
// layout, seed, practice, hint, graphs and time limit, each block's text before its first board
// as the screen wraps it, the final words at the end; ends in a line end. It is handed to `write` in pieces of a few
// kilobytes as it is made, so the table of a long plan is never held whole.
void writePlanText(const Protocol& protocol, const std::function<void(std::string_view)>& write);
// The whole table as one string, for a plan known to be short.
std::string planText(const Protocol& protocol);

// A text of the protocol as the screen shows it: lines of the font's glyphs, wrapped at blanks
// to kStudyTextColumns, "\n" starting a new line. nullopt when a character has no glyph in the
// game's font (or is a control character).
std::optional<std::vector<std::u16string>> studyTextGlyphs(std::string_view utf8);
// The same as code page 437 bytes; nullopt also for a text with letters beyond code page 437.
std::optional<std::vector<std::string>> studyTextLines(std::string_view utf8);
// The first character of a text that the game's font cannot draw (a control character included),
// and which one it is (from 0, in characters); nullopt when there is none.
struct Undrawable {
  size_t index;
  char32_t character;
};
std::optional<Undrawable> firstUndrawable(std::string_view utf8);

}  // namespace zv
