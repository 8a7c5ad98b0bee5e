// Plug-in UIs on a mixer strip's insert slots in the running console on
// Xvfb, on a TRV-8 with the DSP card, at its second start (the everyday
// one): a type chosen through the slot's "Plugin" submenu and its
// category, Shift-click on the slot opens the insert's own window, and what
// the user does there reaches the card as a parameter command (block
// writes to the card's command block, each started by FCP code 38) on
// VXO_SIM_TRACE. The compressor's hand-laid UI takes a threshold typed
// into its readout; the volume's generic UI a knob dragged by the mouse;
// a hardware I/O insert's send menu shows an output's help tag at a rest.
// Then every hand-laid UI of the built-in types, mono and stereo, in the
// inspector and in its own window, read from the snapshots: its size, its
// distinctive labels, "Graphs" narrowing and widening it, and the width
// it reports when it is shown again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
using vxo::test::Find;
using vxo::test::Image;
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());
// Room for the tallest and the widest UI where the windows open, centred.
constexpr int kWidth = 1600, kHeight = 1300;
// The first strip's first insert slot on the desktop, its menu's "Plugin"
// row (the menu opens with "None" on the slot), slots 14 and strips 50
// apart.
constexpr int kSlotH = 25, kSlotV = 245, kSlotHeight = 14, kStripWidth = 50, kPluginRow = 271, kCategoriesLeft = 142;
// Rows of the categories for the first slot.
constexpr int kEQRow = 271, kDynamicsRow = 289, kBlocksRow = 451;
constexpr uint32_t kMenuHot = 0x3B6FD6;

// The hand-laid UIs, as their item lists lay them out: a name for their
// snapshots (kept in the test's home), the UI's width with its graphs shown and hidden
// and its height, whether its window has the sidechain row (20 more above
// the UI), where only it is black (a graph's plot or a readout, down and
// right of its top-left), where the label under its output meters starts
// ("•mono•" over 40 columns in the list of one output, "L" and "R" within
// the first 24 in that of two), and whether its reported width follows
// "Graphs".
struct Custom {
  const char* name;
  // The category, the type's item in it on a strip of one and of two
  // channels (which offers the types of both).
  int category, monoItem, stereoItem, wide, narrow, height;
  bool sidechain;
  int dark[2], meterLabel[2];
  bool follows;
};
const Custom kLimit{"VXOLimit", kDynamicsRow, 1, 3, 570, 400, 230, true, {45, 455}, {188, 188}, false};
const Custom kComp{"VXOComp", kDynamicsRow, 2, 5, 570, 400, 230, true, {80, 118}, {188, 292}, false};
const Custom kEq6{"VXOEq 6 Band", kEQRow, 1, 3, 852, 482, 302, false, {80, 677}, {222, 382}, true};
const Custom kEq12{"VXOEq 12 Band", kEQRow, 2, 5, 852, 482, 564, false, {306, 66}, {222, 382}, true};
const Custom kStrip{"VXOStrip", kEQRow, 0, 1, 996, 636, 532, true, {60, 686}, {442, 566}, true};
// The partner firm's equaliser has no type of two channels.
const Custom kBrisa{"BrisaEQ 6 Band", kEQRow, 3, -1, 912, 542, 458, false, {242, 76}, {222, 442}, true};
// The transient controller's three layouts (its backgrounds' sizes).
constexpr int kTransientMin[2] = {350, 215}, kTransientWin[2] = {670, 215}, kTransientAll[2] = {670, 360};

// The trace's block writes of the card's parameter commands, oldest
// first: each its block number, then the block's words.
std::vector<std::vector<std::string>> ParameterCommands(const std::string& trace) {
  std::vector<std::vector<std::string>> commands;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 3, "WB ") != 0) continue;
    std::istringstream words(line);
    std::string op, box, address, count, w;
    words >> op >> box >> address >> count;
    std::vector<std::string> quadlets;
    while (words >> w) quadlets.push_back(w);
    // A parameter command: its length, command 3, then the instance's
    // command and instance addresses and the parameter block.
    if (quadlets.size() > 5 && quadlets[1] == "00000003" && address.find(":00028000") != std::string::npos)
      commands.push_back(std::vector<std::string>(quadlets.begin() + 4, quadlets.end()));
  }
  return commands;
}

size_t Doorbells(const std::string& trace) {
  size_t n = 0;
  const std::string frame = "e00ac4a2 00000026";
  for (size_t at = trace.find(frame); at != std::string::npos; at = trace.find(frame, at + 1)) ++n;
  return n;
}

class PlugInUIRoadsXvfbTest : public XvfbConsoleFixture {
 protected:
  PlugInUIRoadsXvfbTest() : XvfbConsoleFixture("xvfb-plugui", kWidth, kHeight) {}

  // answers: the VXO_ANSWERS of this start, when not empty.
  void Launch(const std::string& run, const std::string& answers = "") {
    errFile_ = home_ + "/console" + run + ".err";
    snapshot_ = home_ + "/shot.png";
    trace_ = home_ + "/trace.txt";
    control_ = home_ + "/run/sim.sock";
    Env env = ProgramEnv();
    env.push_back({"VXO_LOG_LEVEL", "3"});
    env.push_back({"VXO_LOG_STDERR", "1"});
    env.push_back({"VXO_SNAPSHOT", snapshot_});
    env.push_back({"VXO_SIM_BOXES", "TRV-8:1:card=1"});
    env.push_back({"VXO_SIM_TRACE", trace_});
    env.push_back({"VXO_SIM_CONTROL", control_});
    if (!answers.empty()) {
      std::ofstream(home_ + "/answers.txt") << answers;
      env.push_back({"VXO_ANSWERS", home_ + "/answers.txt"});
    }
    console_ = std::make_unique<Child>(std::vector<std::string>{BinDir() + "/vxoconsole"}, env,
                                       home_ + "/console" + run + ".out", errFile_);
    ASSERT_TRUE(WaitForLog(errFile_, "step 37")) << Read(errFile_);
    ASSERT_TRUE(DesktopOrigin(dx_, dy_));
  }
  void Quit() {
    std::string out;
    EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &out), 0);
    EXPECT_EQ(console_->Wait(kWait), 0) << Read(errFile_);
    console_.reset();
  }
  bool Shoot() { return XvfbConsoleFixture::Shoot(console_->Pid(), snapshot_, &shot_); }
  std::string At(int h, int v) const { return std::to_string(dx_ + h) + " " + std::to_string(dy_ + v); }
  // Where the text shows on the desktop below the menu bar, within columns
  // left to right.
  bool Shows(const std::string& text, int* x, int* y, Style face = normal, int left = 0, int right = kWidth) {
    return WaitUntil(kWait, [&] { return Shoot() && Find(shot_, left, 22, right, shot_.height, text, x, y, true, face); });
  }

  // The slot's menu held open, "Plugin", the category, the type, at their
  // rows on the desktop: each submenu opens with its first item on the row
  // of the item that holds it, 145 right of that menu's left; the type is
  // found there by its name (the lists that do not fit below move up, as
  // "Building Blocks" does).
  // The type by its name, or the item'th of the submenu (from 0) when the
  // name is empty: the type lists' own text is not always drawn on whole
  // pixels.
  void Choose(int strip, int categoryRow, const std::string& type, int slot = 1, int item = -1,
              const std::string& category = "") {
    const int h = kSlotH + kStripWidth * strip, categories = kCategoriesLeft + kStripWidth * strip;
    const int down = kSlotHeight * (slot - 1), v = kSlotV + down, plugin = kPluginRow + down;
    categoryRow += down;
    Xdotool("mousemove " + At(h, v) + " sleep 0.2 mousedown 1");
    ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot() && shot_.At(h + 40, v) == kMenuHot; }))
        << "the slot's menu did not open";
    if (!category.empty()) {
      // The category's row, found by its name once "Plugin" shows its list.
      Xdotool("mousemove " + At(h + 15, plugin) + " sleep 0.4 mousemove " + At(h + 16, plugin + 1) + " sleep 0.6");
      int x = -1, y = -1;
      ASSERT_TRUE(Shows(category, &x, &y, normal, categories, categories + 145)) << "no category \"" << category << "\"";
      categoryRow = y + 5;
    }
    // Along each row into the next menu first, then down: a diagonal would
    // cross the items between.
    Xdotool("mousemove " + At(h + 15, plugin) + " sleep 0.4 mousemove " + At(h + 16, plugin + 1) +
            " sleep 0.6 mousemove " + At(categories + 30, plugin) + " sleep 0.3 mousemove " +
            At(categories + 30, categoryRow) + " sleep 0.4 mousemove " + At(categories + 31, categoryRow + 1) +
            " sleep 0.6 mousemove " + At(categories + 145 + 40, categoryRow));
    int x = -1, y = categoryRow + 18 * item - 8;
    if (item < 0) {
      ASSERT_TRUE(Shows(type, &x, &y, normal, categories + 145, categories + 145 + 400))
          << "no \"" << type << "\" in the submenu";
    }
    Xdotool("sleep 0.3 mousemove " + At(categories + 145 + 40, y + 8) + " sleep 0.4 mouseup 1");
  }
  // "I/O" in the strip's first slot menu, four rows below "Plugin".
  void ChooseIO(int strip) {
    const int h = kSlotH + kStripWidth * strip;
    Xdotool("mousemove " + At(h, kSlotV) + " sleep 0.2 mousedown 1");
    ASSERT_TRUE(WaitUntil(kWait, [&] { return Shoot() && shot_.At(h + 40, kSlotV) == kMenuHot; }))
        << "the slot's menu did not open";
    Xdotool("mousemove " + At(h + 15, kPluginRow + 4 * 18) + " sleep 0.4 mouseup 1");
  }
  // Shift-click on the strip's slot: its window, found by its title's
  // insert name (bold in the front window's title bar).
  void OpenWindow(int strip, const std::string& title, int* x, int* y, int slot = 1) {
    Xdotool("sleep 0.5 mousemove " + At(kSlotH + kStripWidth * strip, kSlotV + kSlotHeight * (slot - 1)) +
            " sleep 0.2 keydown shift click 1 keyup shift");
    ASSERT_TRUE(Shows(title, x, y, bold)) << "no plug-in window \"" << title << "\"\n" << Read(errFile_);
  }

  // A window's content (below its title bar, inside its frame) on the last
  // snapshot, from its title's text at (x, y): the run of the title bar's
  // colour along the text's row, then down the frame's left edge.
  struct Frame {
    int left = -1, top = -1, width = 0, height = 0;
  };
  Frame FrameAt(int x, int y) const {
    Frame f;
    // Along the title bar's first row: the close box lies below it.
    const uint32_t bar = shot_.At(x, y + 1), border = 0x404040;
    int row = y + 1;
    while (row > 0 && shot_.At(x, row - 1) == bar) --row;
    int l = x, r = x, t = row, b = row;
    while (l > 0 && shot_.At(l - 1, row) == bar) --l;
    while (r + 1 < shot_.width && shot_.At(r + 1, row) == bar) ++r;
    while (t + 1 < shot_.height && shot_.At(l, t + 1) == bar) ++t;
    for (b = t + 1; b + 1 < shot_.height && l > 0 && shot_.At(l - 1, b + 1) == border;) ++b;
    f.left = l;
    f.top = t + 2;  // below the title bar's line
    f.width = r - l + 1;
    f.height = b - f.top;
    return f;
  }
  // The window of that title, as soon as its content is the width and
  // height asked (-1: any); the frame it last had when it never is.
  Frame WindowOf(const std::string& title, int width = -1, int height = -1) {
    Frame f;
    WaitUntil(kWait, [&] {
      int x = -1, y = -1;
      if (!Shoot() || !Find(shot_, 0, 22, shot_.width, shot_.height, title, &x, &y, true, bold)) return false;
      f = FrameAt(x, y);
      return (width < 0 || f.width == width) && (height < 0 || f.height == height);
    });
    return f;
  }
  // Whether the 3 x 3 pixels at (down, right) of the UI's top-left are black.
  bool Dark(int left, int top, const int at[2]) const {
    for (int v = 0; v < 3; ++v)
      for (int h = 0; h < 3; ++h)
        if (shot_.At(left + at[1] + h, top + at[0] + v) != 0) return false;
    return true;
  }
  // Ink of the label under the output meters beyond its first 32 columns.
  bool SaysMono(int left, int top, const int at[2]) const {
    for (int v = at[0] + 2; v < at[0] + 10; ++v)
      for (int h = at[1] + 33; h < at[1] + 40; ++h)
        if (vxo::test::Ink(shot_.At(left + h, top + v))) return true;
    return false;
  }
  // The rows of the transient controller's output meters, from their top
  // edges' shade along its column 100 (the next meter's body covers the
  // bottom of the one above).
  std::vector<int> MeterTops(const Frame& f) const {
    std::vector<int> tops;
    for (int v = 186; v < 206; ++v) {
      const uint32_t p = shot_.At(f.left + 100, f.top + 20 + v);
      const int sum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
      if (sum > 140 && sum < 250) tops.push_back(v);
    }
    return tops;
  }
  void Click(int h, int v) { Xdotool("mousemove " + At(h, v) + " sleep 0.3 click 1"); }
  // The UI's top in the frame: the window's content ends with it.
  static int UITop(const Frame& f, int height) { return f.top + f.height - height; }
  // The hand-laid UI in the window of that title: its size with the graphs
  // shown, its own black, "•mono•" under the output meters only in the
  // list of one output. Closed: "Graphs" clicked, it narrows to its fader edge;
  // reopened: clicked again, it widens back.
  Frame CheckUI(const std::string& title, const Custom& c, bool stereo, bool closed, bool reopened,
                const std::string& name) {
    Frame f = WindowOf(title, c.wide);
    EXPECT_EQ(f.width, c.wide) << name << " in \"" << title << "\"";
    EXPECT_EQ(f.height, c.height + (c.sidechain ? 40 : 20)) << name;
    const int top = UITop(f, c.height);
    EXPECT_TRUE(Dark(f.left, top, c.dark)) << name << ": not its own";
    EXPECT_EQ(SaysMono(f.left, top, c.meterLabel), !stereo)
        << name << (stereo ? ": the list of one output" : ": the list of two");
    Keep(name);
    if (!closed) return f;
    Click(f.left + 40, top + 13);
    EXPECT_EQ(WindowOf(title, c.narrow).width, c.narrow) << name << ": \"Graphs\" did not narrow it";
    Keep(name + "-narrow");
    if (!reopened) return f;
    Click(f.left + 40, top + 13);
    EXPECT_EQ(WindowOf(title, c.wide).width, c.wide) << name << ": \"Graphs\" did not widen it again";
    return f;
  }
  // The close box of a window, left in its title bar.
  void Close(const Frame& f) { Click(f.left + 12, f.top - 12); }
  // The last snapshot, kept under that name for whoever looks at a run.
  void Keep(const std::string& name) const {
    // Only for looking at a run: a snapshot being rewritten just then is no failure.
    std::error_code ignored;
    std::filesystem::copy_file(snapshot_, home_ + "/" + name + ".png",
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }

  // The partner equaliser's window: band 1 (a parametric band, its gain
  // live, its pass and stop band knobs dead) made a high pass through its
  // type popup. At once, without the window being reopened, its gain's
  // and Q's readouts turn grey, the pass and stop band readouts take the
  // band's colour.
  void BrisaBandTypeShowsAtOnce(const Frame& f) {
    const int top = UITop(f, kBrisa.height), left = f.left;
    // The readouts of band 1's knobs (the item list's gain, Q, pass band
    // and stop band rows, 65 apart from 30 down, their boxes below the
    // names): the band's colour in each, never in a dead knob's.
    auto coloured = [&](int row) {
      int n = 0;
      for (int v = top + 30 + 65 * row + 13; v < top + 30 + 65 * row + 23; ++v)
        for (int h = left + 12; h < left + 65; ++h) {
          const uint32_t c = shot_.At(h, v);
          const int r = int(c >> 16), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
          n += std::max({r, g, b}) - std::min({r, g, b}) > 100;
        }
      return n;
    };
    enum { kGain = 0, kQ = 2, kPass = 3, kStop = 4 };
    ASSERT_TRUE(Shoot());
    EXPECT_GT(coloured(kGain), 0) << "a parametric band's gain is live";
    EXPECT_EQ(coloured(kPass) + coloured(kStop), 0) << "a parametric band has no pass or stop band";
    Keep("BrisaEQ-parametric");
    // "Hipass" in the type popup's menu, found by its name (the menu
    // moves up where it does not fit below).
    Xdotool("mousemove " + At(left + 39, top + 414) + " sleep 0.3 mousedown 1");
    int x = -1, y = -1;
    ASSERT_TRUE(Shows("Hipass", &x, &y, normal, left, left + 400)) << "no \"Hipass\" in the type popup";
    Xdotool("sleep 0.3 mousemove " + std::to_string(dx_ + x + 10) + " " + std::to_string(dy_ + y + 5) +
            " sleep 0.4 mouseup 1");
    EXPECT_TRUE(WaitUntil(kWait, [&] {
      return Shoot() && coloured(kGain) == 0 && coloured(kPass) > 0 && coloured(kStop) > 0 && coloured(kQ) == 0;
    })) << "the high pass band is drawn as it was: coloured readout pixels of gain " << coloured(kGain) << ", Q "
        << coloured(kQ) << ", pass band " << coloured(kPass) << ", stop band " << coloured(kStop);
    Keep("BrisaEQ-hipass");
  }

  // The console started twice, the mixer window in front.
  // answers: those of the second start after the factory state's alert,
  // which they answer "Use Console" too.
  void StartTwice(const std::string& answers = "") {
    ASSERT_NO_FATAL_FAILURE(Launch("1"));
    // Quit once the card holds the mixer instance (the instance marker
    // 'VXOi'): the console's stored state is then the box's whole set-up.
    ASSERT_TRUE(WaitUntil(kWait, [&] { return Read(trace_).find("56584f69 ") != std::string::npos; }))
        << "no mixer on the card";
    Quit();
    // The second start, the everyday one: the new emulated box is in its
    // factory state, and "Use Console" (the alert's cancel, Escape) keeps
    // the console's.
    ASSERT_NO_FATAL_FAILURE(Launch("2", answers.empty() ? "" : "cancel\n" + answers));
    ASSERT_TRUE(WaitForLog(errFile_, "App-modal window opened: TRV-8/000001 is in the Factory Default state"))
        << Read(errFile_);
    Xdotool("sleep 3 key Escape sleep 1");
    // The console window comes up in front: the mixer window's title bar
    // (at the desktop's top, left of the console window) brings that forward.
    Xdotool("mousemove " + At(300, 32) + " sleep 0.2 click 1 sleep 0.5");
    int mx = -1, my = -1;
    ASSERT_TRUE(Shows("Mixer", &mx, &my, bold)) << "the mixer window stays behind";
  }

  std::string errFile_, snapshot_, trace_, control_;
  std::unique_ptr<Child> console_;
  Image shot_;
  int dx_ = 0, dy_ = 0;
};

TEST_F(PlugInUIRoadsXvfbTest, InsertWindowsOnTheStripSendWhatTheUserSetsToTheCard) {
  ASSERT_NO_FATAL_FAILURE(StartTwice("text Tight\n"));

  // The compressor: -20 dB typed into Thresh at its default ratio 2 puts
  // threshold 0.1, its inverse 10 and the automatic makeup 10^(20/2/20)
  // into block 0's words 3, 4 and 6. The inspector, shown first, holds
  // the compressor too, its presets read before any is saved.
  Xdotool("key ctrl+shift+i");
  int wx = -1, wy = -1;
  ASSERT_NO_FATAL_FAILURE(Choose(0, kDynamicsRow, "", 1, kComp.monoItem));
  ASSERT_TRUE(Shows("Analog 1: Insert 1: Plug-in Inspector", &wx, &wy, bold)) << "no inspector\n" << Read(errFile_);
  ASSERT_NO_FATAL_FAILURE(OpenWindow(0, "Analog 1: Insert 1", &wx, &wy));
  const size_t commands = ParameterCommands(Read(trace_)).size(), bells = Doorbells(Read(trace_));
  // Thresh's readout, the first knob's, 66 down the UI.
  const Frame comp = WindowOf("Analog 1: Insert 1", kComp.wide);
  Xdotool("mousemove " + At(comp.left + 35, UITop(comp, kComp.height) + 82) +
          " sleep 0.3 click 1 sleep 0.5 key ctrl+a type -- -20");
  Xdotool("key Return");
  auto sent = [&](size_t from, auto&& match) {
    return WaitUntil(kWait, [&] {
      const auto all = ParameterCommands(Read(trace_));
      for (size_t i = from; i < all.size(); ++i)
        if (match(all[i])) return true;
      return false;
    });
  };
  EXPECT_TRUE(sent(commands, [](const std::vector<std::string>& w) {
    return w.size() > 7 && w[0] == "00000000" && w[4] == "3dcccccd" && w[5] == "41200000" && w[7] == "404a62c2";
  })) << "the typed threshold did not reach the card\n"
      << Read(errFile_);
  EXPECT_GT(Doorbells(Read(trace_)), bells) << "no command was started";

  // "Save As…" from the window's preset popup (the name typed by the
  // scripted answer): its readout turns from "Factory Default" (in
  // italics) to the setting saved.
  auto presetReadout = [&](const Frame& f = Frame()) {
    const Frame& w = f.width > 0 ? f : comp;
    std::vector<uint32_t> p;
    for (int v = w.top + 2; v < w.top + 18; ++v)
      for (int h = w.left + 10; h < w.left + 150; ++h) p.push_back(shot_.At(h, v));
    return p;
  };
  ASSERT_TRUE(Shoot());
  const std::vector<uint32_t> factory = presetReadout();
  Xdotool("mousemove " + At(comp.left + 80, comp.top + 10) + " sleep 0.3 mousedown 1");
  int sx = -1, sy = -1;
  ASSERT_TRUE(Shows("Save As", &sx, &sy, normal, comp.left, comp.left + 400)) << "no \"Save As\" in the preset popup";
  Xdotool("sleep 0.3 mousemove " + std::to_string(dx_ + sx + 10) + " " + std::to_string(dy_ + sy + 5) +
          " sleep 0.4 mouseup 1");
  ASSERT_TRUE(WaitForLog(errFile_, "Select name and category for new setting")) << Read(errFile_);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && presetReadout() != factory; }))
      << "the readout still says \"Factory Default\"";
  const std::vector<uint32_t> saved = presetReadout();
  Keep("saved-as");
  // A parameter changed after: the inspector compares with the preset
  // saved in the other window, as both share the compressor's library, and
  // its readout names it (in italics: the setting differs now).
  Xdotool("mousemove " + At(comp.left + 35, UITop(comp, kComp.height) + 82) +
          " sleep 0.3 click 1 sleep 0.5 key ctrl+a type -- -30");
  Xdotool("key Return");
  EXPECT_TRUE(sent(commands, [](const std::vector<std::string>& w) {
    if (w.size() <= 7 || w[0] != "00000000") return false;
    const uint32_t bits = uint32_t(std::stoul(w[4], nullptr, 16));
    float threshold;
    std::memcpy(&threshold, &bits, 4);
    return std::fabs(threshold - 0.0316f) < 0.0005f;  // -30 dB
  })) << "the second threshold did not reach the card\n"
      << Read(errFile_);
  std::vector<uint32_t> changed;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    const std::vector<uint32_t> before = changed;
    return Shoot() && (changed = presetReadout()) != saved && changed == before;
  })) << "the readout does not show the setting changed";
  Close(comp);
  const Frame inspector = WindowOf("Analog 1: Insert 1: Plug-in Inspector");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && presetReadout(inspector) == changed; }))
      << "the inspector does not name the preset saved";
  Keep("inspector-after-save");
  EXPECT_EQ(Read(errFile_).find("ASSERT: [VXOPlugInParameterHandler::CompareBlock]"), std::string::npos)
      << Read(errFile_);

  // The volume on the next strip, its generic UI: the Volume knob dragged
  // up by the mouse raises the gain word (word 1) of its packets above
  // unity; the glide word stays.
  ASSERT_NO_FATAL_FAILURE(Choose(1, kBlocksRow, "VXO Volume Control (1/Linear)"));
  ASSERT_NO_FATAL_FAILURE(OpenWindow(1, "Analog 2: Insert 1", &wx, &wy));
  const size_t before = ParameterCommands(Read(trace_)).size();
  const int kh = wx + 43, kv = wy + 95;
  // The knob's readout above it, as the snapshot shows it.
  auto readout = [&] {
    std::vector<uint32_t> p;
    for (int v = wy + 61; v < wy + 72; ++v)
      for (int h = wx + 22; h < wx + 62; ++h) p.push_back(shot_.At(h, v));
    return p;
  };
  const std::vector<uint32_t> unity = readout();
  Xdotool("mousemove " + At(kh, kv) + " sleep 0.3 mousedown 1 sleep 0.3 mousemove " + At(kh, kv - 6) +
          " sleep 0.3 mousemove " + At(kh, kv - 20) + " sleep 0.3 mouseup 1");
  EXPECT_TRUE(sent(before, [](const std::vector<std::string>& w) {
    if (w.size() != 4 || w[0] != "00000000" || w[3] != "3a83126f") return false;
    const uint32_t bits = uint32_t(std::stoul(w[2], nullptr, 16));
    float gain;
    std::memcpy(&gain, &bits, 4);
    return gain > 1.0f;
  })) << "the dragged volume did not reach the card\n"
      << Read(errFile_);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shoot() && readout() != unity; })) << "the readout did not follow";
  Close(WindowOf("Analog 2: Insert 1"));

  // The reverb's generic UI, a grid of knobs 44 wide and 5 apart: each
  // name stays in its cell ("Room Size", "Reverb dB" would run into their
  // neighbours) and each readout in its box (the cutoff's "12000.0" would
  // be cut at both ends).
  ASSERT_NO_FATAL_FAILURE(Choose(2, -1, "", 1, 0, "Reverb"));
  ASSERT_NO_FATAL_FAILURE(OpenWindow(2, "Analog 3: Insert 1", &wx, &wy));
  const Frame reverb = WindowOf("Analog 3: Insert 1");
  Keep("Cavernix");
  // The readout boxes: black inside their bevel, 37 wide, on their first
  // inner row; each knob's cell begins 3 left of it.
  std::vector<std::pair<int, int>> boxes;
  for (int v = reverb.top; v < reverb.top + reverb.height; ++v)
    for (int h = reverb.left; h + 37 < reverb.left + reverb.width; ++h) {
      int run = 0;
      while (run < 40 && shot_.At(h + run, v) == 0) ++run;
      if (run == 37 && shot_.At(h - 1, v) != 0 && shot_.At(h, v - 1) != 0 && shot_.At(h + 18, v - 1) != 0)
        boxes.push_back({h, v});
      if (run > 0) h += run;
    }
  ASSERT_GE(boxes.size(), 6u) << "not the reverb's knob grid";
  std::printf("reverb readouts: %zu\n", boxes.size());
  for (const auto& [h, v] : boxes) {
    // The name's rows, 11 above the box: no ink in the gaps to the
    // neighbouring cells (the cell spans 3 left of the box to 41 right).
    int spilt = 0, cut = 0;
    for (int row = v - 12; row < v - 1; ++row)
      for (int gap : {h - 7, h - 6, h - 5, h + 42, h + 43, h + 44})
        spilt += vxo::test::Ink(shot_.At(gap, row));
    // The readout's text keeps clear of the box's inner edges.
    for (int row = v + 1; row < v + 8; ++row) cut += shot_.At(h, row) != 0 || shot_.At(h + 36, row) != 0;
    EXPECT_EQ(spilt, 0) << "a name runs over its cell at (" << h - reverb.left << ", " << v - reverb.top << ")";
    EXPECT_EQ(cut, 0) << "a readout is cut at (" << h - reverb.left << ", " << v - reverb.top << ")";
  }
  Close(reverb);

  // A hardware I/O insert on the fourth strip, its window opening with
  // it, its send popup held open: the mouse resting on an output that
  // something else feeds (drawn greyed) shows that output's help tag
  // beside the mouse, longer by what feeds it than the tag of an output
  // free to take; moved off the menu, the tag goes.
  ASSERT_NO_FATAL_FAILURE(ChooseIO(3));
  // Its title "I/O: Analog 4: Insert 1", by the end that no other
  // window's title ends with.
  int ix = -1, iy = -1;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    return Shoot() && Find(shot_, 0, 22, shot_.width, shot_.height, "Analog 4: Insert 1", &ix, &iy, false, bold);
  })) << "no I/O window\n" << Read(errFile_);
  const Frame io = FrameAt(ix, iy);
  const int sendH = io.left + 24 + 104, sendV = io.top + 39 + 12;
  Xdotool("mousemove " + At(sendH, sendV) + " sleep 0.3 mousedown 1");
  // The rows of greyed and of dark item text in the menu, from the
  // popup's row (its current item, lit) down.
  constexpr uint32_t kGreyed = 0xA0A0A0;
  std::vector<int> greyed, dark;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    if (!Shoot()) return false;
    greyed.clear();
    dark.clear();
    for (int v = sendV; v < std::min(shot_.height, sendV + 600); ++v) {
      int g = 0, d = 0;
      for (int h = io.left; h < io.left + 200; ++h) {
        g += shot_.At(h, v) == kGreyed;
        d += shot_.At(h, v) == 0x141414;
      }
      // The first row of each item's text.
      if (g >= 4 && (greyed.empty() || v > greyed.back() + 12)) greyed.push_back(v);
      if (d >= 4 && (dark.empty() || v > dark.back() + 12)) dark.push_back(v);
    }
    return !greyed.empty() && !dark.empty();
  })) << "no greyed and no free output in the send menu";
  Keep("io-send-menu");
  // The tag: the run of its pale yellow paper along the row at the
  // height of its text, right of and below the mouse.
  const auto tagWidth = [&](int mh, int mv) {
    for (int v = mv + 10; v < mv + 40 && v < shot_.height; ++v) {
      int run = 0;
      for (int h = mh; h < std::min(mh + 900, shot_.width); ++h)
        if (shot_.At(h, v) == 0xFFFFC8) ++run;
      if (run > 20) return run;
    }
    return 0;
  };
  const auto restOn = [&](int v, int* width) {
    const int h = io.left + 60;
    Xdotool("mousemove " + At(h, v + 4) + " sleep 0.2 mousemove " + At(h + 1, v + 4) + " sleep 0.5");
    return WaitUntil(kWait, [&] { return Shoot() && (*width = tagWidth(h, v + 4)) > 0; });
  };
  int sourced = 0, free = 0;
  EXPECT_TRUE(restOn(greyed.front(), &sourced)) << "no help tag by the greyed output";
  Keep("io-help-tag");
  EXPECT_TRUE(restOn(dark.back(), &free)) << "no help tag by a free output";
  EXPECT_GT(sourced, free + 60) << "the greyed output's tag does not say what feeds it";
  Xdotool("mousemove " + At(io.left + 500, dark.back()) + " sleep 0.3");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    if (!Shoot()) return false;
    for (int v = 22; v < shot_.height; ++v)
      for (int h = 0; h < shot_.width; ++h)
        if (shot_.At(h, v) == 0xFFFFC8) return false;
    return true;
  })) << "the tag stays after the mouse moved off";
  Xdotool("mouseup 1 sleep 0.3 key Escape");
  Close(io);
  Quit();
}

TEST_F(PlugInUIRoadsXvfbTest, MonoHandLaidUIsShowInTheInspectorAndInTheirWindows) {
  ASSERT_NO_FATAL_FAILURE(StartTwice());
  int wx = -1, wy = -1;
  // The hand-laid UIs of one output, strips 1 and 3 to 8, each in the
  // inspector (shown by its key) as its type is chosen or its slot
  // clicked, "Graphs" left closed there.
  struct Mono {
    int strip;
    const Custom& ui;
  };
  const Mono mono[] = {{0, kComp}, {2, kLimit}, {3, kEq6}, {4, kEq12}, {5, kStrip}, {6, kBrisa}};
  const auto analog = [](int strip) { return "Analog " + std::to_string(strip + 1) + ": Insert 1"; };
  const auto windowName = [](const Custom& c) { return std::string(c.name); };
  Xdotool("key ctrl+shift+i");
  for (const Mono& m : mono) {
    ASSERT_NO_FATAL_FAILURE(Choose(m.strip, m.ui.category, "", 1, m.ui.monoItem));
    CheckUI(analog(m.strip) + ": Plug-in Inspector", m.ui, false, true, false, windowName(m.ui) + "-inspector");
  }
  ASSERT_NO_FATAL_FAILURE(Choose(7, kDynamicsRow, "", 1, 3));
  // The transient controller opens on its pane parameter's layout, "win",
  // with one output meter 10 high.
  Frame f = WindowOf(analog(7) + ": Plug-in Inspector", kTransientWin[0]);
  EXPECT_EQ(f.width, kTransientWin[0]);
  EXPECT_EQ(f.height, kTransientWin[1] + 20);
  EXPECT_EQ(MeterTops(f), std::vector<int>{194});
  Keep("transient-inspector");
  // Shown again in the inspector, a UI takes the width it reports: the
  // equalisers and the strip as their closed "Graphs" leave them, the
  // limiter and compressor their whole width.
  for (const Mono& m : mono) {
    Click(kSlotH + kStripWidth * m.strip, kSlotV);
    const int width = m.ui.follows ? m.ui.narrow : m.ui.wide;
    EXPECT_EQ(WindowOf(analog(m.strip) + ": Plug-in Inspector", width).width, width) << windowName(m.ui);
  }
  Xdotool("key ctrl+shift+i");

  // Their own windows, Shift-clicked: open, "Graphs" closes and opens them.
  for (const Mono& m : mono) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(m.strip, analog(m.strip), &wx, &wy));
    const Frame f = CheckUI(analog(m.strip), m.ui, false, true, true, windowName(m.ui));
    if (&m.ui == &kBrisa) {
      ASSERT_NO_FATAL_FAILURE(BrisaBandTypeShowsAtOnce(f));
    }
    Close(f);
  }
  // The transient controller's pane button steps its layout, the window
  // taking each background's size: "all", "min", and back to "win"; never
  // narrower than its header (the bypass button's right edge, 400).
  ASSERT_NO_FATAL_FAILURE(OpenWindow(7, analog(7), &wx, &wy));
  const std::string transient = analog(7);
  f = WindowOf(transient, kTransientWin[0]);
  EXPECT_EQ(MeterTops(f), std::vector<int>{194});
  Keep("transient");
  for (const int* layout : {kTransientAll, kTransientMin, kTransientWin}) {
    Click(f.left + 11, UITop(f, f.height - 20) + 11);
    // A step may keep the width ("win" to "all"): the height is waited for too.
    const int width = std::max(layout[0], 400);
    const Frame now = WindowOf(transient, width, layout[1] + 20);
    EXPECT_EQ(now.width, width);
    EXPECT_EQ(now.height, layout[1] + 20);
    Keep("transient-" + std::to_string(layout[0]) + "x" + std::to_string(layout[1]));
  }
  Close(f);
  Quit();
}

TEST_F(PlugInUIRoadsXvfbTest, StereoHandLaidUIsShowTheirSecondItemList) {
  ASSERT_NO_FATAL_FAILURE(StartTwice());
  int wx = -1, wy = -1;
  Frame f;
  const auto windowName = [](const Custom& c) { return std::string(c.name); };
  // Of two outputs, on the digital strips (two a strip): the second item
  // list, in the inspector and in the window.
  struct Stereo {
    int strip, slot;
    const Custom& ui;
  };
  const Stereo stereo[] = {{8, 1, kLimit}, {8, 2, kComp}, {9, 1, kEq6}, {9, 2, kEq12}, {10, 1, kStrip}};
  const auto digital = [](int strip, int slot) {
    const int pair = 2 * (strip - 8) + 1;
    return "Digital " + std::to_string(pair) + "/" + std::to_string(pair + 1) + ": Insert " + std::to_string(slot);
  };
  Xdotool("key ctrl+shift+i");
  for (const Stereo& t : stereo) {
    ASSERT_NO_FATAL_FAILURE(Choose(t.strip, t.ui.category, "", t.slot, t.ui.stereoItem));
    const std::string name = windowName(t.ui) + "-stereo";
    CheckUI(digital(t.strip, t.slot) + ": Plug-in Inspector", t.ui, true, false, false, name + "-inspector");
  }
  ASSERT_NO_FATAL_FAILURE(Choose(11, kDynamicsRow, "", 1, 7));
  // Of two inputs: two meters 7 high, at 192 and 197.
  f = WindowOf(digital(11, 1) + ": Plug-in Inspector", kTransientWin[0]);
  EXPECT_EQ(MeterTops(f), (std::vector<int>{192, 197}));
  Keep("transient-stereo-inspector");
  Xdotool("key ctrl+shift+i");
  for (const Stereo& t : stereo) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(t.strip, digital(t.strip, t.slot), &wx, &wy, t.slot));
    const std::string name = windowName(t.ui) + "-stereo";
    Close(CheckUI(digital(t.strip, t.slot), t.ui, true, false, false, name));
  }
  ASSERT_NO_FATAL_FAILURE(OpenWindow(11, digital(11, 1), &wx, &wy));
  f = WindowOf(digital(11, 1), kTransientWin[0]);
  EXPECT_EQ(MeterTops(f), (std::vector<int>{192, 197}));
  Keep("transient-stereo");
  Quit();
}

}  // namespace
