#include "mixer/VXOSelectorMappers.h"

#include <gtest/gtest.h>

#include "analyser/KDXMatrixControlWindow.h"

TEST(StartUpValues, CachesAndTextsBeforeFirstUse) {
  EXPECT_EQ(VXOQueryNumberOfAvailableSources(), 0);
  EXPECT_EQ(VXOQueryNthAvailableSource(0), nullptr);
  EXPECT_EQ(VXOQueryNthAvailableSource(-1), nullptr);
  EXPECT_EQ(kMultTo.GetLength(), 9u);
  EXPECT_STREQ(kMultTo.GetStorage(), "Mult To: ");
  EXPECT_EQ(gChanName.GetLength(), 0u);
}
