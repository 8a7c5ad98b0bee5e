// Small helpers of the tests that run the programs: where the programs
// are, a fresh home folder, a file's whole contents, and starting a program
// and waiting for it or for a line in its log.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/carbon/AETransport.h"
#include "tests/support/VXOTestSupport.h"

// The folder of the running test program, where the other programs are built.
inline std::string BinDir() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = '\0';
  std::string s(self);
  return s.substr(0, s.rfind('/'));
}

// The command line of vxo-ae sending one event (signature, class, id,
// files), waiting for its reply as long as the tests wait for anything.
inline std::vector<std::string> VxoAe(const std::vector<std::string>& event) {
  std::vector<std::string> args = {BinDir() + "/vxo-ae", "-t", std::to_string(vxo::test::kPatience.count())};
  args.insert(args.end(), event.begin(), event.end());
  return args;
}

// How long a test waits for vxo-ae to end: longer than vxo-ae itself waits
// for the reply (VxoAe), so that its own verdict always comes through.
constexpr std::chrono::seconds kToolPatience = vxo::test::kPatience + std::chrono::seconds(30);

// Whether a program with this runtime folder listens for Apple events as
// signature (its socket is there; the console makes it before its first
// event loop), as soon as it does, within the tests' patience. A quit is
// sent only then, never into the time before.
inline bool WaitForListener(const std::string& runtimeDir, OSType signature = 'vCon') {
  const std::string path = runtimeDir + "/" + vxo::ae::transport::SocketNameForSignature(signature);
  for (vxo::test::Patience p; p.Left();) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The file's bytes; empty when it cannot be read.
inline std::string Read(const std::string& path) { return vxo::test::ReadFile(path); }

// An empty home folder NAME under $VXO_TEST_TMP (or /tmp), with the private
// runtime folder "run" in it.
inline std::string FreshHome(const char* name) {
  const std::string home = vxo::test::TestTempRoot() + "/" + name;
  vxo::test::RemoveTree(home);
  vxo::test::MakeFolders(home);
  mkdir((home + "/run").c_str(), 0700);
  return home;
}

// Starts the program args[0] with HOME at home, its own runtime folder,
// info logging to stderr (into errFile unless it is empty) and the headless
// display; env is set last (a test's own values win). fileSizeLimit: a limit on the bytes a file may
// hold (RLIMIT_FSIZE), 0 for none.
inline pid_t Start(const std::vector<std::string>& args, const std::string& home, const std::string& errFile,
                   const std::vector<std::pair<std::string, std::string>>& env = {}, rlim_t fileSizeLimit = 0) {
  pid_t pid = fork();
  if (pid == 0) {
    if (fileSizeLimit != 0) {
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = fileSizeLimit;
      setrlimit(RLIMIT_FSIZE, &limit);
    }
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

// The exit status of pid as soon as it ends; 128 when a signal ended it,
// -1 when it did not end within patience (it is then killed).
inline int WaitExit(pid_t pid, std::chrono::seconds patience = vxo::test::kPatience) {
  for (vxo::test::Patience p(patience); p.Left();) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Has the running program pid write its desktop to path (its VXO_SNAPSHOT)
// and answers, within the tests' patience, whether the file came.
inline bool WriteSnapshot(pid_t pid, const std::string& path) {
  std::remove(path.c_str());
  kill(pid, SIGUSR1);
  for (vxo::test::Patience p; p.Left();) {
    if (access(path.c_str(), R_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Whether file holds text, as soon as it does, within the tests' patience.
inline bool WaitForLog(const std::string& file, const std::string& text) {
  for (vxo::test::Patience p; p.Left();) {
    if (Read(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}
