/*
 * Formats Unix times as local-time text and supplies the wall clock as a TClock. Every formatter
 * converts through LocalTm, which uses localtime_r, and the date and year forms are prefixes cut
 * from the full stamp.
 */
#include "base/clock.h"

#include <cstdio>

namespace tovani {
namespace {

std::tm LocalTm(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

TClock SystemClock() {
  return [] { return std::time(nullptr); };
}

std::string LocalStamp(std::time_t t) {
  std::tm tm = LocalTm(t);
  char buf[96];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets: 5 March 2024 is held as year
  // 124 and month 2.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string LocalDate(std::time_t t) { return LocalStamp(t).substr(0, 10); }

std::string LocalYear(std::time_t t) { return LocalStamp(t).substr(0, 4); }

std::string LocalDateDaysBefore(std::time_t t, int days) {
  // Calendar arithmetic on the broken-down date, so a change to or from
  // daylight saving time never skips or repeats a day.
  std::tm tm = LocalTm(t);
  tm.tm_mday -= days;
  // Noon keeps a one-hour daylight saving shift on the same date. tm_isdst of -1 lets mktime
  // decide it, and mktime normalises a day below 1, so day 1 minus 3 rolls back into the previous
  // month.
  tm.tm_hour = 12;
  tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  std::time_t shifted = std::mktime(&tm);
  return LocalDate(shifted);
}

std::string ShortDayLabel(const std::string& date) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  int y = 0, m = 0, d = 0;
  if (std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return date;
  // Sakamoto's day-of-week: 0 is Sunday.
  static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int yy = m < 3 ? y - 1 : y;
  int wd = (yy + yy / 4 - yy / 100 + yy / 400 + kOffsets[(m - 1) % 12] + d) % 7;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %02d", kDays[wd], d);
  return buf;
}

}  // namespace tovani
