/*
 * Switches memory logging on and off around handle, resource and event calls, then compares the
 * whole log file with the expected lines. The log opens in the current directory, so the test
 * moves into an emptied folder first and returns at the end.
 */
#include "framework/KDXMemoryLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "framework/KDXHandleBasedArray.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// Removing the old tree first matters: a log left by an earlier run would break the check that
// nothing is opened while logging is off.
std::string MemoryLogDir() {
  std::string path = vxo::test::TestTempRoot() + "/memory-log";
  vxo::test::RemoveTree(path);
  vxo::test::MakeFolders(path);
  return path;
}

}  // namespace

TEST(MemoryLog, LinesWhileOnAndNothingWhileOff) {
  std::string dir = MemoryLogDir();
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);

  // The call returns the previous state, so each switch also checks the one before it.
  EXPECT_FALSE(KDXMemoryLogging(false));  // off at start
  Handle quiet = xKDXNewHandle(3, "Quiet.cpp", 1);
  EXPECT_FALSE(std::ifstream("Memory.log").good());  // nothing logged, nothing opened

  EXPECT_FALSE(KDXMemoryLogging(true));
  Handle h = xKDXNewHandle(24, "Here.cpp", 12);
  EXPECT_EQ(MemError(), noErr);
  Handle missing = xKDXGetResource('PICT', -4242, "There.cpp", 34);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(ResError(), resNotFound);  // logging keeps the load's result
  xKDXLogEvent("checkpoint", "Event.cpp", 56);
  EXPECT_TRUE(KDXMemoryLogging(false));
  xKDXLogEvent("not logged", "Event.cpp", 57);

  std::ifstream in("Memory.log");
  std::stringstream text;
  text << in.rdbuf();
  // Addresses vary between runs, so a pattern stands for them, while the null resource must print
  // as (nil).
  std::string expected = "File 'Here.cpp'; Line 12 # 24 byte handle \\(0x[0-9a-f]+\\)\\.\n"
                         "File 'There.cpp'; Line 34 # 0 byte resource \\[PICT #-4242\\] \\(\\(nil\\)\\)\\.\n"
                         "File 'Event.cpp'; Line 56 # checkpoint\n";
  EXPECT_TRUE(std::regex_match(text.str(), std::regex(expected))) << text.str();
  DisposeHandle(h);
  DisposeHandle(quiet);
  ASSERT_EQ(chdir(old), 0);
}
