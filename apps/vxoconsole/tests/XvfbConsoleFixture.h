// The fixture of the tests that run the console on a private Xvfb: the
// server, a fresh home, the console's environment for that display, tools
// (xdotool) run with the same environment, the desktop window's place
// on the X screen and the simulator's control socket.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramFiles.h"
#include "tests/support/VXODesktopSupport.h"

class XvfbConsoleFixture : public ::testing::Test {
 public:
  // One line to the simulator's control socket at path; its answer line.
  static std::string SimControl(const std::string& path, const std::string& line) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        write(fd, (line + "\n").data(), line.size() + 1) == ssize_t(line.size() + 1)) {
      char c;
      while (read(fd, &c, 1) == 1 && c != '\n') answer += c;
    }
    close(fd);
    return answer;
  }

 protected:
  static constexpr int kScreenWidth = 1024, kScreenHeight = 768;
  using Env = vxo::test::ChildEnv;

  // The screen is the desktop's size too.
  explicit XvfbConsoleFixture(const char* homeName, int width = kScreenWidth, int height = kScreenHeight)
      : homeName_(homeName), width_(width), height_(height), xvfb_(std::to_string(width) + "x" + std::to_string(height)) {}

  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (!vxo::test::OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
    home_ = FreshHome(homeName_);
  }
  Env ProgramEnv() const {
    Env env = {{"DISPLAY", xvfb_.Display()},
               {"WAYLAND_DISPLAY", ""},
               {"VXO_DISPLAY", ""},
               {"VXO_SCREEN", std::to_string(width_) + "x" + std::to_string(height_)},
               {"HOME", home_},
               {"XDG_CONFIG_HOME", home_ + "/.config"},
               {"XDG_RUNTIME_DIR", home_ + "/run"}};
    for (auto& setting : vxo::test::DesktopSanitizerEnv()) env.push_back(setting);
    return env;
  }
  int Run(const std::vector<std::string>& args, std::string* out = nullptr) {
    const std::string file = home_ + "/tool.out";
    vxo::test::Child tool(args, ProgramEnv(), file, home_ + "/tool.err");
    const int status = tool.Wait(double(vxo::test::kPatience.count()));
    if (out) *out = Read(file);
    return status;
  }
  // The desktop window's top-left on the X screen.
  bool DesktopOrigin(int& x, int& y) {
    std::string ids;
    Run({"xdotool", "search", "--name", "^VXOConsole$"}, &ids);
    std::stringstream lines(ids);
    std::string id;
    if (!std::getline(lines, id) || id.empty()) return false;
    std::string shell;
    Run({"xdotool", "getwindowgeometry", "--shell", id}, &shell);
    std::stringstream g(shell);
    x = y = -1;
    for (std::string line; std::getline(g, line);) {
      std::sscanf(line.c_str(), "X=%d", &x);
      std::sscanf(line.c_str(), "Y=%d", &y);
    }
    return x >= 0 && y >= 0;
  }
  void Xdotool(const std::string& commands) {
    std::vector<std::string> args{"xdotool"};
    std::stringstream words(commands);
    for (std::string w; words >> w;) args.push_back(w);
    EXPECT_EQ(Run(args), 0) << commands << ": " << Read(home_ + "/tool.err");
  }

  const char* homeName_;
  int width_, height_;
  vxo::test::Xvfb xvfb_;
  std::string home_;
};
