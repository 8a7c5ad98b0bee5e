/*
 * Checks the big- and little-endian load and store helpers, and the four-character codes, against
 * fixed byte patterns.
 */
#include "platform/core/ByteOrder.h"
#include "platform/core/CoreTypes.h"

#include <gtest/gtest.h>

TEST(ByteOrder, RoundTripsLiteralBytes) {
  const uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(vxo::LoadBE16(bytes), 0x0102);
  EXPECT_EQ(vxo::LoadBE32(bytes), 0x01020304u);
  EXPECT_EQ(vxo::LoadBE64(bytes), 0x0102030405060708ull);
  EXPECT_EQ(vxo::LoadLE32(bytes), 0x04030201u);
  uint8_t out[8] = {};
  vxo::StoreBE64(out, 0x0102030405060708ull);
  EXPECT_EQ(0, memcmp(out, bytes, 8));
  vxo::StoreLE32(out, 0x04030201u);
  EXPECT_EQ(0, memcmp(out, bytes, 4));
  // 1.0f is 0x3F800000 in IEEE 754 single format.
  vxo::StoreBEFloat(out, 1.0f);
  EXPECT_EQ(vxo::LoadBE32(out), 0x3F800000u);
  // Expecting swapped bytes ties this check to a little-endian host.
  EXPECT_EQ(EndianU32_NtoB(0x01020304u), 0x04030201u);
}

TEST(ByteOrder, FourCharCodes) {
  EXPECT_EQ(FourCC("vCon"), 'vCon');
  EXPECT_EQ(FourCC("PREF"), 0x50524546u);
}
