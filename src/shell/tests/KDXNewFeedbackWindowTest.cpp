/*
 * Puts the feedback window's setters through their limits on a headless desktop and follows
 * gNewFeedback as windows are made and deleted. The fixture runs each test on the virtual clock
 * and clears the window server and the remaining windows afterwards. Setters return the window, so
 * calls chain.
 */
#include "shell/KDXNewFeedbackWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "platform/core/Clock.h"

namespace {

class KDXNewFeedbackWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VXO_DISPLAY", "headless", 1);
    vxo::clock::UseVirtualClock(true);
  }
  void TearDown() override {
    gWindowServer.DeleteAll();
    vxo::carbon::DisposeAllWindows();
    vxo::clock::UseVirtualClock(false);
  }
};

TEST_F(KDXNewFeedbackWindowTest, ProgressStaysWithinItsMaximum) {
  KDXNewFeedbackWindow w(1985);
  EXPECT_EQ(gNewFeedback, &w);
  w.SetProgressBounds(KDXRect(26, 10, 310, 40)).SetProgressVisibility(1).SetProgressMax(10);
  w.MakeWindowVisible();
  EXPECT_TRUE(w.QueryMadeVisible());
  // Twelve bumps of 1 against a maximum of 10: the last two change nothing and the value stays at
  // 10.
  for (int i = 0; i < 12; ++i) w.BumpProgressValue(1);
  EXPECT_EQ(w.QueryProgressValue(), 10);
  w.SetProgressMax(4);  // a lower maximum takes the value with it
  EXPECT_EQ(w.QueryProgressValue(), 4);
  w.SetProgressValue(9);
  EXPECT_EQ(w.QueryProgressValue(), 4);
  w.SetProgressValue(1);
  EXPECT_EQ(w.QueryProgressValue(), 1);
  w.SetStepVisibility(1).SetStepText(KDXString("Writing Firmware..."));
  EXPECT_STREQ(w.QueryStepText().GetStorage(), "Writing Firmware...");
  KDXString title;
  w.SetFeedbackTitle(KDXString("Updating"));
  w.QueryFeedbackTitle(title);
  EXPECT_STREQ(title.GetStorage(), "Updating");
}

TEST_F(KDXNewFeedbackWindowTest, TheLastWindowIsCurrentUntilItGoes) {
  auto* first = new KDXNewFeedbackWindow(1985);
  auto* second = new KDXNewFeedbackWindow(1985);
  EXPECT_EQ(gNewFeedback, second);
  // Deleting a window may clear gNewFeedback only when it points to that window, otherwise the
  // second would be lost here.
  delete first;  // not the current one: the second stays
  EXPECT_EQ(gNewFeedback, second);
  delete second;
  EXPECT_EQ(gNewFeedback, nullptr);
  // Without its dialog resource the window still keeps what it is told.
  KDXNewFeedbackWindow bare(-1);
  // A bump of 5 from the start passes the maximum of 3 and is cut to 3.
  bare.SetProgressMax(3).BumpProgressValue(5);
  EXPECT_EQ(bare.QueryProgressValue(), 3);
}

}  // namespace
