// Automation dates to calendar dates. Day 0 is 30 December 1899; the
// fraction is the time of day whatever the sign, so -1.25 and -1.75 are
// 29 December 1899 at 06:00 and at 18:00.
#include <device/oleauto.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/api_call.h"

namespace {

constexpr double kFirstDate = -657434.0;    // 1 January 100
constexpr double kLastDate = 2958466.0;     // 1 January 10000, excluded
constexpr int64_t kDaysBefore1970 = 25569;  // 30 December 1899 to 1 January 1970

struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};

// The proleptic Gregorian date of a day counted from 1 January 1970.
CivilDate civilFromDays(int64_t days) {
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t dayOfEra = days - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t mp = (5 * dayOfYear + 2) / 153;
  unsigned day = unsigned(dayOfYear - (153 * mp + 2) / 5 + 1);
  unsigned month = unsigned(mp < 10 ? mp + 3 : mp - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

INT toSystemTime(DATE variantTime, SYSTEMTIME* time) {
  if (!time || !(variantTime >= kFirstDate && variantTime < kLastDate)) return FALSE;
  double whole = std::trunc(variantTime);
  int64_t day = int64_t(whole);
  int64_t seconds = std::llround(std::fabs(variantTime - whole) * 86400.0);
  if (seconds >= 86400) {  // rounds up into the next calendar day
    seconds -= 86400;
    ++day;
  }
  CivilDate date = civilFromDays(day - kDaysBefore1970);
  if (date.year > 9999) return FALSE;
  time->wYear = WORD(date.year);
  time->wMonth = WORD(date.month);
  time->wDay = WORD(date.day);
  time->wDayOfWeek = WORD(((day % 7) + 7 + 6) % 7);  // day 0 was a Saturday
  time->wHour = WORD(seconds / 3600);
  time->wMinute = WORD(seconds / 60 % 60);
  time->wSecond = WORD(seconds % 60);
  time->wMilliseconds = 0;
  return TRUE;
}

}  // namespace

INT VariantTimeToSystemTime(DATE variantTime, SYSTEMTIME* time) {
  return device::api::call(
      "VariantTimeToSystemTime", device::boolText, [&] { return toSystemTime(variantTime, time); },
      [&] { return device::dateText(variantTime); });
}
