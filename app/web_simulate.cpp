// The rows a simulated board gives, for the jsPsych plugin's simulation: the board is laid out by
// the game's own code for its seed and layout, and the presses the plugin drew are written by the
// tables' own writers, so a simulated row has every column a played one has, in the same form.
// Nothing is drawn or played: the caller chooses the press times.
//
// Built as a module of its own (zv-simulate.js, the wasm inside it), which runs in a browser and
// in node alike.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/board.h"
#include "platform/host/system_time.h"
#include "platform/pc/backend.h"
#include "platform/pc/machine.h"
#include "platform/pc/numeric.h"
#include "results/tables.h"
#include "state/game.h"
#include "study/protocol.h"

namespace {

using nlohmann::json;

// The game clock's reading `ms` after the board's start: whole ticks of the PC timer.
double clockAt(double ms) { return std::floor(ms / 1000.0 * zv::kTicksPerSecond) / zv::kTicksPerSecond; }

// The running time the board shows at the top left: whole seconds of the game clock.
void shownAt(double clock, int shown[3]) {
  const int s = static_cast<int>(clock);
  shown[0] = s / 3600;
  shown[1] = s / 60 % 60;
  shown[2] = s % 60;
}

json table(const char* name, const std::string& header, const std::string& rows) {
  return {{"table", name}, {"header", header}, {"rows", rows}};
}

// The request (see zv_simulate_board) answered with the four tables' rows.
json simulate(const json& q) {
  zv::OffscreenBackend backend;
  zv::Machine machine(backend, zv::MachineOptions{"/", std::nullopt});
  zv::Game g(machine);
  const bool spiral = q.at("layout").get<std::string>() == "spiral";
  g.layoutMode = spiral ? 1 : 0;
  // As a protocol's board starts its sequence from its seed before it is laid out.
  machine.startBoardSequence(q.at("seed").get<uint64_t>());
  zv::layOutButtons(g);

  zv::StudyContext study;
  study.participant = q.value("participant", "");
  study.session = q.at("session").get<std::string>();
  if (q.value("seed_in_row", true)) study.seed = std::to_string(q.at("seed").get<uint64_t>());
  const std::string board = study.session + "-" + std::to_string(q.at("board_number").get<int>());

  zv::BoardResult r;
  std::string presses, path;
  int sought = zv::kFirstNumber;
  for (const json& p : q.at("presses")) {
    const int on = p.at("on").get<int>();
    if (on < zv::kFirstNumber || on > zv::kLastNumber || sought > zv::kLastNumber) continue;
    const zv::ButtonRecord& b = g.ButtonTable[static_cast<size_t>(on)];
    zv::PressRecord press;
    press.event = "press";
    press.ms = p.at("ms").get<double>();
    press.x = (b.x1 + b.x2) / 2;
    press.y = (b.y1 + b.y2) / 2;
    press.under = std::to_string(on);
    press.sought = sought;
    press.device = "mouse";
    press.clock = static_cast<float>(clockAt(press.ms));
    shownAt(press.clock, press.shown);
    if (on == sought) {
      press.result = "found";
      r.findMillis[static_cast<size_t>(sought - 1)] = std::llround(press.ms);
      ++sought;
    } else {
      press.result = "wrong";
      ++r.wrongPresses;
    }
    presses += zv::pressLogRow(study, board, press);
    path += zv::pathRow(study, board, press.ms, press.x, press.y);
  }
  r.found = sought - 1;
  for (int n = r.found + 1; n <= zv::kLastNumber; ++n) r.findMillis[static_cast<size_t>(n - 1)] = -1;
  const double endMs = q.at("ended_ms").get<double>();
  r.outcome = r.found == zv::kLastNumber ? zv::outcome::kCompleted : q.value("outcome", zv::outcome::kTimeLimit);
  r.totalSeconds = clockAt(r.found == zv::kLastNumber ? static_cast<double>(r.findMillis.back()) : endMs);
  const double startUnix = q.at("started_unix").get<double>();
  r.started = zv::isoLocalTime(startUnix);
  r.ended = zv::isoLocalTime(startUnix + endMs / 1000.0);
  r.level = q.at("level").get<int>();
  r.layout = spiral ? "spiral" : "split";
  r.participant = study.participant;
  r.session = study.session;
  r.board = board;
  r.seed = study.seed;
  r.version = ZV_VERSION;
  r.backend = "page";
  r.display = q.value("display", "640x480");
  if (q.contains("place")) {
    const json& place = q.at("place");
    r.protocol = place.at("protocol").get<std::string>();
    r.protocolSha256 = place.at("sha256").get<std::string>();
    r.block = place.at("block").get<int>();
    r.blockLabel = place.value("label", "");
    r.trial = place.at("trial").get<int>();
    r.attempt = place.value("attempt", 1);
    r.practice = place.value("practice", false);
  }
  return json::array({
      table(zv::kBoardFile, zv::boardFileHeader(), zv::boardFileRows(study, board, g.ButtonTable)),
      table(zv::kPressLogFile, zv::pressLogHeader(), presses),
      table(zv::kPathFile, zv::pathHeader(), path),
      table(zv::kHistoryFile, zv::historyHeader(), zv::historyRow(r)),
  });
}

// The boards a protocol plans, in the order the game plays them, as the rows of each will place
// it; with `blocks`, those of the given blocks alone, numbered as in the whole plan (as the page
// plays a protocol's chosen blocks).
json plan(const json& q) {
  zv::ProtocolReading reading = zv::parseProtocol(q.at("protocol").get<std::string>(), "protocol.json");
  if (!reading.protocol) return {{"error", reading.problem}};
  const zv::Protocol& p = *reading.protocol;
  const std::vector<int> blocks = q.value("blocks", std::vector<int>{});
  json boards = json::array();
  for (const zv::PlannedBoard& b : zv::planBoards(p)) {
    if (!blocks.empty() && std::find(blocks.begin(), blocks.end(), b.block) == blocks.end()) continue;
    json board = {{"trial", b.trial},       {"block", b.block},          {"label", b.label},
                  {"level", b.level},       {"layout", b.spiral ? "spiral" : "split"},
                  {"practice", b.practice}, {"seed", nullptr},           {"time_limit_s", nullptr}};
    if (b.seed) board["seed"] = *b.seed;
    if (b.timeLimitSeconds) board["time_limit_s"] = *b.timeLimitSeconds;
    boards.push_back(std::move(board));
  }
  return {{"protocol", p.study}, {"sha256", p.sha256}, {"boards", boards}};
}

char* handedOver(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

}  // namespace

extern "C" {

// One board's rows from a JSON request:
//   {seed, seed_in_row, layout ("spiral"/"split"), level, participant, session (32 hex digits),
//    board_number, started_unix (s), presses [{ms, on}], ended_ms, outcome (when not all were
//    found), display, place {protocol, sha256, block, label, trial, attempt, practice}}
// A press is on the centre of number `on`'s button. The answer is JSON, the caller frees it:
// {tables: [{table, header, rows}]} in the order the page hands them on, or {error}.
EMSCRIPTEN_KEEPALIVE char* zv_simulate_board(const char* request) {
  json answer;
  try {
    answer = {{"tables", simulate(json::parse(request))}};
  } catch (const std::exception& e) {
    answer = {{"error", e.what()}};
  }
  return handedOver(answer.dump());
}

// The boards of a protocol as the game would plan them, from a JSON request: {protocol (its JSON
// text), blocks (the block numbers to play; none or empty: all)}. The answer, which the caller
// frees: {protocol, sha256, boards: [{trial, block, label, level, layout, practice, seed,
// time_limit_s}]} (seed and time_limit_s null when the protocol gives none), or {error}.
EMSCRIPTEN_KEEPALIVE char* zv_simulate_plan(const char* request) {
  json answer;
  try {
    answer = plan(json::parse(request));
  } catch (const std::exception& e) {
    answer = {{"error", e.what()}};
  }
  return handedOver(answer.dump());
}

}  // extern "C"
