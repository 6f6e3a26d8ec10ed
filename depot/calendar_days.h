// Whole calendar days: a date's day number, and back. Refill intervals and
// re-test dates count days, never hours, so summer time cannot shift them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovani {

// The day number of a "yyyy-mm-dd" (the first ten characters of a stamp
// are enough); false when it is no real date.
bool DayNumber(std::string_view date, int64_t& out);
// The "yyyy-mm-dd" of a day number.
std::string DateOfDay(int64_t day);
// `date` moved by `days` (may be negative); "" when `date` is no real date.
std::string AddDays(std::string_view date, int64_t days);

}  // namespace tovani
