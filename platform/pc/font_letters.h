// The letters the font draws beyond code page 437: each is a code page 437 letter with one
// diacritic added by fontgen. Their glyphs follow the 256 code page 437 ones, in this order.
#pragma once

namespace zv {

enum class Diacritic {
  Ogonek,
  Caron,     // the font's circumflex turned over
  DotAbove,  // the dot of its i
  Macron,
  Borrowed,  // the mark of the code page 437 letter `from`: é's acute for ś, è's grave for È
  Stroke,    // the bar through ł
};

struct AddedLetter {
  char32_t character;
  char base;  // the code page 437 letter it is drawn from
  Diacritic mark;
  char32_t from = 0;  // for a borrowed mark
};

// Lithuanian first, then the capitals of French and Spanish letters the font has only small, and
// Polish. Append only: a glyph's number is its place here plus 256.
inline constexpr AddedLetter kAddedLetters[] = {
    {U'ą', 'a', Diacritic::Ogonek},   {U'č', 'c', Diacritic::Caron},    {U'ę', 'e', Diacritic::Ogonek},
    {U'ė', 'e', Diacritic::DotAbove}, {U'į', 'i', Diacritic::Ogonek},   {U'š', 's', Diacritic::Caron},
    {U'ų', 'u', Diacritic::Ogonek},   {U'ū', 'u', Diacritic::Macron},   {U'ž', 'z', Diacritic::Caron},
    {U'Ą', 'A', Diacritic::Ogonek},   {U'Č', 'C', Diacritic::Caron},    {U'Ę', 'E', Diacritic::Ogonek},
    {U'Ė', 'E', Diacritic::DotAbove}, {U'Į', 'I', Diacritic::Ogonek},   {U'Š', 'S', Diacritic::Caron},
    {U'Ų', 'U', Diacritic::Ogonek},   {U'Ū', 'U', Diacritic::Macron},   {U'Ž', 'Z', Diacritic::Caron},
    // French and Spanish capitals: each takes the mark of its small letter.
    {U'À', 'A', Diacritic::Borrowed, U'à'}, {U'Â', 'A', Diacritic::Borrowed, U'â'},
    {U'Á', 'A', Diacritic::Borrowed, U'á'}, {U'È', 'E', Diacritic::Borrowed, U'è'},
    {U'Ê', 'E', Diacritic::Borrowed, U'ê'}, {U'Ë', 'E', Diacritic::Borrowed, U'ë'},
    {U'Î', 'I', Diacritic::Borrowed, U'î'}, {U'Ï', 'I', Diacritic::Borrowed, U'ï'},
    {U'Í', 'I', Diacritic::Borrowed, U'í'}, {U'Ô', 'O', Diacritic::Borrowed, U'ô'},
    {U'Ó', 'O', Diacritic::Borrowed, U'ó'}, {U'Ù', 'U', Diacritic::Borrowed, U'ù'},
    {U'Û', 'U', Diacritic::Borrowed, U'û'}, {U'Ú', 'U', Diacritic::Borrowed, U'ú'},
    // Polish: ą ę Ą Ę ó are above or in code page 437.
    {U'ć', 'c', Diacritic::Borrowed, U'é'}, {U'ń', 'n', Diacritic::Borrowed, U'é'},
    {U'ś', 's', Diacritic::Borrowed, U'é'}, {U'ź', 'z', Diacritic::Borrowed, U'é'},
    {U'ż', 'z', Diacritic::DotAbove},       {U'ł', 'l', Diacritic::Stroke},
    {U'Ć', 'C', Diacritic::Borrowed, U'é'}, {U'Ń', 'N', Diacritic::Borrowed, U'é'},
    {U'Ś', 'S', Diacritic::Borrowed, U'é'}, {U'Ź', 'Z', Diacritic::Borrowed, U'é'},
    {U'Ż', 'Z', Diacritic::DotAbove},       {U'Ł', 'L', Diacritic::Stroke},
};

inline constexpr int kAddedLetterCount = static_cast<int>(sizeof kAddedLetters / sizeof kAddedLetters[0]);

}  // namespace zv
