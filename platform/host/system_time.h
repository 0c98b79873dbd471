// The host's calendar and randomness: the wall clock, local time with its offset, and random bits.
#pragma once

#include <string>

namespace zv {

// The wall clock: seconds since 1970, with their fraction.
double unixSecondsNow();

// Local ISO 8601 ("2026-01-05T10:00:00+01:00") of a time in seconds since 1970.
std::string isoLocalTime(double unixSeconds);

// `digits` lowercase hex digits of the system's random device (a multiple of 8).
std::string randomHexDigits(int digits);

}  // namespace zv
