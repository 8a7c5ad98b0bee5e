// Date and time utilities: the platform's date-time count (seconds since
// 1904-01-01 00:00 local time, from the one clock) and its dates and
// times as text. Texts are English whatever the locale: the long date
// "Tuesday, December 16, 2025", the abbreviated "Tue, Dec 16, 2025", the
// short "12/16/25", the time "5:28:07 AM" (seconds when asked). Any thread.
#pragma once

#include "platform/core/CoreTypes.h"

// Seconds from 1904-01-01 00:00 to 1970-01-01 00:00.
constexpr UInt32 kSecondsFrom1904To1970 = 2082844800u;

enum DateForm : UInt8 { shortDate = 0, longDate = 1, abbrevDate = 2 };

// The current date-time count, local time (the clock's wall seconds plus
// the time zone's offset at that moment).
void GetDateTime(unsigned long* secs);
// The date of a date-time count as a Pascal string. intlHandle is not used.
void DateString(unsigned long dateTime, DateForm form, Str255 result, Handle intlHandle);
// The time of day of a date-time count as a Pascal string, with the
// seconds when wantSeconds is true. intlHandle is not used.
void TimeString(unsigned long dateTime, Boolean wantSeconds, Str255 result, Handle intlHandle);
