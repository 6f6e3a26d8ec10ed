/*
 * Converts between "yyyy-mm-dd" dates and whole day numbers counted from 1970-01-01, using integer
 * arithmetic only. DayNumber checks the text and the day of the month, leap years included, before
 * converting; DateOfDay goes the other way. AddDays chains the two and yields an empty string for
 * a date that does not exist.
 */
#include "depot/calendar_days.h"

#include <cstdio>

namespace tovani {
namespace {

// Days since 1970-01-01 in the proleptic Gregorian calendar (Hinnant's
// days_from_civil).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool Digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

}  // namespace

bool DayNumber(std::string_view date, int64_t& out) {
  // Only the first ten characters are read, so a full stamp with a time after the date is
  // accepted.
  if (date.size() < 10 || date[4] != '-' || date[7] != '-') return false;
  const std::string_view ys = date.substr(0, 4), ms = date.substr(5, 2), ds = date.substr(8, 2);
  if (!Digits(ys) || !Digits(ms) || !Digits(ds)) return false;
  const int64_t y = std::stoll(std::string(ys)), m = std::stoll(std::string(ms)), d = std::stoll(std::string(ds));
  if (m < 1 || m > 12 || d < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // Example: "2024-02-29" passes because 2024 is a leap year, while "2023-02-29" and "2100-02-29"
  // are refused.
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
  out = DaysFromCivil(y, m, d);
  return true;
}

std::string DateOfDay(int64_t day) {
  // Hinnant's civil_from_days.
  day += 719468;
  const int64_t era = (day >= 0 ? day : day - 146096) / 146097;
  const int64_t doe = day - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  const int64_t y = yoe + era * 400 + (m <= 2);
  char buf[16];
  // y % 10000 keeps the text to four year digits.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", static_cast<int>(y % 10000), static_cast<int>(m),
                static_cast<int>(d));
  return buf;
}

std::string AddDays(std::string_view date, int64_t days) {
  int64_t n = 0;
  return DayNumber(date, n) ? DateOfDay(n + days) : std::string();
}

}  // namespace tovani
