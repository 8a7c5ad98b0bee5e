// The DeskTether link as a DAW's plug-in uses it, against the running
// console on Xvfb: this test process plays the DAW. It posts the console's
// notification and counts the console's pings on the plug-in's name; it
// switches the console into plug-in mode with 'SWTP' (so that it is the
// hosting application), moves the front-process record between itself,
// a third program and the console, and works the "VXO" status menu and
// the console's windows with xdotool; it fetches and replaces the state
// with vxo-ae. What happened is seen in VXO_SNAPSHOT pixels, the record
// and the console's log.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramFiles.h"
#include "ConsoleProbes.h"
#include "MonitorRecord.h"
#include "XvfbConsoleFixture.h"
#include "control/KDXNotificationService.h"
#include "platform/carbon/AppleEvents.h"
#include "tests/support/VXODesktopSupport.h"

namespace {

using vxo::test::Child;
using vxo::test::Image;
using vxo::test::LoadPNG;
using vxo::test::WaitUntil;
using Env = vxo::test::ChildEnv;

const double kWait = double(vxo::test::kPatience.count());
constexpr int kWidth = 1280, kHeight = 900;
constexpr uint32_t kDesktop = 0x5F6F7F;
constexpr int kBarHeight = 22, kItemHeight = 18;
// The full monitor window's upper left where it first opens.
constexpr int kMonitorLeft = 900, kMonitorTop = 60;

// Sends a 'DTSK' event to the console from this process; the handler's
// result, or the send's error.
int SendSuite(AEEventID id) {
  const OSType signature = 'vCon';
  AEAddressDesc target;
  AECreateDesc(typeApplSignature, &signature, sizeof signature, &target);
  AppleEvent event, reply;
  AECreateAppleEvent('DTSK', id, &target, kAutoGenerateReturnID, kAnyTransactionID, &event);
  AEDisposeDesc(&target);
  OSErr err = AESend(&event, &reply, kAEWaitReply, kAENormalPriority, long(kWait * 60), nullptr, nullptr);
  AEDisposeDesc(&event);
  SInt32 handler = 0;
  if (err == noErr) AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, nullptr, &handler, 4, nullptr);
  AEDisposeDesc(&reply);
  return err != noErr ? err : handler;
}

class DeskTetherXvfbTest : public XvfbConsoleFixture {
 protected:
  DeskTetherXvfbTest() : XvfbConsoleFixture("xvfb-desktether", kWidth, kHeight) {}
  std::string At(int h, int v) const { return std::to_string(dx_ + h) + " " + std::to_string(dy_ + v); }
  std::string Record() const { return Read(home_ + "/run/vxo-front-process"); }
  void SetRecord(pid_t pid) const {
    const std::string path = home_ + "/run/vxo-front-process";
    vxo::test::WriteFile(path + ".t", std::to_string(pid) + "\n");
    std::rename((path + ".t").c_str(), path.c_str());
  }
  int dx_ = 0, dy_ = 0;
};

void Count(void* counter) { ++*static_cast<std::atomic<int>*>(counter); }

TEST_F(DeskTetherXvfbTest, PluginModeFollowsTheHostAndTheStatusMenuRunsCommands) {
  const std::string errFile = home_ + "/console.err", snapshot = home_ + "/desktether.png";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SNAPSHOT", snapshot});
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1"});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  ASSERT_TRUE(DesktopOrigin(dx_, dy_));
  // This process reaches the console through its runtime folder.
  vxo::test::RuntimeFolder runtime(home_ + "/run");
  Image shot;
  auto shoot = [&] {
    std::remove(snapshot.c_str());
    kill(console.Pid(), SIGUSR1);
    return WaitUntil(kWait, [&] { return access(snapshot.c_str(), R_OK) == 0; }) && LoadPNG(snapshot, &shot);
  };
  // Dark text in the bar's right end: the status item's title.
  auto statusTitleShown = [&] {
    for (int v = 4; v < kBarHeight - 4; ++v)
      for (int h = kWidth - 80; h < kWidth - 4; ++h)
        if ((shot.At(h, v) & 0xFF) < 0x60) return true;
    return false;
  };
  // Some window covers the desktop's upper left quarter.
  auto windowsShown = [&] {
    for (int v = 40; v < kHeight / 2; v += 8)
      for (int h = 8; h < kWidth / 2; h += 8)
        if (shot.At(h, v) != kDesktop) return true;
    return false;
  };

  // Each notification is answered with exactly one ping.
  std::atomic<int> pings{0};
  {
    KDXNotificationService plugin(kNotifyPluginPort, true, false);
    plugin.SetCallback(Count, &pings);
    KDXNotificationService poster(kNotifyConsolePort, false, true);
    // The listener's thread may not be on its loop yet: the first ping
    // that comes tells.
    ASSERT_TRUE(WaitUntil(kWait, [&] {
      poster.SendNotification();
      return WaitUntil(0.5, [&] { return pings > 0; });
    }));
    // Answers to the tries before may still be on their way: the count
    // settles (no change for a second) before the two that are counted.
    for (int last = -1; last != pings.load();) {
      last = pings.load();
      WaitUntil(1, [] { return false; });
    }
    const int before = pings;
    poster.SendNotification();
    poster.SendNotification();
    EXPECT_TRUE(WaitUntil(kWait, [&] { return pings >= before + 2; }));
    WaitUntil(1, [] { return false; });
    EXPECT_EQ(pings.load(), before + 2);
  }

  // The console window brought in front of the mixer window: its title
  // bar runs unbroken where the mixer's strips would stand (row 160, left
  // of the title's text).
  BringConsoleForward(errFile);
  auto consoleInFront = [&] {
    for (int h = 100; h < 500; ++h)
      if (shot.At(h, 160) != shot.At(100, 160)) return false;
    return true;
  };
  EXPECT_TRUE(WaitUntil(kWait, [&] { return shoot() && consoleInFront(); })) << snapshot;

  // Into plug-in mode: "VXO" on the bar; this process is the host. The
  // windows keep their order, into plug-in mode, out and in again.
  ASSERT_TRUE(shoot());
  EXPECT_FALSE(statusTitleShown());
  ASSERT_EQ(SendSuite('SWTP'), 0);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return shoot() && statusTitleShown(); }));
  EXPECT_TRUE(consoleInFront()) << snapshot;
  ASSERT_EQ(SendSuite('SWTN'), 0);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return shoot() && !statusTitleShown(); }));
  EXPECT_TRUE(consoleInFront()) << snapshot;
  ASSERT_EQ(SendSuite('SWTP'), 0);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return shoot() && statusTitleShown(); }));
  EXPECT_TRUE(consoleInFront()) << snapshot;
  SetRecord(getpid());
  ASSERT_TRUE(shoot());
  EXPECT_TRUE(windowsShown());

  // A third program in front: every window hides; the host: they return.
  Child third({"/bin/sleep", "600"}, env, home_ + "/sleep.out", home_ + "/sleep.err");
  SetRecord(third.Pid());
  EXPECT_TRUE(WaitUntil(kWait, [&] { return shoot() && !windowsShown(); }));
  SetRecord(getpid());
  EXPECT_TRUE(WaitUntil(kWait, [&] { return shoot() && windowsShown(); }));

  // A click on a console window: the console comes to the front and hands
  // it straight back to the host.
  Xdotool("mousemove " + At(300, 300) + " sleep 0.1 click 1");
  WaitUntil(2, [] { return false; });
  SendSuite('GSRC');  // a round trip: the console has served the click
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Record() == std::to_string(getpid()) + "\n"; })) << Record();

  // The status menu: tag 10 hides every window ('shAl').
  const int titleH = kWidth - 30, itemH = kWidth - 40;
  auto choose = [&](int tag) {
    Xdotool("mousemove " + At(titleH, 10) + " sleep 0.1 mousedown 1 sleep 0.4 mousemove " +
            At(itemH, kBarHeight + 4) + " sleep 0.2 mousemove " +
            At(itemH, kBarHeight + tag * kItemHeight + kItemHeight / 2) + " sleep 0.3 mouseup 1");
  };
  choose(10);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return shoot() && !windowsShown(); })) << Read(errFile);
  choose(10);
  EXPECT_TRUE(WaitUntil(kWait, [&] { return shoot() && windowsShown(); })) << Read(errFile);

  // Tag 1 opens the file dialog; while it is up a click keeps the console
  // in front.
  choose(1);
  ASSERT_TRUE(WaitForLog(errFile, "opened: ")) << Read(errFile);
  Xdotool("mousemove " + At(300, 300) + " sleep 0.1 click 1");
  EXPECT_TRUE(WaitUntil(kWait, [&] { return Record() == std::to_string(console.Pid()) + "\n"; })) << Record();

  std::string said;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0) << said;
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
}

TEST_F(DeskTetherXvfbTest, StateFetchedAndReplacedThroughVxoAe) {
  const std::string errFile = home_ + "/console.err", state = home_ + "/state.sdat", again = home_ + "/again.sdat",
                    snapshot = home_ + "/monitor.png", trace = home_ + "/trace.txt";
  Env env = ProgramEnv();
  env.push_back({"VXO_SNAPSHOT", snapshot});
  env.push_back({"VXO_SIM_TRACE", trace});
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1"});
  Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  std::string said;
  // The box and its own settings come in over the first moments: the
  // state is taken once it holds the box and two fetches agree.
  std::string bytes;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    if (Run(VxoAe({"-o", "SDAT=" + state, "vCon", "DTSK", "GSTD"}), &said) != 0) return false;
    const std::string now = Read(state);
    // The box's unit is in the model some moments after it is attached.
    if (now.size() < 12 || now.substr(8, 4) != std::string("\0\0\0\1", 4)) return false;
    const bool same = now == bytes;
    bytes = now;
    return same;
  })) << said;
  ASSERT_GT(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("mcns\0\0\0\1", 8));
  // A state loaded once has the box's front-panel settings read in (a
  // fresh console has not read them yet): from then on it comes back whole.
  ASSERT_EQ(Run(VxoAe({"vCon", "DTSK", "SSTD", "SDAT:SDAT=@" + state}), &said), 0) << said;
  ASSERT_EQ(Run(VxoAe({"-o", "SDAT=" + state, "vCon", "DTSK", "GSTD"}), &said), 0) << said;
  bytes = Read(state);
  ASSERT_EQ(Run(VxoAe({"vCon", "DTSK", "SSTD", "SDAT:SDAT=@" + state}), &said), 0) << said;
  ASSERT_EQ(Run(VxoAe({"-o", "SDAT=" + again, "vCon", "DTSK", "GSTD"}), &said), 0) << said;
  const std::string after = Read(again);
  size_t differs = 0;
  while (differs < after.size() && differs < bytes.size() && after[differs] == bytes[differs]) ++differs;
  EXPECT_TRUE(after == bytes) << "sizes " << bytes.size() << " and " << after.size() << ", first difference at "
                              << differs;
  // A state too short to read: refused, and no question put to the user.
  EXPECT_EQ(Run(VxoAe({"vCon", "DTSK", "SSTD", "SDAT:SDAT=0x00"}), &said), 1);
  EXPECT_EQ(said, "error -1702\n");
  // The monitor events answer for the box the monitor windows show: the
  // state loaded defines no source and no output, the volume is 0 dB.
  EXPECT_EQ(Run(VxoAe({"vCon", "DTSK", "GSRC"}), &said), 0) << said;
  EXPECT_EQ(said, "ok\n'SSEL': -1\n");
  EXPECT_EQ(Run(VxoAe({"vCon", "DTSK", "GDST"}), &said), 0) << said;
  EXPECT_EQ(said, "ok\n'SSEL': -1\n");
  EXPECT_EQ(Run(VxoAe({"vCon", "DTSK", "GMON"}), &said), 0) << said;
  EXPECT_EQ(said, "ok\n'GAIN': 0\n");
  // SMON turns the full window's knob as a hand would: its readout is
  // drawn anew, and the controller takes the level.
  ASSERT_TRUE(DesktopOrigin(dx_, dy_));
  Xdotool("mousemove " + At(400, 860) + " key super+alt+ctrl+v");
  Image before, turned;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    return Shoot(console.Pid(), snapshot, &before) &&
           vxo::test::Find(before, kMonitorLeft, kMonitorTop, kWidth, kMonitorTop + 200, "Override");
  })) << snapshot;
  // The knob's readout (1070-1120, 258-278).
  auto changed = [&](int left, int top, int right, int bottom) {
    int n = 0;
    for (int v = top; v < bottom; ++v)
      for (int h = left; h < right; ++h) n += before.At(h, v) != turned.At(h, v);
    return n;
  };
  EXPECT_EQ(Run(VxoAe({"vCon", "DTSK", "SMON", "GAIN:sing=-20"}), &said), 0) << said;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Shoot(console.Pid(), snapshot, &turned) && changed(1066, 258, 1124, 278) > 20;
  })) << snapshot;
  EXPECT_EQ(Run(VxoAe({"vCon", "DTSK", "GMON"}), &said), 0) << said;
  EXPECT_EQ(said, "ok\n'GAIN': -20\n");

  // A session whose box has a monitor setup (a source, speakers on the
  // first two line outputs, -6 dB): the queries answer its source and
  // speakers, and SMON sets the box's output gains as the knob does.
  const std::string monitored = home_ + "/monitored.sdat";
  vxo::test::WriteFile(monitored, vxo::test::WithSection(bytes, vxo::test::PackedSection(home_, R"({"volume": -6.0,
      "sources": [{"name": "Mon", "type": 1, "uuid": "0123456789abcdef0123456789abcdef",
                   "channels": [{"type": 0, "map": 2}, {"type": 2, "map": 3}]}],
      "paths": [{"name": "Mains", "type": 1, "monitorType": 1,
                 "channels": [{"type": 0, "map": 2}, {"type": 2, "map": 3}]}],
      "override": {"name": "Override", "type": 6, "uuid": "fedcba9876543210fedcba9876543210",
                   "channels": [{"type": 0}, {"type": 2}, {"type": 1}, {"type": 3}, {"type": 4}, {"type": 7}]}})")));
  ASSERT_GT(Read(monitored).size(), bytes.size());
  ASSERT_EQ(Run(VxoAe({"vCon", "DTSK", "SSTD", "SDAT:SDAT=@" + monitored}), &said), 0) << said;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    return Run(VxoAe({"vCon", "DTSK", "GSRC"}), &said) == 0 && said == "ok\n'SSEL': 0\n";
  })) << said;
  EXPECT_EQ(Run(VxoAe({"vCon", "DTSK", "GMON"}), &said), 0) << said;
  EXPECT_EQ(said, "ok\n'GAIN': -6\n");
  // The speakers routed: the box's last gains record sets two outputs.
  size_t mark = 0;
  vxo::test::Writes set;
  ASSERT_TRUE(WaitUntil(kWait, [&] {
    const std::string now = Read(trace);
    mark = now.size();
    set = vxo::test::WritesSince(now, 0);
    if (set.gains.empty()) return false;
    int routed = 0;
    for (uint32_t q : set.gains.back()) routed += vxo::test::FloatOf(q) != 0.0f;
    return routed == 2;
  })) << Read(errFile);
  EXPECT_EQ(Run(VxoAe({"vCon", "DTSK", "SMON", "GAIN:sing=-10"}), &said), 0) << said;
  // The speakers' two outputs 4 dB lower, every other gain as it was.
  int lowered = 0, kept = 0;
  EXPECT_TRUE(WaitUntil(kWait, [&] {
    const vxo::test::Writes w = vxo::test::WritesSince(Read(trace), mark);
    lowered = kept = 0;
    if (w.gains.empty()) return false;
    for (size_t i = 0; i < w.gains.back().size(); ++i) {
      const float was = vxo::test::FloatOf(set.gains.back()[i]), now = vxo::test::FloatOf(w.gains.back()[i]);
      lowered += std::fabs(was - now - 4.0f) < 0.01f;
      kept += was == now;
    }
    return lowered == 2;
  })) << Read(errFile);
  EXPECT_EQ(kept, int(set.gains.back().size()) - 2);
  EXPECT_EQ(Run(VxoAe({"vCon", "DTSK", "GMON"}), &said), 0) << said;
  EXPECT_EQ(said, "ok\n'GAIN': -10\n");
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"}), &said), 0) << said;
  EXPECT_EQ(console.Wait(kWait), 0) << Read(errFile);
}

}  // namespace
