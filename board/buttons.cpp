#include "board/buttons.h"

namespace zv {

// NOT BUILT YET
bool insideButton(const ButtonRecord&, float, float) { return false; }
int scanButtons(Game&, int, int last, float, float) { return last + 1; }
void writeFixedRows(Game&, int, int) {}
void spiralLayout(Game&) {}
void splitLayout(Game&) {}
void shuffleButtons(Game&) {}

}  // namespace zv
