// The running console's power-mode key on an emulated 4774 under a private
// Xvfb server: Command-Option-Control-P (Ctrl-Alt-Super-P on a PC
// keyboard) poses the high-power question, whose scripted answer decides
// the power-mode frame the box receives. Skipped when Xvfb or xdotool is
// not installed (scripts/deps.sh installs them).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramFiles.h"
#include "tests/support/VXODesktopSupport.h"

namespace {

using vxo::test::Child;
using vxo::test::OnPath;
using vxo::test::WaitUntil;
using vxo::test::Xvfb;

const double kWait = double(vxo::test::kPatience.count());

// The FCP frame of power mode m (code 15) as the bus trace writes it.
std::string PowerModeFrame(int m) { return " e00ac4a2 0000000f 0000000" + std::to_string(m); }

class IOPaneOnTheDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
    home_ = FreshHome("xvfb-hipr");
  }
  vxo::test::ChildEnv Env() const {
    vxo::test::ChildEnv env = {{"DISPLAY", xvfb_.Display()},
                               {"WAYLAND_DISPLAY", ""},
                               {"VXO_DISPLAY", ""},
                               {"VXO_SCREEN", "1024x768"},
                               {"HOME", home_},
                               {"XDG_CONFIG_HOME", home_ + "/.config"},
                               {"XDG_RUNTIME_DIR", home_ + "/run"}};
    for (auto& setting : vxo::test::DesktopSanitizerEnv()) env.push_back(setting);
    return env;
  }
  std::string Run(const std::vector<std::string>& args, int* status = nullptr) {
    const std::string out = home_ + "/tool.out";
    Child tool(args, Env(), out, home_ + "/tool.err");
    const int s = tool.Wait(kWait);
    if (status != nullptr) *status = s;
    return Read(out);
  }
  Xvfb xvfb_{"1024x768"};
  std::string home_;
};

TEST_F(IOPaneOnTheDesktop, ThePowerModeKeyAsksAndItemTwoSwitchesHighPowerOn) {
  const std::string answers = home_ + "/answers", trace = home_ + "/bus.trace", err = home_ + "/console.err";
  std::ofstream(answers) << "item 2\n";
  vxo::test::ChildEnv env = Env();
  env.push_back({"VXO_SIM_BOXES", "4774:1"});
  env.push_back({"VXO_SIM_TRACE", trace});
  env.push_back({"VXO_ANSWERS", answers});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_LOG_LEVEL", "4"});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", err);
  // The model has the box once it brings it online.
  ASSERT_TRUE(WaitForLog(err, "bringing online")) << Read(err);
  std::vector<std::string> windows;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    std::stringstream ids(Run({"xdotool", "search", "--name", "^VXOConsole$"}));
    windows.clear();
    for (std::string id; std::getline(ids, id);)
      if (!id.empty()) windows.push_back(id);
    return !windows.empty();
  }));
  int status = 0;
  Run({"xdotool", "windowfocus", "--sync", windows[0], "key", "--clearmodifiers", "ctrl+alt+super+p"}, &status);
  EXPECT_EQ(status, 0) << Read(home_ + "/tool.err");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Read(trace).find(PowerModeFrame(1)) != std::string::npos; }))
      << Read(err);
  EXPECT_NE(Read(err).find("High Power Mode"), std::string::npos);
  EXPECT_EQ(Run({BinDir() + "/vxo-ae", "-t", std::to_string(int(kWait)), "vCon", "aevt", "quit"}), "ok\n");
  EXPECT_EQ(console.Wait(kWait), 0) << Read(err);
}

}  // namespace
