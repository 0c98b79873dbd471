/*
 * Reads the wall clock as fractional Unix seconds, formats such a time as local ISO 8601 with its
 * zone offset, and draws random hex text.
 */
#include "platform/host/system_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

#include "platform/host/diagnostics.h"

namespace zv {

double unixSecondsNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

ZV_STRING_RESTRICT_FALSE_ALARM_BEGIN
std::string isoLocalTime(double unixSeconds) {
  // Floor, not truncation, so -0.5 falls in second -1 rather than 0.
  std::time_t t = static_cast<std::time_t>(std::floor(unixSeconds));
  std::tm local{};
  localtime_r(&t, &local);
  char date[32], zone[8];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::strftime(zone, sizeof zone, "%z", &local);  // +0100
  std::string z = zone;
  // Turns "+0100" into "+01:00"; an empty zone stays as it is.
  if (z.size() == 5) z.insert(3, ":");
  return std::string(date) + z;
}
ZV_STRING_RESTRICT_FALSE_ALARM_END

std::string randomHexDigits(int digits) {
  std::random_device device;
  std::string out;
  char hex[9];
  // Each draw gives eight zero-padded digits, so 32 takes four draws.
  for (int i = 0; i < digits / 8; ++i) {
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(device()));
    out += hex;
  }
  return out;
}

}  // namespace zv
