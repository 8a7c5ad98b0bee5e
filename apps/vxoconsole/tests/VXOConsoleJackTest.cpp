// The console beside a JACK server of its own name (skipped where no
// jackd is installed): the box's device is published as a JACK client
// with a port a channel.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ProgramFiles.h"
#include "XvfbConsoleFixture.h"

namespace {

// What jack_lsp lists on the server; empty when it does not answer.
std::string JackPorts(const std::string& server) {
  const std::string command = "jack_lsp -s '" + server + "' 2>/dev/null";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    if (pclose(p) != 0) return {};
  }
  return out;
}

class VXOConsoleJackTest : public XvfbConsoleFixture {
 protected:
  VXOConsoleJackTest() : XvfbConsoleFixture("xvfb-jack") {}
};

TEST_F(VXOConsoleJackTest, TheBoxsDeviceIsAJackClientWithAPortAChannel) {
  if (!vxo::test::OnPath("jackd") || !vxo::test::OnPath("jack_lsp")) GTEST_SKIP() << "no jackd";
  const std::string capture = home_ + "/capture";
  vxo::test::MakeFolders(capture);
  const std::string server = "vxo-test-" + std::to_string(getpid());
  Env jackEnv = ProgramEnv();
  jackEnv.push_back({"JACK_NO_AUDIO_RESERVATION", "1"});
  vxo::test::Child jack({"jackd", "-n", server, "-r", "-d", "dummy", "-r", "44100"}, jackEnv, home_ + "/jackd.out",
                        home_ + "/jackd.err");
  // Stopped by a terminate, not the child's kill, so that the server leaves
  // the shared registry (killed servers stay in it, and a full registry
  // refuses new ones).
  struct Stop {
    vxo::test::Child& child;
    ~Stop() {
      if (child.Pid() > 0) kill(child.Pid(), SIGTERM);
      child.Wait(double(vxo::test::kPatience.count()));
    }
  } stop{jack};
  // The server itself may not come up on a machine under heavy load: then
  // there is nothing of ours to look at.
  if (!vxo::test::WaitUntil(double(vxo::test::kPatience.count()), [&] { return !JackPorts(server).empty(); }))
    GTEST_SKIP() << "the JACK server did not start: " << Read(home_ + "/jackd.err");
  const std::string errFile = home_ + "/console.err";
  std::ofstream(home_ + "/answers.txt") << "cancel\n";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"XDG_DATA_HOME", home_ + "/.local/share"});
  env.push_back({"VXO_ANSWERS", home_ + "/answers.txt"});
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1234:tone=1000/-6:capture=" + capture});
  env.push_back({"JACK_DEFAULT_SERVER", server});
  vxo::test::Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  const std::string port = "TRV-8/0P [1234]:capture [1234] Analog 1\n";
  EXPECT_TRUE(vxo::test::WaitUntil(double(vxo::test::kPatience.count()),
                        [&] { return JackPorts(server).find(port) != std::string::npos; }))
      << JackPorts(server) << Read(errFile);
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"})), 0);
  EXPECT_EQ(console.Wait(double(vxo::test::kPatience.count())), 0) << Read(errFile);
}

}  // namespace
