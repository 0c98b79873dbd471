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

struct Protocol {
  std::string file;    // as named when read, for messages
  std::string sha256;  // of the file's bytes
  std::string bytes;   // the file as read, for the session record
  std::string study;
  bool askParticipant = false;
  bool intro = true;
  bool endsProgram = true;  // after the last board: "end"; false: "start-screen"
  std::string finalText = kDefaultFinalText;
  std::vector<ProtocolBlock> blocks;
  // The page keeps a participant's rows in the browser after they were taken (downloaded by the
  // lab, or handed to the study's page); by default they go.
  bool keepInBrowser = false;
};

// One board of the plan, in the order played.
struct PlannedBoard {
  int trial = 0;  // its place in the whole protocol, from 1
  int block = 0;  // from 1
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
    explicit Iterator(const Protocol& protocol);
    void make();
    const Protocol* protocol_ = nullptr;
    size_t block_ = 0;
    int index_ = 0;  // in the block
    PlannedBoard board_;
  };

  explicit Plan(const Protocol& protocol) : protocol_(protocol) {}
  Iterator begin() const { return Iterator(protocol_); }
  std::default_sentinel_t end() const { return {}; }
  uint64_t size() const;

 private:
  const Protocol& protocol_;
};

Plan planBoards(const Protocol& protocol);
// The plan as a table for a person: every board with its block, level, layout, seed, practice,
// hint, graphs and time limit; ends in a line end. It is handed to `write` in pieces of a few
// kilobytes as it is made, so the table of a long plan is never held whole.
void writePlanText(const Protocol& protocol, const std::function<void(std::string_view)>& write);
// The whole table as one string, for a plan known to be short.
std::string planText(const Protocol& protocol);

// A text of the protocol as the screen shows it: code page 437 lines, wrapped at blanks to
// kStudyTextColumns, "\n" starting a new line. nullopt when a character has no glyph in the
// game's font (or is a control character).
std::optional<std::vector<std::string>> studyTextLines(std::string_view utf8);

}  // namespace zv
