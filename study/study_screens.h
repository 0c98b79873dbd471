// The screens a protocol adds around the game, drawn in its own style: a block's text and the
// final words in a framed box, and the field that asks for the participant's code.
#pragma once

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

}  // namespace zv
