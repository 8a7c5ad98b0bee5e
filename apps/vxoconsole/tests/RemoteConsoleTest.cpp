// The network remote of the running console on an emulated TRV-8: both
// sockets on one port at 127.0.0.1 and ::1, and a Python remote written
// from the packet tables (src/control/tests/remote_client.py) that plays,
// hears the play status, and sends monitor commands the console takes
// without answering. The everyday (second) start is the one looked at.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "XvfbConsoleFixture.h"

namespace {

const double kWait = double(vxo::test::kPatience.count());

// The port the console logs; 0 when it has not.
int LoggedPort(const std::string& log) {
  const std::string key = "Network remote listening on UDP port ";
  const size_t at = log.find(key);
  return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + key.size());
}

// Whether a /proc/net table lists a local address (hex, as the kernel
// writes it) with that port.
bool Listed(const std::string& table, const std::string& address, int port) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", port);
  return Read(table).find(" " + address + ":" + hex + " ") != std::string::npos;
}

class RemoteConsole : public XvfbConsoleFixture {
 protected:
  RemoteConsole() : XvfbConsoleFixture("remote-console") {}
  Env ConsoleEnv() {
    Env env = ProgramEnv();
    env.push_back({"VXO_LOG_STDERR", "1"});
    env.push_back({"VXO_LOG_LEVEL", "4"});
    env.push_back({"VXO_SIM_BOXES", "TRV-8:1"});
    return env;
  }
  // The remote's answers to a script of its commands.
  std::string Remote(const std::string& commands) {
    const char* root = std::getenv("VXO_SOURCE_ROOT");
    const std::string script = std::string(root ? root : ".") + "/src/control/tests/remote_client.py";
    std::ofstream(home_ + "/remote.in") << commands;
    const std::string command = "/usr/bin/python3 " + script + " < " + home_ + "/remote.in";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return "";
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
    return out;
  }
};

}  // namespace

TEST_F(RemoteConsole, ARemoteOnLoopbackPlaysAndHearsTheStatus) {
  for (const char* start : {"first", "everyday"}) {
    SCOPED_TRACE(start);
    const std::string errFile = home_ + "/" + start + ".err";
    vxo::test::Child console({BinDir() + "/vxoconsole"}, ConsoleEnv(), home_ + "/console.out", errFile);
    ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
    const int port = LoggedPort(Read(errFile));
    ASSERT_NE(port, 0) << Read(errFile);
    EXPECT_TRUE(Listed("/proc/net/udp", "0100007F", port));
    EXPECT_TRUE(Listed("/proc/net/udp6", "00000000000000000000000001000000", port));
    EXPECT_FALSE(Listed("/proc/net/udp", "00000000", port)) << "not open to the network";
    // No daemon, or a test machine's: the remote works either way.
    const std::string p = std::to_string(port);
    const std::string answers = Remote("open r 4 " + p + "\nsend r volume -10\nsend r mute 2\nsend r play\n"
                                       "recv r 20\nopen s 6 " + p + "\nsend s play\nrecv s 20\nrecv r 20\n");
    std::istringstream lines(answers);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("ok", 0) != 0) got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"play 1", "stop 1", "stop 1"})) << answers;
    EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"})), 0);
    EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
  }
}
