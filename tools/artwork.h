// The game's data files drawn with its own screen and font: the start-screen buttons, the quit
// question, the idle-countdown picture and the face's strip, and the writers of their text formats.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zv {

// A rectangle of attributes cut from a drawing, stored column by column from its top-left
// corner: the order of a picture file's pixel stream and of the strip file.
struct Artwork {
  std::string fileName;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height, column-major

  int right() const { return left + width - 1; }
  int bottom() const { return top + height - 1; }
  int count() const { return width * height; }
  // (x, y) in screen coordinates, inside the rectangle.
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>((x - left) * height + (y - top))]; }
};

// The six picture files, in the order "Bixm1.dat", "Bixm2.dat", "Bixm3.dat", "Bixm4.dat",
// "Bixklau.dat", "BIXekm.dat".
std::vector<Artwork> drawPictureFiles();
// The strip of "Bixku.dat": 17 pixels high, 57 columns, 0 for background.
Artwork drawFaceStrip();

// The picture file text: 0, n, left, right, top, bottom, then the pixel stream with runs (-k, c),
// comma-separated, CRLF line ends, lines under 80 characters, nothing after the last item.
std::string pictureFileText(const Artwork& picture);
// The strip file text: one number per pixel, 0 or 1, one column of 17 per line.
std::string stripFileText(const Artwork& strip);

// Writes all seven data files into `directory`.
void writeDataFiles(const std::filesystem::path& directory);

}  // namespace zv
