// The templates window in the running console on Xvfb, on a TRV-8, driven
// by xdotool: opened from the File menu, a category opened and a template
// chosen by clicks on the outline's rows, opened with Return (the default
// button). The mixer then holds the template's busses with its strips on
// the connected box: their input readouts name the box's inputs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ProgramFiles.h"
#include "XvfbConsoleFixture.h"
#include "tests/support/VXODesktopSupport.h"

namespace {

using vxo::test::Child;
using vxo::test::Image;
using vxo::test::LoadPNG;
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());
// The outline's rows.
constexpr int kRowHeight = 18;

class TemplatesWindowXvfbTest : public XvfbConsoleFixture {
 protected:
  TemplatesWindowXvfbTest() : XvfbConsoleFixture("xvfb-templates") {}

  bool Shoot(Image* shot) { return WriteSnapshot(console_->Pid(), snapshot_) && LoadPNG(snapshot_, shot); }
  std::string At(int h, int v) const { return std::to_string(dx_ + h) + " " + std::to_string(dy_ + v); }
  // The outline's inside: one pixel in from the top-left corner of its
  // dark frame, a line of at least 150 pixels across and 200 down on the
  // window's white.
  bool FindOutline(int* left, int* top) {
    Image shot;
    auto dark = [&](int h, int v) { return (shot.At(h, v) & 0xFFFFFF) <= 0x202020; };
    return WaitUntil(kWait, [&] {
      if (!Shoot(&shot)) return false;
      for (int v = 40; v + 200 < shot.height; ++v)
        for (int h = 0; h + 150 < shot.width; ++h) {
          // The window's white paper lies around the frame.
          if (h < 1 || !dark(h, v) || shot.At(h - 1, v + 10) != 0xFFFFFF || shot.At(h + 10, v - 1) != 0xFFFFFF)
            continue;
          bool frame = true;
          for (int d = 0; d < 200 && frame; ++d) frame = dark(h, v + d) && (d >= 150 || dark(h + d, v));
          if (!frame) continue;
          *left = h + 1;
          *top = v + 1;
          return true;
        }
      return false;
    });
  }

  std::string errFile_, snapshot_;
  std::unique_ptr<Child> console_;
  int dx_ = 0, dy_ = 0;
};

TEST_F(TemplatesWindowXvfbTest, ATemplateChosenByClicksOpensOnTheConnectedBox) {
  errFile_ = home_ + "/console.err";
  snapshot_ = home_ + "/templates.png";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SNAPSHOT", snapshot_});
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1"});
  console_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/vxoconsole"}, env, home_ + "/console.out",
                                     errFile_);
  ASSERT_TRUE(WaitForLog(errFile_, "step 37")) << Read(errFile_);
  ASSERT_TRUE(DesktopOrigin(dx_, dy_));

  // File > "Open Template...", the menu's third item.
  Xdotool("mousemove " + At(102, 8) + " sleep 0.3 mousedown 1 sleep 0.5 mousemove " + At(150, 26) +
          " sleep 0.2 mousemove " + At(150, 71) + " sleep 0.5 mouseup 1");
  ASSERT_TRUE(WaitForLog(errFile_, "the templates window is shown")) << Read(errFile_);
  int left = 0, top = 0;
  ASSERT_TRUE(FindOutline(&left, &top)) << "no outline on screen";
  // The rows: "Mastering", "mixing"; a click on "mixing" opens it, and its
  // template "Tracking" comes under it.
  const int h = left + 40;
  Xdotool("mousemove " + At(h, top + kRowHeight + kRowHeight / 2) + " sleep 0.2 click 1");
  Xdotool("sleep 0.5 mousemove " + At(h + 10, top + 2 * kRowHeight + kRowHeight / 2) + " sleep 0.2 click 1");
  EXPECT_TRUE(WaitForLog(errFile_, "the templates window is shown"));
  Xdotool("sleep 0.5 key Return");
  ASSERT_TRUE(WaitForLog(errFile_, "Templates/Tracking/template")) << Read(errFile_);
  EXPECT_TRUE(WaitForLog(errFile_, "strips that name no box take box")) << Read(errFile_);
  EXPECT_TRUE(WaitForLog(errFile_, "titled \"Tracking\"")) << Read(errFile_);

  // The mixer window's first strips: their source popups (under the strip
  // numbers) name the box's inputs ("Anlg1/..."), far more ink than the
  // "-" of a strip without a source.
  Image shot;
  auto ink = [&](int h0, int v0, int h1, int v1) {
    int n = 0;
    for (int v = v0; v < v1 && v < shot.height; ++v)
      for (int h = h0; h < h1 && h < shot.width; ++h) {
        const uint32_t c = shot.At(h, v);
        n += int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF) < 200;
      }
    return n;
  };
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && ink(6, 62, 40, 75) > 25 && ink(56, 62, 90, 75) > 25; }))
      << "the template's strips name no box";
  std::string said;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0);
  EXPECT_EQ(console_->Wait(kWait), 0) << Read(errFile_);
}

}  // namespace
