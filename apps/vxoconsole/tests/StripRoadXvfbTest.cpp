// The mixer window's strips in the running console on Xvfb, on a TRV-8
// with the DSP card, driven by xdotool. Road 1: the first strip (box
// input 0, mono, on a stereo bus at the centre) unmuted by a click on its
// "M" and its fader dragged; what reaches the card's mixer instance is read
// from VXO_SIM_TRACE: one packet of crosspoints 0 and 49 of mixer input 0 a
// step, both the gain x cos(pi/4) as a float (0x3F3504F3 at unity). The
// strip popups: a source chosen from the input popup's submenu, a plug-in
// inserted through "Plugin" and its category (the card gets the instance),
// a separator that chooses nothing. The strip meters: a level the card
// reports (VXO_SIM_CONTROL) on the fader's meter, its hold cleared by
// Command-D. The mixer window's own keys: 'a' selects every strip, Escape
// none. A strip dragged by its handle to another place and back: every
// place it passed shows its strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleProbes.h"
#include "ProgramFiles.h"
#include "XvfbConsoleFixture.h"
#include "tests/support/VXODesktopSupport.h"

namespace {

using vxo::test::Child;
using vxo::test::Crosspoints;
using vxo::test::Image;
using vxo::test::LoadPNG;
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());

// The strip's sections from its top (its first row is shared with the row
// above): the input readout 16 rows down, the first insert slot 194, the
// fader sub-pane 428 (727 less drag 16, output 16 and fader 268, and the
// shared pixel), its fader 37 further, the drag handle at its foot 711.
constexpr int kInputReadoutTop = 16, kFirstSlotTop = 194, kFaderTop = 428, kFaderWidgetTop = 37, kDragTop = 711;
// An open menu: its frame, its paper, the chosen row's highlight.
constexpr uint32_t kMenuFrame = 0x9A9A9A, kMenuPaper = 0xFAFAFA, kMenuHot = 0x3B6FD6;
// A selected strip's highlight.
constexpr uint32_t kSelection = 0x406CC0;

class StripRoadXvfbTest : public XvfbConsoleFixture {
 protected:
  StripRoadXvfbTest() : XvfbConsoleFixture("xvfb-road1") {}

  // The console on one TRV-8 with the card, the answers given scripted;
  // false when it did not come up.
  bool StartConsole(const std::string& answers = "") {
    errFile_ = home_ + "/console.err";
    snapshot_ = home_ + "/road1.png";
    trace_ = home_ + "/trace.txt";
    control_ = home_ + "/run/sim.sock";
    Env env = ProgramEnv();
    env.push_back({"VXO_LOG_LEVEL", "3"});
    env.push_back({"VXO_LOG_STDERR", "1"});
    env.push_back({"VXO_SNAPSHOT", snapshot_});
    env.push_back({"VXO_SIM_TRACE", trace_});
    env.push_back({"VXO_SIM_BOXES", "TRV-8:1:card=1"});
    env.push_back({"VXO_SIM_CONTROL", control_});
    if (!answers.empty()) {
      vxo::test::WriteFile(home_ + "/answers.txt", answers);
      env.push_back({"VXO_ANSWERS", home_ + "/answers.txt"});
    }
    console_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/vxoconsole"}, env,
                                       home_ + "/console.out", errFile_);
    return WaitForLog(errFile_, "step 37") && DesktopOrigin(dx_, dy_);
  }
  bool Shoot(Image* shot) { return WriteSnapshot(console_->Pid(), snapshot_) && LoadPNG(snapshot_, shot); }
  // The first strip's outline: the leftmost black column of at least 400
  // rows through row 300 that has another 50 pixels to its right.
  bool FindFirstStrip() {
    Image shot;
    auto longBlack = [&](int x, int& up) {
      if (shot.At(x, 300) != 0) return false;
      int down = 300;
      up = 300;
      while (up > 0 && shot.At(x, up - 1) == 0) --up;
      while (down + 1 < shot.height && shot.At(x, down + 1) == 0) ++down;
      return down - up + 1 >= 400;
    };
    return WaitUntil(kWait, [&] {
      if (!Shoot(&shot)) return false;
      int up = 0, up2 = 0;
      for (int x = 0; x + 50 < shot.width; ++x)
        if (longBlack(x, up) && longBlack(x + 50, up2)) {
          left_ = x;
          top_ = up;
          return true;
        }
      return false;
    });
  }
  // A desktop point on the X screen, as xdotool's mousemove takes it.
  std::string At(int h, int v) const { return std::to_string(dx_ + h) + " " + std::to_string(dy_ + v); }
  bool Quit() {
    std::string said;
    return Run(VxoAe({"vCon", "aevt", "quit"}), &said) == 0 && console_->Wait(kWait) == 0;
  }

  // While a popup menu is held open: the highlighted row in the column h
  // (first and last rows; false when none shows yet).
  bool HotRow(int h, int* first, int* last) {
    Image shot;
    return WaitUntil(kWait, [&] {
      if (!Shoot(&shot)) return false;
      *first = *last = -1;
      for (int v = 0; v < shot.height; ++v)
        if (shot.At(h, v) == kMenuHot) {
          if (*first < 0) *first = v;
          *last = v;
        }
      return *first >= 0;
    });
  }
  // The left edges of the menus open on row v, left to right, once there
  // are at least n of them.
  std::vector<int> MenuLefts(int v, size_t n) {
    Image shot;
    std::vector<int> lefts;
    WaitUntil(kWait, [&] {
      if (!Shoot(&shot)) return false;
      lefts.clear();
      // A frame's left edge: a border column of at least nine rows with the
      // menu's inside (its paper or the highlight) to its right.
      auto edge = [&](int h) {
        for (int dv = -4; dv <= 4; ++dv)
          if (shot.At(h, v + dv) != kMenuFrame) return false;
        const uint32_t inside = shot.At(h + 1, v);
        return inside == kMenuPaper || inside == kMenuHot;
      };
      for (int h = 1; h + 1 < shot.width; ++h)
        if (edge(h) && (lefts.empty() || h > lefts.back() + 40)) lefts.push_back(h);
      return lefts.size() >= n;
    });
    return lefts;
  }

  std::string errFile_, snapshot_, trace_, control_;
  std::unique_ptr<Child> console_;
  int dx_ = 0, dy_ = 0, left_ = -1, top_ = -1;
};

// The number of instance records (the instance marker 'VXOi') the console
// wrote to the card, of the type signature sig when it is not empty.
size_t Instances(const std::string& trace, const std::string& sig = "") {
  size_t n = 0;
  const std::string marker = "56584f69 " + sig;
  for (size_t at = trace.find(marker); at != std::string::npos; at = trace.find(marker, at + 1)) ++n;
  return n;
}

TEST_F(StripRoadXvfbTest, AFaderDraggedOnScreenReachesTheCardsMixerAStepAtATime) {
  ASSERT_TRUE(StartConsole()) << Read(errFile_);
  ASSERT_TRUE(FindFirstStrip()) << Read(errFile_);
  const int left = left_, top = top_;

  // "M" of the first strip (button slot 1 of the fader sub-pane): unmuted,
  // the strip's crosspoints at unity and the centre: 0x3F3504F3 twice.
  Xdotool("mousemove " + At(left + 25, top + kFaderTop + 25) + " sleep 0.1 click 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    for (auto& p : Crosspoints(Read(trace_)))
      if (p.first == "3f3504f3" && p.second == "3f3504f3") return true;
    return false;
  })) << Read(errFile_);
  const size_t before = Crosspoints(Read(trace_)).size();

  // The fader's cap: the bright rows of the strip's column 24 in the fader.
  Image shot;
  ASSERT_TRUE(Shoot(&shot));
  int capTop = -1, capBottom = -1;
  for (int y = top + kFaderTop + kFaderWidgetTop; y < std::min(top + kFaderTop + 266, shot.height); ++y) {
    const uint32_t c = shot.At(left + 24, y);
    const int sum = int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF);
    if (sum > 600) {
      if (capTop < 0) capTop = y;
      capBottom = y;
    } else if (capTop >= 0 && y - capBottom > 3) {
      break;
    }
  }
  ASSERT_GE(capTop, 0) << "no fader cap found";
  const int x = left + 24, y = (capTop + capBottom) / 2;
  // Six steps down, each held until its packet is out: a busy console
  // would merge moves that come faster than it tracks them.
  Xdotool("mousemove " + At(x, y) + " sleep 0.1 mousedown 1");
  std::vector<std::pair<std::string, std::string>> packets;
  for (int i = 1; i <= 6; ++i) {
    Xdotool("mousemove " + At(x, y + 4 * i));
    EXPECT_TRUE(WaitUntil(kWait, [&] { return (packets = Crosspoints(Read(trace_))).size() >= before + size_t(i); }))
        << packets.size() - before << " packets after step " << i;
  }
  Xdotool("mouseup 1");
  // Every step's packet carries the same float for both crosspoints, each
  // lower than the last.
  float previous = 0.70710677f;
  for (size_t i = before; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].first, packets[i].second) << i;
    const uint32_t bits = uint32_t(std::stoul(packets[i].first, nullptr, 16));
    float f;
    std::memcpy(&f, &bits, 4);
    EXPECT_LT(f, previous) << i;
    previous = f;
  }
  EXPECT_TRUE(Quit()) << Read(errFile_);
}

// Items are 18 rows high, separators 8; a submenu opens with its first
// item on the row of the item that holds it.
TEST_F(StripRoadXvfbTest, SubmenusOfTheStripPopupsChooseASourceAndInsertAPlugInOnTheCard) {
  ASSERT_TRUE(StartConsole()) << Read(errFile_);
  ASSERT_TRUE(FindFirstStrip()) << Read(errFile_);
  const int left = left_, top = top_;
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Instances(Read(trace_), "") > 0; })) << "no mixer on the card";
  const size_t instances = Instances(Read(trace_));
  Image shot;
  auto region = [&](const Image& s, int h0, int v0, int h1, int v1) {
    std::vector<uint32_t> p;
    for (int v = v0; v < v1; ++v)
      for (int h = h0; h < h1; ++h) p.push_back(s.At(h, v));
    return p;
  };
  // The second strip's first slot, empty: the menu opens on "None".
  const int slotH = left + 50 + 25, slotV = top + kFirstSlotTop + 7;
  ASSERT_TRUE(Shoot(&shot));
  const std::vector<uint32_t> emptySlot = region(shot, left + 51, top + kFirstSlotTop, left + 98, top + kFirstSlotTop + 15);
  int hot = 0, hotEnd = 0;

  // Released on the separator under "None": nothing is chosen.
  Xdotool("mousemove " + At(slotH, slotV) + " sleep 0.2 mousedown 1");
  ASSERT_TRUE(HotRow(slotH, &hot, &hotEnd)) << "the slot's menu did not open";
  Xdotool("mousemove " + At(slotH + 10, hotEnd + 5) + " sleep 0.3 mouseup 1");

  // "Plugin" (item 3), its first category, that category's second type.
  Xdotool("sleep 0.5 mousemove " + At(slotH, slotV) + " sleep 0.2 mousedown 1");
  ASSERT_TRUE(HotRow(slotH, &hot, &hotEnd)) << "the slot's menu did not open again";
  const int plugin = hotEnd + 1 + 8 + 9;
  Xdotool("mousemove " + At(slotH + 10, plugin) + " sleep 0.3");
  std::vector<int> lefts = MenuLefts(plugin, 2);
  ASSERT_EQ(lefts.size(), 2u) << "\"Plugin\" opened no submenu";
  Xdotool("mousemove " + At(lefts[1] + 20, plugin) + " sleep 0.3");
  lefts = MenuLefts(plugin, 3);
  ASSERT_EQ(lefts.size(), 3u) << "the category opened no submenu";
  Xdotool("mousemove " + At(lefts[2] + 20, plugin) + " sleep 0.2 mousemove " + At(lefts[2] + 20, plugin + 18) +
          " sleep 0.3 mouseup 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Instances(Read(trace_)) > instances; })) << "no instance on the card";
  EXPECT_EQ(Instances(Read(trace_)), instances + 1) << "the separator chose something";
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shoot(&shot) &&
           region(shot, left + 51, top + kFirstSlotTop, left + 98, top + kFirstSlotTop + 15) != emptySlot;
  })) << "the slot shows nothing";

  // The first strip's source: its input popup opens on "[Mono] TRV-8/..."
  // with the box's inputs in its submenu; the third is "Analog 3", the
  // third strip's source.
  const int inputH = left + 25, inputV = top + kInputReadoutTop + 8;
  Xdotool("sleep 0.5 mousemove " + At(inputH, inputV) + " sleep 0.2 mousedown 1");
  ASSERT_TRUE(HotRow(inputH, &hot, &hotEnd)) << "the input menu did not open";
  const int row = (hot + hotEnd) / 2;
  lefts = MenuLefts(row, 2);
  ASSERT_EQ(lefts.size(), 2u) << "the group opened no submenu";
  Xdotool("mousemove " + At(lefts[1] + 20, row) + " sleep 0.2 mousemove " + At(lefts[1] + 20, row + 36) +
          " sleep 0.3 mouseup 1");
  auto readout = [&](int strip) {
    return region(shot, left + 50 * strip + 2, top + kInputReadoutTop + 1, left + 50 * strip + 47,
                  top + kInputReadoutTop + 16);
  };
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && readout(0) == readout(2); }))
      << "the first strip's input does not read \"Analog 3\"";
  EXPECT_TRUE(Quit()) << Read(errFile_);
}

// The strip meter shows the level the card's mixer reports for the
// strip's input; at 0 its peak hold stays until Command-D resets the
// meters.
TEST_F(StripRoadXvfbTest, AStripMeterFollowsTheCardAndResetAllClearsItsHold) {
  ASSERT_TRUE(StartConsole()) << Read(errFile_);
  ASSERT_TRUE(FindFirstStrip()) << Read(errFile_);
  const int left = left_, top = top_;
  Image shot;
  // The meter is the fader's column 37 to 45, from 20 rows below the
  // fader's top to just above its foot (where a reset hold rests); a lit
  // bar is green at its foot, a hold a red mark.
  auto count = [&](bool (*kind)(uint32_t)) {
    int n = 0;
    for (int v = top + kFaderTop + kFaderWidgetTop + 20; v < top + kFaderTop + kFaderWidgetTop + 200; ++v)
      for (int h = left + 37; h < left + 46; ++h) n += kind(shot.At(h, v)) ? 1 : 0;
    return n;
  };
  auto green = +[](uint32_t c) { return ((c >> 8) & 0xFF) > 150 && (c >> 16) < 120 && (c & 0xFF) < 120; };
  auto red = +[](uint32_t c) { return (c >> 16) > 180 && ((c >> 8) & 0xFF) < 120 && (c & 0xFF) < 120; };
  ASSERT_TRUE(Shoot(&shot));
  EXPECT_EQ(count(green), 0);
  ASSERT_TRUE(WaitUntil(kWait, [&] { return SimControl(control_, "set 1 cardmeter=mMix:8:0.5") == "ok"; }))
      << "no mixer instance on the card";
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && count(green) > 20; })) << "the meter does not move";
  EXPECT_EQ(SimControl(control_, "set 1 cardmeter=mMix:8:0"), "ok");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && count(green) == 0 && count(red) > 0; }))
      << "no hold after the level fell";
  Xdotool("key ctrl+d");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && count(red) == 0; })) << "the hold stays";

  // Keys reach the mixer window once a click has made it the active one:
  // 'a' selects every strip (the drag handles at the strips' feet turn the
  // selection's blue), Escape unselects them.
  auto selected = [&](int strip) { return shot.At(left + 50 * strip + 10, top + kDragTop + 4) == kSelection; };
  Xdotool("mousemove " + At(left + 200, top - 12) + " sleep 0.2 click 1 sleep 0.5 key a");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && selected(0) && selected(3); })) << "'a' selected nothing";
  Xdotool("key Escape");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && !selected(0) && !selected(3); }))
      << "Escape kept the selection";

  // The first strip dragged by its handle to place 3, then back, a few
  // pixels a step: every place shows its strip again as before the drags,
  // not the row's ground (the first one now selected).
  auto drag = [&](int from, int to) {
    std::string steps = "mousemove " + At(left + 50 * from + 25, top + kDragTop + 8) + " sleep 0.3 mousedown 1";
    for (int i = 1; i <= 8; ++i)
      steps += " mousemove " + At(left + 50 * from + 25 + (to - from) * 50 * i / 8, top + kDragTop + 8) + " sleep 0.05";
    Xdotool(steps + " sleep 0.3 mouseup 1 sleep 0.3");
  };
  auto place = [&](const Image& s, int k) {
    std::vector<uint32_t> p;
    for (int v = top + 20; v < top + kDragTop; ++v)
      for (int h = left + 50 * k + 1; h < left + 50 * k + 48; ++h) p.push_back(s.At(h, v));
    return p;
  };
  ASSERT_TRUE(Shoot(&shot));
  const Image before = shot;
  drag(0, 2);
  drag(2, 0);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && selected(0); })) << "the strip did not come back";
  for (int k = 1; k < 4; ++k) EXPECT_TRUE(place(shot, k) == place(before, k)) << "place " << k + 1 << " changed";
  int drawn = 0;  // an undrawn place is the row's ground alone
  for (uint32_t p : place(shot, 0)) drawn += p != 0xA0A0A0u;
  EXPECT_GT(drawn, 10000) << "the first place is not drawn";
  EXPECT_TRUE(Quit()) << Read(errFile_);
}

// An insert slot's windows: "Graph" opens the macro editor (its title on
// the desktop), M there opens the save sheet, Escape closes it; "I/O" in
// the next strip's slot opens the hardware insert window. Menu rows as
// above: "Graph" is the sixth item, "I/O" the seventh. A graph preset
// saved in the macro window by "Save As…" of its preset popup is named by
// its readout; the console window's graph page, made at start-up, lists
// it, as both share the graph presets' library, and its readout names it
// once chosen there.
TEST_F(StripRoadXvfbTest, GraphAndIOChosenInAnInsertSlotOpenTheirWindows) {
  // The preset's name for the Save As dialog; then the save sheet's
  // answer, a command it does not know, leaves it open.
  ASSERT_TRUE(StartConsole("text Spy Graph\ncommand noop\n")) << Read(errFile_);
  ASSERT_TRUE(FindFirstStrip()) << Read(errFile_);
  const int left = left_, top = top_;
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Instances(Read(trace_), "") > 0; })) << "no mixer on the card";
  Image shot;
  int hot = 0, hotEnd = 0, x = 0, y = 0;
  auto choose = [&](int slotH, int below) {
    const int slotV = top + kFirstSlotTop + 7;
    Xdotool("sleep 0.5 mousemove " + At(slotH, slotV) + " sleep 0.2 mousedown 1");
    if (!HotRow(slotH, &hot, &hotEnd)) return false;
    const int plugin = hotEnd + 1 + 8 + 9;
    Xdotool("mousemove " + At(slotH + 10, plugin + below) + " sleep 0.3 mouseup 1");
    return true;
  };
  auto shows = [&](const std::string& text, Style face) {
    return WaitUntil(kWait, [&] { return Shoot(&shot) && Find(shot, 0, 0, shot.width, shot.height, text, &x, &y, false, face); });
  };

  ASSERT_TRUE(choose(left + 25, 3 * 18)) << "the slot's menu did not open";
  ASSERT_TRUE(shows("Analog 1: Insert 1", bold)) << "no macro window";
  const int titleX = x, titleY = y;

  ASSERT_TRUE(choose(left + 50 + 25, 4 * 18)) << "the next slot's menu did not open";
  // Its title ("I/O: " and the slot's name), bold as the active window's.
  EXPECT_TRUE(shows("Analog 2: Insert 1", bold)) << "no I/O window";

  // The preset popup's readout (in the header bar's small font) as its
  // text's ink, cut to what it covers, left of the popup's arrow; found
  // again elsewhere by that ink.
  struct ReadoutInk {
    int width = 0, height = 0;
    std::vector<bool> mask;
    bool operator==(const ReadoutInk& o) const { return width == o.width && height == o.height && mask == o.mask; }
  };
  auto readout = [&](int h, int v) {
    ReadoutInk ink;
    int l = h + 60, t = v + 8, r = h - 60, b = v - 8;
    for (int row = v - 8; row < v + 8; ++row)
      for (int col = h - 60; col < h + 60; ++col)
        if (vxo::test::Ink(shot.At(col, row)))
          l = std::min(l, col), r = std::max(r, col), t = std::min(t, row), b = std::max(b, row);
    if (r < l) return ink;
    ink.width = r - l + 1, ink.height = b - t + 1;
    for (int row = t; row <= b; ++row)
      for (int col = l; col <= r; ++col) ink.mask.push_back(vxo::test::Ink(shot.At(col, row)));
    return ink;
  };
  auto locate = [&](const ReadoutInk& ink, int* h, int* v) {
    for (int row = 0; row + ink.height <= shot.height; ++row)
      for (int col = 0; col + ink.width <= shot.width; ++col) {
        bool same = true;
        for (int dy = 0; dy < ink.height && same; ++dy)
          for (int dx = 0; dx < ink.width && same; ++dx)
            same = vxo::test::Ink(shot.At(col + dx, row + dy)) == ink.mask[size_t(dy * ink.width + dx)];
        if (same) {
          *h = col + ink.width / 2, *v = row + ink.height / 2;
          return true;
        }
      }
    return false;
  };
  // The macro window's preset popup held down on its readout ("Factory
  // Default", right of the title's start and below it), "Save As…" chosen
  // from its menu where it shows; the name comes from the scripted answer.
  int rx = titleX + 124, ry = titleY + 28, ix = 0, iy = 0;
  const ReadoutInk factory = readout(rx, ry);
  ASSERT_GT(factory.width, 40) << "no preset readout in the macro window";
  auto chooseItem = [&](int h, int v, const std::string& item, int* atX = nullptr, int* atY = nullptr) {
    Xdotool("mousemove " + At(h, v) + " sleep 0.3 mousedown 1");
    const bool found = WaitUntil(kWait, [&] {
      return Shoot(&shot) && Find(shot, h - 100, v - 400, h + 300, v + 300, item, &ix, &iy);
    });
    if (atX != nullptr) *atX = ix, *atY = iy;
    return found;
  };
  ASSERT_TRUE(chooseItem(rx, ry, "Save As")) << "no \"Save As\" in the preset popup";
  Xdotool("mousemove " + At(ix + 10, iy + 7) + " sleep 0.4 mouseup 1");
  ASSERT_TRUE(WaitForLog(errFile_, "Select name and category for new setting")) << Read(errFile_);
  ReadoutInk saved;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    if (!Shoot(&shot)) return false;
    saved = readout(rx, ry);
    return saved.width > 20 && !(saved == factory);
  })) << "the macro window's readout does not name the preset saved";
  // The dialog gone, the macro window has the keyboard again (no widget of
  // it held the keyboard): M opens the save sheet.
  Xdotool("sleep 0.3 key m");
  EXPECT_TRUE(shows("Lock the macro with a password", normal)) << "M after the dialog opens no save sheet";
  Xdotool("key Escape");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shoot(&shot) && !Find(shot, 0, 0, shot.width, shot.height, "Lock the macro with a password");
  })) << "the sheet stays";

  // The graph page (Command-2 in the console window brought forward): its
  // readout, found by the ink of "Factory Default" (the only one left), and
  // its popup's category under that item ("Default", made by the save)
  // holds "Spy Graph", which the readout then names as the macro window
  // does.
  BringConsoleForward(errFile_);
  Xdotool("key ctrl+2");
  int pageX = 0, pageY = 0;
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && locate(factory, &pageX, &pageY); }))
      << "no preset readout on the graph page";
  int fx = 0, fy = 0;
  ASSERT_TRUE(chooseItem(pageX, pageY, "Factory Default", &fx, &fy)) << "the page's preset menu did not open";
  // The category's row under "Factory Default" (items 18 rows apart),
  // its submenu opened on it.
  ix = fx, iy = fy + 18;
  Xdotool("mousemove " + At(ix + 20, iy + 7) + " sleep 0.8");
  int gx = 0, gy = 0;
  const bool listed = WaitUntil(kWait, [&] {
    return Shoot(&shot) && Find(shot, ix + 40, iy - 40, ix + 500, iy + 60, "Spy Graph", &gx, &gy);
  });
  if (listed)
    Xdotool("mousemove " + At(gx - 10, iy + 7) + " sleep 0.3 mousemove " + At(gx + 10, gy + 7) + " sleep 0.4 mouseup 1");
  else
    Xdotool("mouseup 1 sleep 0.2 key Escape");
  ASSERT_TRUE(listed) << "the page does not list the preset the macro window saved";
  // The readout in the macro window's ink, where "Factory Default" stood.
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot(&shot) && readout(pageX, pageY) == saved; }))
      << "the page's readout does not name the preset chosen";
  EXPECT_EQ(Read(errFile_).find("block must be non-NULL"), std::string::npos) << Read(errFile_);
  EXPECT_TRUE(Quit()) << Read(errFile_);
}

}  // namespace
