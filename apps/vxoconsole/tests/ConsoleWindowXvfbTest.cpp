// The console window's widgets as a user meets them, in the running
// console under a private Xvfb server on emulated boxes: a Trim value typed
// over its knob (seen in the pixels while the entry is open, then on the
// bus), a box exported, changed and imported again with the import kept
// into the next start, windows placed on a wider screen opening reachable
// on a narrower one, levels set on the emulated box shown as framed bars
// beside labelled scales, the box tab's menu identifying the box, the
// legacy panes acting on the box their tab shows and the naming dialog
// renaming through its buttons. Skipped when Xvfb or xdotool is not
// installed.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleProbes.h"
#include "ProgramFiles.h"
#include "XvfbConsoleFixture.h"
#include "tests/support/VXODesktopSupport.h"

namespace {

using vxo::test::Child;
using vxo::test::Image;
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());
constexpr int kWidth = 1280, kHeight = 900;  // room for the whole console window

// Places in the console window's content, from DITL 4250: the readout of
// the first input's Trim knob (item 25 x 108 to 69 x 154: the readout from
// 11 below its top to 2 above the knob area, 2 in from the left and 3 from
// the right), the first input's meter and the scale left of the analog
// inputs' meters.
struct Box {
  int left, top, right, bottom;
};
constexpr Box kTrimReadout{27, 119, 66, 132};
constexpr Box kInputMeter{43, 196, 51, 276}, kSecondInputMeter{113, 196, 121, 276};
constexpr Box kInputScale{20, 197, 40, 274};
// The box tab's menu arrow on a console of one TRV-8.
constexpr int kBoxMenuArrowH = 429, kBoxMenuArrowV = 19;
// In DITL 4203 (the legacy "Mixer" pane): a point of the second of two box
// tabs (the strip 10 to 930 across, tabs of 458) and of the first input's
// Trim readout (item 18 x 98 to 56 x 136).
constexpr int kSecondBoxTabH = 10 + 2 + 458 + 100, kBoxTabV = 44;
constexpr int kLegacyTrimH = 36, kLegacyTrimV = 115;

// The name plates of DITL 4250: the analog inputs' 54 x 14 from 20, 54,
// one every 70 across, the digital inputs' 30 x 14 from 604, 54, one every
// 32; the outputs' the same from 310 down. Their letters: the pane's
// system font at 9, bold.
constexpr int kPlateRows[] = {54, 310};
constexpr int kPlateSize = 9;

// The snapshot with a plate's green letters as ink on white paper, as the
// text search reads dark text on a light ground.
Image GreenAsInk(const Image& shot) {
  Image out = shot;
  for (uint32_t& p : out.pixels) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    p = g >= 0x80 && r < 0x40 && b < 0x40 ? 0x000000 : 0xFFFFFF;
  }
  return out;
}

int Brightness(uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); }
bool Greenish(uint32_t p) {
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return g > 0x60 && g > 2 * r && g > 2 * b;
}

// A rectangle (top, left, right, bottom) of the preferences file, under
// its key and sub-key ("MIXRrect"); empty when there is none.
std::vector<int32_t> StoredRect(const std::string& prefs, const std::string& keys) {
  const std::string bytes = Read(prefs), header = keys + std::string("\0\0\0\x10", 4);
  const size_t at = bytes.find(header);
  if (at == std::string::npos || at + header.size() + 16 > bytes.size()) return {};
  std::vector<int32_t> r;
  for (size_t i = 0; i < 4; ++i) {
    uint32_t v = 0;
    for (size_t b = 0; b < 4; ++b) v = v << 8 | uint8_t(bytes[at + header.size() + 4 * i + b]);
    r.push_back(int32_t(v));
  }
  return r;
}

class ConsoleWindowXvfbTest : public XvfbConsoleFixture {
 protected:
  ConsoleWindowXvfbTest() : XvfbConsoleFixture("xvfb-console", kWidth, kHeight) {}
  void TearDown() override {
    if (console_ && console_->Pid() > 0) {
      kill(console_->Pid(), SIGKILL);
      console_->Wait(kWait);
    }
  }
  // A launch on the boxes with the answers; running once the second event
  // loop has begun, the console window in front, its content found.
  void Launch(const std::string& boxes, const std::string& answers, bool forward = true) {
    std::ofstream(home_ + "/answers.txt") << answers;
    errFile_ = home_ + "/console-" + std::to_string(++launches_) + ".err";
    trace_ = home_ + "/trace.txt";
    snapshot_ = home_ + "/shot.png";
    control_ = home_ + "/run/sim.sock";
    Env env = ProgramEnv();
    env.push_back({"VXO_LOG_LEVEL", "3"});
    env.push_back({"VXO_LOG_STDERR", "1"});
    env.push_back({"VXO_SNAPSHOT", snapshot_});
    env.push_back({"VXO_SIM_TRACE", trace_});
    env.push_back({"VXO_SIM_BOXES", boxes});
    env.push_back({"VXO_SIM_CONTROL", control_});
    env.push_back({"VXO_ANSWERS", home_ + "/answers.txt"});
    console_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/vxoconsole"}, env,
                                       home_ + "/console.out", errFile_);
    ASSERT_TRUE(WaitForLog(errFile_, "step 37")) << Read(errFile_);
    ASSERT_TRUE(DesktopOrigin(dx_, dy_));
    if (!forward) return;
    BringConsoleForward(errFile_);
    ASSERT_TRUE(WaitUntil(kWait, [&] {
      return Shoot(console_->Pid(), snapshot_, &shot_) && FrontContentOrigin(shot_, &left_, &top_, 1000) &&
             Greenish(Pixel(kTrimReadout.left + 20, kTrimReadout.top + 7, true));
    })) << "no console window in front\n"
        << Read(errFile_);
  }
  void Quit() {
    std::string out;
    EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &out), 0);
    EXPECT_EQ(out, "ok\n");
    EXPECT_EQ(console_->Wait(kWait), 0) << Read(errFile_);
    console_.reset();
  }
  bool Shoot() { return Shoot(console_->Pid(), snapshot_, &shot_); }
  using XvfbConsoleFixture::Shoot;
  // A pixel of the last snapshot at a point of the window's content; with
  // any, any green pixel of the readout's text row around it does.
  uint32_t Pixel(int h, int v, bool any = false) const {
    if (!any) return shot_.At(left_ + h, top_ + v);
    for (int x = kTrimReadout.left; x < kTrimReadout.right; ++x)
      if (Greenish(shot_.At(left_ + x, top_ + v))) return shot_.At(left_ + x, top_ + v);
    return 0;
  }
  std::vector<uint32_t> Pixels(const Box& b) const {
    std::vector<uint32_t> p;
    for (int v = b.top; v < b.bottom; ++v)
      for (int h = b.left; h < b.right; ++h) p.push_back(Pixel(h, v));
    return p;
  }
  // A point of the content as xdotool's mousemove takes it.
  std::string At(int h, int v) const {
    return std::to_string(dx_ + left_ + h) + " " + std::to_string(dy_ + top_ + v);
  }
  // Item n of the File menu ("Export Current Box…" is 8, "Import Current
  // Box…" 9): pressed on the title, released on the item (rows of 18 below
  // the 22-pixel bar and 4 of the menu's frame, separators of 8).
  void ChooseFromTheFileMenu(int item, int separators) {
    const int v = 22 + 4 + 18 * (item - 1) + 8 * separators + 9;
    Xdotool("mousemove " + std::to_string(dx_ + 120) + " " + std::to_string(dy_ + 10) +
            " sleep 0.2 mousedown 1 sleep 0.4 mousemove " + std::to_string(dx_ + 140) + " " +
            std::to_string(dy_ + v) + " sleep 0.3 mouseup 1");
  }

  std::unique_ptr<Child> console_;
  std::string errFile_, trace_, snapshot_;
  Image shot_;
  int dx_ = 0, dy_ = 0, left_ = 0, top_ = 0, launches_ = 0;
};

// The entry window over the Trim readout: white ground with the typed
// text, two glyphs of dark pixels, in its left part.
bool ShowsTwoTypedGlyphs(const std::vector<uint32_t>& readout, int width) {
  const int height = int(readout.size()) / width;
  int white = 0, runs = 0;
  bool inRun = false;
  for (int h = 2; h < width / 2; ++h) {
    bool dark = false;
    for (int v = 2; v < height - 2; ++v) {
      const uint32_t p = readout[size_t(v * width + h)];
      white += p == 0xFFFFFF;
      dark = dark || Brightness(p) < 0x180;
    }
    if (dark && !inRun) ++runs;
    inRun = dark;
  }
  return white > 40 && runs >= 2;
}

TEST_F(ConsoleWindowXvfbTest, ATrimTypedOverItsKnobReachesTheBoxAndAnImportLastsIntoTheNextStart) {
  const std::string exported = home_ + "/Box One";
  const std::string boxes = "TRV-8:1:mem=" + home_ + "/box-memory";
  // The Preferences sheet that brings the console window forward is
  // cancelled; then the export's save chooser and the import's open one.
  const std::string answers = "cancel\nsave " + exported + "\nchoose " + exported + "\n";
  ASSERT_NO_FATAL_FAILURE(Launch(boxes, answers));
  const std::vector<uint32_t> before = Pixels(kTrimReadout);
  // The console window's width: its title bar's run of the active colour,
  // in a row below the title's text.
  int consoleWidth = 0;
  while (left_ + consoleWidth < shot_.width && shot_.At(left_ + consoleWidth, top_ - 3) == 0xC9CED6) ++consoleWidth;
  std::vector<std::string> gains;
  ASSERT_TRUE(WaitUntil(kWait, [&] { return !(gains = InputOneGains(Read(trace_))).empty(); }));
  const std::string original = gains.back();

  // Exported as it is.
  ChooseFromTheFileMenu(8, 2);
  ASSERT_TRUE(WaitUntil(kWait, [&] { return access(exported.c_str(), R_OK) == 0; })) << Read(errFile_);

  // A click on the Trim readout opens the entry; "-6" shows over the knob
  // while it is open.
  const int h = (kTrimReadout.left + kTrimReadout.right) / 2, v = (kTrimReadout.top + kTrimReadout.bottom) / 2;
  Xdotool("mousemove " + At(h, v) + " sleep 0.2 click 1 sleep 0.5 type -- -6");
  std::vector<uint32_t> typed;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shoot() && ShowsTwoTypedGlyphs(typed = Pixels(kTrimReadout), kTrimReadout.right - kTrimReadout.left);
  })) << "the typed text is not seen over the knob\n"
      << Read(errFile_);
  // Return sets it: the box's gains image carries another gain.
  Xdotool("key Return");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    gains = InputOneGains(Read(trace_));
    return !gains.empty() && gains.back() != original;
  })) << Read(errFile_);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && Pixels(kTrimReadout) != before; }));

  // The import brings the exported state back to the box and the window.
  ChooseFromTheFileMenu(9, 2);
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    gains = InputOneGains(Read(trace_));
    return !gains.empty() && gains.back() == original;
  })) << Read(errFile_);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && Pixels(kTrimReadout) == before; }));
  Quit();

  // The next start shows and keeps the imported state.
  const size_t from = Read(trace_).size();
  ASSERT_NO_FATAL_FAILURE(Launch(boxes, "cancel\n"));
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && Pixels(kTrimReadout) == before; })) << Read(errFile_);
  for (const std::string& g : InputOneGains(Read(trace_), from)) EXPECT_EQ(g, original);

  // A quit from outside while a typed entry is open ends the console (the
  // entry as cancelled: nothing typed reaches the box), no person needed.
  Xdotool("mousemove " + At(h, v) + " sleep 0.2 click 1 sleep 0.5 type -- -9");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shoot() && ShowsTwoTypedGlyphs(Pixels(kTrimReadout), kTrimReadout.right - kTrimReadout.left);
  })) << "the entry is not open\n" << Read(errFile_);
  std::string out;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &out), 0);
  EXPECT_EQ(out, "ok\n");
  EXPECT_EQ(console_->Wait(15), 0) << "the open entry kept the console running\n" << Read(errFile_);
  console_.reset();
  for (const std::string& g : InputOneGains(Read(trace_), from)) EXPECT_EQ(g, original);

  // Bounds as a wider screen left them in the console state (a start on
  // the box takes the box's copy of them): the mixer 3294 wide, the console
  // window's right part past this screen's edge. A start on the box without
  // its memory, told to use the console's state, opens both reachable.
  const std::string folder = home_ + "/.config/VXOConsole/VXOConsole Preferences";
  std::string state = Read(folder + "/VXO Console State");
  // Each rectangle as top, left, bottom, right; rewritten in as many
  // characters, so that the stream's sizes hold.
  auto widen = [&state](const std::string& key, auto change) {
    const std::string tag = "<f k='" + key + "' s='16'>";
    const size_t at = state.find(tag), end = state.find('<', at + 1);
    if (at == std::string::npos || end == std::string::npos) return false;
    const std::string old = state.substr(at + tag.size(), end - at - tag.size());
    int r[4];
    if (std::sscanf(old.c_str(), "%d, %d, %d, %d", &r[0], &r[1], &r[2], &r[3]) != 4) return false;
    change(r);
    const std::string now = std::to_string(r[0]) + ", " + std::to_string(r[1]) + ", " + std::to_string(r[2]) + ", " +
                            std::to_string(r[3]);
    if (now.size() != old.size()) return false;
    state.replace(at + tag.size(), old.size(), now);
    return true;
  };
  ASSERT_TRUE(widen("mpwBnds", [](int* r) { r[3] = 3297; }));
  ASSERT_TRUE(widen("cwBnds", [](int* r) {
    const int shift = 99 - r[1];  // a left edge of as many digits
    r[1] += shift, r[3] += shift;
  }));
  ASSERT_TRUE(vxo::test::WriteFile(folder + "/VXO Console State", state));
  ASSERT_NO_FATAL_FAILURE(Launch("TRV-8:1", "cancel\n", false));
  ASSERT_TRUE(WaitForLog(errFile_, "state pushed to the boxes")) << Read(errFile_);  // answered
  // The console window in front, whole on the screen.
  ASSERT_GE(consoleWidth, 1000);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && FrontContentOrigin(shot_, &left_, &top_, 1000); }))
      << Read(errFile_);
  EXPECT_LE(left_ + consoleWidth, kWidth);
  // The mixer no wider than the screen: a click on its title bar brings it
  // forward with its title, centred on the bar, on the screen.
  Xdotool("mousemove " + std::to_string(dx_ + 200) + " " + std::to_string(dy_ + 33) + " sleep 0.2 click 1");
  int mixerLeft = -1, mixerTop = -1, mixerWidth = 0;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    if (!Shoot() || !FrontContentOrigin(shot_, &mixerLeft, &mixerTop, 600) || mixerTop > 60) return false;
    mixerWidth = 0;
    while (mixerLeft + mixerWidth < shot_.width && shot_.At(mixerLeft + mixerWidth, mixerTop - 3) == 0xC9CED6)
      ++mixerWidth;
    return Find(shot_, mixerLeft, 22, mixerLeft + mixerWidth, 44, "Mixer", nullptr, nullptr, true, bold);
  })) << "no mixer title on the screen: " << mixerLeft << "," << mixerTop << " " << mixerWidth;
  Quit();
  // The quit stored the bounds it showed, as four words as ever.
  const std::vector<int32_t> mixerAtQuit = StoredRect(folder + "/VXO Console Prefs", "MIXRrect");
  ASSERT_EQ(mixerAtQuit.size(), 4u);
  EXPECT_EQ(mixerAtQuit[0], 44);
  EXPECT_GE(mixerAtQuit[1], 0);
  EXPECT_LE(mixerAtQuit[2], kWidth);
}

TEST_F(ConsoleWindowXvfbTest, LevelsShowAsFramedBarsBesideLabelledScalesAndTheBoxMenuIdentifiesTheBox) {
  ASSERT_NO_FATAL_FAILURE(Launch("TRV-8:1", "cancel\n"));
  const std::vector<uint32_t> quiet = Pixels(kInputMeter);
  // The first input's record (its two words, peak and level, single
  // floats) at half scale.
  const std::string half = std::to_string(0x3F000000);
  auto level = [&] { return Sim("set 1 meter=0:" + half) == "ok" && Sim("set 1 meter=1:" + half) == "ok"; };
  EXPECT_TRUE(level());
  // Bright pixels of a bar, above the over lamp at its foot.
  auto lit = [&](const Box& b) {
    int n = 0;
    for (int v = b.top + 2; v < b.bottom - 10; ++v)
      for (int h = b.left + 2; h < b.right - 2; ++h) n += Brightness(Pixel(h, v)) > 0x120;
    return n;
  };
  // Set again before each look: a busy console may read the level only
  // after its bar has fallen back from an earlier one.
  EXPECT_TRUE(WaitUntil(kWait, [&] { return level() && Shoot() && lit(kInputMeter) > 20; })) << Read(errFile_);
  EXPECT_NE(Pixels(kInputMeter), quiet);
  EXPECT_LT(lit(kSecondInputMeter), 4) << "only the first input has a level";
  // The meter's frame: its edges differ from the pane's ground beside it.
  const uint32_t ground = Pixel(kInputMeter.left - 4, kInputMeter.top + 20);
  EXPECT_NE(Pixel(kInputMeter.left, kInputMeter.top + 20), ground);
  EXPECT_NE(Pixel(kInputMeter.right - 2, kInputMeter.top + 20), ground);
  // The scale carries its labels: rows of text pixels down its height.
  int labelled = 0;
  for (int v = kInputScale.top; v < kInputScale.bottom; ++v) {
    bool ink = false;
    for (int h = kInputScale.left; h < kInputScale.right; ++h) ink = ink || Pixel(h, v) != ground;
    labelled += ink;
  }
  EXPECT_GT(labelled, 20);
  // Every scale of the TRV-8 labels the marks of the meters beside it.
  for (const ScaleBesideMeter& m : IOPaneScales()) EXPECT_EQ(ScaleFault(shot_, left_, top_, m), "");
  // The Trim readouts read: green figures in the box, not the knob.
  EXPECT_TRUE(Greenish(Pixel(kTrimReadout.left + 20, kTrimReadout.top + 7, true)));
  // The name plates draw their whole letters inside the plate, the feet of
  // "A" and "1" and the tail of "g" too.
  const Image green = GreenAsInk(shot_);
  for (int row : kPlateRows)
    for (int k = 0; k < 8; ++k) {
      const std::string analog = "Analog " + std::to_string(k + 1), digital = std::to_string(k + 1);
      int x = 0, y = 0;
      const int h = left_ + 20 + 70 * k, v = top_ + row;
      EXPECT_TRUE(vxo::test::Find(green, h, v - 2, h + 54, v + 17, analog, &x, &y, false, bold, kPlateSize) &&
                  vxo::test::KeepsDescenders(green, x, y, analog, bold, kPlateSize))
          << analog << " at " << row;
      const int d = left_ + 604 + 32 * k;
      EXPECT_TRUE(vxo::test::Find(green, d, v - 2, d + 30, v + 17, digital, nullptr, nullptr, false, bold, kPlateSize))
          << digital << " at " << row;
    }

  // The box tab's menu, opened on its arrow with Identify Box at the
  // point: the box's meters play the identify animation (writes into its
  // meter area, which the console otherwise only reads).
  const size_t from = Read(trace_).size();
  Xdotool("mousemove " + At(kBoxMenuArrowH, kBoxMenuArrowV) + " sleep 0.1 mousedown 1 sleep 0.5 mousemove " +
          At(kBoxMenuArrowH + 40, kBoxMenuArrowV + 6) + " sleep 0.2 mousemove " +
          At(kBoxMenuArrowH + 40, kBoxMenuArrowV + 9) + " sleep 0.3 mouseup 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    std::stringstream lines(Read(trace_).substr(from));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("WB 08000001 0000:0002", 0) == 0) return true;
    return false;
  })) << "Identify Box did not reach the box\n"
      << Read(errFile_);
  Quit();
}

// The naming dialog's content on the desktop ("ChannelProps") and its
// channel arrow (">") and OK buttons in it.
constexpr int kNamingLeft = 560, kNamingTop = 120;
constexpr int kNextChannelH = 308, kNextChannelV = 78, kNamingOKH = 280, kNamingOKV = 186;

// The boxes that the command frames (FCP writes) of the trace from byte
// from went to, in order. (The console's state snapshot goes to every box.)
std::vector<std::string> CommandsFrom(const std::string& trace, size_t from) {
  std::vector<std::string> uids;
  std::stringstream lines(trace.substr(std::min(from, trace.size())));
  for (std::string line; std::getline(lines, line);) {
    std::stringstream in(line);
    std::string op, uid, address;
    in >> op >> uid >> address;
    if (op == "WB" && address == "ffff:f0000b00") uids.push_back(uid);
  }
  return uids;
}

TEST_F(ConsoleWindowXvfbTest, TheLegacyPanesActOnTheBoxTheirTabShowsAndTheNamingDialogTakesClicks) {
  const std::string boxes = "4774:1,4774:2";
  // Legacy units on: the Preferences sheet's box (item 10), stored by Return.
  ASSERT_NO_FATAL_FAILURE(Launch(boxes, "item 10\n", false));
  ASSERT_NO_FATAL_FAILURE(SwitchLegacyUnitsInThePreferences(errFile_));
  Quit();
  // Relaunched: the boxes come back in their factory state (use the box).
  ASSERT_NO_FATAL_FAILURE(Launch(boxes, "command ok  \ncommand ok  \ncancel\n"));
  Xdotool("key ctrl+2");  // the legacy "Mixer" pane
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Xdotool("mousemove " + At(kSecondBoxTabH, kBoxTabV) + " sleep 0.2 click 1");
  // Idle passes go by: the pane stays on the box it shows.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  EXPECT_TRUE(Shoot());  // kept beside the logs for review
  const size_t from = Read(trace_).size();
  // The first input's Trim, typed: its gain goes to the box shown.
  Xdotool("mousemove " + At(kLegacyTrimH, kLegacyTrimV) + " sleep 0.2 click 1 sleep 0.5 type -- -6");
  Xdotool("key Return");
  std::vector<std::string> writes;
  ASSERT_TRUE(WaitUntil(kWait, [&] { return !(writes = CommandsFrom(Read(trace_), from)).empty(); }))
      << "the typed gain reached no box\n"
      << Read(errFile_);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (const std::string& uid : CommandsFrom(Read(trace_), from))
    EXPECT_EQ(uid, "00000002") << "a command went to another box than the one shown";

  // The routing pane: a click on the first input's label opens the naming
  // dialog, which names it and, through its ">" button, the next input;
  // OK stores.
  Xdotool("key ctrl+3");
  int gridLeft = -1, gridTop = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot() && FindMatrixGrid(shot_, &gridLeft, &gridTop); }))
      << "no matrix on the screen\n"
      << Read(errFile_);
  auto desk = [&](int h, int v) { return std::to_string(dx_ + h) + " " + std::to_string(dy_ + v); };
  Xdotool("mousemove " + desk(gridLeft + 12, gridTop - 40) + " sleep 0.2 click 1 sleep 1 type Kick");
  Xdotool("mousemove " + desk(kNamingLeft + kNextChannelH, kNamingTop + kNextChannelV) +
          " sleep 0.2 click 1 sleep 1 type Snare");
  Xdotool("mousemove " + desk(kNamingLeft + kNamingOKH, kNamingTop + kNamingOKV) + " sleep 0.2 click 1 sleep 1");
  EXPECT_TRUE(Shoot());  // kept beside the logs for review
  Quit();
  bool named = false;
  // The box shown (the second) keeps them in its state file.
  {
    const std::string bytes = Read(home_ + "/.config/VXOConsole/VXOConsoleStatev2_2");
    named = named || (bytes.find("Kick") != std::string::npos && bytes.find("Snare") != std::string::npos);
  }
  EXPECT_TRUE(named) << "the names typed in the dialog were not stored";
}

}  // namespace
