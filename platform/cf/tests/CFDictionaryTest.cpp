/*
 * Checks dictionaries for lookup by value, for retain counts and for staying consistent after many
 * removals. NewDict uses the type callbacks, so keys and values are retained and keys are compared
 * by content. Val gives -1 for null, which lets a missing entry be checked in the same expression
 * as a found one; the stored numbers are therefore never negative. Each test ends by releasing its
 * own references.
 */
#include "platform/cf/CFDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/cf/CFNumber.h"

namespace {
CFNumberRef Num(SInt32 v) { return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v); }
SInt32 Val(const void* n) {
  SInt32 v = -1;
  if (n != nullptr) CFNumberGetValue(static_cast<CFNumberRef>(n), kCFNumberSInt32Type, &v);
  return v;
}
CFMutableDictionaryRef NewDict() {
  return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
}
}  // namespace

TEST(CFDictionary, KeysCompareByValue) {
  CFMutableDictionaryRef d = NewDict();
  EXPECT_EQ(CFGetTypeID(d), CFDictionaryGetTypeID());
  CFNumberRef k1 = Num(1), v10 = Num(10), v20 = Num(20);
  CFDictionarySetValue(d, k1, v10);
  // A second object of value 1 shows that lookup goes by equality, not by address.
  CFNumberRef sameKey = Num(1);
  double oneD = 1.0;
  CFNumberRef floatKey = CFNumberCreate(nullptr, kCFNumberFloat64Type, &oneD);
  EXPECT_EQ(Val(CFDictionaryGetValue(d, sameKey)), 10);
  EXPECT_EQ(Val(CFDictionaryGetValue(d, floatKey)), 10);  // 1.0 equals 1 and hashes alike
  CFDictionaryAddValue(d, sameKey, v20);  // present: not replaced
  EXPECT_EQ(Val(CFDictionaryGetValue(d, k1)), 10);
  CFDictionarySetValue(d, sameKey, v20);  // replaced; the first key stays
  EXPECT_EQ(Val(CFDictionaryGetValue(d, k1)), 20);
  EXPECT_EQ(CFDictionaryGetCount(d), 1);
  EXPECT_EQ(CFGetRetainCount(v10), 1);  // the old value was released
  // Setting through sameKey changed the value only: k1 is still the stored key, with two
  // references, and sameKey was not retained.
  EXPECT_EQ(CFGetRetainCount(k1), 2);
  EXPECT_EQ(CFGetRetainCount(sameKey), 1);
  CFNumberRef absent = Num(2);
  CFDictionaryReplaceValue(d, absent, v10);  // absent: nothing
  EXPECT_FALSE(CFDictionaryContainsKey(d, absent));
  const void* got = nullptr;
  EXPECT_FALSE(CFDictionaryGetValueIfPresent(d, absent, &got));
  EXPECT_TRUE(CFDictionaryGetValueIfPresent(d, k1, &got));
  EXPECT_EQ(got, v20);
  EXPECT_TRUE(CFDictionaryContainsValue(d, v20));

  // Removing through an equal key must release the stored k1, not the object passed in.
  CFDictionaryRemoveValue(d, sameKey);
  EXPECT_EQ(CFDictionaryGetCount(d), 0);
  EXPECT_EQ(CFGetRetainCount(k1), 1);
  EXPECT_EQ(CFGetRetainCount(v20), 1);
  CFRelease(d);
  for (CFNumberRef n : {k1, v10, v20, sameKey, floatKey, absent}) CFRelease(n);
}

TEST(CFDictionary, ManyEntriesSurviveRemovalsAndCopies) {
  CFMutableDictionaryRef d = NewDict();
  std::vector<CFNumberRef> numbers;
  for (SInt32 i = 0; i < 500; ++i) numbers.push_back(Num(i));
  // Key i maps to 499 - i, so the right value can be worked out from the key alone. Each number
  // serves once as a key and once as a value.
  for (SInt32 i = 0; i < 500; ++i) CFDictionarySetValue(d, numbers[size_t(i)], numbers[size_t(499 - i)]);
  for (SInt32 i = 0; i < 500; i += 3) CFDictionaryRemoveValue(d, numbers[size_t(i)]);
  // Keys 0, 3, and so on up to 498 are removed, which is 167 of them, and 333 remain.
  EXPECT_EQ(CFDictionaryGetCount(d), 500 - 167);
  for (SInt32 i = 0; i < 500; ++i) {
    CFNumberRef key = Num(i);
    // Fresh key objects are used, so the survivors must still be reachable by hash and equality
    // after the removals.
    EXPECT_EQ(Val(CFDictionaryGetValue(d, key)), i % 3 == 0 ? -1 : 499 - i) << i;
    CFRelease(key);
  }
  std::vector<const void*> keys(size_t(CFDictionaryGetCount(d))), values(keys.size());
  CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
  std::set<SInt32> seen;
  for (size_t i = 0; i < keys.size(); ++i) {
    // The order of the entries is not assumed, but keys[i] and values[i] must belong to the same
    // entry.
    EXPECT_EQ(Val(values[i]), 499 - Val(keys[i]));
    seen.insert(Val(keys[i]));
  }
  // A set drops duplicates, so equal sizes prove that no key was reported twice.
  EXPECT_EQ(seen.size(), keys.size());

  CFDictionaryRef copy = CFDictionaryCreateCopy(nullptr, d);
  EXPECT_TRUE(CFEqual(copy, d));
  // Key 1 survived the removals with the value 498; giving it 0 must alter d and leave the copy as
  // it was.
  CFDictionarySetValue(d, numbers[1], numbers[0]);
  EXPECT_FALSE(CFEqual(copy, d));
  CFRelease(copy);
  CFDictionaryRemoveAllValues(d);
  EXPECT_EQ(CFDictionaryGetCount(d), 0);
  CFRelease(d);
  for (CFNumberRef n : numbers) {
    // Back to 1 for all 500 numbers, which shows that neither the removals nor the copy left a
    // reference behind.
    EXPECT_EQ(CFGetRetainCount(n), 1);
    CFRelease(n);
  }
}

TEST(CFDictionary, CreateFromArraysAndNullCallBacks) {
  CFNumberRef a = Num(1), b = Num(2);
  const void* keys[] = {a, b, a};
  const void* values[] = {b, a, a};
  CFDictionaryRef d = CFDictionaryCreate(nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks,
                                         &kCFTypeDictionaryValueCallBacks);
  // The pairs are 1 to 2, 2 to 1 and 1 to 1, so the repeated key leaves two entries.
  EXPECT_EQ(CFDictionaryGetCount(d), 2);
  EXPECT_EQ(CFDictionaryGetValue(d, a), a);  // the last value of a repeated key
  CFRelease(d);
  EXPECT_EQ(CFGetRetainCount(a), 1);

  static int x, y;
  // With null callbacks the keys are bare addresses, compared as such and never retained.
  CFMutableDictionaryRef raw = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
  CFDictionarySetValue(raw, &x, &y);
  EXPECT_EQ(CFDictionaryGetValue(raw, &x), &y);
  EXPECT_EQ(CFDictionaryGetValue(raw, &y), nullptr);
  CFRelease(raw);
  CFRelease(a);
  CFRelease(b);
}
