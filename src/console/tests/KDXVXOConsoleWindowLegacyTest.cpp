// The console window with legacy-unit support on emulated boxes: its five
// panes and their keys, the routing pane's matrix handed to the I/O panes,
// the legacy pane's mixer section laid out from it, the window's mixer
// entries reaching the box through the section, the pane stored while the
// support was on, and the same window without the support.
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "LegacyUnitsFixture.h"
#include "console/KDXConsoleWidgetCreators.h"
#include "console/KDXHierarchicalParamPopup.h"
#include "console/KDXHierarchicalParamServer.h"
#include "console/KDXMatrixWidgetDWH.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/KDXVXOMixerSection.h"
#include "console/KDXVXORoutingWidgetHost.h"
#include "console/KDXVXOWidgetHost.h"
#include "console/VXOGlobalController.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXPreferences.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXMeteredFaderWidget.h"
#include "widgets/KDXRoundedTrackedButton.h"
#include "widgets/KDXScrollBarWidget.h"

namespace {

using legacytest::MixerFrames;
using legacytest::Tuples;
using legacytest::Wide;

void NoWarning() {}

// What reaches the surface controller.
struct SurfaceLog : VXOGlobalController {
  std::vector<std::string> lines;
  void UpdateControlSurfaceMixFader(long box, long mix, long position, double gain) override {
    lines.push_back("fader " + std::to_string(box) + " " + std::to_string(mix) + " " + std::to_string(position) + " " +
                    std::to_string(gain));
  }
  void UpdateControlSurfaceMixChannelMute(long box, long mix, long position, bool on) override {
    lines.push_back("mute " + std::to_string(box) + " " + std::to_string(mix) + " " + std::to_string(position) + " " +
                    std::to_string(on));
  }
};

class LegacyWindowTest : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    setenv("VXO_DISPLAY", "headless", 1);
    SystemModelTest::SetUp();
    vxo::carbon::StartDesktop();
    InitCommandKeyServer();
    KDXVXOWidgetHost::sPoseOldFirmwareWarning = NoWarning;
    savedSupport = gLegacyUnitSupport;
  }
  void TearDown() override {
    window.reset();
    SetGlobalControllerForTesting(nullptr);
    KDXDisposeCommandKeyServer();
    // A launch names the panes once; the next window of this process
    // starts from the same names as a new launch.
    gLegacyUnitSupport = savedSupport;
    gButtonBarNames = gConsolidatedButtonBarNames = gButtonBarNewNames;
    SystemModelTest::TearDown();
  }
  // A launch: main has read the support flag, then builds the window.
  void Launch(int legacy) {
    window.reset();
    KDXDisposeCommandKeyServer();
    InitCommandKeyServer();
    gButtonBarNames = gConsolidatedButtonBarNames = gButtonBarNewNames;
    gLegacyUnitSupport = legacy;
    window = std::make_unique<KDXVXOConsoleWindow>(1);
  }
  std::map<UInt32, std::string> KeyNames() {
    std::map<UInt32, std::string> names;
    for (UInt32 n = 0; n < gCommandKeyServer->QueryNumberCommandKeys(); ++n) {
      KDXString name;
      gCommandKeyServer->QueryNthEntryName(n, name);
      names[gCommandKeyServer->QueryNthCommandId(n)] = name.GetStorage();
    }
    return names;
  }
  KDXVXORoutingWidgetHost* Routing() { return dynamic_cast<KDXVXORoutingWidgetHost*>(window->QueryRoutingPane()); }
  KDXVXOMixerSection* Section() {
    return window->QueryLegacyIOPane() != nullptr ? window->QueryLegacyIOPane()->QueryMixerSection() : nullptr;
  }
  size_t FrameCount() { return FrameLines(trace).size(); }

  std::string trace;
  int savedSupport = 0;
  std::unique_ptr<KDXVXOConsoleWindow> window;
};

TEST_F(LegacyWindowTest, FivePanesTheirKeysAndTheMatrixHandedToTheIOPanes) {
  trace = modeltest::TempPath("legacy-window-trace.txt");
  Arrive("4774:1", trace.c_str());
  Launch(1);
  EXPECT_EQ(window->QueryPaneCount(), 5);
  KDXVXOWidgetHost* legacy = window->QueryLegacyIOPane();
  ASSERT_NE(legacy, nullptr);
  ASSERT_NE(Routing(), nullptr);
  EXPECT_EQ(window->QueryNthPane(1), legacy);
  EXPECT_EQ(window->QueryNthPane(2), Routing());
  EXPECT_EQ(window->QueryNthPane(3), window->QueryGraphPane());
  EXPECT_EQ(window->QueryNthPane(4), window->QueryRecordingPane());
  ASSERT_NE(Routing()->QueryMatrix(), nullptr);
  EXPECT_EQ(legacy->QueryMatrix(), Routing()->QueryMatrix());
  EXPECT_EQ(window->QueryIOPane()->QueryMatrix(), Routing()->QueryMatrix());

  // Each pane's backing is as large as the pane, so that it reaches the
  // window pixel for pixel, not stretched.
  for (long i = 0; i < window->QueryPaneCount(); ++i) {
    KDXRect pane, backing;
    window->QueryNthPane(i)->QueryVisibleBounds(pane);
    ASSERT_NE(window->QueryNthPane(i)->QueryBacking(), nullptr);
    window->QueryNthPane(i)->QueryBacking()->QueryBounds(backing);
    EXPECT_EQ(backing.right - backing.left, pane.right - pane.left) << i;
    EXPECT_EQ(backing.bottom - backing.top, pane.bottom - pane.top) << i;
  }

  // The routing pane's preset popups are its item list's, beside their
  // labels, with the patchbay's and the matrix's handlers.
  for (UInt32 tag : {UInt32('rpcp'), UInt32('mtxp')}) {
    auto* control = dynamic_cast<KDXHierarchicalParamPopup*>(Routing()->FindWidget(tag));
    ASSERT_NE(control, nullptr);
    KDXHierarchicalParamPopup* popup =
        tag == 'rpcp' ? Routing()->QueryPatchbayPresets() : Routing()->QueryMatrixPresets();
    EXPECT_EQ(control, popup);
    EXPECT_NE(popup->QueryHandler(), nullptr);
    ASSERT_NE(popup->QueryParamServer(), nullptr);
    EXPECT_EQ(popup->QueryParamServer()->QueryMagic(), tag == 'rpcp' ? UInt32('pbcb') : UInt32('mtrx'));
    KDXString folder;
    popup->QueryParamServer()->QueryLibraryFolder().GetLeafName(folder);
    EXPECT_STREQ(folder.GetStorage(), tag == 'rpcp' ? "Router" : "Matrix");
  }

  auto names = KeyNames();
  const char* expected[5] = {"Analog I/O Control", "Mixer", "Routing", "+Kerno", "Recording"};
  for (UInt32 i = 0; i < 5; ++i) EXPECT_EQ(names['pan0' + i], std::string("Select Pane: ") + expected[i]) << i;
  EXPECT_EQ(names.count('pan5'), 0u);
  // Command-1 to Command-5 choose the panes.
  for (UInt32 i : {2u, 4u, 1u, 0u, 3u}) {
    gCommandKeyServer->RunCommandKey('pan0' + i);
    EXPECT_EQ(window->QueryActiveHost(), long(i));
  }

  // The legacy pane's section: the matrix names its tabs after the
  // stereo mix pairs, and the first pair shows the analog inputs and the
  // pair of DAW returns feeding it.
  KDXVXOMixerSection* section = Section();
  ASSERT_NE(section, nullptr);
  ASSERT_NE(section->fMixTabs, nullptr);
  EXPECT_EQ(section->fMixTabs->QueryNumberOfTabs(), 8);
  EXPECT_STREQ(section->fMixTabs->QueryNthTabName(0).GetStorage(), "Mix 1/2");
  EXPECT_EQ(section->QueryCurrentMixBus(), 0);
  gCommandKeyServer->RunCommandKey('pan1');
  for (long k = 0; k < 8; ++k) EXPECT_EQ(section->fMixChannelRefs[k].path, k) << k;
  EXPECT_EQ(section->fMixChannelRefs[8].path, 18);  // DAW 1/2, one strip
  EXPECT_EQ(section->fMixChannelRefs[9].path, -1);
  EXPECT_EQ(section->fMixFaders[8]->fVisible, 1);
  EXPECT_EQ(section->fMixFaders[9]->fVisible, 0);
  EXPECT_STREQ(section->fMixFaders[8]->fName.GetStorage(), "DAW 1/2");
  EXPECT_EQ(section->m7kBoxLabel, legacy->m7kBoxLabel);  // one notice

  // The load report of the factory routing: the analog inputs feed all
  // 16 mixes (ranks 0 to 7), each DAW pair its own two (ranks 8 to 23).
  const std::string report = Routing()->DoMatrixUpdate();
  EXPECT_NE(report.find("Mix Buss 0: Inputs 0-9 [10] Cycles: 25\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Mix Buss 15: Inputs 0-23 [24] Cycles: 39\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Total Cycles per Frame: 1250\nTotal Buss Cycles: 512\nAvg Load: 40.96\n"),
            std::string::npos)
      << report;
}

TEST_F(LegacyWindowTest, TheWindowsMixerEntriesReachTheBoxThroughTheLegacyPane) {
  trace = modeltest::TempPath("legacy-window-trace.txt");
  Arrive("4774:1", trace.c_str());
  SurfaceLog surface;
  SetGlobalControllerForTesting(&surface);
  KDXVXOBackingDataState& s = model->GetUnit(0)->QueryState();

  // Without legacy-unit support: nothing is sent or stored, queries answer 0.
  Launch(0);
  EXPECT_EQ(window->QueryPaneCount(), 3);
  EXPECT_EQ(window->QueryLegacyIOPane(), nullptr);
  EXPECT_EQ(window->QueryRoutingPane(), nullptr);
  size_t before = FrameCount();
  const double gain0 = s.mixGain[0][0];
  window->SetMixFader(0, 0, 0, 0.5);
  window->SetMixChannelMute(0, 0, 0, false);
  window->SetMixMasterFader(0, 0, 0.5);
  window->ToggleMixChannelSolo(0, 0, 0);
  EXPECT_EQ(FrameCount(), before);
  EXPECT_EQ(s.mixGain[0][0], gain0);
  EXPECT_EQ(window->QueryMixFader(0, 0, 0), 0.0);
  EXPECT_FALSE(window->QueryMute(0, 0, 0));
  EXPECT_FALSE(window->QuerySolo(0, 0, 0));
  KDXString name("left");
  window->QueryChannelName(0, 0, 0, name);
  EXPECT_STREQ(name.GetStorage(), "left");

  // With it: the fader at position 0 (Analog 1, a mono input on the
  // stereo pair Mix 1/2) sends both crosspoints at the stored pan; the
  // legacy pane on screen moves its fader, the surface hears the echo.
  Launch(1);
  gCommandKeyServer->RunCommandKey('pan1');
  KDXVXOMixerSection* section = Section();
  ASSERT_NE(section, nullptr);
  ASSERT_EQ(section->fMixChannelRefs[0].path, 0);
  window->SetMixChannelMute(0, 0, 0, false);  // the factory mutes the analog inputs
  EXPECT_FALSE(window->QueryMute(0, 0, 0));
  surface.lines.clear();
  before = FrameCount();
  window->SetMixFader(0, 0, 0, 0.5);
  auto frames = MixerFrames(trace, before);
  ASSERT_EQ(frames.size(), 1u);
  // Port 0 on busses 0 and 1 (74 tuples a bus on a 4774), at the
  // factory pan: the centre of the sine/cosine law.
  ASSERT_EQ(frames[0].size(), 4u);
  EXPECT_EQ(frames[0][0], 0u * 74 + 1);
  EXPECT_EQ(frames[0][2], 1u * 74 + 1);
  const double centre = 0.5 * std::cos(M_PI / 4);
  EXPECT_NEAR(double(frames[0][1]), double(Wide(centre)), 1.0);
  EXPECT_NEAR(double(frames[0][3]), double(Wide(centre)), 1.0);
  EXPECT_EQ(s.mixGain[0][0], 0.5);
  EXPECT_EQ(s.mixGain[1][0], 0.5);
  EXPECT_EQ(window->QueryMixFader(0, 0, 0), 0.5);
  EXPECT_EQ(section->fMixFaders[0]->QueryValue(), 0.5);
  ASSERT_FALSE(surface.lines.empty());
  EXPECT_EQ(surface.lines.back().rfind("fader 0 0 0 0.5", 0), 0u) << surface.lines.back();
  // Mute by position, toggled; the button follows.
  const bool muted = window->QueryMute(0, 0, 0);
  window->ToggleMixChannelMute(0, 0, 0);
  EXPECT_EQ(window->QueryMute(0, 0, 0), !muted);
  EXPECT_EQ(section->fMixMutes[0]->QueryState() != 0, !muted);
  window->QueryChannelName(0, 0, 0, name);
  EXPECT_STREQ(name.GetStorage(), "Analog 1");
}

TEST_F(LegacyWindowTest, APaneStoredWithTheSupportOnOpensPaneZeroWithoutIt) {
  Arrive("4774:1");
  Launch(1);
  window->ActivateNthHost(4);  // the view bar's proxy stores the pane
  Launch(1);
  EXPECT_EQ(window->QueryActiveHost(), 4);
  // Switched off and relaunched: three panes, the stored 4 is none of them.
  Launch(0);
  EXPECT_EQ(window->QueryPaneCount(), 3);
  EXPECT_EQ(window->QueryActiveHost(), 0);
  EXPECT_EQ(KeyNames().count('pan3'), 0u);
}

}  // namespace
