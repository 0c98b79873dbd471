// The letters the font draws beyond code page 437: each is a code page 437 letter with one
// diacritic added by fontgen. Their glyphs follow the 256 code page 437 ones, in this order.
#pragma once

namespace zv {

enum class Diacritic { Ogonek, Caron, DotAbove, Macron, Acute };

struct AddedLetter {
  char32_t character;
  char base;  // the code page 437 letter it is drawn from
  Diacritic mark;
};

// Lithuanian first, then the Latvian, Polish and Czech letters the same marks give. Append only:
// a glyph's number is its place here plus 256.
inline constexpr AddedLetter kAddedLetters[] = {
    {U'ą', 'a', Diacritic::Ogonek},   {U'č', 'c', Diacritic::Caron},    {U'ę', 'e', Diacritic::Ogonek},
    {U'ė', 'e', Diacritic::DotAbove}, {U'į', 'i', Diacritic::Ogonek},   {U'š', 's', Diacritic::Caron},
    {U'ų', 'u', Diacritic::Ogonek},   {U'ū', 'u', Diacritic::Macron},   {U'ž', 'z', Diacritic::Caron},
    {U'Ą', 'A', Diacritic::Ogonek},   {U'Č', 'C', Diacritic::Caron},    {U'Ę', 'E', Diacritic::Ogonek},
    {U'Ė', 'E', Diacritic::DotAbove}, {U'Į', 'I', Diacritic::Ogonek},   {U'Š', 'S', Diacritic::Caron},
    {U'Ų', 'U', Diacritic::Ogonek},   {U'Ū', 'U', Diacritic::Macron},   {U'Ž', 'Z', Diacritic::Caron},
};

inline constexpr int kAddedLetterCount = static_cast<int>(sizeof kAddedLetters / sizeof kAddedLetters[0]);

}  // namespace zv
