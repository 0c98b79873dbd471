#include "input/mouse.h"

namespace zv {

// NOT BUILT YET
void installMouseBridge(Game&) {}
void mouseCall(Game&, int16_t&, int16_t&, int16_t&, int16_t&) {}
void mouseReset(Game&) {}
void mouseShow(Game&) {}
void mouseHide(Game&) {}
void mouseStatus(Game&, float&, float&, float&) {}

}  // namespace zv
