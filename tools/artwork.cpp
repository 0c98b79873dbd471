#include "tools/artwork.h"

#include <array>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string_view>

#include "board/buttons.h"
#include "platform/host/diagnostics.h"
#include "platform/pc/font.h"
#include "platform/backends/headless/headless.h"
#include "platform/pc/machine.h"
#include "platform/pc/screen.h"
#include "state/game.h"

namespace zv {

namespace {

using Rows = std::array<ButtonRecord, kButtonRows>;

// Colours of the buttons on the start screen and in the quit question.
constexpr int kFace = 7;
constexpr int kLight = 15;
constexpr int kShade = 8;
constexpr int kOutline = 0;
constexpr int kLabel = 0;
constexpr int kKeyLetter = 4;
// Colour 0 lets the dialog show through in the transparent pictures, so their text is blue.
constexpr int kDialogLabel = 1;
constexpr int kMarkBox = 1;

constexpr int kStripHeight = 17;
constexpr int kStripColumns = 57;
constexpr int kMaxPixels = 32767;
constexpr size_t kLineLimit = 78;

struct Rect {
  int left, top, right, bottom;
};

// A button's label; `key` is the index of the letter that stands out, -1 for none.
struct Label {
  int row;
  std::string_view text;
  int key;
};

// The rows of the fixed buttons, as start-up writes them.
Rows fixedRows() {
  HeadlessBackend backend;
  Machine machine(backend, {});
  Game g(machine);
  writeFixedRows(g, cmd::kMenuTab, cmd::kLevel10);
  return g.ButtonTable;
}

// Only the glyph's own pixels are set, so text lies on whatever is drawn below it.
void drawGlyph(Screen& s, int x, int y, int glyph, int colour, int scale = 1) {
  for (int row = 0; row < kCellHeight; ++row)
    for (int col = 0; col < kCellWidth; ++col)
      if (kFont8x16[glyph][row] & (0x80 >> col))
        s.fillBox(x + col * scale, y + row * scale, x + col * scale + scale - 1,
                  y + row * scale + scale - 1, colour);
}

void drawText(Screen& s, int x, int y, std::string_view text, int colour, int scale = 1) {
  const GlyphText glyphs = glyphText(text);
  for (size_t i = 0; i < glyphs.size(); ++i)
    drawGlyph(s, x + static_cast<int>(i) * kCellWidth * scale, y, glyphs[i], colour, scale);
}

int textWidth(std::string_view text) { return static_cast<int>(glyphText(text).size()) * kCellWidth; }

void drawLabel(Screen& s, int x, int y, const Label& l, int colour, int keyColour) {
  drawText(s, x, y, l.text, colour);
  // The key is counted in characters, as the label is drawn.
  const GlyphText glyphs = glyphText(l.text);
  if (l.key >= 0 && static_cast<size_t>(l.key) < glyphs.size())
    drawGlyph(s, x + l.key * kCellWidth, y, glyphs[static_cast<size_t>(l.key)], keyColour);
}

int middleY(const ButtonRecord& r) { return (r.y1 + r.y2 + 1 - kCellHeight) / 2; }
int middleX(const ButtonRecord& r, std::string_view text) {
  return (r.x1 + r.x2 + 1 - textWidth(text)) / 2;
}

// A raised button on exactly its row's rectangle: the outline is where a click hits nothing.
void drawRaisedButton(Screen& s, const ButtonRecord& r) {
  s.fillBox(r.x1, r.y1, r.x2, r.y2, kFace);
  s.drawBox(r.x1, r.y1, r.x2, r.y2, kOutline);
  s.drawLine(r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y1 + 1, kLight);
  s.drawLine(r.x1 + 1, r.y1 + 1, r.x1 + 1, r.y2 - 1, kLight);
  s.drawLine(r.x1 + 1, r.y2 - 1, r.x2 - 1, r.y2 - 1, kShade);
  s.drawLine(r.x2 - 1, r.y1 + 1, r.x2 - 1, r.y2 - 1, kShade);
}

// The dialog's buttons have no black outline: colour 0 would let the dialog show through.
void drawDialogButton(Screen& s, const ButtonRecord& r) {
  s.fillBox(r.x1, r.y1, r.x2, r.y2, kFace);
  s.drawLine(r.x1, r.y1, r.x2, r.y1, kLight);
  s.drawLine(r.x1, r.y1, r.x1, r.y2, kLight);
  s.drawLine(r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y1 + 1, kLight);
  s.drawLine(r.x1 + 1, r.y1 + 1, r.x1 + 1, r.y2 - 1, kLight);
  s.drawLine(r.x1, r.y2, r.x2, r.y2, kShade);
  s.drawLine(r.x2, r.y1, r.x2, r.y2, kShade);
  s.drawLine(r.x1 + 1, r.y2 - 1, r.x2 - 1, r.y2 - 1, kShade);
  s.drawLine(r.x2 - 1, r.y1 + 1, r.x2 - 1, r.y2 - 1, kShade);
}

void drawCentredButton(Screen& s, const Rows& rows, const Label& l) {
  const ButtonRecord& r = rows[static_cast<size_t>(l.row)];
  drawRaisedButton(s, r);
  drawLabel(s, middleX(r, l.text), middleY(r), l, kLabel, kKeyLetter);
}

Artwork cut(const Screen& s, std::string name, Rect r) {
  Artwork a{std::move(name), r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, {}};
  if (a.count() > kMaxPixels) throw std::logic_error(a.fileName + ": too many pixels");
  a.pixels.reserve(static_cast<size_t>(a.count()));
  for (int x = r.left; x <= r.right; ++x)
    for (int y = r.top; y <= r.bottom; ++y) a.pixels.push_back(static_cast<uint8_t>(s.readPixel(x, y)));
  return a;
}

// The four top buttons of the start screen.
constexpr std::array<Label, 4> kTopButtons{{
    {cmd::kStart, "Pradeti", 0},
    {cmd::kOptionsPage, "Nustatymai", 0},
    {cmd::kHelpText, "Tekstas", 0},
    {cmd::kStartQuit, "Baigti", 0},
}};
constexpr Rect kTopRect{26, 22, 477, 56};

Artwork drawTopButtons(const Rows& rows) {
  Screen s;
  for (const Label& l : kTopButtons) drawCentredButton(s, rows, l);
  return cut(s, "Bixm1.dat", kTopRect);
}

// The options column: its head, then the options, each with the box its mark goes in.
constexpr int kHeadRow = cmd::kOptionsHead;
constexpr std::string_view kHeadText = "Parinktys";
struct OptionArt {
  Label label;
  int markX, markY;
};
constexpr std::array<OptionArt, 3> kOptions{{
    {{cmd::kAnalysis, "Analize", 0}, 147, 129},
    {{cmd::kSpiral, "Spirale", 4}, 147, 161},
    {{cmd::kSplit, "Plyteles", 4}, 147, 193},
}};
constexpr int kMarkWidth = 10;
constexpr int kMarkHeight = 13;
constexpr int kOptionTextX = 164;
constexpr Rect kOptionsRect{140, 86, 247, 216};

void drawHead(Screen& s, const ButtonRecord& r) {
  s.fillBox(r.x1, r.y1, r.x2, r.y2, 1);
  s.drawBox(r.x1, r.y1, r.x2, r.y2, kOutline);
  s.drawLine(r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y1 + 1, 9);
  s.drawLine(r.x1 + 1, r.y1 + 1, r.x1 + 1, r.y2 - 1, 9);
  drawText(s, middleX(r, kHeadText), middleY(r), kHeadText, 14);
}

// A sunken box of the mark's colour, as a removed mark leaves it.
void drawMarkBox(Screen& s, int x, int y) {
  s.drawLine(x - 1, y - 1, x + kMarkWidth + 1, y - 1, kShade);
  s.drawLine(x - 1, y - 1, x - 1, y + kMarkHeight + 1, kShade);
  s.drawLine(x - 1, y + kMarkHeight + 1, x + kMarkWidth + 1, y + kMarkHeight + 1, kLight);
  s.drawLine(x + kMarkWidth + 1, y - 1, x + kMarkWidth + 1, y + kMarkHeight + 1, kLight);
  s.fillBox(x, y, x + kMarkWidth, y + kMarkHeight, kMarkBox);
}

Artwork drawOptionsColumn(const Rows& rows) {
  Screen s;
  drawHead(s, rows[kHeadRow]);
  for (const OptionArt& o : kOptions) {
    const ButtonRecord& r = rows[static_cast<size_t>(o.label.row)];
    drawRaisedButton(s, r);
    drawMarkBox(s, o.markX, o.markY);
    drawLabel(s, kOptionTextX, middleY(r), o.label, kLabel, kKeyLetter);
  }
  return cut(s, "Bixm3.dat", kOptionsRect);
}

// The ten levels, drawn as one column and cut in two pictures.
constexpr std::array<Label, 10> kLevels{{
    {cmd::kLevel1, "1 lygis", 0},
    {cmd::kLevel2, "2 lygis", 0},
    {cmd::kLevel3, "3 lygis", 0},
    {cmd::kLevel4, "4 lygis", 0},
    {cmd::kLevel5, "5 lygis", 0},
    {cmd::kLevel6, "6 lygis", 0},
    {cmd::kLevel7, "7 lygis", 0},
    {cmd::kLevel8, "8 lygis", 0},
    {cmd::kLevel9, "9 lygis", 0},
    {cmd::kLevel10, "10 lygis", 1},
}};
constexpr Rect kLevels1To5Rect{254, 86, 353, 174};
constexpr Rect kLevels6To10Rect{254, 175, 353, 262};

std::array<Artwork, 2> drawLevelsColumn(const Rows& rows) {
  Screen s;
  for (const Label& l : kLevels) drawCentredButton(s, rows, l);
  return {cut(s, "Bixm2.dat", kLevels1To5Rect), cut(s, "Bixm4.dat", kLevels6To10Rect)};
}

// The quit question; its yes button lies on the area that answers yes.
constexpr ButtonRecord kYesButton{0, 210, 170, 254, 196};
constexpr ButtonRecord kNoButton{0, 296, 170, 340, 196};
constexpr std::string_view kQuestion = "Ar tikrai baigti?";
constexpr Rect kQuestionRect{153, 133, 398, 198};

void drawShadowedText(Screen& s, int x, int y, std::string_view text, int colour, int scale = 1) {
  drawText(s, x + scale, y + scale, text, kShade, scale);
  drawText(s, x, y, text, colour, scale);
}

Artwork drawQuitQuestion() {
  Screen s;
  int centre = (kQuestionRect.left + kQuestionRect.right + 1) / 2;
  drawShadowedText(s, centre - textWidth(kQuestion) / 2, 143, kQuestion, 14);
  drawDialogButton(s, kYesButton);
  drawLabel(s, middleX(kYesButton, "Taip"), middleY(kYesButton), {0, "Taip", 0}, kDialogLabel,
            kKeyLetter);
  drawDialogButton(s, kNoButton);
  drawLabel(s, middleX(kNoButton, "Ne"), middleY(kNoButton), {0, "Ne", 0}, kDialogLabel, kKeyLetter);
  return cut(s, "Bixklau.dat", kQuestionRect);
}

// The idle countdown: a heading above the two text rows the dialog prints (y 128-159, from
// x 72), and a clock running out at the right.
constexpr Rect kCountdownRect{66, 68, 404, 162};
constexpr int kClockX = 362;
constexpr int kClockY = 114;
constexpr int kClockRadius = 36;

bool insideDisc(int dx, int dy, int radius) { return dx * dx + dy * dy <= radius * radius; }

void drawClock(Screen& s) {
  for (int dy = -kClockRadius; dy <= kClockRadius; ++dy)
    for (int dx = -kClockRadius; dx <= kClockRadius; ++dx) {
      if (!insideDisc(dx, dy, kClockRadius)) continue;
      int colour = insideDisc(dx, dy, kClockRadius - 3) ? kLight : kFace;
      // A red sector from twelve to four o'clock: the time that is left.
      double angle = std::atan2(static_cast<double>(dx), static_cast<double>(-dy));
      if (colour == kLight && angle >= 0 && angle <= 2 * std::numbers::pi / 3) colour = 12;
      s.setPixel(kClockX + dx, kClockY + dy, colour);
    }
  s.drawCircle(kClockX, kClockY, kClockRadius, kShade);
  for (int hour = 0; hour < 12; ++hour) {
    double a = hour * std::numbers::pi / 6;
    double sx = std::sin(a), sy = -std::cos(a);
    s.drawLine(static_cast<float>(kClockX + sx * (kClockRadius - 9)),
               static_cast<float>(kClockY + sy * (kClockRadius - 9)),
               static_cast<float>(kClockX + sx * (kClockRadius - 5)),
               static_cast<float>(kClockY + sy * (kClockRadius - 5)), kShade);
  }
  s.drawLine(kClockX, kClockY, kClockX, kClockY - (kClockRadius - 8), kDialogLabel);
  s.drawLine(kClockX, kClockY, kClockX + 17, kClockY + 10, kDialogLabel);
  s.fillBox(kClockX - 1, kClockY - 1, kClockX + 1, kClockY + 1, kDialogLabel);
}

Artwork drawCountdownPicture() {
  Screen s;
  drawShadowedText(s, 76, 72, "DEMESIO!", 14, 2);
  drawShadowedText(s, 76, 108, "Ilgai nieko nedarete.", kLight);
  drawClock(s);
  return cut(s, "BIXekm.dat", kCountdownRect);
}

// A separator-joined writer that breaks lines before they grow long; a group never splits.
class ItemWriter {
 public:
  void add(const std::string& group) {
    if (!line_.empty() && line_.size() + 1 + group.size() > kLineLimit) endLine();
    if (!line_.empty()) line_ += ',';
    line_ += group;
  }
  void endLine() {
    text_ += line_;
    text_ += "\r\n";
    line_.clear();
  }
  // Nothing follows the last item: a further line end would read as one more item.
  std::string finish() { return text_ + line_; }

 private:
  std::string text_;
  std::string line_;
};

}  // namespace

std::vector<Artwork> drawPictureFiles() {
  Rows rows = fixedRows();
  auto levels = drawLevelsColumn(rows);
  std::vector<Artwork> out;
  out.push_back(drawTopButtons(rows));
  out.push_back(std::move(levels[0]));
  out.push_back(drawOptionsColumn(rows));
  out.push_back(std::move(levels[1]));
  out.push_back(drawQuitQuestion());
  out.push_back(drawCountdownPicture());
  return out;
}

Artwork drawFaceStrip() {
  Screen s;
  drawText(s, 0, 1, "Sveiki!", 1);
  return cut(s, "Bixku.dat", {0, 0, kStripColumns - 1, kStripHeight - 1});
}

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
std::string pictureFileText(const Artwork& p) {
  ItemWriter out;
  for (int item : {0, p.count(), p.left, p.right(), p.top, p.bottom()}) out.add(std::to_string(item));
  out.endLine();
  // Three or more equal pixels become a run; shorter ones are cheaper written out.
  constexpr size_t kShortestRun = 3;
  for (size_t i = 0; i < p.pixels.size();) {
    size_t j = i;
    while (j < p.pixels.size() && p.pixels[j] == p.pixels[i]) ++j;
    std::string colour = std::to_string(p.pixels[i]);
    if (j - i >= kShortestRun)
      out.add("-" + std::to_string(j - i) + "," + colour);
    else
      for (size_t k = i; k < j; ++k) out.add(colour);
    i = j;
  }
  return out.finish();
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

std::string stripFileText(const Artwork& strip) {
  ItemWriter out;
  for (size_t i = 0; i < strip.pixels.size(); ++i) {
    if (i > 0 && i % static_cast<size_t>(strip.height) == 0) out.endLine();
    out.add(strip.pixels[i] != 0 ? "1" : "0");
  }
  return out.finish();
}

void writeDataFiles(const std::filesystem::path& directory) {
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream file(directory / name, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) throw std::runtime_error((directory / name).string() + ": cannot be written");
  };
  for (const Artwork& p : drawPictureFiles()) write(p.fileName, pictureFileText(p));
  Artwork strip = drawFaceStrip();
  write(strip.fileName, stripFileText(strip));
}

}  // namespace zv
