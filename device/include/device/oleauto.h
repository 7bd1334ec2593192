// Automation dates: a DATE counts days from 30 December 1899 (day 0); its
// fractional part is the time of day, also for negative dates
// (-1.25 is 29 December 1899, 06:00).
#pragma once

#include <device/types.h>

// Fills every field of `time` (to the nearest second, milliseconds 0).
// FALSE for a date outside the years 100 to 9999 or a null record.
// Fault name "VariantTimeToSystemTime".
DEVICE_API INT VariantTimeToSystemTime(DATE variantTime, SYSTEMTIME* time);
