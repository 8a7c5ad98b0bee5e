// The monitor controller in the running console on an emulated TRV-8,
// under a private Xvfb: a box record whose monitor section the record
// writer packs from its fields (a stereo source "Mon", a stereo speaker
// set on the first two line outputs, -6 dB) is opened as the Finder opens
// it (into the selected box, as Import Current Box reads it); the box's
// trace shows the output gains it sets, the panel's mute releases the
// ports and its unmute routes them; both outputs' controls show disabled
// in the snapshot; the quit, with the volume knob's calibration menu
// open, ends the console at once and writes the section back byte for byte. The
// full monitor window opens by its key on two boxes, shows the record's
// source, turns the box's gains by a knob drag, ticks and clears its Mute
// and Lock boxes by mouse (seen in the snapshot; lock greys the knob's
// readout, not Dim), opens the knob's calibration menu at the click by a
// right click and by a Super click, picks the second box from its box popup by mouse
// (the menu seen while pressed) and the first again, gives the speaker
// set's left channel the third output and then the first again from the
// configuration sheet's Channel cell (its menu seen at the cell, drawn as
// plain text, the routes in the trace, the former port let go), and zooms
// to the mini one; the popups of both windows keep their titles clear of
// their arrows, whole or shortened with "...".
// Skipped when Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MonitorRecord.h"
#include "XvfbConsoleFixture.h"

namespace {

using vxo::test::EmptySection;
using vxo::test::FloatOf;
using vxo::test::PackedSection;
using vxo::test::Writes;
using vxo::test::WritesSince;
using vxo::test::Image;
using vxo::test::LoadPNG;
using vxo::test::WaitUntil;
using vxo::test::Find;

const double kWait = double(vxo::test::kPatience.count());

// Green text pixels (enabled labels and values) in the console window's
// part of the desktop.
long GreenPixels(const Image& shot) {
  long n = 0;
  for (int y = 100; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      const uint32_t p = shot.At(x, y);
      const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
      n += g > 180 && r < 120 && b < 120;
    }
  return n;
}

class MonitorConsole : public XvfbConsoleFixture {
 protected:
  // Wide enough for the whole console window.
  MonitorConsole() : XvfbConsoleFixture("monitor-console", 1600, 1000) {}

  Env ConsoleEnv() {
    Env env = ProgramEnv();
    for (const auto& setting : Env{{"VXO_LOG_LEVEL", "4"},
                                   {"VXO_LOG_STDERR", "1"},
                                   {"VXO_SIM_BOXES", "TRV-8:1:mem=" + home_ + "/box.mem"},
                                   {"VXO_SIM_TRACE", home_ + "/trace.txt"},
                                   {"VXO_SIM_CONTROL", home_ + "/sim.sock"},
                                   {"VXO_SNAPSHOT", home_ + "/shot.png"}})
      env.push_back(setting);
    return env;
  }
  bool Shot(pid_t console, Image* image) {
    const std::string path = home_ + "/shot.png";
    return WaitUntil(kWait, [&] { return WriteSnapshot(console, path) && LoadPNG(path, image); });
  }
};

// What is wrong with a popup button's title in the snapshot (desktop
// coordinates of the button's bounds), or nothing: the plain look draws
// a 7-pixel arrow 9 to 15 pixels from the right edge on the middle rows,
// and the title must keep out of the arrow's columns and the gap before
// them, and stand in the room left of them whole or cut and ended in "...".
std::string PopupTitleProblem(const Image& shot, int left, int top, int right, int bottom, const std::string& title) {
  const int mid = (top + bottom) / 2;
  long stray = 0, arrow = 0;
  for (int y = top + 2; y < bottom - 2; ++y)
    for (int x = right - 18; x < right - 2; ++x) {
      const int row = y - (mid - 1);
      const bool inArrow = row >= 0 && row < 4 && x >= right - 15 + row && x <= right - 9 - row;
      const bool ink = vxo::test::Ink(shot.At(x, y));
      arrow += ink && inArrow;
      stray += ink && !inArrow;
    }
  if (stray > 0 || arrow != 16)
    return title + ": " + std::to_string(stray) + " pixels of ink beside the arrow, " + std::to_string(arrow) +
           " of its 16";
  for (size_t n = title.size(); n > 0; --n) {
    const std::string shown = n == title.size() ? title : title.substr(0, n) + "...";
    if (Find(shot, left, top - 2, right - 15, bottom + 2, shown)) return std::string();
  }
  return title + ": neither whole nor shortened before the arrow";
}

}  // namespace

namespace {

// Pixels of a rectangle of the snapshot (desktop coordinates) that are
// white (all channels above 240) and that are the full monitor window's
// grey panel.
struct Ink {
  long light = 0, panel = 0;
};
Ink InkIn(const Image& shot, int left, int top, int right, int bottom) {
  Ink ink;
  for (int y = std::max(top, 0); y < bottom && y < shot.height; ++y)
    for (int x = std::max(left, 0); x < right && x < shot.width; ++x) {
      const uint32_t p = shot.At(x, y);
      const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
      ink.light += r > 240 && g > 240 && b > 240;
      ink.panel += r > 155 && r < 210 && g - r >= 1 && g - r < 5 && b - g >= 2 && b - g < 8;
    }
  return ink;
}

}  // namespace

TEST_F(MonitorConsole, AnOpenedMonitorSetupDrivesTheBoxAndIsWrittenBackWhole) {
  // A first start makes the box's record.
  {
    vxo::test::Child console({BinDir() + "/vxoconsole"}, ConsoleEnv(), home_ + "/first.out", home_ + "/first.err");
    ASSERT_TRUE(WaitForLog(home_ + "/first.err", "UID: 8000001 known -- bringing online")) << Read(home_ + "/first.err");
    EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"})), 0);
    EXPECT_EQ(console.Wait(kWait), 0) << Read(home_ + "/first.err");
  }
  const std::string record = Read(home_ + "/.config/VXOConsole/VXOConsoleStatev2_8000001");
  size_t start = 0, end = 0;
  ASSERT_TRUE(EmptySection(record, &start, &end)) << record.size();
  // Patchbay sources 0 and 1 to the first two line outputs (map values 2 and 3).
  const std::string section = PackedSection(home_, R"({"volume": -6.0,
      "sources": [{"name": "Mon", "type": 1, "uuid": "0123456789abcdef0123456789abcdef",
                   "channels": [{"type": 0, "map": 2}, {"type": 2, "map": 3}]}],
      "paths": [{"name": "Mains", "type": 1, "monitorType": 1,
                 "channels": [{"type": 0, "map": 2}, {"type": 2, "map": 3}]}],
      "override": {"name": "Override", "type": 6, "uuid": "fedcba9876543210fedcba9876543210",
                   "channels": [{"type": 0}, {"type": 2}, {"type": 1}, {"type": 3}, {"type": 4}, {"type": 7}]}})");
  ASSERT_GT(section.size(), 140u);
  const std::string imported = home_ + "/Monitored Box";
  std::ofstream(imported, std::ios::binary) << record.substr(0, start) + section + record.substr(end);

  // The everyday start.
  const std::string errFile = home_ + "/console.err", trace = home_ + "/trace.txt";
  vxo::test::Child console({BinDir() + "/vxoconsole"}, ConsoleEnv(), home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000001 known -- bringing online")) << Read(errFile);
  Image before;
  ASSERT_TRUE(Shot(console.Pid(), &before));
  size_t mark = Read(trace).size();
  Run(VxoAe({"vCon", "aevt", "odoc", imported}));
  ASSERT_TRUE(WaitForLog(errFile, "read the box state \"Monitored Box\" into box 0")) << Read(errFile);
  // The record's own gains, then the monitor's at its unlock: both
  // outputs 6 dB down on their scaled level.
  Writes w;
  ASSERT_TRUE(WaitUntil(kWait, [&] { return (w = WritesSince(Read(trace), mark)).gains.size() >= 2; }));
  const std::vector<uint32_t> stored = w.gains[w.gains.size() - 2];
  const std::vector<uint32_t> monitor = w.gains.back();
  int lowered = 0;
  for (size_t i = 0; i < stored.size(); ++i)
    if (stored[i] != monitor[i]) {
      EXPECT_NEAR(FloatOf(monitor[i]), FloatOf(stored[i]) - 6.0f, 0.01f) << i;
      ++lowered;
    }
  EXPECT_EQ(lowered, 2);

  // The panel's mute: the gains go to nothing and the ports to the last input.
  mark = Read(trace).size();
  ASSERT_EQ(SimControl(home_ + "/sim.sock", "set 1 quad=0x900B:1"), "ok");
  // The panel's refresh holds the gains: they reach the box after the routes.
  // The wait is for the mute's own gains (both outputs at nothing), not for
  // any gains after the mark.
  const auto silentOutputs = [](const std::vector<uint32_t>& gains) {
    int silent = 0;
    for (uint32_t word : gains) silent += std::isinf(FloatOf(word)) && FloatOf(word) < 0;
    return silent;
  };
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    w = WritesSince(Read(trace), mark);
    return w.routes.size() >= 2 && !w.gains.empty() && silentOutputs(w.gains.back()) == 2;
  })) << Read(errFile);
  ASSERT_EQ(w.routes.size(), 2u);
  EXPECT_EQ(w.routes[0].first, 0u);
  EXPECT_EQ(w.routes[1].first, 1u);
  EXPECT_EQ(w.routes[0].second, w.routes[1].second);
  EXPECT_NE(w.routes[0].second, 0u);
  // Unmuted: the two routes, then the monitor's gains again. A late write
  // of the mute's gains may still land after the mark: the wait is for the
  // unmute's own gains.
  mark = Read(trace).size();
  ASSERT_EQ(SimControl(home_ + "/sim.sock", "set 1 quad=0x900B:0"), "ok");
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    w = WritesSince(Read(trace), mark);
    return w.routes.size() >= 2 && !w.gains.empty() && w.gains.back() == monitor;
  })) << Read(errFile);
  EXPECT_EQ(w.routes, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}}));
  EXPECT_EQ(w.gains.back(), monitor);

  // Both outputs' controls are disabled: fewer enabled (green) labels.
  Image after;
  ASSERT_TRUE(Shot(console.Pid(), &after));
  EXPECT_LT(GreenPixels(after), GreenPixels(before) - 40) << GreenPixels(before);

  // The quit with the volume knob's calibration menu open (the full
  // window shown by its key, the menu by a right click on the knob): the
  // menu ends as dismissed and the console within 15 s, its files whole.
  int ox = 0, oy = 0;
  ASSERT_TRUE(DesktopOrigin(ox, oy));
  Xdotool("mousemove " + std::to_string(ox + 400) + " " + std::to_string(oy + 600) + " key super+alt+ctrl+v");
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Shot(console.Pid(), &after) && InkIn(after, 900, 80, 1300, 420).panel > 40000; }));
  Xdotool("mousemove " + std::to_string(ox + 1100) + " " + std::to_string(oy + 204) + " sleep 0.3 click 3");
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    return Shot(console.Pid(), &after) && Find(after, 1040, 144, 1400, 284, "Remove Path Calibration");
  })) << "no calibration menu\n" << Read(errFile);
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"})), 0);
  EXPECT_EQ(console.Wait(15), 0) << "the quit waits on the open menu\n" << Read(errFile);
  // The box's state file, written at the quit, holds the section as it came.
  const std::string written = Read(home_ + "/.config/VXOConsole/VXOConsoleStatev2_8000001");
  EXPECT_NE(written.find(section), std::string::npos) << written.size();
}


// The full monitor window ("MonitorControl": content at (900, 80), 400 x
// 340) opened by its key on two boxes, the box record's sources shown,
// the knob turned by a drag and the zoom box giving the mini window.
TEST_F(MonitorConsole, TheMonitorWindowOpensByItsKeyAndItsKnobTurnsTheBox) {
  Env env = ConsoleEnv();
  for (auto& setting : env)
    if (setting.first == "VXO_SIM_BOXES") setting.second = "TRV-8:1:mem=" + home_ + "/box.mem,TRV-8:2:card=1";
  {
    vxo::test::Child console({BinDir() + "/vxoconsole"}, env, home_ + "/first.out", home_ + "/first.err");
    ASSERT_TRUE(WaitForLog(home_ + "/first.err", "UID: 8000001 known -- bringing online")) << Read(home_ + "/first.err");
    EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"})), 0);
    EXPECT_EQ(console.Wait(kWait), 0) << Read(home_ + "/first.err");
  }
  const std::string record = Read(home_ + "/.config/VXOConsole/VXOConsoleStatev2_8000001");
  size_t start = 0, end = 0;
  ASSERT_TRUE(EmptySection(record, &start, &end)) << record.size();
  const std::string section = PackedSection(home_, R"({"volume": -20.0,
      "sources": [{"name": "Mon", "type": 1, "uuid": "0123456789abcdef0123456789abcdef",
                   "channels": [{"type": 0, "map": 2}, {"type": 2, "map": 3}]}],
      "paths": [{"name": "Mains", "type": 1, "monitorType": 1,
                 "channels": [{"type": 0, "map": 2}, {"type": 2, "map": 3}]}],
      "override": {"name": "Override", "type": 6, "uuid": "fedcba9876543210fedcba9876543210",
                   "channels": [{"type": 0}, {"type": 2}, {"type": 1}, {"type": 3}, {"type": 4}, {"type": 7}]}})");
  const std::string imported = home_ + "/Monitored Box";
  std::ofstream(imported, std::ios::binary) << record.substr(0, start) + section + record.substr(end);

  const std::string errFile = home_ + "/console.err", trace = home_ + "/trace.txt";
  vxo::test::Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  ASSERT_TRUE(WaitForLog(errFile, "UID: 8000001 known -- bringing online")) << Read(errFile);
  int ox = 0, oy = 0;
  ASSERT_TRUE(DesktopOrigin(ox, oy));
  Image shot;
  ASSERT_TRUE(Shot(console.Pid(), &shot));
  EXPECT_LT(InkIn(shot, 900, 80, 1300, 420).panel, 20000) << "the window starts hidden";

  // Control-Option-Command-V (Super-Alt-Ctrl-V here) shows the full window.
  Xdotool("mousemove " + std::to_string(ox + 400) + " " + std::to_string(oy + 600) + " key super+alt+ctrl+v");
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Shot(console.Pid(), &shot) && InkIn(shot, 900, 80, 1300, 420).panel > 40000; }))
      << InkIn(shot, 900, 80, 1300, 420).panel;
  // "No Input Paths Defined": one light segment across the source selector.
  const Ink noPaths = InkIn(shot, 912, 122, 1288, 140);
  EXPECT_GT(noPaths.light, 3000);
  // The box popup's title whole; the six override popups, two rows of
  // three, show "Unassigned" whole, clear of their arrows.
  EXPECT_EQ(PopupTitleProblem(shot, 910, 90, 1120, 110, "TRV-8/000001"), "");
  for (int i = 0; i < 6; ++i) {
    const int left = 910 + 128 * (i % 3), top = 344 + 24 * (i / 3);
    EXPECT_EQ(PopupTitleProblem(shot, left, top, left + 124, top + 20, "Unassigned"), "") << i;
    EXPECT_TRUE(Find(shot, left, top - 2, left + 109, top + 22, "Unassigned")) << i;
  }

  // The knob's readout: its figures turn from grey to black once the
  // shown box is routed.
  auto dark = [&] {
    long n = 0;
    for (int y = 262; y < 276; ++y)
      for (int x = 1072; x < 1120; ++x) n += (shot.At(x, y) & 0xFFFFFF) < 0x303030;
    return n;
  };
  // The box popup (content (10, 10) to (220, 30)): its menu opens with the
  // shown box on the popup's row, the boxes 18 apart.
  auto pickBox = [&](int rowsDown) {
    Xdotool("mousemove " + std::to_string(ox + 1000) + " " + std::to_string(oy + 100) + " sleep 0.3 mousedown 1 sleep 0.6");
    Xdotool("mousemove " + std::to_string(ox + 1000) + " " + std::to_string(oy + 100 + 18 * rowsDown) +
            " sleep 0.4 mouseup 1 sleep 0.5");
  };
  // The window on the second box while the record is read into the first:
  // picked again there, the first box shows its source and is routed at
  // once, its knob live without a speaker set picked.
  pickBox(1);
  Run(VxoAe({"vCon", "aevt", "odoc", imported}));
  ASSERT_TRUE(WaitForLog(errFile, "read the box state \"Monitored Box\" into box 0")) << Read(errFile);
  ASSERT_TRUE(Shot(console.Pid(), &shot));
  EXPECT_GT(InkIn(shot, 912, 122, 1288, 140).light, noPaths.light / 2) << "the second box has no sources";
  pickBox(-1);
  // The box record's monitor section: its source shows, selected (dark).
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    return Shot(console.Pid(), &shot) && InkIn(shot, 912, 122, 1288, 140).light < noPaths.light / 2;
  })) << InkIn(shot, 912, 122, 1288, 140).light;
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shot(console.Pid(), &shot) && dark() > 20; }))
      << "the knob of the box picked back stays disabled: " << dark();

  // The speaker set picked: routed at the record's level, so the knob
  // takes the mouse. A drag on it, 60 pixels to the right, raises the
  // box's output gains.
  Xdotool("mousemove " + std::to_string(ox + 1100) + " " + std::to_string(oy + 297) + " click 1");
  // The readout's figures stay black.
  ASSERT_TRUE(WaitUntil(kWait, [&] { return Shot(console.Pid(), &shot) && dark() > 20; })) << dark();
  Writes w = WritesSince(Read(trace), 0);
  ASSERT_FALSE(w.gains.empty());
  const std::vector<uint32_t> picked = w.gains.back();
  const size_t mark = Read(trace).size();
  const int kx = ox + 1100, ky = oy + 204;
  Xdotool("mousemove " + std::to_string(kx) + " " + std::to_string(ky) + " mousedown 1 sleep 0.2 mousemove " +
          std::to_string(kx + 30) + " " + std::to_string(ky) + " sleep 0.2 mousemove " + std::to_string(kx + 60) + " " +
          std::to_string(ky) + " sleep 0.2 mouseup 1");
  // The drag's writes come one a step: the wait is for both outputs raised.
  int raised = 0;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    w = WritesSince(Read(trace), mark);
    raised = 0;
    if (!w.gains.empty())
      for (size_t i = 0; i < picked.size(); ++i) raised += FloatOf(w.gains.back()[i]) > FloatOf(picked[i]) + 1.0f;
    return raised == 2;
  })) << raised << "\n" << Read(errFile);

  // The checkboxes by mouse, each seen in the snapshot: Mute ticks its box
  // and routes the ports away; Lock ticks its box and greys the knob's
  // readout but leaves Dim as it was; both clear again.
  struct Box {
    int left, top;  // the box's square in the window's content
  };
  const Box mute{14, 108}, lock{290, 108}, dim{290, 80};
  auto boxInk = [&](const Box& b) {
    long n = 0;
    for (int y = 80 + b.top + 2; y < 80 + b.top + 16; ++y)
      for (int x = 900 + b.left + 2; x < 900 + b.left + 16; ++x) n += (shot.At(x, y) & 0xFFFFFF) < 0x505050;
    return n;
  };
  auto titleInk = [&](const Box& b) {
    long n = 0;
    for (int y = 80 + b.top + 2; y < 80 + b.top + 16; ++y)
      for (int x = 900 + b.left + 20; x < 900 + b.left + 70; ++x) n += (shot.At(x, y) & 0xFFFFFF) < 0x303030;
    return n;
  };
  auto click = [&](const Box& b) {
    Xdotool("mousemove " + std::to_string(ox + 900 + b.left + 8) + " " + std::to_string(oy + 80 + b.top + 9) +
            " click 1");
  };
  ASSERT_TRUE(Shot(console.Pid(), &shot));
  const long clearBox = boxInk(mute), readout = dark(), dimTitle = titleInk(dim);
  EXPECT_EQ(boxInk(lock), clearBox);
  const size_t routesBefore = WritesSince(Read(trace), 0).routes.size();
  click(mute);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shot(console.Pid(), &shot) && boxInk(mute) > clearBox + 8; }))
      << boxInk(mute) << " " << clearBox;
  EXPECT_TRUE(WaitUntil(kWait, [&] { return WritesSince(Read(trace), 0).routes.size() > routesBefore; }));
  click(lock);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shot(console.Pid(), &shot) && boxInk(lock) > clearBox + 8; }))
      << boxInk(lock) << " " << clearBox;
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shot(console.Pid(), &shot) && dark() < readout / 2; })) << dark();
  EXPECT_EQ(titleInk(dim), dimTitle) << "lock leaves dim enabled";
  EXPECT_EQ(boxInk(mute), boxInk(lock));
  click(lock);
  click(mute);
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shot(console.Pid(), &shot) && boxInk(mute) == clearBox && boxInk(lock) == clearBox && dark() > readout / 2;
  })) << boxInk(mute) << " " << boxInk(lock) << " " << dark();

  // The knob's calibration menu, by a right click and by the Control
  // key's stand-in (Super) with a left click: it opens at the click, its
  // first item under the mouse (lit), the second just below; Escape closes it.
  const int sx = kx - ox, sy = ky - oy;  // the knob's middle on the snapshot
  for (const char* gesture : {"click 3", "keydown super click 1 keyup super"}) {
    Xdotool("mousemove " + std::to_string(kx) + " " + std::to_string(ky) + " " + gesture);
    int tx = -1, ty = -1;
    EXPECT_TRUE(WaitUntil(kWait, [&] {
      return Shot(console.Pid(), &shot) &&
             Find(shot, sx - 60, sy - 60, sx + 300, sy + 80, "Remove Path Calibration", &tx, &ty);
    })) << gesture << "\n" << Read(errFile);
    EXPECT_NEAR(tx, sx + 18, 8) << gesture;
    EXPECT_NEAR(ty, sy + 18, 12) << gesture;
    Xdotool("key Escape");
    EXPECT_TRUE(WaitUntil(kWait, [&] {
      return Shot(console.Pid(), &shot) && !Find(shot, sx - 60, sy - 60, sx + 300, sy + 80, "Remove Path Calibration");
    })) << gesture;
  }

  // The box popup: pressed, its menu shows over it, the current box on the
  // button; moved onto the second box and released there, it shows that box.
  const int px = 1000, py = 100;
  Xdotool("mousemove " + std::to_string(ox + px) + " " + std::to_string(oy + py) + " mousedown 1");
  int ix = -1, iy = -1;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shot(console.Pid(), &shot) && Find(shot, 905, 85, 1130, 140, "TRV-8/000002", &ix, &iy);
  })) << "no menu while the popup is pressed";
  EXPECT_GT(iy, py) << "the second box below the current one";
  Xdotool("mousemove " + std::to_string(ox + px) + " " + std::to_string(oy + iy + 6) + " sleep 0.3 mouseup 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shot(console.Pid(), &shot) && Find(shot, 905, 85, 1130, 112, "TRV-8/000002") &&
           !Find(shot, 905, 85, 1130, 140, "TRV-8/000001");
  })) << "the popup does not show the box chosen";
  // And back to the first box the same way.
  Xdotool("mousemove " + std::to_string(ox + px) + " " + std::to_string(oy + py) + " mousedown 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shot(console.Pid(), &shot) && Find(shot, 905, 60, 1130, 140, "TRV-8/000001", &ix, &iy);
  })) << "no menu while the popup is pressed again";
  Xdotool("mousemove " + std::to_string(ox + px) + " " + std::to_string(oy + iy + 6) + " sleep 0.3 mouseup 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shot(console.Pid(), &shot) && Find(shot, 905, 85, 1130, 112, "TRV-8/000001") &&
           !Find(shot, 905, 85, 1130, 140, "TRV-8/000002");
  })) << "the popup does not show the first box again";

  // The configuration sheet ("Configure…", over the window at (770, 80)):
  // the speaker set's row opened by its triangle, a press on its left
  // channel's Channel cell shows the output menu at the cell, its current
  // output lit on the cell's row and the others a row (18 pixels) apart;
  // released on another output and accepted, the source's left channel
  // goes to that output's port and the right one stays on its own. The
  // third output two rows down, then the first again two rows up.
  const int cx = 1150, cy = 358;  // the left channel's Channel cell
  // The cell's ink (its output's name), to tell the choice by.
  auto cellInk = [&] {
    std::vector<bool> ink;
    for (int y = cy - 8; y < cy + 8; ++y)
      for (int x = 1101; x < 1251; ++x) ink.push_back(vxo::test::Ink(shot.At(x, y)));
    return ink;
  };
  // The menu seen: its current item lit on the cell's row, its white
  // panel running on below the list, over the sheet's grey.
  auto menuShown = [&] {
    long lit = 0, paper = 0;
    for (int y = cy - 7; y < cy + 7; ++y)
      for (int x = 1105; x < 1245; ++x) {
        const uint32_t p = shot.At(x, y);
        lit += int(p & 0xFF) - int(p >> 16 & 0xFF) > 80;
      }
    for (int y = 470; y < 640; ++y)
      for (int x = 1110; x < 1240; ++x) {
        const uint32_t p = shot.At(x, y);
        paper += (p >> 16 & 0xFF) > 235 && (p >> 8 & 0xFF) > 235 && (p & 0xFF) > 235;
      }
    return lit > 400 && paper > 8000;
  };
  auto assignLeft = [&](int rowsDown, uint32_t port, uint32_t leftBefore) {
    Xdotool("mousemove " + std::to_string(ox + 965) + " " + std::to_string(oy + 404) + " click 1");
    ASSERT_TRUE(WaitUntil(kWait, [&] { return Shot(console.Pid(), &shot) && Find(shot, 775, 285, 1000, 315, "Monitor Paths"); }))
        << "no configuration sheet\n" << Read(errFile);
    Xdotool("mousemove " + std::to_string(ox + 787) + " " + std::to_string(oy + 340) + " click 1");
    std::vector<bool> before;
    ASSERT_TRUE(WaitUntil(kWait, [&] {
      if (!Shot(console.Pid(), &shot)) return false;
      before = cellInk();
      return std::count(before.begin(), before.end(), true) > 20;
    })) << "the speaker set's channels do not show";
    EXPECT_FALSE(menuShown());
    // The cell is buttonless: its output's name and nothing at its right end.
    long arrow = 0;
    for (int y = cy - 4; y < cy + 4; ++y)
      for (int x = 1200; x < 1251; ++x) arrow += vxo::test::Ink(shot.At(x, y));
    EXPECT_EQ(arrow, 0) << "the Channel cell draws a popup button";
    const size_t sheetMark = Read(trace).size();
    Xdotool("mousemove " + std::to_string(ox + cx) + " " + std::to_string(oy + cy) + " mousedown 1");
    EXPECT_TRUE(WaitUntil(kWait, [&] { return Shot(console.Pid(), &shot) && menuShown(); }))
        << "no menu at the Channel cell while it is pressed";
    Xdotool("mousemove " + std::to_string(ox + cx) + " " + std::to_string(oy + cy + 18 * rowsDown) +
            " sleep 0.3 mouseup 1");
    EXPECT_TRUE(WaitUntil(kWait, [&] {
      if (!Shot(console.Pid(), &shot) || menuShown()) return false;
      const std::vector<bool> now = cellInk();
      return std::count(now.begin(), now.end(), true) > 20 && now != before;
    })) << "the cell does not show the output chosen";
    Xdotool("mousemove " + std::to_string(ox + 906) + " " + std::to_string(oy + 542) + " click 1");
    // The former port stops playing the left channel: it is let go to
    // another source, as the other sets' ports are.
    const auto releasedFormer = [&](const Writes& now) {
      return std::find_if(now.routes.begin(), now.routes.end(), [&](const std::pair<uint32_t, uint32_t>& r) {
               return r.first == leftBefore && r.second != 0u;
             }) != now.routes.end();
    };
    EXPECT_TRUE(WaitUntil(kWait, [&] {
      const Writes now = WritesSince(Read(trace), sheetMark);
      return std::find(now.routes.begin(), now.routes.end(), std::make_pair(port, 0u)) != now.routes.end() &&
             releasedFormer(now);
    })) << Read(errFile);
    const Writes configured = WritesSince(Read(trace), sheetMark);
    EXPECT_TRUE(releasedFormer(configured)) << "the left channel's former output still plays it";
    EXPECT_EQ(std::find(configured.routes.begin(), configured.routes.end(), std::make_pair(leftBefore, 0u)),
              configured.routes.end());
    EXPECT_NE(std::find(configured.routes.begin(), configured.routes.end(), std::make_pair(1u, 1u)),
              configured.routes.end());
    EXPECT_TRUE(WaitUntil(kWait, [&] {
      return Shot(console.Pid(), &shot) && !Find(shot, 775, 285, 1000, 315, "Monitor Paths");
    })) << "the sheet stays open";
  };
  assignLeft(2, 2, 0);
  assignLeft(-2, 0, 2);

  // The zoom box (the third box of the title bar) gives the mini window in
  // the full window's corner: the panel below it is gone.
  Xdotool("mousemove " + std::to_string(ox + 949) + " " + std::to_string(oy + 69) + " click 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Shot(console.Pid(), &shot) && InkIn(shot, 900, 260, 1300, 420).panel < 2000; }))
      << InkIn(shot, 900, 260, 1300, 420).panel;
  // Its box, source and speaker set popups, each title beside its arrow.
  EXPECT_EQ(PopupTitleProblem(shot, 908, 88, 1100, 108, "TRV-8/000001"), "");
  EXPECT_EQ(PopupTitleProblem(shot, 908, 116, 1050, 136, "Mon"), "");
  EXPECT_EQ(PopupTitleProblem(shot, 1054, 116, 1196, 136, "Mains"), "");

  // Two Volume Down presses by key, each lowering the speaker outputs'
  // gains, and the quit at once: the box's snapshot, which the everyday
  // next start takes, holds the volume they left.
  std::vector<size_t> speakers;
  for (size_t i = 0; i < picked.size(); ++i)
    if (FloatOf(w.gains.back()[i]) > FloatOf(picked[i]) + 1.0f) speakers.push_back(i);
  ASSERT_EQ(speakers.size(), 2u);
  auto lowered = [&](const std::vector<uint32_t>& from, std::vector<uint32_t>* to) {
    return WaitUntil(kWait, [&] {
      const Writes now = WritesSince(Read(trace), 0);
      if (now.gains.empty()) return false;
      for (size_t i : speakers)
        if (!(FloatOf(now.gains.back()[i]) < FloatOf(from[i]) - 0.25f)) return false;
      *to = now.gains.back();
      return true;
    });
  };
  std::vector<uint32_t> once, twice;
  const std::vector<uint32_t> before = WritesSince(Read(trace), 0).gains.back();
  Xdotool("key super+alt+ctrl+Down");
  ASSERT_TRUE(lowered(before, &once)) << Read(errFile);
  Xdotool("key super+alt+ctrl+Down");
  ASSERT_TRUE(lowered(once, &twice)) << Read(errFile);
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"})), 0);
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);

  const std::string again = home_ + "/again.txt", againErr = home_ + "/again.err";
  // The box with its memory alone, as it is plugged in every day.
  for (auto& setting : env) {
    if (setting.first == "VXO_SIM_TRACE") setting.second = again;
    if (setting.first == "VXO_SIM_BOXES") setting.second = "TRV-8:1:mem=" + home_ + "/box.mem";
  }
  vxo::test::Child second({BinDir() + "/vxoconsole"}, env, home_ + "/again.out", againErr);
  ASSERT_TRUE(WaitForLog(againErr, "Loaded from box")) << Read(againErr);
  auto speakersAt = [&](const std::vector<uint32_t>& gains, const std::vector<uint32_t>& want) {
    for (size_t i : speakers)
      if (gains[i] != want[i]) return false;
    return true;
  };
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    const Writes now = WritesSince(Read(again), 0);
    return !now.gains.empty() && speakersAt(now.gains.back(), twice);
  })) << FloatOf(twice[speakers[0]]) << " dB wanted, "
      << (WritesSince(Read(again), 0).gains.empty() ? 0.0f : FloatOf(WritesSince(Read(again), 0).gains.back()[speakers[0]]))
      << " dB sent";
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"})), 0);
  EXPECT_EQ(second.Wait(kWait), 0) << Read(againErr);
}
