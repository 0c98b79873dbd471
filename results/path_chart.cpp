#include "results/path_chart.h"

#include <algorithm>
#include <cmath>

#include "results/svg.h"

namespace zv {

namespace {

// The viewBox is in screen pixels, so coordinates go in unscaled.
constexpr int kWidth = 640, kHeight = 480;
// Finds labelled with their number: the first, then every tenth.
bool labelled(int number) { return number == 1 || number % 10 == 0; }

// Appended piece by piece: GCC 12 takes `"M" + std::string` for an overlapping copy.
std::string spot(int x, int y) {
  return std::string("M").append(std::to_string(x)).append(" ").append(std::to_string(y)).append("h0");
}

}  // namespace

const std::vector<std::string>& pathColours() {
  static const std::vector<std::string> colours = {"#440154", "#482878", "#3e4989", "#31688e", "#26828e",
                                                   "#1f9e89", "#35b779", "#6ece58", "#b5de2b", "#fde725"};
  return colours;
}

std::string pathChart(const BoardPath& board, const std::string& title, bool numbered) {
  const auto& layout = board.buttons;
  const auto& finds = board.finds;
  std::string out = "<svg class=\"chart path\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                    "\" role=\"img\" aria-label=\"" + escapeXml(title) + "\"><title>" + escapeXml(title) +
                    "</title><rect width=\"640\" height=\"480\" fill=\"#fff\"/>";
  // Each button one closed subpath of a single path: a fifth of the bytes of 100 rectangles.
  out += "<path class=\"buttons\" fill=\"#f2f2f2\" stroke=\"#b0b0b0\" d=\"";
  for (const ButtonRect& b : layout) {
    out += 'M';  // a literal first in a sum is taken by GCC 12 for an overlapping copy
    out += std::to_string(b.x1) + " " + std::to_string(b.y1) + "h" + std::to_string(b.x2 - b.x1) + "v" +
           std::to_string(b.y2 - b.y1) + "h" + std::to_string(b.x1 - b.x2) + "z";
  }
  out += "\"/>";
  if (numbered) {
    out += "<g class=\"numbers\" fill=\"#a0a0a0\" font-size=\"10\" text-anchor=\"middle\" font-family=\"sans-serif\">";
    for (size_t n = 0; n < layout.size(); ++n) {
      const ButtonRect& b = layout[n];
      out += "<text x=\"" + std::to_string((b.x1 + b.x2) / 2) + "\" y=\"" + std::to_string((b.y1 + b.y2) / 2 + 4) +
             "\">" + std::to_string(n + 1) + "</text>";
    }
    out += "</g>";
  }

  const std::vector<PathSample>& shown = board.readings;
  long long end = shown.empty() ? 0 : shown.back().ms;
  for (const FindSpot& f : finds) end = std::max(end, f.ms);
  const auto& colours = pathColours();
  const auto part = [&](long long ms) {
    if (end <= 0) return size_t{0};
    return std::min(colours.size() - 1, static_cast<size_t>(static_cast<double>(ms) / static_cast<double>(end) *
                                                            static_cast<double>(colours.size())));
  };
  // One line per part of the time, each starting where the last one ended.
  out += "<g class=\"readings\" fill=\"none\" stroke-width=\"1.5\" stroke-linejoin=\"round\">";
  size_t i = 0;
  while (i < shown.size()) {
    const size_t p = part(shown[i].ms);
    std::string points = i > 0 ? std::to_string(shown[i - 1].x) + "," + std::to_string(shown[i - 1].y) + " " : "";
    size_t j = i;
    for (; j < shown.size() && part(shown[j].ms) == p; ++j)
      points += std::to_string(shown[j].x) + "," + std::to_string(shown[j].y) + " ";
    points.pop_back();
    out += "<polyline data-part=\"" + std::to_string(p) + "\" stroke=\"" + colours[p] + "\" points=\"" + points + "\"/>";
    i = j;
  }
  // Finds as round dots: a black ring under all of them, then each part's colour.
  out += "</g><g class=\"finds\" fill=\"none\" stroke-linecap=\"round\">";
  if (!finds.empty()) {
    out += "<path stroke=\"#000\" stroke-width=\"8\" d=\"";
    for (const FindSpot& f : finds) out += spot(f.x, f.y);
    out += "\"/>";
  }
  for (size_t p = 0; p < colours.size(); ++p) {
    std::string d;
    for (const FindSpot& f : finds)
      if (part(f.ms) == p) d += spot(f.x, f.y);
    if (!d.empty()) out += "<path data-part=\"" + std::to_string(p) + "\" stroke=\"" + colours[p] + "\" stroke-width=\"6\" d=\"" + d + "\"/>";
  }
  out += "</g><g class=\"labels\" font-size=\"11\" font-family=\"sans-serif\" font-weight=\"bold\" fill=\"#000\" "
         "stroke=\"#fff\" stroke-width=\"3\" paint-order=\"stroke\">";
  for (const FindSpot& f : finds)
    if (labelled(f.number))
      out += "<text x=\"" + std::to_string(f.x + 5) + "\" y=\"" + std::to_string(f.y - 5) + "\">" +
             std::to_string(f.number) + "</text>";
  return out + "</g></svg>";
}

}  // namespace zv
