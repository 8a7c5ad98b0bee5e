/*
 * Checks arrays through the retain counts of the numbers put in them as well as through their
 * contents. Num returns a reference the test owns, so a count of 1 means that no array holds the
 * number any more. The steps of the first test build on one another: the counts and indexes
 * expected later depend on the edits before them.
 */
#include "platform/cf/CFArray.h"

#include <gtest/gtest.h>

#include "platform/cf/CFNumber.h"

namespace {
CFNumberRef Num(SInt32 v) { return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v); }
SInt32 Val(const void* n) {
  SInt32 v = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(n), kCFNumberSInt32Type, &v);
  return v;
}
}  // namespace

TEST(CFArray, TypeCallBacksRetainAndRelease) {
  CFNumberRef a = Num(1), b = Num(2), c = Num(3);
  const void* values[] = {a, b};
  CFArrayRef fixed = CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks);
  EXPECT_EQ(CFGetTypeID(fixed), CFArrayGetTypeID());
  EXPECT_EQ(CFArrayGetCount(fixed), 2);
  // One reference is the test's own and one is the array's.
  EXPECT_EQ(CFGetRetainCount(a), 2);

  CFMutableArrayRef m = CFArrayCreateMutableCopy(nullptr, 0, fixed);
  EXPECT_TRUE(CFEqual(m, fixed));
  EXPECT_EQ(CFGetRetainCount(a), 3);
  CFArrayAppendValue(m, c);
  // The array is now 3, 1, 2, 3. c sits in it twice, and with the test's own reference that makes
  // 3.
  CFArrayInsertValueAtIndex(m, 0, c);
  EXPECT_EQ(CFGetRetainCount(c), 3);
  EXPECT_EQ(Val(CFArrayGetValueAtIndex(m, 0)), 3);
  EXPECT_EQ(Val(CFArrayGetValueAtIndex(m, 1)), 1);
  EXPECT_EQ(CFArrayGetValueAtIndex(m, 4), nullptr);
  EXPECT_EQ(CFArrayGetValueAtIndex(m, -1), nullptr);

  CFNumberRef two = Num(2);  // another object of the same value
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(m, CFRangeMake(0, CFArrayGetCount(m)), two), 2);
  EXPECT_TRUE(CFArrayContainsValue(m, CFRangeMake(0, 4), two));
  // The range covers 3 and 1 only, so the 2 at index 2 is not found.
  EXPECT_FALSE(CFArrayContainsValue(m, CFRangeMake(0, 2), two));

  CFArraySetValueAtIndex(m, 0, a);
  EXPECT_EQ(CFGetRetainCount(c), 2);
  CFArraySetValueAtIndex(m, 0, a);  // the same value again keeps it alive
  // a is held by the test, by fixed and twice by m. Had the old value been released before the new
  // one was retained, a last reference could have died here.
  EXPECT_EQ(CFGetRetainCount(a), 4);
  CFArrayRemoveValueAtIndex(m, 0);
  CFArrayRemoveValueAtIndex(m, 10);  // outside: nothing
  EXPECT_EQ(CFArrayGetCount(m), 3);
  EXPECT_EQ(CFGetRetainCount(a), 3);
  const void* out[3];
  CFArrayGetValues(m, CFRangeMake(0, 3), out);
  EXPECT_EQ(Val(out[0]), 1);
  EXPECT_EQ(Val(out[2]), 3);

  // Source and destination are the same storage, so growing it must not spoil the values still to
  // be copied.
  CFArrayAppendArray(m, m, CFRangeMake(0, 3));  // appending itself
  EXPECT_EQ(CFArrayGetCount(m), 6);
  CFArrayRemoveAllValues(m);
  EXPECT_EQ(CFArrayGetCount(m), 0);
  EXPECT_EQ(CFGetRetainCount(a), 2);
  CFRelease(m);
  CFRelease(fixed);
  EXPECT_EQ(CFGetRetainCount(a), 1);
  EXPECT_EQ(CFGetRetainCount(c), 1);
  for (CFNumberRef n : {a, b, c, two}) CFRelease(n);
}

// Without callbacks nothing is retained and values are compared as addresses, so plain int
// variables can be stored.
TEST(CFArray, NullCallBacksKeepRawPointers) {
  static int x, y;
  CFMutableArrayRef m = CFArrayCreateMutable(nullptr, 0, nullptr);
  CFArrayAppendValue(m, &x);
  CFArrayAppendValue(m, &y);
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(m, CFRangeMake(0, 2), &y), 1);
  EXPECT_EQ(CFArrayGetValueAtIndex(m, 0), &x);
  CFRelease(m);
}
