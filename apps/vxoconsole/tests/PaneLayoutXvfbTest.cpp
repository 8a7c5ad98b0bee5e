// The console window's panes as a user meets them, under a private Xvfb
// server. The hardware mixer of the legacy mixer pane at the everyday
// start (the box keeps its memory across starts and gives its state back,
// which is not sent again): the free strip slots show the pane's ground,
// and a click that unmutes a strip sends the crosspoint at the gain its
// fader shows, not 0. A click on the box tab of a TRV-2 after a 4774:
// nothing of the 4774's layout stays on the screen, and the diagram
// button leaves the digital plaques free. Each pane's meter scales stand
// beside the meters whose marks they label, none over an empty place. Skipped when Xvfb or xdotool is
// not installed.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "XvfbConsoleFixture.h"

namespace {

using vxo::test::Child;
using vxo::test::Image;
using vxo::test::WaitUntil;

const double kWait = double(vxo::test::kPatience.count());

size_t LineCount(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

class PaneLayoutXvfbTest : public XvfbConsoleFixture {
 protected:
  PaneLayoutXvfbTest() : XvfbConsoleFixture("xvfb-panes", 1280, 1024) {}
  void TearDown() override {
    if (console_ && console_->Pid() > 0) {
      kill(console_->Pid(), SIGKILL);
      console_->Wait(kWait);
    }
  }
  // By default one 4774 that keeps its memory in the home; running once
  // the second event loop has begun.
  void Launch(const std::string& answers, std::string boxes = "") {
    if (boxes.empty()) boxes = "4774:1:mem=" + home_ + "/box.mem";
    ASSERT_TRUE(vxo::test::WriteFile(home_ + "/answers.txt", answers));
    errFile_ = home_ + "/console-" + std::to_string(++launches_) + ".err";
    snapshot_ = home_ + "/shot.png";
    Env env = ProgramEnv();
    env.push_back({"VXO_LOG_LEVEL", "3"});
    env.push_back({"VXO_LOG_STDERR", "1"});
    env.push_back({"VXO_SIM_BOXES", boxes});
    env.push_back({"VXO_SIM_TRACE", home_ + "/trace.txt"});
    env.push_back({"VXO_SNAPSHOT", snapshot_});
    env.push_back({"VXO_ANSWERS", home_ + "/answers.txt"});
    console_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/vxoconsole"}, env,
                                       home_ + "/console.out", errFile_);
    ASSERT_TRUE(WaitForLog(errFile_, "step 37")) << Read(errFile_);
  }
  void Quit() {
    std::string said;
    EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0) << said;
    EXPECT_EQ(console_->Wait(kWait), 0) << Read(errFile_);
    console_.reset();
  }

  std::string errFile_, snapshot_;
  std::unique_ptr<Child> console_;
  int launches_ = 0;
};

TEST_F(PaneLayoutXvfbTest, AtTheEverydayStartFreeSlotsShowTheGroundAndAnUnmuteSendsTheShownGain) {
  // Legacy units on (the Preferences sheet's box, item 10); then a start
  // that gives the box the console's state; then the everyday start.
  Launch("item 10\n");
  ASSERT_NO_FATAL_FAILURE(SwitchLegacyUnitsInThePreferences(errFile_));
  Quit();
  Launch("command ok  \n");
  Quit();
  Launch("command ok  \n");
  BringConsoleForward(errFile_);
  Xdotool("key ctrl+2");  // the mixer pane
  std::this_thread::sleep_for(std::chrono::seconds(2));

  // Mix 1/2 of the 4774 shows nine strips: slots 9 to 17 are free. The
  // pane's item list puts slot k's fader at (510, 10 + 48 k), 46 wide and
  // 200 high, and its mute button at (714, 12 + 48 k).
  Image shot;
  int left = -1, top = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    return Shoot(console_->Pid(), snapshot_, &shot) && FrontContentOrigin(shot, &left, &top);
  })) << Read(errFile_);
  ASSERT_TRUE(Shoot(console_->Pid(), snapshot_, &shot));
  vxo::test::WriteFile(home_ + "/mixer.png", Read(snapshot_));  // for review
  // The meter row's scales, each left of its group's first meter: the
  // analog and the digital inputs, L/R, the headphones, analog outputs 1-4
  // and 5-8, the digital outputs, L/R; no two over one another.
  for (int x : {10, 190, 370, 430, 490, 590, 690, 870})
    EXPECT_EQ(ScaleFault(shot, left, top, {{x, 273, x + 20, 428}, {x + 25, 272, x + 35, 430}}), "");
  for (int k = 9; k < 18; ++k) {
    int white = 0;
    for (int v = 510; v < 710; v += 4)
      for (int h = 10 + 48 * k; h < 56 + 48 * k; h += 4) white += shot.At(left + h, top + v) == 0xFFFFFFu;
    EXPECT_EQ(white, 0) << "free slot " << k << " is not on the pane's ground";
  }

  // Two clicks on the first strip's mute button: one of them unmutes it,
  // and that one carries the gain of its fader (unity, centred on the
  // stereo pair: nonzero on both busses), where the mirror's start gain
  // would send 0.
  int dx = 0, dy = 0;
  ASSERT_TRUE(DesktopOrigin(dx, dy));
  const size_t from = LineCount(Read(home_ + "/trace.txt"));
  const std::string at = std::to_string(dx + left + 22) + " " + std::to_string(dy + top + 722);
  // Each click once the one before has reached the box.
  std::vector<std::vector<uint32_t>> frames;
  for (size_t clicks = 1; clicks <= 2; ++clicks) {
    Xdotool(clicks == 1 ? "mousemove " + at + " click 1" : "click 1");
    ASSERT_TRUE(WaitUntil(kWait, [&] {
      frames = MixerFrames(Read(home_ + "/trace.txt"), from);
      return frames.size() >= clicks;
    })) << "click " << clicks << " sent no crosspoint";
  }
  bool unmuted = false;
  for (const auto& f : frames)
    if (f.size() == 4 && f[0] == 1 && f[2] == 75) unmuted = unmuted || (f[1] != 0 && f[3] != 0);
  EXPECT_TRUE(unmuted) << "no click sent the strip's gain";
  Quit();
}

// Pixels darker than mid-grey in a rectangle of the front window's content.
int DarkPixels(const Image& shot, int left, int top, int l, int t, int r, int b) {
  int n = 0;
  for (int v = t; v < b; ++v)
    for (int h = l; h < r; ++h) {
      const uint32_t p = shot.At(left + h, top + v);
      n += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 0x180;
    }
  return n;
}

TEST_F(PaneLayoutXvfbTest, SwitchedFromA4774ToATRV2ThePaneShowsOnlyTheTRV2sLayout) {
  Launch("command ok  \ncommand ok  \n", "4774:1,TRV2:2");
  BringConsoleForward(errFile_);
  // The 4774 first: its "Analog Inputs" title and its digital input
  // plaques lie in the band (400..940, 35..80) of the pane.
  Image shot;
  int left = -1, top = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    // The console window is the wider of the two (1240 wide): its title
    // bar in the active colour says it is in front.
    return Shoot(console_->Pid(), snapshot_, &shot) && FrontContentOrigin(shot, &left, &top, 1200) &&
           DarkPixels(shot, left, top, 400, 35, 940, 80) > 100;
  })) << "the 4774's layout is not on the screen";
  // Each of its scales beside the meters whose marks it labels.
  for (const ScaleBesideMeter& m : IOPaneScales()) EXPECT_EQ(ScaleFault(shot, left, top, m), "");
  // The TRV-2's box tab, the second of the strip along the pane's top.
  int dx = 0, dy = 0;
  ASSERT_TRUE(DesktopOrigin(dx, dy));
  Xdotool("mousemove " + std::to_string(dx + left + 575) + " " + std::to_string(dy + top + 18) + " click 1");
  // Nothing dark is left in that band: no title, bevel or plaque edge.
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shoot(console_->Pid(), snapshot_, &shot) && DarkPixels(shot, left, top, 400, 35, 940, 80) == 0;
  })) << DarkPixels(shot, left, top, 400, 35, 940, 80) << " dark pixels of the 4774's layout stay";
  vxo::test::WriteFile(home_ + "/trv2.png", Read(snapshot_));  // for review
  // The plaques of inputs 3 and 4 (Digital L and R) show their black
  // ground, and the diagram button's light face lies below them, not over
  // the row of plaques.
  int black = 0, light = 0, face = 0;
  auto bright = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 0x240; };
  for (int v = 60; v < 75; ++v)
    for (int h = 165; h < 280; ++h) {
      black += (shot.At(left + h, top + v) & 0xF0F0F0) == 0;
      light += bright(shot.At(left + h, top + v));
    }
  for (int v = 85; v < 170; ++v)
    for (int h = 165; h < 330; ++h) face += bright(shot.At(left + h, top + v));
  EXPECT_GT(black, 400) << "the digital plaques are covered";
  EXPECT_EQ(light, 0) << "the diagram button lies over the digital plaques";
  EXPECT_GT(face, 1000) << "no diagram button below the plaques";
  // The TRV-2's two scales stand left of its first input and output
  // meters; nothing is left in the pane's middle, where it has none.
  for (size_t k = 0; k < 2; ++k) EXPECT_EQ(ScaleFault(shot, left, top, IOPaneScales()[k]), "");
  EXPECT_EQ(DarkPixels(shot, left, top, 470, 190, 990, 540), 0) << "something stands in the TRV-2's empty middle";
  Quit();
}

}  // namespace
