#include "platform/cf/CFUUID.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {
std::string Raw(CFUUIDRef u) {
  const CFUUIDBytes b = CFUUIDGetUUIDBytes(u);
  return std::string(reinterpret_cast<const char*>(&b), sizeof b);
}
}  // namespace

// Every new UUID carries version 4 and the RFC 4122 variant, and 200 of
// them are all different.
TEST(CFUUID, NewUUIDsAreRandomVersionFour) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; i++) {
    CFUUIDRef u = CFUUIDCreate(nullptr);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(CFGetTypeID(u), CFUUIDGetTypeID());
    const CFUUIDBytes b = CFUUIDGetUUIDBytes(u);
    EXPECT_EQ(b.byte6 >> 4, 4);
    EXPECT_EQ(b.byte8 >> 6, 2);
    seen.insert(Raw(u));
    CFRelease(u);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// A UUID made from bytes is a constant: one object per value, kept.
TEST(CFUUID, ConstantsAreOneObjectPerValueAndCompareWithRandomOnesByValue) {
  CFUUIDBytes in;
  for (int i = 0; i < 16; i++) reinterpret_cast<UInt8*>(&in)[i] = UInt8(0xA0 + i);
  CFUUIDRef a = CFUUIDCreateFromUUIDBytes(nullptr, in);
  EXPECT_EQ(CFUUIDCreateFromUUIDBytes(nullptr, in), a);
  const CFUUIDBytes out = CFUUIDGetUUIDBytes(a);
  EXPECT_TRUE(CFUUIDBytesEqual(in, out));
  // A random UUID with the same bytes is another object of equal value.
  CFUUIDRef fresh = CFUUIDCreate(nullptr);
  const CFUUIDBytes freshBytes = CFUUIDGetUUIDBytes(fresh);
  CFUUIDRef constant = CFUUIDCreateFromUUIDBytes(nullptr, freshBytes);
  EXPECT_NE(fresh, constant);
  EXPECT_TRUE(CFEqual(fresh, constant));
  EXPECT_EQ(CFHash(fresh), CFHash(constant));
  EXPECT_FALSE(CFEqual(fresh, a));
  CFRelease(fresh);
}
