#include "platform/carbon/QuickDraw.h"

#include <gtest/gtest.h>

TEST(QuickDrawRegions, RectangularRegionsKeepTheirBoundsAndEmptyOnesCollapse) {
  RgnHandle r = NewRgn();
  Rect b;
  GetRegionBounds(r, &b);
  EXPECT_EQ(b.right - b.left, 0);
  SetRectRgn(r, 10, 20, 11, 21);  // the one-pixel mouse region
  GetRegionBounds(r, &b);
  EXPECT_EQ(b.left, 10);
  EXPECT_EQ(b.top, 20);
  EXPECT_EQ(b.right, 11);
  EXPECT_EQ(b.bottom, 21);
  SetRectRgn(r, 5, 5, 5, 9);
  GetRegionBounds(r, &b);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.right, 0);
  DisposeRgn(r);
}
