// The console over a damaged settings library: it starts, runs its second
// loop and quits normally, and the quit writes back what it read.
#include <gtest/gtest.h>

#include <string>

#include "ProgramFiles.h"

namespace {

TEST(VXOConsoleSettingsLib, ALibraryCountWithoutLibrariesDoesNotHoldUpTheStart) {
  const std::string home = FreshHome("console-settings-lib");
  const std::string errFile = home + "/stderr.txt";
  const std::string folder = home + "/.config/VXOConsole/VXOConsole Preferences";
  vxo::test::MakeFolders(folder);
  const std::string lib = folder + "/VXO|Console Settings Lib";
  // "libs", version 1, 2^32 - 1 libraries, four bytes that are no "plib", "sbil".
  vxo::test::WriteFile(lib, std::string("libs\x00\x01\xFF\xFF\xFF\xFFxxxxsbil", 18));

  pid_t console = Start({BinDir() + "/vxoconsole"}, home, errFile);
  if (!WaitForLog(errFile, "step 37")) {
    kill(console, SIGKILL);
    waitpid(console, nullptr, 0);
    FAIL() << "no second loop\n" << Read(errFile);
  }
  pid_t sender = Start({BinDir() + "/vxo-ae", "vCon", "aevt", "quit"}, home, "");
  EXPECT_EQ(WaitExit(sender), 0);
  EXPECT_EQ(WaitExit(console), 0) << Read(errFile);
  // The one record it could read, an empty library with id 0, and nothing more.
  const std::string empty = std::string("plib\x00\x01", 6).append(8, '\0').append("bilp");
  EXPECT_EQ(Read(lib), std::string("libs\x00\x01\x00\x00\x00\x01", 10) + empty + "sbil");
}

}  // namespace
