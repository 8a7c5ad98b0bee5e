/*
 * Checks that an autorelease pool object adds one level to the pool depth for exactly its own
 * scope, also when nested or left by an exception, and that two framework globals have their start
 * values.
 */
#include "framework/KDXAutoPool.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/KDXStartupGlobals.h"
#include "platform/cocoa/NSAutoreleasePool.h"

using vxo::cocoa::AutoreleasePoolDepth;

TEST(KDXAutoPool, HoldsAPoolForItsScopeOnEveryWayOut) {
  const size_t outside = AutoreleasePoolDepth();
  {
    KDXAutoPool pool;
    EXPECT_EQ(AutoreleasePoolDepth(), outside + 1);
    {
      KDXAutoPool inner;
      EXPECT_EQ(AutoreleasePoolDepth(), outside + 2);
    }
    EXPECT_EQ(AutoreleasePoolDepth(), outside + 1);
  }
  EXPECT_EQ(AutoreleasePoolDepth(), outside);
  try {
    KDXAutoPool pool;
    throw std::runtime_error("leaves the scope");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(AutoreleasePoolDepth(), outside);
}

TEST(KDXStartupValues, HoldTheirStartValues) {
  // The reciprocal of a power of two is exact in binary floating point, so an exact comparison
  // works.
  EXPECT_EQ(twoRaisedTo32Reciprocal * 4294967296.0, 1.0);
  EXPECT_EQ(gTrackingOriginOffset, KDXPoint(0, 0));
}
