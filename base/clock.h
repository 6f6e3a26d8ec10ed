// Local-time helpers. The depot stamps records in local time; tests inject
// a clock so that they never depend on the wall clock's date.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace tovani {

// Returns the current Unix time in seconds.
using TClock = std::function<std::time_t()>;

TClock SystemClock();

// "yyyy-mm-dd hh:nn:ss" in local time.
std::string LocalStamp(std::time_t t);
// "yyyy-mm-dd" in local time.
std::string LocalDate(std::time_t t);
// "yyyy" in local time.
std::string LocalYear(std::time_t t);
// The local date `days` calendar days before t, as "yyyy-mm-dd".
std::string LocalDateDaysBefore(std::time_t t, int days);
// "ddd dd" with English weekday names whatever the locale (Mon 03).
std::string ShortDayLabel(const std::string& yyyy_mm_dd);

}  // namespace tovani
