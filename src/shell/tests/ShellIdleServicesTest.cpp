// The console's idle services with real windows on the headless desktop:
// the tick idles the windows, keeps the port that was current, and in
// plug-in mode walks the floating layer and then the document layer.
#include "shell/ShellIdleServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QDPortInternal.h"

namespace {

std::vector<std::string> gLog;
GrafPtr gDrawPort = nullptr;  // where a window's idle draws

class IdleWind : public TWind {
 public:
  IdleWind(const char* name, int floating, bool visible) : fName(name) {
    Str255 title;
    title[0] = UInt8(std::strlen(name));
    std::memcpy(title + 1, name, title[0]);
    const Rect bounds = {100, 100, 200, 300};
    NewWindow(bounds, floating, visible ? 1 : 0, 1, title, floating ? floatProc : zoomDocProc, kKDXInFront);
  }
  void Idle() override {
    gLog.push_back("idle " + fName);
    if (gDrawPort != nullptr) SetPort(gDrawPort);  // idles draw
  }
  void IdleHidden() override { gLog.push_back("hidden " + fName); }
  std::string fName;
};

// The real services with the front process chosen by the test.
struct FrontChosen : ShellIdleServices {
  bool HostOrConsoleIsFront() override { return front; }
  bool front = true;
};

struct ShellIdleServicesTest : ::testing::Test {
  static void SetUpTestSuite() { setenv("VXO_DISPLAY", "headless", 1); }
  void SetUp() override {
    gLog.clear();
    gDrawPort = nullptr;
    VXOSetIdleServices(&services);
  }
  void TearDown() override {
    VXOSetIdleServices(nullptr);
    gWindowServer.SetFloatingAppMode(false);
    gIsAutoHidden = false;
    gNumberOfHiddenWindows = 0;
    gWindowServer.DeleteAll();
  }
  FrontChosen services;
};

TEST_F(ShellIdleServicesTest, TheTickIdlesEveryWindowAndKeepsThePort) {
  auto* shown = new IdleWind("shown", 0, true);
  auto* hidden = new IdleWind("hidden", 0, false);
  auto* drawn = new IdleWind("drawn", 0, true);
  gDrawPort = GetWindowPort(drawn->GetWindowRef());
  SetPort(GetWindowPort(shown->GetWindowRef()));
  ApplicationIdleTimerHandler(nullptr, nullptr);
  GrafPtr now = nullptr;
  GetPort(&now);
  EXPECT_EQ(now, GetWindowPort(shown->GetWindowRef()));
  std::vector<std::string> sorted = gLog;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"hidden hidden", "idle drawn", "idle shown"}));
  (void)hidden;
}

TEST_F(ShellIdleServicesTest, PlugInModeHidesBothLayersAndShowsThemBack) {
  auto* palette = new IdleWind("palette", 1, true);
  auto* tools = new IdleWind("tools", 1, true);
  auto* mixer = new IdleWind("mixer", 0, true);
  auto* closed = new IdleWind("closed", 0, false);
  gWindowServer.SetFloatingAppMode(true);
  gDoAutoHideWindows = true;
  services.front = false;  // a third program came to the front
  ApplicationIdleTimerHandler(nullptr, nullptr);
  EXPECT_TRUE(gIsAutoHidden);
  ASSERT_EQ(gNumberOfHiddenWindows, 3);
  EXPECT_TRUE(gHiddenWindows[0]->IsFloating() && gHiddenWindows[1]->IsFloating());  // the floating layer first
  EXPECT_EQ(gHiddenWindows[2], mixer);
  for (IdleWind* w : {palette, tools, mixer, closed}) EXPECT_FALSE(w->IsVisible()) << w->fName;
  services.front = true;  // the DAW again
  ApplicationIdleTimerHandler(nullptr, nullptr);
  EXPECT_FALSE(gIsAutoHidden);
  for (IdleWind* w : {palette, tools, mixer}) EXPECT_TRUE(w->IsVisible()) << w->fName;
  EXPECT_FALSE(closed->IsVisible());
}

TEST(ShellIdleServices, TheConsoleIsFrontWhileItsDesktopHasTheFocus) {
  setenv("VXO_DISPLAY", "headless", 1);
  ShellIdleServices services;
  EXPECT_TRUE(services.HostOrConsoleIsFront());  // headless: the desktop is the whole screen
  EXPECT_FALSE(services.SetConsoleUtilityWindowState(true));  // no console window here
}

}  // namespace
