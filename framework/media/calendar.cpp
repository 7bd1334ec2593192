// Calendar helpers on SYSTEMTIME: leap years, month lengths, stepping a date
// forward, and the two date orderings. Only year, month, day of week and day
// are read or written.
#include <cstdint>

#include <kelvara.h>

bool LeapYear(int year) {
  if (year % 400 == 0) return true;
  if (year % 100 == 0) return false;
  return year % 4 == 0;
}

int MonthDays(int month, int year) {
  if (month == 2) return LeapYear(year) ? 29 : 28;
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  if (month < 1 || month > 12) return 30;
  return 31;
}

namespace {

void nextMonth(SYSTEMTIME* date) {
  date->wMonth = static_cast<WORD>(date->wMonth + 1);
  if (date->wMonth <= 12) return;
  date->wMonth = 1;
  date->wYear = static_cast<WORD>(date->wYear + 1);
}

}  // namespace

void IncreaseDay(SYSTEMTIME* date) {
  const int length = MonthDays(date->wMonth, date->wYear);
  date->wDayOfWeek = static_cast<WORD>((date->wDayOfWeek + 1) % 7);
  date->wDay = static_cast<WORD>(date->wDay + 1);
  if (date->wDay <= length) return;
  date->wDay = 1;
  nextMonth(date);
}

void IncreaseDay(SYSTEMTIME* date, int days) {
  // The wrap is measured with the starting month and happens at most once, so
  // the result is a real date only for 0 <= days < that month's length. The
  // sums are taken in 64 bits so that any `days` is defined arithmetic; the new
  // day is compared as the 16-bit field it becomes.
  const int64_t length = MonthDays(date->wMonth, date->wYear);
  const WORD oldDay = date->wDay;
  date->wDay = static_cast<WORD>((static_cast<int64_t>(oldDay) - 1 + days) % length + 1);
  if (date->wDay < oldDay) nextMonth(date);
  date->wDayOfWeek = static_cast<WORD>((static_cast<int64_t>(date->wDayOfWeek) + days) % 7);
}

bool DateBefore(const SYSTEMTIME* a, const SYSTEMTIME* b) {
  if (a->wYear != b->wYear) return a->wYear < b->wYear;
  if (a->wMonth != b->wMonth) return a->wMonth < b->wMonth;
  return a->wDay <= b->wDay;
}

bool BeforeInYear(const SYSTEMTIME* a, const SYSTEMTIME* b) {
  // December leads into the following January, so this order does not chain
  // across the turn of the year.
  if (a->wMonth == 12 && b->wMonth == 1) return true;
  if (a->wMonth == 1 && b->wMonth == 12) return false;
  if (a->wMonth != b->wMonth) return a->wMonth < b->wMonth;
  return a->wDay <= b->wDay;
}
