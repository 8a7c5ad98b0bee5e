/*
 * Checks that numbers convert, compare and hash by value whatever type they were made from. A
 * conversion that loses something returns false but still stores the nearest or truncated result,
 * so the tests look at both the return value and the output. The last test covers the boolean
 * constants, which must outlive unbalanced releases.
 */
#include "platform/cf/CFNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
CFNumberRef Int(SInt64 v) { return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v); }
CFNumberRef Dbl(double v) { return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v); }
}  // namespace

TEST(CFNumber, RoundTripsAndReportsLossyConversions) {
  SInt32 i32 = -123456;
  CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &i32);
  EXPECT_EQ(CFGetTypeID(n), CFNumberGetTypeID());
  EXPECT_EQ(CFNumberGetType(n), kCFNumberSInt32Type);
  EXPECT_EQ(CFNumberGetByteSize(n), 4);
  EXPECT_FALSE(CFNumberIsFloatType(n));
  SInt64 i64 = 0;
  EXPECT_TRUE(CFNumberGetValue(n, kCFNumberSInt64Type, &i64));
  EXPECT_EQ(i64, -123456);
  double d = 0;
  EXPECT_TRUE(CFNumberGetValue(n, kCFNumberFloat64Type, &d));
  EXPECT_EQ(d, -123456.0);
  SInt16 i16 = 0;
  EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt16Type, &i16));  // does not fit: clamped
  // -123456 lies below the smallest 16-bit value, so the output is -32768 and not the low 16 bits
  // of the number.
  EXPECT_EQ(i16, INT16_MIN);
  CFRelease(n);

  CFNumberRef f = Dbl(2.75);
  EXPECT_TRUE(CFNumberIsFloatType(f));
  SInt32 out = 0;
  EXPECT_FALSE(CFNumberGetValue(f, kCFNumberSInt32Type, &out));  // the fraction is lost
  EXPECT_EQ(out, 2);
  Float32 f32 = 0;
  // 2.75 has an exact form in 32-bit floating point, so this narrowing loses nothing and reports
  // true.
  EXPECT_TRUE(CFNumberGetValue(f, kCFNumberFloat32Type, &f32));
  EXPECT_EQ(f32, 2.75f);
  CFRelease(f);

  CFNumberRef huge = Dbl(1e300);
  SInt64 big = 0;
  EXPECT_FALSE(CFNumberGetValue(huge, kCFNumberSInt64Type, &big));
  // Converting an out-of-range double with a plain cast is undefined in C++, so the limit has to
  // be applied before the cast.
  EXPECT_EQ(big, INT64_MAX);
  CFRelease(huge);

  // An unknown type and a null value pointer both give null, not a number of some default value.
  EXPECT_EQ(CFNumberCreate(nullptr, 99, &i32), nullptr);
  EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberSInt32Type, nullptr), nullptr);
}

TEST(CFNumber, EqualValuesAreEqualAcrossTypes) {
  CFNumberRef one = Int(1), oneF = Dbl(1.0), two = Int(2), half = Dbl(1.5);
  CFNumberRef nan = Dbl(std::nan("")), nan2 = Dbl(std::nan(""));
  EXPECT_TRUE(CFEqual(one, oneF));
  // Numbers that are equal must hash alike, or a dictionary would miss a key stored under the
  // other type.
  EXPECT_EQ(CFHash(one), CFHash(oneF));
  EXPECT_FALSE(CFEqual(one, two));
  EXPECT_FALSE(CFEqual(one, half));
  EXPECT_FALSE(CFEqual(nan, oneF));
  // Unlike the == operator on doubles, two NaNs count as equal here, so a NaN key can be found
  // again.
  EXPECT_TRUE(CFEqual(nan, nan2));
  // Truncating 1.5 to an integer would make it equal to 1; the comparison has to respect the
  // fraction.
  EXPECT_EQ(CFNumberCompare(one, half, nullptr), kCFCompareLessThan);
  EXPECT_EQ(CFNumberCompare(half, two, nullptr), kCFCompareLessThan);
  EXPECT_EQ(CFNumberCompare(two, half, nullptr), kCFCompareGreaterThan);
  CFNumberRef max = Int(INT64_MAX), maxF = Dbl(9223372036854775807.0);  // the double is 2^63
  // INT64_MAX is 2^63 - 1, which a double cannot hold. Converting it would round up to 2^63 and
  // make the two look equal, so a mixed comparison cannot simply go through double.
  EXPECT_FALSE(CFEqual(max, maxF));
  EXPECT_EQ(CFNumberCompare(max, maxF, nullptr), kCFCompareLessThan);
  for (CFNumberRef n : {one, oneF, two, half, nan, nan2, max, maxF}) CFRelease(n);
}

TEST(CFBoolean, ConstantsSurviveRetainAndRelease) {
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
  EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
  EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
  EXPECT_NE(CFBooleanGetTypeID(), CFNumberGetTypeID());
  EXPECT_FALSE(CFEqual(kCFBooleanTrue, kCFBooleanFalse));
  CFRetain(kCFBooleanTrue);
  CFRelease(kCFBooleanTrue);
  CFRelease(kCFBooleanTrue);  // one too many: a constant stays
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
}
