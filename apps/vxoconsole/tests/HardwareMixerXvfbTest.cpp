// The hardware mixer of the legacy mixer pane on the running console,
// under a private Xvfb server, at the everyday start: the box keeps its
// memory across starts and gives its state back, which is not sent again.
// The free strip slots show the pane's ground, and a click on a strip's
// mute button that unmutes it sends the crosspoint at the gain the fader
// shows, not 0. Skipped when Xvfb or xdotool is not installed.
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

// The mixer (code 17) tuples of the bus trace from line `from` on, frame by
// frame.
std::vector<std::vector<uint32_t>> MixerTuples(const std::string& trace, size_t from) {
  std::istringstream lines(trace);
  std::vector<std::vector<uint32_t>> frames;
  size_t n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    if (n < from) continue;
    std::istringstream in(line);
    std::string op, uid, address, words, header, code, count;
    in >> op >> uid >> address >> words >> header >> code >> count;
    if (op != "WB" || address != "ffff:f0000b00" || code != "00000011") continue;
    std::vector<uint32_t> tuples;
    for (std::string w; in >> w;) tuples.push_back(uint32_t(std::stoul(w, nullptr, 16)));
    frames.push_back(tuples);
  }
  return frames;
}

size_t LineCount(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

class HardwareMixerXvfbTest : public XvfbConsoleFixture {
 protected:
  HardwareMixerXvfbTest() : XvfbConsoleFixture("xvfb-hwmix", 1280, 1024) {}
  void TearDown() override {
    if (console_ && console_->Pid() > 0) {
      kill(console_->Pid(), SIGKILL);
      console_->Wait(kWait);
    }
  }
  // One 4774 that keeps its memory in the home; running once the second
  // event loop has begun.
  void Launch(const std::string& answers) {
    ASSERT_TRUE(vxo::test::WriteFile(home_ + "/answers.txt", answers));
    errFile_ = home_ + "/console-" + std::to_string(++launches_) + ".err";
    snapshot_ = home_ + "/shot.png";
    Env env = ProgramEnv();
    env.push_back({"VXO_LOG_LEVEL", "3"});
    env.push_back({"VXO_LOG_STDERR", "1"});
    env.push_back({"VXO_SIM_BOXES", "4774:1:mem=" + home_ + "/box.mem"});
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

TEST_F(HardwareMixerXvfbTest, AtTheEverydayStartFreeSlotsShowTheGroundAndAnUnmuteSendsTheShownGain) {
  // Legacy units on (the Preferences sheet's box, item 10); then a start
  // that gives the box the console's state; then the everyday start.
  Launch("item 10\n");
  std::this_thread::sleep_for(std::chrono::seconds(3));
  Xdotool("key ctrl+comma");
  ASSERT_TRUE(WaitForLog(errFile_, "Sheet opened: ")) << Read(errFile_);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Xdotool("key Return");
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
  Xdotool("mousemove " + at + " click 1 sleep 0.5 click 1");
  std::vector<std::vector<uint32_t>> frames;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    frames = MixerTuples(Read(home_ + "/trace.txt"), from);
    return frames.size() >= 2;
  })) << "the clicks sent no crosspoint";
  bool unmuted = false;
  for (const auto& f : frames)
    if (f.size() == 4 && f[0] == 1 && f[2] == 75) unmuted = unmuted || (f[1] != 0 && f[3] != 0);
  EXPECT_TRUE(unmuted) << "no click sent the strip's gain";
  Quit();
}

}  // namespace
