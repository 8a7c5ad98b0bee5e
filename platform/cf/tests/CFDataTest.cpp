/*
 * Checks fixed and mutable data by reading the contents back as strings. Bytes turns a null
 * pointer into an empty string, since empty data has no byte pointer. In the second test each edit
 * works on the result of the one before.
 */
#include "platform/cf/CFData.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string Bytes(CFDataRef d) {
  const UInt8* p = CFDataGetBytePtr(d);
  return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p), size_t(CFDataGetLength(d)));
}
}  // namespace

TEST(CFData, CreateCopyAndCompare) {
  const UInt8 abc[] = {'a', 'b', 'c'};
  CFDataRef d = CFDataCreate(nullptr, abc, 3);
  EXPECT_EQ(CFGetTypeID(d), CFDataGetTypeID());
  EXPECT_EQ(Bytes(d), "abc");
  CFDataRef copy = CFDataCreateCopy(nullptr, d);
  // A copy is a separate object, yet it must be equal and hash alike.
  EXPECT_NE(copy, d);
  EXPECT_TRUE(CFEqual(d, copy));
  EXPECT_EQ(CFHash(d), CFHash(copy));
  UInt8 two[2];
  CFDataGetBytes(d, CFRangeMake(1, 2), two);
  EXPECT_EQ(two[0], 'b');
  EXPECT_EQ(two[1], 'c');
  CFDataRef empty = CFDataCreate(nullptr, nullptr, 0);
  EXPECT_EQ(CFDataGetLength(empty), 0);
  EXPECT_EQ(CFDataGetBytePtr(empty), nullptr);
  EXPECT_FALSE(CFEqual(d, empty));
  for (CFDataRef x : {d, copy, empty}) CFRelease(x);
}

TEST(CFData, MutableEdits) {
  CFMutableDataRef m = CFDataCreateMutable(nullptr, 0);
  CFDataAppendBytes(m, reinterpret_cast<const UInt8*>("hello"), 5);
  // The source points into the buffer being grown, so the append must still read the right bytes
  // if the storage moves.
  CFDataAppendBytes(m, CFDataGetBytePtr(m), 2);  // a part of itself
  EXPECT_EQ(Bytes(m), "hellohe");
  // Four bytes, "ello", give way to three, so the tail "he" moves down by one.
  CFDataReplaceBytes(m, CFRangeMake(1, 4), reinterpret_cast<const UInt8*>("ipp"), 3);
  EXPECT_EQ(Bytes(m), "hipphe");
  CFDataDeleteBytes(m, CFRangeMake(0, 1));
  EXPECT_EQ(Bytes(m), "ipphe");
  // The range would end at 9 while the data holds 5 bytes, so the whole edit is refused, not
  // trimmed.
  CFDataReplaceBytes(m, CFRangeMake(4, 5), reinterpret_cast<const UInt8*>("x"), 1);  // outside: nothing
  EXPECT_EQ(Bytes(m), "ipphe");
  CFDataIncreaseLength(m, 2);
  EXPECT_EQ(CFDataGetLength(m), 7);
  // Bytes added by growing read as zero.
  EXPECT_EQ(CFDataGetBytePtr(m)[6], 0);
  CFDataSetLength(m, 3);
  EXPECT_EQ(Bytes(m), "ipp");
  CFDataGetMutableBytePtr(m)[0] = 'a';
  EXPECT_EQ(Bytes(m), "app");
  CFRelease(m);
}
