// Starts the real console program, quits it with vxo-ae as a peer would,
// and checks its preferences file and the order of its start-up steps.
#include <gtest/gtest.h>

#include "ProgramFiles.h"
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

pid_t Spawn(const std::vector<std::string>& args, const std::string& home, const std::string& errFile,
            const std::vector<std::pair<std::string, std::string>>& env = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);  // our own sockets
    setenv("VXO_LOG_LEVEL", "3", 1);
    setenv("VXO_LOG_STDERR", "1", 1);
    setenv("VXO_DISPLAY", "headless", 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);  // the test's own win
    if (!errFile.empty()) freopen(errFile.c_str(), "w", stderr);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int WaitFor(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

bool WaitForText(const std::string& file, const std::string& text) {
  for (int i = 0; i < 1000; ++i) {
    if (Read(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(VXOConsoleEndToEnd, StartsWritesPreferencesAndQuitsInOrderOnAQuitEvent) {
  const std::string home = FreshHome("console-e2e");
  const std::string prefs = home + "/.config/VXOConsole/VXOConsole Preferences/VXO Console Prefs";
  const std::string errFile = home + "/stderr.txt";

  pid_t console = Spawn({BinDir() + "/vxoconsole"}, home, errFile);
  // Running once the second loop has begun.
  bool running = false;
  for (int i = 0; i < 1000 && !running; ++i) {
    running = Read(errFile).find("step 37") != std::string::npos;
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(running) << Read(errFile);
  EXPECT_EQ(Read(prefs), std::string("\x00\x01", 2));

  pid_t sender = Spawn({BinDir() + "/vxo-ae", "vCon", "aevt", "quit"}, home, "");
  EXPECT_EQ(WaitFor(sender, 20), 0);
  EXPECT_EQ(WaitFor(console, 20), 0);

  // The steps in order, start-up then quit.
  const std::string err = Read(errFile);
  int lastStart = 0, lastQuit = 0, starts = 0, quits = 0;
  size_t at = 0;
  while ((at = err.find("VXOConsole ", at)) != std::string::npos) {
    at += 11;
    const bool start = err.compare(at, 14, "start-up step ") == 0;
    const bool quit = err.compare(at, 10, "quit step ") == 0;
    if (!start && !quit) continue;
    const int n = std::atoi(err.c_str() + at + (start ? 14 : 10));
    if (start) {
      EXPECT_EQ(quits, 0) << "start-up step after quit began";
      EXPECT_GT(n, lastStart);
      lastStart = n;
      ++starts;
    } else {
      EXPECT_GT(n, lastQuit);
      lastQuit = n;
      ++quits;
    }
  }
  EXPECT_EQ(starts, 37);
  EXPECT_EQ(quits, 9);
  // The quit stored the mixer window's state: hidden, at its bounds.
  const std::string after = Read(prefs);
  EXPECT_EQ(after.substr(0, 2), std::string("\x00\x01", 2));
  EXPECT_NE(after.find("MIXRshow"), std::string::npos);
}

// The driver in the process publishes the box's audio device at start; the
// box on the simulated bus is probed through the bus before the hot-plug
// start returns, and its added event reaches the model on the main thread.
TEST(VXOConsoleEndToEnd, FindsAndAnnouncesTheBoxOnTheBus) {
  const std::string home = FreshHome("console-e2e-box");
  const std::string errFile = home + "/stderr.txt";
  const std::string trace = home + "/trace.txt";
  pid_t console = Spawn({BinDir() + "/vxoconsole"}, home, errFile,
                        {{"VXO_SIM_BOXES", "TRV-8:1234"}, {"VXO_SIM_TRACE", trace}, {"VXO_LOG_LEVEL", "4"}});
  ASSERT_TRUE(WaitForText(errFile, "step 37")) << Read(errFile);
  // The model takes the box in 0.1 s after its event, as an online unit.
  EXPECT_TRUE(WaitForText(errFile, "UID: 80004d2 known -- bringing online")) << Read(errFile);  // quit all the same
  pid_t sender = Spawn({BinDir() + "/vxo-ae", "vCon", "aevt", "quit"}, home, "");
  EXPECT_EQ(WaitFor(sender, 20), 0);
  EXPECT_EQ(WaitFor(console, 20), 0);

  const std::string err = Read(errFile);
  const size_t attached = err.find("VXOAddVXOUnit: Box attached! [0]");
  const size_t added = err.find("adding new unit");
  EXPECT_NE(err.find("created 065 host for DSP 1 [UID: 80004d2]"), std::string::npos) << err;
  const size_t second = err.find("step 37");
  ASSERT_NE(attached, std::string::npos) << err;
  EXPECT_NE(err.find("TRV-8/001234"), std::string::npos) << err;
  ASSERT_NE(added, std::string::npos) << err;
  EXPECT_LT(attached, second);  // probed and posted before VXOAPIStart returned
  const size_t devices = err.find("Audio driver stand-in: 1 audio devices");
  ASSERT_NE(devices, std::string::npos) << err;
  EXPECT_LT(devices, err.find("step 15"));
  // Both read the firmware word at quad 0xD000 first, the driver before the
  // console's probe.
  EXPECT_EQ(Read(trace).rfind("RQ 080004d2 0000:00034000 1 ", 0), 0u) << Read(trace);
}

}  // namespace
