/*
 * Checks the logging and assertion functions by capturing standard error and by reading back the
 * files they write. Logging levels are global, so the tests save and restore them around their own
 * settings. Lines can also go to a tee file, with a time stamp, and threads that must not wait
 * hand theirs to a logger thread, which has to be flushed before the file is complete. Fatal
 * assertions end the process and are therefore checked in death tests.
 */
#include "framework/KDXDebug.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/VXOTestSupport.h"

namespace {

// Log lines are copied to standard error only when this is set before the
// first line is written.
const bool kStderrOn = [] { return setenv("VXO_LOG_STDERR", "1", 1) == 0; }();

std::string TempPath(const char* name) { return vxo::test::TestTempRoot() + "/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Restores the level when the test leaves its scope, also after a failed ASSERT, which returns
// early.
struct LevelGuard {
  uint32_t saved = gCurrentLoggingLevel;
  ~LevelGuard() { gCurrentLoggingLevel = saved; }
};

}  // namespace

TEST(Logging, LevelGatesMessages) {
  // Refers to the constant whose initialiser sets the environment variable, and stops if that
  // failed.
  ASSERT_TRUE(kStderrOn);
  LevelGuard guard;
  gCurrentLoggingLevel = 0;
  testing::internal::CaptureStderr();
  dprintf_level(4, "level four %d\n", 4);
  dprintf_level(0, "Open Succeeded\n");
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "Open Succeeded\n");  // the format's own newline is dropped

  gCurrentLoggingLevel = 4;
  testing::internal::CaptureStderr();
  // A message is shown when its level is not above the current one: 4 passes at level 4, 5 does
  // not.
  dprintf_level(4, "level four %d\n", 4);
  dprintf_level(5, "level five\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "level four 4\n");
}

TEST(Logging, DprintfOnlyAtMostVerboseLevel) {
  LevelGuard guard;
  gCurrentLoggingLevel = 4;
  testing::internal::CaptureStderr();
  dprintf("nope");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  gCurrentLoggingLevel = 5;
  testing::internal::CaptureStderr();
  dprintf("yes");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "yes\n");
}

TEST(Logging, TeeFileGetsTimeStampedLines) {
  LevelGuard guard;
  gCurrentLoggingLevel = 0;
  std::string path = TempPath("tee.log");
  KDXTeeLogPath(path.c_str());
  testing::internal::CaptureStderr();
  dprintf_level(0, "into the tee\n");
  // Has no newline of its own; the last check shows that the log line ends with one anyway.
  dprintf_level(0, "second %s", "line");
  testing::internal::GetCapturedStderr();
  KDXUnTeeLog();
  std::string text = ReadFile(path);
  // "HH:MM:SS.UUUUUU - " before each line
  auto stamped = [](const std::string& line, const std::string& body) {
    // The stamp has 15 characters and " - " three more, so the body starts at 18.
    if (line.size() != 18 + body.size() || line.compare(18, std::string::npos, body) != 0) return false;
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 9u, 10u, 11u, 12u, 13u, 14u})
      if (!isdigit((unsigned char)line[i])) return false;
    return line[2] == ':' && line[5] == ':' && line[8] == '.' && line.compare(15, 3, " - ") == 0;
  };
  size_t nl = text.find('\n');
  ASSERT_NE(nl, std::string::npos) << text;
  EXPECT_TRUE(stamped(text.substr(0, nl), "into the tee")) << text;
  // Takes the rest after the first newline, less the final newline: size - (nl + 1) - 1
  // characters.
  EXPECT_TRUE(stamped(text.substr(nl + 1, text.size() - nl - 2), "second line")) << text;
  EXPECT_EQ(text.back(), '\n');
}

// Threads that never wait (the audio I/O threads) hand their lines to the
// logger thread: from several at once, every line arrives once, each
// thread's in order, long ones cut at 480 bytes; the others' lines too.
TEST(Logging, ThreadsThatNeverWaitQueueTheirLines) {
  LevelGuard guard;
  gCurrentLoggingLevel = 0;
  const std::string path = TempPath("queued.log");
  KDXTeeLogPath(path.c_str());
  testing::internal::CaptureStderr();
  constexpr int kThreads = 3, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([t] {
      // Switched on inside each thread, since the setting belongs to the thread that calls it; the
      // main thread goes on logging in the ordinary way.
      KDXLogWithoutWaiting(true);
      for (int i = 0; i < kLines; i++) dprintf_level(0, "queued %d %d\n", t, i);
      // Longer than a queued line can be. Of the 1000 characters 479 arrive, as the check below
      // expects.
      dprintf_level(0, "%s", std::string(1000, 'x').c_str());
      KDXLogWithoutWaiting(false);
    });
  }
  for (auto& th : threads) th.join();
  dprintf_level(0, "main line\n");
  // The threads have ended, but their lines may still be queued. Without the flush the tee could
  // be removed before they are written.
  KDXFlushLog();
  testing::internal::GetCapturedStderr();
  KDXUnTeeLog();
  std::istringstream text(ReadFile(path));
  int next[kThreads] = {};
  int longLines = 0, mainLines = 0;
  for (std::string line; std::getline(text, line);) {
    const std::string body = line.size() > 18 ? line.substr(18) : "";
    int t = -1, i = -1;
    if (std::sscanf(body.c_str(), "queued %d %d", &t, &i) == 2) {
      ASSERT_TRUE(t >= 0 && t < kThreads) << line;
      // Expects the thread's next number exactly, so a lost, doubled or swapped line shows up at
      // once.
      EXPECT_EQ(i, next[t]) << line;
      next[t] = i + 1;
    } else if (body == "main line") {
      mainLines++;
    } else {
      EXPECT_EQ(body, std::string(479, 'x'));
      longLines++;
    }
  }
  // The order check cannot notice lines missing at the end; this one does.
  for (int t = 0; t < kThreads; t++) EXPECT_EQ(next[t], kLines);
  EXPECT_EQ(longLines, kThreads);
  EXPECT_EQ(mainLines, 1);
}

TEST(Logging, VXOLevelIsSeparate) {
  uint32_t saved = gVXOCurrentLoggingLevel;
  gVXOCurrentLoggingLevel = 0;
  testing::internal::CaptureStderr();
  VXO_dprintf_level(3, "hidden");
  VXO_dprintf_level(0, "VXOAddVXOUnit: shown\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "VXOAddVXOUnit: shown\n");
  gVXOCurrentLoggingLevel = saved;
}

TEST(Assertions, SecondaryAssertionsOnlyWithLogging) {
  std::string dir = TempPath("assert-cwd");
  vxo::test::RemoveTree(dir);
  vxo::test::MakeFolders(dir);
  char old[4096];
  // The assertion log is opened by a relative name, so the test moves to an empty folder and must
  // return to the old one afterwards.
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  KDXSecondaryAssert(1 == 2, "not logged");
  // A file that does not exist reads as empty text, so this also holds when no log was created.
  EXPECT_TRUE(ReadFile("Assertions.log").empty());
  kdxDoAssertionLogging = true;
  KDXSecondaryAssert(1 == 2, "Precondition");
  KDXTrace("Step 3");
  kdxDoAssertionLogging = false;
  std::string log = ReadFile("Assertions.log");
  EXPECT_NE(log.find("Secondary Assertion 1 == 2 [Precondition] failed at line "), std::string::npos) << log;
  EXPECT_NE(log.find("of file 'KDXDebugTest'\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Secondary Assertion 0 [Step 3] failed"), std::string::npos) << log;
  ASSERT_EQ(chdir(old), 0);
}

TEST(AssertionsDeathTest, FatalAssertionShowsAlertAndExits) {
  // In this style the child process runs the test program again from its start, which avoids
  // forking while the logger thread may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int x = 3;
        KDXAssert(x == 4, "x must be four");
      },
      testing::ExitedWithCode(1),
      "Stop alert 136: Assertion x == 4 \\[x must be four\\] failed at line [0-9]+ of file 'KDXDebugTest'");
}

TEST(AssertionsDeathTest, FailureTextIsCutTo255ForTheAlert) {
  std::string longText(600, 'm');
  EXPECT_EXIT(
      {
        KDXAssertText(false, "cond", longText.c_str());
      },
      testing::ExitedWithCode(1), "Stop alert 136: Assertion cond \\[m{200}");
  // The death test ran in a child process, so its failure text is not visible here and has to be
  // produced again.
  failprint("%s", longText.c_str());
  // The text is a Pascal string. Its length byte can count no further than 255, so the 600
  // characters are cut.
  EXPECT_EQ(KDXLastFailureText()[0], 255);
}
