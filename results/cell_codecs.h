// The kinds of cell the tables' columns are made of, each a writer and a reader over one member
// of the table's row type. Only the schema (table_schema.cpp) uses them.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/text.h"
#include "results/tables.h"

namespace zv::cells {

// Larger values than these cannot come from a board: they are damage, and they keep every sum
// of them far from overflowing.
inline constexpr long long kMostMillis = 1'000'000'000'000LL;  // about 31 years
inline constexpr long long kMostCount = 1'000'000'000LL;

template <class Row, class Write>
CellCodec written(Write write) {
  return {[write](const void* row, int index) -> std::string { return write(*static_cast<const Row*>(row), index); },
          {}};
}

template <class Row, class Write, class Read>
CellCodec both(Write write, Read read) {
  return {[write](const void* row, int index) -> std::string { return write(*static_cast<const Row*>(row), index); },
          [read](void* row, int index, std::string_view cell) -> bool {
            return read(*static_cast<Row*>(row), index, cell);
          }};
}

// UTF-8 text without control characters.
template <class Row>
CellCodec text(std::string Row::*m) {
  return both<Row>([m](const Row& r, int) { return r.*m; },
                   [m](Row& r, int, std::string_view c) {
                     if (!cleanText(c)) return false;
                     r.*m = c;
                     return true;
                   });
}

// A codec whose cells hold only `words` (or nothing), as the dictionary tells its reader; the
// codec's own reading is left as it is.
inline CellCodec allowing(CellCodec codec, const std::vector<std::string>& (*words)()) {
  codec.values = words;
  return codec;
}

// One of a few words.
template <class Row>
CellCodec word(std::string Row::*m, const std::vector<std::string>& (*words)()) {
  return allowing(both<Row>([m](const Row& r, int) { return r.*m; },
                            [m, words](Row& r, int, std::string_view c) {
                              const auto& all = words();
                              if (std::find(all.begin(), all.end(), c) == all.end()) return false;
                              r.*m = c;
                              return true;
                            }),
                  words);
}

// A date and time; `required` or empty.
template <class Row>
CellCodec dateTime(std::string Row::*m, bool required) {
  return both<Row>([m](const Row& r, int) { return r.*m; },
                   [m, required](Row& r, int, std::string_view c) {
                     if (c.empty() && !required) {
                       r.*m = std::string();
                       return true;
                     }
                     auto v = readDateTime(c);
                     if (!v) return false;
                     r.*m = *v;
                     return true;
                   });
}

// A whole number from `lo` to `hi`, always written.
template <class Row>
CellCodec integer(int Row::*m, long long lo, long long hi) {
  return both<Row>([m](const Row& r, int) { return std::to_string(r.*m); },
                   [m, lo, hi](Row& r, int, std::string_view c) {
                     auto v = readInteger(c);
                     if (!v || *v < lo || *v > hi) return false;
                     r.*m = static_cast<int>(*v);
                     return true;
                   });
}

// A count from 1, empty for 0 (the column does not apply to the row).
template <class Row>
CellCodec countFromOne(int Row::*m) {
  return both<Row>([m](const Row& r, int) { return r.*m > 0 ? std::to_string(r.*m) : std::string(); },
                   [m](Row& r, int, std::string_view c) {
                     if (c.empty()) {
                       r.*m = 0;
                       return true;
                     }
                     auto v = readInteger(c);
                     if (!v || *v < 1 || *v > kMostCount) return false;
                     r.*m = static_cast<int>(*v);
                     return true;
                   });
}

// A decimal number of seconds, 0 to the longest time a board can take, written with three decimals.
template <class Row>
CellCodec seconds(double Row::*m) {
  return both<Row>([m](const Row& r, int) { return formatted("%.3f", r.*m); },
                   [m](Row& r, int, std::string_view c) {
                     auto v = readDecimal(c);
                     if (!v || *v < 0 || *v > kMostMillis / 1000) return false;
                     r.*m = *v;
                     return true;
                   });
}

// A whole number of any size kept as its digits (a seed), or empty.
template <class Row>
CellCodec digits(std::string Row::*m) {
  return both<Row>([m](const Row& r, int) { return r.*m; },
                   [m](Row& r, int, std::string_view c) {
                     if (c.empty()) {
                       r.*m = std::string();
                       return true;
                     }
                     auto v = readUnsigned(c);
                     if (!v) return false;
                     r.*m = std::to_string(*v);
                     return true;
                   });
}

// `length` hex digits, or empty.
template <class Row>
CellCodec hex(std::string Row::*m, size_t length) {
  return both<Row>([m](const Row& r, int) { return r.*m; },
                   [m, length](Row& r, int, std::string_view c) {
                     bool ok = c.empty() || (c.size() == length && std::all_of(c.begin(), c.end(), [](char ch) {
                                               return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') ||
                                                      (ch >= 'A' && ch <= 'F');
                                             }));
                     if (ok) r.*m = c;
                     return ok;
                   });
}

// Whole numbers from 1, rising, separated by blanks.
template <class Row>
CellCodec risingNumbers(std::vector<int> Row::*m) {
  return both<Row>(
      [m](const Row& r, int) {
        std::string out;
        for (size_t i = 0; i < (r.*m).size(); ++i) out += (i ? " " : "") + std::to_string((r.*m)[i]);
        return out;
      },
      [m](Row& r, int, std::string_view c) {
        (r.*m).clear();
        int last = 0;
        while (!c.empty()) {
          size_t blank = c.find(' ');
          std::string_view item = c.substr(0, blank);
          c = blank == std::string_view::npos ? std::string_view{} : c.substr(blank + 1);
          if (item.empty()) continue;
          auto n = readInteger(item);
          if (!n || *n <= last || *n > kMostCount) return false;
          last = static_cast<int>(*n);
          (r.*m).push_back(last);
        }
        return true;
      });
}

// A time in ms that may come before its zero, empty when not known.
template <class Row>
CellCodec signedMillis(std::optional<long long> Row::*m) {
  return both<Row>([m](const Row& r, int) { return (r.*m) ? std::to_string(*(r.*m)) : std::string(); },
                   [m](Row& r, int, std::string_view c) {
                     if (c.empty()) {
                       r.*m = std::nullopt;
                       return true;
                     }
                     auto v = readInteger(c);
                     if (!v || *v < -kMostMillis || *v > kMostMillis) return false;
                     r.*m = *v;
                     return true;
                   });
}

// One of numbered times in ms, empty for -1.
template <class Row, size_t N>
CellCodec numberedMillis(std::array<long long, N> Row::*m) {
  return both<Row>(
      [m](const Row& r, int i) {
        long long v = (r.*m)[static_cast<size_t>(i)];
        return v < 0 ? std::string() : std::to_string(v);
      },
      [m](Row& r, int i, std::string_view c) {
        long long& out = (r.*m)[static_cast<size_t>(i)];
        if (c.empty()) {
          out = -1;
          return true;
        }
        auto v = readInteger(c);
        if (!v || *v < 0 || *v > kMostMillis) return false;
        out = *v;
        return true;
      });
}

// 1 or 0 where `applies` holds for the row, else empty.
template <class Row, class Applies>
CellCodec flagWhere(bool Row::*m, Applies applies) {
  return both<Row>([m, applies](const Row& r, int) { return applies(r) ? std::string(r.*m ? "1" : "0") : std::string(); },
                   [m](Row& r, int, std::string_view c) {
                     if (c.empty()) {
                       r.*m = false;
                       return true;
                     }
                     auto v = readInteger(c);
                     if (!v || (*v != 0 && *v != 1)) return false;
                     r.*m = *v == 1;
                     return true;
                   });
}

}  // namespace zv::cells
