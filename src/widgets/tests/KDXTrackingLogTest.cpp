/*
 * Checks the tracking log in a temporary working directory: with the flag off nothing is written,
 * with it on a symbolic link in the log's place is refused, and later calls append to one regular
 * file. The flag and the working directory belong to the whole process, so the test switches the
 * one off and puts the other back.
 */
#include "widgets/KDXTrackingLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/VXOTestSupport.h"

namespace {

TEST(KDXTrackingLog, WritesOnlyWhenOnToAPrivateFileAndNeverThroughALink) {
  vxo::test::TempFolder temp("tracking-log");
  const std::filesystem::path folder = temp.Path();
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const std::filesystem::path target = folder / "elsewhere";
  std::ofstream(target) << "kept";

  logprint("off %d", 1);
  EXPECT_FALSE(std::filesystem::exists(folder / "Tracking.log"));

  // A link in the log's place is not followed.
  std::filesystem::create_symlink(target, folder / "Tracking.log");
  kdxDoTrackLogging = true;
  logprint("through the link");
  std::string kept;
  std::getline(std::ifstream(target), kept);
  EXPECT_EQ(kept, "kept");

  std::filesystem::remove(folder / "Tracking.log");
  logprint("band %d at %.1f Hz", 3, 1500.0);
  // The log adds no line break, so getline reads both calls as one line.
  logprint(", then more");
  kdxDoTrackLogging = false;
  logprint(" and not this");
  std::string text;
  std::getline(std::ifstream(folder / "Tracking.log"), text);
  EXPECT_EQ(text, "band 3 at 1500.0 Hz, then more");
  // lstat describes the name itself, where stat would follow a link.
  struct stat st {};
  ASSERT_EQ(lstat((folder / "Tracking.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::filesystem::current_path(here);
}

}  // namespace
