#include "state/game.h"

namespace zv {

std::string upperKey(const std::string& key) {
  std::string out = key;
  // Only plain ASCII letters change; extended keys keep their scan code.
  if (!out.empty() && out[0] == '\0') return out;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace zv
