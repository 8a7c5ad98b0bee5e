/*
 * Turns the platform's 32-bit local-time count into English date and time text, and produces that
 * count from the wall clock. GetDateTime adds the zone offset once; DateString and TimeString then
 * split a count with Fields, format it into a local buffer and hand it to Pascal for the length
 * byte. No state is kept between calls.
 */
#include "platform/carbon/DateTimeUtils.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/core/Clock.h"

namespace {

const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};

// The count is local time already: broken down as if it were UTC, it gives
// the local calendar fields without a second time-zone lookup.
std::tm Fields(unsigned long dateTime) {
  // Widened before the subtraction, so counts before 1970 go negative instead of wrapping: 0
  // becomes -2082844800, which is 1904-01-01 00:00. Bits above the low 32 are dropped first.
  const std::time_t t = std::time_t(UInt32(dateTime)) - std::time_t(kSecondsFrom1904To1970);
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

// n is what snprintf returned: a negative error result gives an empty string, and 255 is the most
// that the length byte can hold.
void Pascal(const char* text, int n, Str255 result) {
  if (n < 0) n = 0;
  if (n > 255) n = 255;
  result[0] = UInt8(n);
  std::memcpy(result + 1, text, size_t(n));
}

}  // namespace

void GetDateTime(unsigned long* secs) {
  if (secs == nullptr) return;
  const double wall = vxo::clock::WallSeconds();
  const std::time_t now = std::time_t(std::floor(wall));
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is in seconds east of UTC. The sum is made in double so that the range test below
  // sees the true value before it is narrowed.
  const double count = std::floor(wall) + double(local.tm_gmtoff) + double(kSecondsFrom1904To1970);
  // The count is 32 bits wide; it runs out in 2040.
  *secs = count <= 0 ? 0ul : count >= 4294967295.0 ? 4294967295ul : (unsigned long)(count);
}

void DateString(unsigned long dateTime, DateForm form, Str255 result, Handle) {
  const std::tm f = Fields(dateTime);
  char text[64];
  int n;
  switch (form) {
    case longDate:
      n = std::snprintf(text, sizeof text, "%s, %s %d, %d", kDays[f.tm_wday], kMonths[f.tm_mon], f.tm_mday,
                        f.tm_year + 1900);
      break;
    case abbrevDate:
      n = std::snprintf(text, sizeof text, "%.3s, %.3s %d, %d", kDays[f.tm_wday], kMonths[f.tm_mon], f.tm_mday,
                        f.tm_year + 1900);
      break;
    default:
      // Also taken by any form value not listed above. The year keeps two digits, so 1904 prints
      // as "04".
      n = std::snprintf(text, sizeof text, "%d/%d/%02d", f.tm_mon + 1, f.tm_mday, f.tm_year % 100);
      break;
  }
  Pascal(text, n, result);
}

void TimeString(unsigned long dateTime, Boolean wantSeconds, Str255 result, Handle) {
  const std::tm f = Fields(dateTime);
  // Hours 0 and 12 both print as 12, told apart by AM and PM; 13 prints as 1.
  const int hour = f.tm_hour % 12 == 0 ? 12 : f.tm_hour % 12;
  const char* half = f.tm_hour < 12 ? "AM" : "PM";
  char text[32];
  const int n = wantSeconds ? std::snprintf(text, sizeof text, "%d:%02d:%02d %s", hour, f.tm_min, f.tm_sec, half)
                            : std::snprintf(text, sizeof text, "%d:%02d %s", hour, f.tm_min, half);
  Pascal(text, n, result);
}
