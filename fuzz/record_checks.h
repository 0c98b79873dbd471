// What any input must give to the readers of a session's own files, the record and the protocol,
// shared by their fuzz targets and the regression test. Each check returns "" or what went wrong.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/fuzz_support.h"
#include "platform/host/files.h"
#include "session/replay.h"
#include "study/protocol.h"

namespace zv {

// A refusal names what is wrong: never empty.
inline std::string checkRefusal(const std::string& problem) {
  return problem.empty() ? "refused without saying why" : "";
}

// Read as a session record: refused with a line number and why, or lines in order with counts a
// real record can hold; and replayed with a check, which ends (at its first difference, or where
// the record does) with no sanitizer report.
inline std::string checkRecordReader(FuzzBench& bench, const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string problem;
  std::optional<Record> record = parseRecord(text, problem);
  if (!record) return checkRefusal(problem);
  int64_t pump = 0;
  size_t line = 0;
  for (const RecordLine& l : record->lines) {
    if (l.pump < pump) return "line " + std::to_string(l.lineNumber) + ": the pumps go back";
    if (l.ms < 0) return "line " + std::to_string(l.lineNumber) + ": a negative time";
    if (l.lineNumber <= line) return "line numbers out of order";
    pump = l.pump;
    line = l.lineNumber;
  }
  if (record->ended && record->endPump < pump) return "the end comes before the last line's pump";
  // Each replay in a directory of its own with the pictures, as --replay makes it.
  const std::filesystem::path dir = bench.dir / "replay";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
#ifdef ZV_DATA_DIR
  for (const auto& entry : std::filesystem::directory_iterator(ZV_DATA_DIR, ec))
    std::filesystem::copy_file(entry.path(), dir / entry.path().filename(), ec);
#endif
  try {
    ReplayOutcome outcome = replayRecord(text, "fuzz.zvr", {nullptr, 1, true}, dir);
    if (outcome.refused) return checkRefusal(outcome.problem);
  } catch (const FileError&) {
  }
  return "";
}

// Read as a protocol: refused with the file's name and why, or a protocol within every bound the
// reader promises, whose plan has one board for each the blocks ask for.
inline std::string checkProtocolReader(FuzzBench&, const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ProtocolReading reading = parseProtocol(bytes, "fuzz.json");
  if (!reading.protocol) {
    if (reading.problem.rfind("fuzz.json: ", 0) != 0) return "a refusal that does not name the file: " + reading.problem;
    return "";
  }
  const Protocol& p = *reading.protocol;
  if (p.blocks.empty()) return "a protocol without blocks";
  if (p.bytes != bytes) return "the protocol's bytes are not the file's";
  auto drawable = [](const std::string& t) {
    auto lines = studyTextGlyphs(t);
    return lines && lines->size() <= static_cast<size_t>(kStudyTextLines);
  };
  if (!drawable(p.finalText)) return "a final text the screen cannot show";
  if (!drawable(p.timeLimitText)) return "a time limit's words the screen cannot show";
  size_t boards = 0;
  for (const ProtocolBlock& b : p.blocks) {
    if (b.boards < 1 || b.boards > kMaxBoardsPerBlock) return "a block of " + std::to_string(b.boards) + " boards";
    if (b.level < 1 || b.level > 10) return "a block of level " + std::to_string(b.level);
    if (!b.seeds.empty() && b.seeds.size() != static_cast<size_t>(b.boards)) return "seeds not one per board";
    if (b.timeLimitSeconds && !(*b.timeLimitSeconds > 0 && *b.timeLimitSeconds <= kMaxTimeLimitSeconds))
      return "a time limit of " + std::to_string(*b.timeLimitSeconds) + " s";
    if (b.label.empty() || b.label.size() > kMaxLabelLength || !drawable(b.label)) return "a label the screen cannot show";
    if (!drawable(b.text)) return "a block text the screen cannot show";
    boards += static_cast<size_t>(b.boards);
  }
  // Every order plays every block once, whole and in one piece, practice pinned where asked.
  for (int order = 1; order <= orderCount(p); ++order) {
    Plan plan = planBoards(p, order);
    if (plan.size() != boards) return "a plan of " + std::to_string(plan.size()) + " boards for " + std::to_string(boards);
    const std::vector<uint32_t> sequence = blocksInOrder(p, order);
    if (sequence.size() != p.blocks.size()) return "an order of " + std::to_string(sequence.size()) + " blocks";
    std::vector<int> played(p.blocks.size(), 0);
    for (size_t k = 0; k < sequence.size(); ++k) {
      if (sequence[k] >= p.blocks.size() || played[sequence[k]]++) return "an order that is no permutation";
      if (p.pinPractice && p.blocks[k].practice && sequence[k] != k) return "a pinned practice block moved";
    }
    size_t i = 0, place = 0;
    int lastBlock = 0, inBlock = 0;
    for (auto it = plan.begin(); it != plan.end(); ++it, ++i) {
      const PlannedBoard& board = *it;
      if (board.trial != static_cast<int>(i) + 1) return "trials out of order";
      if (board.order != order) return "a board of another order";
      if (board.block != lastBlock) {
        if (lastBlock && inBlock != p.blocks.at(static_cast<size_t>(lastBlock - 1)).boards) return "a block cut short";
        if (place >= sequence.size() || board.block != static_cast<int>(sequence[place++]) + 1) return "blocks out of order";
        lastBlock = board.block;
        inBlock = 0;
      }
      ++inBlock;
      const ProtocolBlock& b = p.blocks.at(static_cast<size_t>(board.block - 1));
      if (board.level != b.level || board.label != b.label) return "a board unlike its block";
      if ((b.seed || !b.seeds.empty()) != board.seed.has_value()) return "a board's seed unlike its block's";
    }
  }
  return "";
}

}  // namespace zv
