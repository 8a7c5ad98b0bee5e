// Start-up values of the subsystems the shell ties together that have no
// test program of their own yet.
#include <gtest/gtest.h>

#include "analyser/KDXMatrixControlWindow.h"

TEST(StartUpValues, AnalyserChannelNameBeforeFirstUse) { EXPECT_EQ(gChanName.GetLength(), 0u); }
