// The screens a protocol adds around the game, drawn in its own style: a block's text and the
// final words in a framed box, and the field that asks for the participant's code.
#pragma once

#include <cstdint>
#include <string>

#include "state/game.h"

namespace zv {

// Shows the text (UTF-8, as the protocol reader accepted it) in a framed box until a key or a
// click.
void showStudyText(Game& g, const std::string& utf8);
// Asks for the participant's code until Enter confirms one that --participant would take;
// Esc (or Ctrl+X) ends the program.
std::string askParticipantCode(Game& g);
// Tells the participant that the time limit ended the board (the protocol's words), in the same
// box, until a key or a click.
void showTimeLimitNotice(Game& g, const std::string& utf8);

// The words that say a participant finished this protocol already.
inline constexpr const char* kProtocolFinishedText = "Sis testas jau atliktas.";

// A run of the protocol stopped before its end, `done` of its `trials` boards finished: asks
// whether to go on at `trial`, T, or to start over, N; true to go on.
bool askGoOn(Game& g, int trial, uint64_t done, uint64_t trials);
// The protocol was finished already: asks whether to play it again, T, or not, N; true to play.
bool askNewRun(Game& g);

}  // namespace zv
