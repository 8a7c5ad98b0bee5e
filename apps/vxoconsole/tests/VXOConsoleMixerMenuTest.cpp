// The Mixer menu of the running console on a box with the DSP card, under a
// private Xvfb server: the mouse opens the menu by its title and chooses
// "Add Bus…" and then "Add Channel Strips…"; each sheet takes its scripted
// answer (the text typed, OK) and the console prints the line of what it
// added. Skipped when Xvfb or xdotool is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramFiles.h"
#include "tests/support/VXODesktopSupport.h"

namespace {

using vxo::test::Child;
using vxo::test::ChildEnv;
using vxo::test::Image;
using vxo::test::LoadPNG;
using vxo::test::OnPath;
using vxo::test::WaitUntil;
using vxo::test::Xvfb;

const double kWait = double(vxo::test::kPatience.count());

// The menu bar's titles, left to right: the runs of text pixels along its
// rows, split where at least 8 columns carry none.
std::vector<std::pair<int, int>> BarTitles(const Image& shot) {
  std::vector<bool> ink(size_t(shot.width), false);
  for (int x = 0; x < shot.width; ++x)
    for (int y = 3; y < 19; ++y)
      if ((shot.At(x, y) & 0xFFFFFF) < 0x606060) ink[size_t(x)] = true;
  std::vector<std::pair<int, int>> titles;
  int gap = 100;
  for (int x = 0; x < shot.width; ++x) {
    if (!ink[size_t(x)]) {
      ++gap;
      continue;
    }
    if (gap >= 8) titles.push_back({x, x});
    titles.back().second = x;
    gap = 0;
  }
  return titles;
}

TEST(ConsoleMixerMenu, AddBusFromTheMixerMenuTakesTheSheetsAnswerAndPrintsTheBus) {
  for (const char* tool : {"Xvfb", "xdotool"})
    if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
  Xvfb xvfb("1024x768");
  ASSERT_TRUE(xvfb.Start()) << "Xvfb did not start";
  const std::string home = FreshHome("mixer-menu");
  const std::string errFile = home + "/console.err", outFile = home + "/console.out";
  const std::string snapshot = home + "/mixer.png", answers = home + "/answers.txt";
  std::ofstream(answers) << "text Drums\ntext 3\n";
  ChildEnv env = {{"DISPLAY", xvfb.Display()},
                  {"WAYLAND_DISPLAY", ""},
                  {"VXO_DISPLAY", ""},
                  {"VXO_SCREEN", "1024x768"},
                  {"HOME", home},
                  {"XDG_CONFIG_HOME", home + "/.config"},
                  {"XDG_RUNTIME_DIR", home + "/run"},
                  {"VXO_LOG_LEVEL", "3"},
                  {"VXO_LOG_STDERR", "1"},
                  {"VXO_SNAPSHOT", snapshot},
                  {"VXO_ANSWERS", answers},
                  {"VXO_SIM_BOXES", "TRV-8:1:card=1"}};
  for (auto& setting : vxo::test::DesktopSanitizerEnv()) env.push_back(setting);
  Child console({BinDir() + "/vxoconsole"}, env, outFile, errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);

  auto run = [&](const std::vector<std::string>& args) {
    Child tool(args, env, home + "/tool.out", home + "/tool.err");
    return tool.Wait(kWait);
  };
  std::string window;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    run({"xdotool", "search", "--name", "^VXOConsole$"});
    std::istringstream ids(Read(home + "/tool.out"));
    return bool(ids >> window);
  }));
  run({"xdotool", "getwindowgeometry", "--shell", window});
  int x = 0, y = 0;
  {
    std::istringstream lines(Read(home + "/tool.out"));
    for (std::string line; std::getline(lines, line);) {
      std::sscanf(line.c_str(), "X=%d", &x);
      std::sscanf(line.c_str(), "Y=%d", &y);
    }
  }
  // The bar: VXOConsole, File, Edit, Options, Box, Mixer, ...
  Image shot;
  std::vector<std::pair<int, int>> titles;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    std::remove(snapshot.c_str());
    kill(console.Pid(), SIGUSR1);
    return WaitUntil(kWait, [&] { return access(snapshot.c_str(), R_OK) == 0; }) && LoadPNG(snapshot, &shot) &&
           (titles = BarTitles(shot)).size() >= 7;
  })) << titles.size() << " titles";
  const int mixerLeft = titles[5].first, mixerMiddle = (titles[5].first + titles[5].second) / 2;
  auto at = [&](int h, int v) { return std::to_string(x + h) + " " + std::to_string(y + v); };
  // Press on the title, release on the first item ("Add Bus…": the first
  // item row of a menu opened below the 22-pixel bar).
  auto choose = [&](int item) {
    return run({"xdotool", "mousemove", std::to_string(x + mixerMiddle), std::to_string(y + 10), "sleep", "0.2",
                "mousedown", "1", "sleep", "0.3", "mousemove", std::to_string(x + mixerLeft + 30),
                std::to_string(y + 22 + 4 + 18 * (item - 1) + 9), "sleep", "0.3", "mouseup", "1"});
  };
  ASSERT_EQ(choose(1), 0) << at(0, 0) << Read(home + "/tool.err");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Read(outFile).find("New Buss 'Drums' type: 1\n") != std::string::npos; }))
      << Read(outFile) << "\n" << Read(errFile);
  EXPECT_NE(Read(errFile).find("Sheet opened: Add Bus"), std::string::npos);
  // "Add Channel Strips…": three stereo strips.
  ASSERT_EQ(choose(2), 0) << Read(home + "/tool.err");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Read(outFile).find("3 new channel strips of width 1 and type: 0\n") != std::string::npos;
  })) << Read(outFile);

  EXPECT_EQ(run(VxoAe({"vCon", "aevt", "quit"})), 0);
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
}

}  // namespace
