// The date-time count against the clock and the time zone, and its texts
// for fixed counts (a table).
#include "platform/carbon/DateTimeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/core/Clock.h"

namespace {

// The first byte of a Str255 is its length and the text follows with no NUL needed, so the string
// is built from that count.
std::string Text(const Str255 s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

}  // namespace

TEST(DateTimeUtilsTest, TheCountIsLocalSecondsSince1904) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  // POSIX zone text for five hours behind UTC with no daylight rule, so the 5 * 3600 below holds
  // on any date.
  setenv("TZ", "EST5", 1);
  tzset();
  vxo::clock::UseVirtualClock(true);
  unsigned long secs = 0;
  GetDateTime(&secs);
  // 1904 to 1970 is 66 years with 17 leap days: 24107 days of 86400 seconds, or 2082844800.
  const double expected = std::floor(vxo::clock::WallSeconds()) - 5 * 3600 + 2082844800.0;
  EXPECT_EQ(double(secs), expected);
  // It follows the clock.
  vxo::clock::Advance(90 * vxo::clock::kNanosPerSecond);
  unsigned long later = 0;
  GetDateTime(&later);
  EXPECT_EQ(later - secs, 90u);
  vxo::clock::UseVirtualClock(false);
  // Restored from the copy, since setenv may invalidate what getenv returned; old itself only
  // tells set from unset.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(DateTimeUtilsTest, DatesAndTimesAsText) {
  struct Case {
    // Days and seconds in one number: 3792009909 is 43889 * 86400 + 309, and 309 seconds past
    // midnight is 12:05:09 AM.
    unsigned long count;
    DateForm form;
    const char* date;
    const char* time;         // with seconds
    const char* shortTime;    // without
  } cases[] = {
      {3848750887ul, longDate, "Tuesday, December 16, 2025", "5:28:07 PM", "5:28 PM"},
      {3848750887ul, abbrevDate, "Tue, Dec 16, 2025", "5:28:07 PM", "5:28 PM"},
      {3792009909ul, shortDate, "2/29/24", "12:05:09 AM", "12:05 AM"},
      {0ul, longDate, "Friday, January 1, 1904", "12:00:00 AM", "12:00 AM"},
  };
  for (const Case& c : cases) {
    Str255 s;
    DateString(c.count, c.form, s, nullptr);
    EXPECT_EQ(Text(s), c.date);
    TimeString(c.count, true, s, nullptr);
    EXPECT_EQ(Text(s), c.time);
    TimeString(c.count, false, s, nullptr);
    EXPECT_EQ(Text(s), c.shortTime);
  }
}
