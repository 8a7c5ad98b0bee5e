// The I/O pane's controls on emulated boxes: gains with linked pairs,
// phantom power and levels, headphones, the power mode and its question,
// the box buttons and digital popups, rate and clock, the box tabs, the
// driver label, preset blocks with and without Option, and the window's
// control-surface setters and echoes. A control is worked as its click
// leaves it (state or value set, then the pane's hit handling or the
// control's callback); what reaches the box is read back from the
// emulated box. Virtual clock; headless desktop.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "boxaccess/CIOFireWireDeviceInterface.h"
#include "boxaccess/VXOBoxInterface.h"
#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOGains.h"
#include "boxaccess/VXOMeters.h"
#include "boxaccess/VXOSampleRate.h"
#include "console/KDXConsoleWidgetCreators.h"
#include "console/VXOHeaderBarWidgets.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXVXOConsoleSurfaces.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/KDXVXOWidgetHost.h"
#include "console/KDXVXOWidgetHostControls.h"
#include "console/VXOGlobalController.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXMenu.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXScriptedAnswers.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Menus.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/coreaudio/AudioHardware.h"
#include "platform/cf/CFNumber.h"
#include "platform/iokit/IOKitLib.h"
#include "sim/box/BoxControl.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXRoundedTrackedButton.h"

namespace {

// What reaches the surface controller.
struct RecordingController : VXOGlobalController {
  struct Echo {
    char kind;  // 'v' V-Pot, 'r' readout; upper case for outputs
    long box, channel;
    double value;
  };
  std::vector<Echo> echoes;
  std::vector<long> selectedBoxes;
  void UpdateControlSurfaceInputGainVPot(long box, long channel, double v) override {
    echoes.push_back({'v', box, channel, v});
  }
  void UpdateControlSurfaceInputGainReadout(long box, long channel, double dB) override {
    echoes.push_back({'r', box, channel, dB});
  }
  void UpdateControlSurfaceOutputGainVPot(long box, long channel, double v) override {
    echoes.push_back({'V', box, channel, v});
  }
  void UpdateControlSurfaceOutputGainReadout(long box, long channel, double dB) override {
    echoes.push_back({'R', box, channel, dB});
  }
  void SelectBoxFromUI(long box) override { selectedBoxes.push_back(box); }
  std::vector<long> selectedMixes;
  void SelectMixBusFromUI(long mix) override { selectedMixes.push_back(mix); }
};

class PaneControlsTest : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    setenv("VXO_DISPLAY", "headless", 1);
    SystemModelTest::SetUp();
    vxo::carbon::StartDesktop();
    InitCommandKeyServer();
    KDXVXOWidgetHost::sPoseOldFirmwareWarning = [] {};
    vxo::answers::Clear();
  }
  void TearDown() override {
    SetGlobalControllerForTesting(nullptr);
    window.reset();
    vxo::answers::Clear();
    vxo::events::Reset();
    KDXDisposeCommandKeyServer();
    SystemModelTest::TearDown();
  }
  void Make(const char* boxes, const char* trace = nullptr) {
    Arrive(boxes, trace);
    window = std::make_unique<KDXVXOConsoleWindow>(1);
    pane = window->QueryIOPane();
    ASSERT_NE(pane, nullptr);
    pane->ActivateHost();
  }
  vxo::sim::Box& BoxAt(size_t n) { return *machine.boxes[n]; }
  // The frames of a code that box n took since its last clear.
  std::vector<vxo::sim::FcpFrame> FramesOf(size_t n, uint32_t code) {
    std::vector<vxo::sim::FcpFrame> out;
    for (const auto& f : BoxAt(n).Frames())
      if (f.Code() == code) out.push_back(f);
    return out;
  }
  void ClearFrames() {
    for (auto& b : machine.boxes) b->ClearFrames();
  }
  // A click on widget w that left it in state (popups and buttons): the
  // widget reports it to its callback, then the pane's hit handling runs.
  void Pick(KDXWidget* w, long state) {
    ASSERT_NE(w, nullptr);
    if (auto* popup = dynamic_cast<KDXPopupReadout*>(w))
      popup->SetState(state, 1);
    else if (auto* button = dynamic_cast<KDXTrackedButtonWidget*>(w))
      button->SetState(int(state), 1);
    pane->HandleWidgetHit(window.get(), KDXPoint(0, 0), short(w->QueryWidgetNumber()));
  }
  KDXVXOBackingData* Unit(long n = 0) { return KDXVXOConsoleWindow::QueryBoxBackingData(n); }
  VXOKnobLimitsTuple InputLimits(long ch, long n = 0) {
    VXOKnobLimitsTuple l = {};
    Unit(n)->QueryNthInputKnobLimits(SInt32(ch), &l);
    return l;
  }
  VXOKnobLimitsTuple OutputLimits(long ch, long n = 0) {
    VXOKnobLimitsTuple l = {};
    Unit(n)->QueryNthOutputKnobLimits(SInt32(ch), &l);
    return l;
  }
  static std::vector<uint32_t> GainWords(bool output, UInt32 channel, Float32 sent) {
    UInt32 w[6];
    VXO4774IOGainsWords(output, channel, VXO4774PotIndexForGain(sent), w);
    return std::vector<uint32_t>(w, w + 6);
  }

  std::unique_ptr<KDXVXOConsoleWindow> window;
  KDXVXOWidgetHost* pane = nullptr;
};

TEST_F(PaneControlsTest, InputKnobsPhantomAndLevelsOnA4774) {
  Make("4774:1");
  // A knob at gain g sends g x the type's factor.
  ClearFrames();
  const VXOKnobLimitsTuple line = InputLimits(0);
  pane->fInputGainKnobs[0]->SetValueForce(3.0, 1);
  auto gains = FramesOf(0, vxo::sim::kFCPIOGains);
  ASSERT_EQ(gains.size(), 1u);
  EXPECT_EQ(gains[0].Arguments(), GainWords(false, 0, Float32(3.0 * line.factor3)));
  EXPECT_DOUBLE_EQ(Unit()->GetNthPreampGain(0), 3.0);

  // The level menu lists the box's path types.
  KDXMenu menu;
  ASSERT_EQ(sBuildInputLevelPopup(&menu, reinterpret_cast<void*>(intptr_t(0))), 5);
  const char* names[] = {"Line +4", "Line -10", "Inst", "Mic", "Mic/Pad"};
  for (short i = 1; i <= 5; ++i) {
    Str255 text;
    GetMenuItemText(menu.QueryMenuRef(), i, text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), names[i - 1]);
  }

  // Mic: path and pad sent, gain back to the type's default x factor, phantom allowed.
  ClearFrames();
  Pick(pane->fInputLevelPopups[0], 3);
  VXOKnobLimitsTuple mic = {};
  Unit()->QueryNthInputPathTypeKnobLimits(3, &mic);
  EXPECT_EQ(Unit()->QueryState().inputPath[0], 3);
  EXPECT_DOUBLE_EQ(Unit()->GetNthPreampGain(0), mic.factor2);
  gains = FramesOf(0, vxo::sim::kFCPIOGains);
  ASSERT_FALSE(gains.empty());
  EXPECT_EQ(gains.back().Arguments(), GainWords(false, 0, Float32(mic.factor2 * mic.factor3)));
  EXPECT_FALSE(FramesOf(0, vxo::sim::kFCPAudioFlags).empty());
  EXPECT_EQ(pane->fPhantomButtons[0]->fEnabled, 1);
  // The phantom button sets the box's phantom switch (audio flag bit 1 for input 0).
  pane->fPhantomButtons[0]->SetState(1, 1);
  EXPECT_NE(BoxAt(0).Control().audioFlags & (1u << 1), 0u);
  // The selected level again sends nothing.
  ClearFrames();
  Pick(pane->fInputLevelPopups[0], 3);
  EXPECT_TRUE(BoxAt(0).Frames().empty());
  // Line +4 after Mic: phantom off on the box and the button cleared and disabled.
  Pick(pane->fInputLevelPopups[0], 0);
  EXPECT_EQ(BoxAt(0).Control().audioFlags & (1u << 1), 0u);
  EXPECT_EQ(pane->fPhantomButtons[0]->QueryState(), 0);
  EXPECT_EQ(pane->fPhantomButtons[0]->fEnabled, 0);
  EXPECT_EQ(Unit()->GetNthPhantomSwitch(0), 0);
}

TEST_F(PaneControlsTest, LinkedGainsGoInOneAnalogUpdateOnATRV8) {
  const std::string trace = modeltest::TempPath("linked.trace");
  Make("TRV-8:2", trace.c_str());
  auto writes = [&] { return Writes(trace).size(); };
  // One channel's change: one analog update, whatever its writes.
  size_t before = writes();
  pane->fInputGainKnobs[4]->SetValueForce(2.0, 1);
  const size_t update = writes() - before;
  ASSERT_GT(update, 0u);
  // Inputs 0 and 1 linked: both change, in one update at the unlock.
  Pick(pane->fInputLinkButtons[0], 1);
  before = writes();
  pane->fInputGainKnobs[0]->SetValueForce(2.0, 1);
  EXPECT_EQ(writes() - before, update);
  EXPECT_DOUBLE_EQ(Unit()->GetNthPreampGain(1), 2.0);
  // Output knob 2 with 2 and 3 linked moves knob 3, in one update, and
  // knob 3's own callback does not move knob 2 back.
  Pick(pane->fOutputLinkButtons[1], 1);
  before = writes();
  pane->fOutputGainKnobs[2]->SetValueForce(1.5, 1);
  EXPECT_EQ(writes() - before, update);
  EXPECT_DOUBLE_EQ(pane->fOutputGainKnobs[3]->QueryValue(), 1.5);
  EXPECT_DOUBLE_EQ(pane->fOutputGainKnobs[2]->QueryValue(), 1.5);
  EXPECT_DOUBLE_EQ(Unit()->QueryState().outputBlocks[3].gain, 1.5);
  // The surface's setter on channel 3 of that pair: both sent in one hold, both knobs moved.
  before = writes();
  KDXVXOConsoleWindow::SetOutputGain(0, 3, -6.0);
  EXPECT_EQ(writes() - before, update);
  const double g = std::pow(10.0, -6.0 / 20.0);
  EXPECT_NEAR(pane->fOutputGainKnobs[2]->QueryValue(), g, 1e-12);
  EXPECT_NEAR(pane->fOutputGainKnobs[3]->QueryValue(), g, 1e-12);
  EXPECT_NEAR(Unit()->QueryState().outputBlocks[2].gain, g, 1e-12);
  // Linking 4 and 5 makes 5 take 4's level and gain.
  Pick(pane->fOutputLevelPopups[4], 1);
  pane->fOutputGainKnobs[4]->SetValueForce(0.8, 1);
  Pick(pane->fOutputLinkButtons[2], 1);
  EXPECT_TRUE(Unit()->QueryOutLink(2));
  EXPECT_EQ(pane->fOutputLevelPopups[5]->QueryState(), 1);
  EXPECT_EQ(Unit()->QueryState().outputPath[5], 1);
  EXPECT_DOUBLE_EQ(pane->fOutputGainKnobs[4]->QueryValue(), 0.8);
  EXPECT_DOUBLE_EQ(pane->fOutputGainKnobs[5]->QueryValue(), 0.8);
  EXPECT_DOUBLE_EQ(Unit()->QueryState().outputBlocks[5].gain, Unit()->QueryState().outputBlocks[4].gain);
  // Output 4's level picked again keeps its gain and sends nothing.
  before = writes();
  Pick(pane->fOutputLevelPopups[4], 1);
  EXPECT_EQ(writes(), before);
  EXPECT_DOUBLE_EQ(pane->fOutputGainKnobs[4]->QueryValue(), 0.8);
  // A level change of output 4 now sets output 5 too.
  Pick(pane->fOutputLevelPopups[4], 2);
  EXPECT_EQ(Unit()->QueryState().outputPath[5], 2);
  // The headphone knob: one value for outputs 8 and 9 in one hold.
  ASSERT_NE(pane->fHeadphoneKnob, nullptr);
  before = writes();
  pane->fHeadphoneKnob->SetValueForce(0.5, 1);
  EXPECT_EQ(writes() - before, update);
  EXPECT_DOUBLE_EQ(Unit()->QueryState().headphoneGain, 0.5);
}

TEST_F(PaneControlsTest, LinkingInputsMakesTheSecondFollowTheFirstOnTheBox) {
  Make("4774:1");
  Pick(pane->fInputLevelPopups[0], 3);  // Mic, phantom allowed
  Pick(pane->fPhantomButtons[0], 1);
  pane->fInputGainKnobs[0]->SetValueForce(4.0, 1);
  ASSERT_EQ(Unit()->GetNthPhantomSwitch(1), 0);
  Pick(pane->fInputLinkButtons[0], 1);
  EXPECT_TRUE(Unit()->QueryInLink(0));
  EXPECT_EQ(Unit()->QueryState().inputPath[1], 3);
  EXPECT_EQ(pane->fInputLevelPopups[1]->QueryState(), 3);
  EXPECT_DOUBLE_EQ(Unit()->GetNthPreampGain(1), 4.0);
  EXPECT_DOUBLE_EQ(Unit()->GetNthPreampGain(0), 4.0);
  // The partner's phantom button and the box's switch agree (bit 0 for input 1).
  EXPECT_EQ(pane->fPhantomButtons[1]->QueryState(), 1);
  EXPECT_EQ(pane->fPhantomButtons[1]->fEnabled, 1);
  EXPECT_EQ(Unit()->GetNthPhantomSwitch(1), 1);
  EXPECT_NE(BoxAt(0).Control().audioFlags & 1u, 0u);
  // A level change of input 0 now sets input 1 too.
  Pick(pane->fInputLevelPopups[0], 2);
  EXPECT_EQ(Unit()->QueryState().inputPath[1], 2);
  // Unlinking changes nothing more.
  Pick(pane->fInputLinkButtons[0], 0);
  EXPECT_FALSE(Unit()->QueryInLink(0));
  Pick(pane->fInputLevelPopups[0], 1);
  EXPECT_EQ(Unit()->QueryState().inputPath[1], 2);
}

TEST_F(PaneControlsTest, HeadphoneKnobSendsOneValueToOutputsEightAndNine) {
  Make("4774:1");
  ClearFrames();
  pane->fHeadphoneKnob->SetValueForce(2.0, 1);
  VXOKnobLimitsTuple l = {};
  Unit()->QueryNthOutputPathTypeKnobLimits(Unit()->QueryNthOutputPathTypeForIndex(8, 3), &l);
  const Float32 sent = Float32(2.0 * l.factor3);
  auto gains = FramesOf(0, vxo::sim::kFCPIOGains);
  ASSERT_EQ(gains.size(), 2u);
  EXPECT_EQ(gains[0].Arguments(), GainWords(true, 8, sent));
  EXPECT_EQ(gains[1].Arguments(), GainWords(true, 9, sent));
}

TEST_F(PaneControlsTest, HighPowerAsksDialog169AndOnlyItemTwoSwitchesItOn) {
  Make("4774:1");
  ASSERT_NE(pane->fPowerModeButton, nullptr);
  struct Case {
    const char* answer;
    uint32_t mode;
  } cases[] = {{"item 2", 1}, {"item 1", 0}, {"cancel", 0}};
  for (const Case& c : cases) {
    pane->fPowerModeButton->SetState(0, 0);
    ClearFrames();
    ASSERT_TRUE(KDXPushScriptedAnswer(c.answer));
    const size_t opened = vxo::answers::Openings().size();
    Pick(pane->fPowerModeButton, 1);
    EXPECT_EQ(vxo::answers::Openings().size(), opened + 1) << c.answer;
    EXPECT_NE(vxo::answers::Openings().back().find("High Power"), std::string::npos);
    auto frames = FramesOf(0, vxo::sim::kFCPPowerMode);
    ASSERT_EQ(frames.size(), 1u) << c.answer;
    EXPECT_EQ(frames[0].Arguments(), std::vector<uint32_t>{c.mode}) << c.answer;
  }
  // Switching it off sends normal power at once, without a question.
  pane->fPowerModeButton->SetState(0, 0);
  ASSERT_TRUE(KDXPushScriptedAnswer("item 2"));
  Pick(pane->fPowerModeButton, 1);
  EXPECT_EQ(BoxAt(0).Control().powerMode, 1u);
  const size_t opened = vxo::answers::Openings().size();
  Pick(pane->fPowerModeButton, 0);
  EXPECT_EQ(vxo::answers::Openings().size(), opened);
  EXPECT_EQ(BoxAt(0).Control().powerMode, 0u);
  // The power-mode command asks when the box runs normal power.
  ASSERT_TRUE(KDXPushScriptedAnswer("item 2"));
  window->HandleHighPowerModeCommand();
  EXPECT_EQ(BoxAt(0).Control().powerMode, 1u);
  EXPECT_EQ(vxo::answers::Openings().size(), opened + 1);
}

TEST_F(PaneControlsTest, BoxButtonsAndDigitalPopupsReachTheShownBox) {
  Make("4774:1,4774:2");
  window->SetCurrentBox(1);
  pane->ActivateHost();
  ClearFrames();
  Pick(pane->fCansMuteButton, 1);
  Pick(pane->fCansDimButton, 1);
  EXPECT_EQ(BoxAt(1).Quad(vxo::boxaccess::quad::kButtons) & (kVXOButtonCansMute | kVXOButtonCansDim), kVXOButtonCansMute | kVXOButtonCansDim);
  EXPECT_EQ(BoxAt(0).Quad(vxo::boxaccess::quad::kButtons) & (kVXOButtonCansMute | kVXOButtonCansDim), 0u);
  // The digital-in overlay acts on the box the pane shows, not the first.
  ASSERT_NE(pane->fDigitalInOverlayButton, nullptr);
  Pick(pane->fDigitalInOverlayButton, 1);
  EXPECT_NE(BoxAt(1).Control().miscCR & (1u << 7), 0u);
  EXPECT_EQ(BoxAt(0).Control().miscCR & (1u << 7), 0u);
  // DO source 5: bits 5 << 11 under mask 0xFFFFC7FF; sent, not stored.
  if (pane->fDigitalOutSourcePopup != nullptr) {
    ClearFrames();
    Pick(pane->fDigitalOutSourcePopup, 5);
    auto misc = FramesOf(1, vxo::sim::kFCPMiscCR);
    ASSERT_EQ(misc.size(), 1u);
    EXPECT_EQ(misc[0].Arguments(), (std::vector<uint32_t>{5u << 11, 0xFFFFC7FFu}));
  }
  if (pane->fDigitalInSourcePopup != nullptr) {
    Pick(pane->fDigitalInSourcePopup, 1);
    EXPECT_EQ(Unit(1)->QueryState().digitalInputSource, 1);
  }
  if (pane->fDirectMonitorButton != nullptr) {
    ClearFrames();
    Pick(pane->fDirectMonitorButton, 1);
    EXPECT_FALSE(BoxAt(1).Frames().empty());
    EXPECT_TRUE(BoxAt(0).Frames().empty());
  }
}

TEST_F(PaneControlsTest, AFailedBoxCallIsReportedOnceAndTheButtonGoesBack) {
  Make("4774:1");
  Unplug(0);
  // The model still shows the box; the library has none at that number.
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  const size_t opened = vxo::answers::Openings().size();
  Pick(pane->fCansMuteButton, 1);
  ASSERT_EQ(vxo::answers::Openings().size(), opened + 1);
  EXPECT_NE(vxo::answers::Openings().back().find("VXO Driver Error: "), std::string::npos);
  EXPECT_EQ(pane->fCansMuteButton->QueryState(), 0);
  // A level change of a linked pair fails twice (both pads) but is reported once.
  Unit()->QueryState().inputPairLinks[0] = 1;
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  const size_t twice = vxo::answers::Openings().size();
  Pick(pane->fInputLevelPopups[0], 1);
  EXPECT_EQ(vxo::answers::Openings().size(), twice + 1);
  // A refused word-clock mode leaves the stored one.
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  const SInt32 before = Unit()->QueryState().wordClockOutputMode;
  if (pane->fWordClockOutPopup != nullptr) {
    Pick(pane->fWordClockOutPopup, 1);
    EXPECT_EQ(Unit()->QueryState().wordClockOutputMode, before);
    EXPECT_EQ(pane->fWordClockOutPopup->QueryState(), before);
  }
}

TEST_F(PaneControlsTest, OpticalInputSelectionHidesListCAtOnce) {
  Make("4774:1:card=1");
  ASSERT_NE(pane->fReturnsPopup, nullptr);
  ASSERT_FALSE(pane->fOpticalInHiddenWidgets.empty());
  pane->fReturnsPopup->SetState(1, 1);
  EXPECT_EQ(Unit()->QueryUsesOptoSpdifInput(), 1);
  EXPECT_EQ(BoxAt(0).Control().spdifOptoIn, 1u);
  for (KDXWidget* w : pane->fOpticalInHiddenWidgets) EXPECT_EQ(w->fVisible, 0);
  pane->fReturnsPopup->SetState(0, 1);
  for (KDXWidget* w : pane->fOpticalInHiddenWidgets) EXPECT_EQ(w->fVisible, 1);
  // A box that does not take it: reported, the popup back, the meters shown.
  Unplug(0);
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  const size_t opened = vxo::answers::Openings().size();
  pane->fReturnsPopup->SetState(1, 1);
  EXPECT_EQ(vxo::answers::Openings().size(), opened + 1);
  EXPECT_EQ(pane->fReturnsPopup->QueryState(), 0);
  EXPECT_EQ(Unit()->QueryUsesOptoSpdifInput(), 0);
  for (KDXWidget* w : pane->fOpticalInHiddenWidgets) EXPECT_EQ(w->fVisible, 1);
}

TEST_F(PaneControlsTest, RateClockTabsAndTheDriverLabel) {
  Arrive("4774:1,TRV-8:2");
  // The driver on the boxes: their audio devices, through which a rate is set.
  driver = std::make_unique<LoadedDriver>();
  window = std::make_unique<KDXVXOConsoleWindow>(1);
  pane = window->QueryIOPane();
  pane->ActivateHost();
  ASSERT_NE(pane->fSampleRatePopup, nullptr);
  auto rate = [&](UInt32 n) {
    vxo::coreaudio::FlushNotifications();
    return VXOGetBoxSampleRate(connection, n);
  };
  // 96000 at 48000 sets every box; the running rate sends nothing.
  Pick(pane->fSampleRatePopup, 1);
  ASSERT_EQ(rate(0), 48000.0);
  ClearFrames();
  Pick(pane->fSampleRatePopup, 1);
  EXPECT_TRUE(BoxAt(0).Frames().empty());
  EXPECT_TRUE(BoxAt(1).Frames().empty());
  Pick(pane->fSampleRatePopup, 3);
  EXPECT_EQ(rate(0), 96000.0);
  EXPECT_EQ(rate(1), 96000.0);
  EXPECT_DOUBLE_EQ(pane->fSampleRate, 96000.0);
  // The clock popup sets the clock source.
  ASSERT_NE(pane->fClockSourcePopup, nullptr);
  Pick(pane->fClockSourcePopup, 1);
  EXPECT_EQ(BoxAt(0).Control().clockSource, 1u);
  // A quick click on tab 1 selects the box and tells the surface its number.
  RecordingController controller;
  SetGlobalControllerForTesting(&controller);
  ASSERT_NE(pane->fBoxTabs, nullptr);
  pane->fBoxTabs->SelectTab(1);
  pane->HandleWidgetHit(window.get(), KDXPoint(0, 0), short(pane->fBoxTabs->QueryWidgetNumber()));
  EXPECT_EQ(window->QueryCurrentBox(), 1);
  ASSERT_EQ(controller.selectedBoxes.size(), 1u);
  EXPECT_EQ(controller.selectedBoxes[0], Unit(1)->QueryCurrentBoxID());
  // A plain click on the driver label toggles the logging level; Option does not.
  ASSERT_NE(pane->fDriverLabel, nullptr);
  // The driver's entry under the first box's unit service.
  auto level = [] {
    SInt32 v = -1;
    VXODriverReference* r = VXOQueryNthVXOUnit(0);
    io_registry_entry_t entry = 0;
    if (r == nullptr || r->fDevice == nullptr ||
        IORegistryEntryGetChildEntry(r->fDevice->mIOService, kIOServicePlane, &entry) != kIOReturnSuccess)
      return v;
    CFStringRef key = CFStringCreateWithCString(nullptr, "DriverLoggingLevel", kCFStringEncodingUTF8);
    if (CFTypeRef value = IORegistryEntryCreateCFProperty(entry, key, nullptr, 0)) {
      CFNumberGetValue(CFNumberRef(value), kCFNumberSInt32Type, &v);
      CFRelease(value);
    }
    CFRelease(key);
    IOObjectRelease(entry);
    return v;
  };
  const SInt32 first = level();
  ASSERT_GE(first, 0);
  pane->HandleWidgetHit(window.get(), KDXPoint(0, 0), short(pane->fDriverLabel->QueryWidgetNumber()));
  EXPECT_EQ(level(), first == 0 ? 2 : 0);
  vxo::events::InjectEvent(EventRecord{keyDown, 0x3A00, 0, Point{0, 0}, optionKey});
  pane->HandleWidgetHit(window.get(), KDXPoint(0, 0), short(pane->fDriverLabel->QueryWidgetNumber()));
  EXPECT_EQ(level(), first == 0 ? 2 : 0);
}

// Releases the mouse at a global point when the run loop's timer fires.
struct LateRelease {
  Point where;
  static void Fire(CFRunLoopTimerRef, void* info) {
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, static_cast<LateRelease*>(info)->where, 0});
  }
};

TEST_F(PaneControlsTest, ABoxTabHeldAndDraggedMovesTheUnitAndAQuickClickSelects) {
  Make("4774:1,TRV-8:2");
  ASSERT_NE(pane->fBoxTabs, nullptr);
  ASSERT_EQ(pane->fBoxTabs->QueryNumberOfTabs(), 2);
  const UInt32 first = Unit(0)->QueryUniqueID(), second = Unit(1)->QueryUniqueID();
  KDXRect content;
  window->QueryWindowPhysicalBounds(content);
  const KDXRect& tabs = pane->fBoxTabs->fBounds;
  const SInt32 width = tabs.Width() / 2;
  auto local = [&](long tab) { return KDXPoint(tabs.left + SInt32(tab) * width + width / 2, tabs.top + 4); };
  auto global = [&](long tab) {
    const KDXPoint p = local(tab);
    return Point{SInt16(p.v + content.top), SInt16(p.h + content.left)};
  };
  // A quick click on tab 1 only selects it.
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, global(1), 0});
  vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, global(1), 0});
  pane->HitTestWidgets(window.get(), local(1));
  EXPECT_EQ(window->QueryCurrentBox(), 1);
  EXPECT_EQ(Unit(0)->QueryUniqueID(), first);
  // Back to tab 0, then a hold there dragged onto tab 1: the unit moves,
  // the order is stored and the unit is selected at its new place.
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, global(0), 0});
  vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, global(0), 0});
  pane->HitTestWidgets(window.get(), local(0));
  ASSERT_EQ(window->QueryCurrentBox(), 0);
  FlushEvents(everyEvent, 0);
  LateRelease release{global(1)};
  CFRunLoopTimerContext context{0, &release, nullptr, nullptr, nullptr};
  CFRunLoopTimerRef timer =
      CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 50.0 / 60.0, 0, 0, 0, LateRelease::Fire, &context);
  CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, global(0), 0});
  pane->HitTestWidgets(window.get(), local(0));
  CFRunLoopTimerInvalidate(timer);
  CFRelease(timer);
  EXPECT_EQ(Unit(0)->QueryUniqueID(), second);
  EXPECT_EQ(Unit(1)->QueryUniqueID(), first);
  EXPECT_EQ(window->QueryCurrentBox(), 1);
  EXPECT_EQ(pane->fBoxTabs->QueryCurrentTab(), 1);
  SInt32 order = -1;
  QueryPreferenceDefault('bord', order, SInt32(-1), first);
  EXPECT_EQ(order, 1);
}

TEST_F(PaneControlsTest, PresetBlocksApplyToOneChannelOrAllWithOption) {
  Make("4774:1");
  Unit()->SetInLink(0, true);
  Unit()->SetNthPhantomSwitch(1, 0);
  KDXInputConfigBlock block;
  block.path = 3;  // Mic
  block.gain = 1e6;  // beyond the type's maximum
  block.phantom = 1;
  pane->SetInputConfigBlock(0, block);
  VXOKnobLimitsTuple mic = {};
  Unit()->QueryNthInputPathTypeKnobLimits(3, &mic);
  EXPECT_EQ(Unit()->QueryState().inputPath[0], 3);
  EXPECT_EQ(Unit()->QueryState().inputPath[1], 3);
  EXPECT_DOUBLE_EQ(Unit()->GetNthPreampGain(0), double(mic.maxGain));
  EXPECT_DOUBLE_EQ(Unit()->GetNthPreampGain(1), double(mic.maxGain));
  EXPECT_EQ(Unit()->GetNthPhantomSwitch(0), 1);
  EXPECT_EQ(Unit()->GetNthPhantomSwitch(1), 0);
  EXPECT_EQ(Unit()->QueryState().inputPath[2], 0);
  // A level selector outside the popup's items is refused.
  KDXInputConfigBlock bad;
  bad.path = 9;
  pane->SetInputConfigBlock(0, bad);
  EXPECT_EQ(Unit()->QueryState().inputPath[0], 3);
  // With Option every input takes the block.
  vxo::events::InjectEvent(EventRecord{keyDown, 0x3A00, 0, Point{0, 0}, optionKey});
  block.gain = 2.0;
  block.phantom = 0;
  block.path = 2;
  pane->SetInputConfigBlock(4, block);
  for (long c = 0; c < 8; ++c) {
    EXPECT_EQ(Unit()->QueryState().inputPath[c], 2) << c;
    EXPECT_DOUBLE_EQ(Unit()->GetNthPreampGain(SInt32(c)), 2.0) << c;
  }
  KDXOutputConfigBlock out;
  out.path = 1;
  out.gain = 0.9;
  pane->SetOutputConfigBlock(0, out);
  for (long c = 0; c < 8; ++c) EXPECT_EQ(Unit()->QueryState().outputPath[c], 1) << c;
}

// Each box keeps the preset its blocks came from: a block stores its
// popup's selection with the box (every channel with Option), and showing
// a box puts its own selections back on the popups.
TEST_F(PaneControlsTest, EachBoxRemembersItsPresetSelections) {
  Make("4774:1,4774:2");
  const KDXHierarchicalParamPopupSelection chosen{2, 5, 1, 0}, none{};
  auto same = [](const KDXHierarchicalParamPopupSelection& a, const KDXHierarchicalParamPopupSelection& b) {
    return a.fCurrentCategory == b.fCurrentCategory && a.fCurrentSetting == b.fCurrentSetting &&
           a.fActiveEntry == b.fActiveEntry && a.fNoEntry == b.fNoEntry;
  };
  KDXVXOBackingData* first = KDXVXOConsoleWindow::QueryBoxBackingData(window->QueryCurrentBox());
  ASSERT_NE(pane->fInputPresetPopups[2], nullptr);
  ASSERT_NE(pane->fOutputPresetPopups[5], nullptr);
  pane->fInputPresetPopups[2]->SetCurrentSelection(chosen);
  KDXInputConfigBlock in;
  in.path = 1;
  in.gain = 1.0;
  pane->SetInputConfigBlock(2, in);
  pane->fOutputPresetPopups[5]->SetCurrentSelection(chosen);
  KDXOutputConfigBlock out;
  out.path = 1;
  out.gain = 1.0;
  pane->SetOutputConfigBlock(5, out);
  EXPECT_TRUE(same(first->QueryState().inputSelections[2], chosen));
  EXPECT_TRUE(same(first->QueryState().outputSelections[5], chosen));
  EXPECT_TRUE(same(first->QueryState().inputSelections[3], none));

  // The other box shows its own (none), then the first its own again.
  const long other = 1 - window->QueryCurrentBox();
  window->SetCurrentBox(other);
  pane->ActivateHost();
  EXPECT_TRUE(same(pane->fInputPresetPopups[2]->QueryCurrentSelection(), none));
  EXPECT_TRUE(same(pane->fOutputPresetPopups[5]->QueryCurrentSelection(), none));
  window->SetCurrentBox(1 - other);
  pane->ActivateHost();
  EXPECT_TRUE(same(pane->fInputPresetPopups[2]->QueryCurrentSelection(), chosen));
  EXPECT_TRUE(same(pane->fOutputPresetPopups[5]->QueryCurrentSelection(), chosen));

  // With Option an input block's selection goes to every input.
  vxo::events::InjectEvent(EventRecord{keyDown, 0x3A00, 0, Point{0, 0}, optionKey});
  pane->fInputPresetPopups[0]->SetCurrentSelection(chosen);
  pane->SetInputConfigBlock(0, in);
  for (long c = 0; c < 8; ++c) EXPECT_TRUE(same(first->QueryState().inputSelections[c], chosen)) << c;
}

TEST_F(PaneControlsTest, SurfaceSettersClampLinkAndEchoTheDriverBoxNumber) {
  Make("4774:1,4774:2");
  RecordingController controller;
  SetGlobalControllerForTesting(&controller);
  // +60 dB stores the type's maximum; the V-Pot reads 1 and the readout the clamped value.
  const VXOKnobLimitsTuple l = InputLimits(1);
  KDXVXOConsoleWindow::SetInputGain(0, 1, 60.0);
  EXPECT_DOUBLE_EQ(Unit()->GetNthPreampGain(1), double(l.maxGain));
  EXPECT_DOUBLE_EQ(pane->fInputGainKnobs[1]->QueryValue(), double(l.maxGain));
  ASSERT_EQ(controller.echoes.size(), 2u);
  EXPECT_EQ(controller.echoes[0].kind, 'v');
  EXPECT_DOUBLE_EQ(controller.echoes[0].value, 1.0);
  EXPECT_EQ(controller.echoes[1].kind, 'r');
  EXPECT_NEAR(controller.echoes[1].value, 20.0 * std::log10(double(l.maxGain)), 1e-9);
  EXPECT_EQ(controller.echoes[0].box, Unit(0)->QueryCurrentBoxID());
  // Channel 3 of a linked pair sets 2 as well, echoes both.
  Unit(1)->SetInLink(1, true);
  controller.echoes.clear();
  ClearFrames();
  KDXVXOConsoleWindow::SetInputGain(1, 3, 6.0);
  EXPECT_NEAR(Unit(1)->GetNthPreampGain(2), std::pow(10.0, 6.0 / 20.0), 1e-9);
  EXPECT_NEAR(Unit(1)->GetNthPreampGain(3), std::pow(10.0, 6.0 / 20.0), 1e-9);
  ASSERT_EQ(controller.echoes.size(), 4u);
  EXPECT_EQ(controller.echoes[0].channel, 2);
  EXPECT_EQ(controller.echoes[2].channel, 3);
  for (const auto& e : controller.echoes) EXPECT_EQ(e.box, Unit(1)->QueryCurrentBoxID());
  EXPECT_EQ(FramesOf(1, vxo::sim::kFCPIOGains).size(), 2u);
  EXPECT_TRUE(FramesOf(0, vxo::sim::kFCPIOGains).empty());
  // The pane shows box 0: its knobs stay.
  EXPECT_NE(pane->fInputGainKnobs[3]->QueryValue(), Unit(1)->GetNthPreampGain(3));
  // A bump steps from the stored output gain.
  Unit()->QueryState().outputBlocks[0].gain = 1.0;
  KDXVXOConsoleWindow::BumpOutputGain(0, 0, 3.0);
  EXPECT_NEAR(Unit()->QueryState().outputBlocks[0].gain,
              std::min(std::pow(10.0, 3.0 / 20.0), double(OutputLimits(0).maxGain)), 1e-9);
  EXPECT_DOUBLE_EQ(pane->fOutputGainKnobs[0]->QueryValue(), Unit()->QueryState().outputBlocks[0].gain);
  // The V-Pot value stays within 0 to 1 for a gain of 0.
  controller.echoes.clear();
  KDXVXOConsoleWindow::UpdateControlSurfaceInputGain(0, 0, 0.0);
  ASSERT_EQ(controller.echoes.size(), 2u);
  EXPECT_EQ(controller.echoes[0].value, 0.0);
}

}  // namespace

namespace {

TEST(ControlSurfaceVPot, StaysWithinZeroAndOneForAnyLimitsAndGain) {
  const VXOKnobLimitsTuple usual = {0.1f, 10.0f, 1, 1, 0, 0, 0}, zeroMin = {0.0f, 4.0f, 1, 1, 0, 0, 0},
                           empty = {2.0f, 2.0f, 1, 1, 0, 0, 0}, inverted = {4.0f, 1.0f, 1, 1, 0, 0, 0};
  struct Case {
    const VXOKnobLimitsTuple& limits;
    double gain, v;
  } cases[] = {
      {usual, 1.0, 0.5},       {usual, 0.1, 0.0},        {usual, 10.0, 1.0},     {usual, 100.0, 1.0},
      {usual, 0.0, 0.0},       {usual, -1.0, 0.0},       {usual, NAN, 0.0},      {usual, INFINITY, 1.0},
      {zeroMin, 0.0, 0.0},     {zeroMin, 1.0, 0.25},     {zeroMin, 8.0, 1.0},    {empty, 2.0, 0.0},
      {inverted, 2.0, 0.0},
  };
  for (const Case& c : cases) {
    const double v = KDXControlSurfaceVPot(c.gain, c.limits);
    EXPECT_TRUE(std::isfinite(v)) << c.gain;
    EXPECT_NEAR(v, c.v, 1e-6) << c.gain << " in " << c.limits.minGain << ".." << c.limits.maxGain;
  }
}

TEST_F(PaneControlsTest, EchoesTakeTheModelIndexAndTellTheDriverBoxNumber) {
  Make("4774:1,TRV-8:2");
  // Model order no longer the driver's: index 0 is the TRV-8, box number 1.
  model->MoveUnit(0, 1, false);
  ASSERT_EQ(Unit(0)->QueryCurrentBoxID(), 1);
  RecordingController controller;
  SetGlobalControllerForTesting(&controller);
  const double g = 1.0;
  KDXVXOConsoleWindow::UpdateControlSurfaceInputGain(0, 0, g);
  ASSERT_EQ(controller.echoes.size(), 2u);
  EXPECT_EQ(controller.echoes[0].box, 1);
  EXPECT_NEAR(controller.echoes[0].value, KDXControlSurfaceVPot(g, InputLimits(0, 0)), 1e-12);
  // The knob callback echoes the shown box the same way.
  window->SetCurrentBox(0);
  pane->ActivateHost();
  controller.echoes.clear();
  pane->fInputGainKnobs[2]->SetValueForce(1.5, 1);
  ASSERT_FALSE(controller.echoes.empty());
  EXPECT_EQ(controller.echoes.back().box, 1);
  EXPECT_EQ(controller.echoes.back().channel, 2);
  // Any touch of a control marks the console document changed.
  window->DocumentIsClean();
  pane->WidgetTouched(0);
  EXPECT_TRUE(window->QueryShowsModified());
  window->DocumentIsClean();
  pane->WidgetUntouched(0);
  EXPECT_TRUE(window->QueryShowsModified());
}

}  // namespace

namespace {

TEST_F(PaneControlsTest, SurfaceReadoutsAgreeWithNumpy) {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-numpy is not installed (scripts/deps.sh installs it)";
  Make("4774:1");
  RecordingController controller;
  SetGlobalControllerForTesting(&controller);
  const std::string path = modeltest::TempPath("surface.txt");
  {
    std::ofstream out(path);
    out.precision(17);
    for (double dB : {-40.0, -3.0, 0.0, 6.0, 20.5, 60.0}) {
      controller.echoes.clear();
      KDXVXOConsoleWindow::SetInputGain(0, 0, dB);
      ASSERT_EQ(controller.echoes.size(), 2u);
      const VXOKnobLimitsTuple l = InputLimits(0);
      out << dB << ' ' << double(l.minGain) << ' ' << double(l.maxGain) << ' ' << controller.echoes[0].value << ' '
          << controller.echoes[1].value << '\n';
    }
  }
  FILE* p = popen(("/usr/bin/python3 " + std::string(std::getenv("VXO_SOURCE_ROOT")) +
                   "/src/console/tests/surface_check.py " + path).c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string lines;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) lines.append(buffer, n);
  EXPECT_EQ(pclose(p), 0) << lines;
  std::remove(path.c_str());
}

}  // namespace

namespace {

TEST_F(PaneControlsTest, TheUnlaidControlsCallbacksReachTheBoxLibrary) {
  Make("4774:1");
  VXODriverReference* r = VXOQueryNthVXOUnit(0);
  ASSERT_NE(r, nullptr);
  sVXOPhaseHelper(1, &pane->fChannelRefs[1]);
  EXPECT_EQ(r->fAnalog.fPolarity[1], 1u);
  // Low cut on a linked pair: the partner's button follows once, without bouncing back.
  Unit()->SetInLink(1, true);
  std::unique_ptr<KDXGlossyTrackedButton> buttons[2];
  for (long k : {2L, 3L}) {
    buttons[k - 2] = std::make_unique<KDXGlossyTrackedButton>(KDXRect(0, 0, 10, 10), KDXString("Low Cut"), pane);
    buttons[k - 2]->SetHelper(sVXOLowCutEnableHelper);
    buttons[k - 2]->SetRefCon(&pane->fChannelRefs[k]);
    pane->fLowCutButtons[k] = buttons[k - 2].get();
  }
  pane->fLowCutButtons[2]->SetState(1, 1);
  EXPECT_EQ(r->fAnalog.fLowCutEnable[2], 1u);
  EXPECT_EQ(r->fAnalog.fLowCutEnable[3], 1u);
  EXPECT_EQ(pane->fLowCutButtons[3]->QueryState(), 1);
  sVXOLowCutFreqHelper(&pane->fChannelRefs[2], 120.7);
  EXPECT_EQ(r->fAnalog.fLowCutFreq[2], 120.0f);
  pane->fLowCutButtons[2] = pane->fLowCutButtons[3] = nullptr;
}

TEST_F(PaneControlsTest, TheTRV2KnobsAndHardMuteSendTheBoxsGainWords) {
  Make("TRV2:1");
  VXODriverReference* r = VXOQueryNthVXOUnit(0);
  ASSERT_NE(r, nullptr);
  auto last = [&] {
    auto frames = FramesOf(0, vxo::sim::kFCPIOGains);
    return frames.empty() ? std::vector<uint32_t>{} : frames.back().Arguments();
  };
  auto words = [&] {
    UInt32 w[6];
    VXOTRV2GainWords(r, w);
    return std::vector<uint32_t>(w, w + 6);
  };
  ClearFrames();
  sTRVPreGainHelper(pane, 40.0);
  EXPECT_EQ(r->fAnalog.fCoarseDB, 40.0);
  EXPECT_EQ(last(), words());
  sTRVMonGainHelper(pane, -10.0);
  EXPECT_EQ(r->fAnalog.fMonitorDB[0], -10.0f);
  EXPECT_EQ(r->fAnalog.fMonitorDB[1], -10.0f);
  EXPECT_EQ(last(), words());
  sTRVHeadphoneGainHelper(pane, -6.0);
  EXPECT_EQ(r->fAnalog.fHeadphoneDB[1], -6.0f);
  sHandleHardMute(1, pane);
  EXPECT_EQ(last(), words());
  EXPECT_NE(last()[2] & (1u << 10), 0u);
  EXPECT_EQ(FramesOf(0, vxo::sim::kFCPIOGains).size(), 4u);
}

}  // namespace

namespace {

TEST_F(PaneControlsTest, AMixTabClickOnTheLegacyPaneTellsTheSurfaceItsBus) {
  // The support as main read it; back as it was when the test ends.
  struct Support {
    int saved = gLegacyUnitSupport;
    Support() { gLegacyUnitSupport = 1; }
    ~Support() {
      gLegacyUnitSupport = saved;
      gButtonBarNames = gConsolidatedButtonBarNames = gButtonBarNewNames;
    }
  } support;
  gButtonBarNames = gConsolidatedButtonBarNames = gButtonBarNewNames;
  Make("4774:1");
  KDXVXOWidgetHost* legacy = window->QueryLegacyIOPane();
  ASSERT_NE(legacy, nullptr);
  ASSERT_NE(legacy->fMixTabs, nullptr);
  ASSERT_GT(legacy->fMixTabs->QueryNumberOfTabs(), 1);
  RecordingController controller;
  SetGlobalControllerForTesting(&controller);
  legacy->fMixTabs->SelectTab(1);
  legacy->HandleWidgetHit(window.get(), KDXPoint(0, 0), short(legacy->fMixTabs->QueryWidgetNumber()));
  ASSERT_EQ(controller.selectedMixes.size(), 1u);
  EXPECT_EQ(controller.selectedMixes[0], legacy->QueryCurrentMixBus());
  EXPECT_EQ(legacy->QueryCurrentMixBus(), legacy->fMixTabs->QueryTabMap(1));
  window.reset();
}

}  // namespace

// The meters and their dB scales each box type shows lie apart (two scales
// drawn over one another read as noise), and each shown scale stands beside
// a shown meter, a few pixels off, as tall as that meter's bar (1 below its
// top to 2 above its bottom): its labels then stand level with the bar's
// marks. On the I/O pane and on the legacy "Mixer" pane.
TEST_F(PaneControlsTest, EachShownScaleStandsBesideShownMetersAsTallAsTheirBars) {
  struct Support {
    int saved = gLegacyUnitSupport;
    Support() { gLegacyUnitSupport = 1; }
    ~Support() {
      gLegacyUnitSupport = saved;
      gButtonBarNames = gConsolidatedButtonBarNames = gButtonBarNewNames;
    }
  } support;
  gButtonBarNames = gConsolidatedButtonBarNames = gButtonBarNewNames;
  for (const char* boxes : {"TRV-8:1", "4774:1", "4774+Kerno:1", "TRV2:1", "TRV2+Kerno:1", "DKT560:1",
                            "Kestrel 613:1"})
    for (int legacyPane = 0; legacyPane < 2; ++legacyPane) {
      SCOPED_TRACE(std::string(boxes) + (legacyPane ? " (legacy pane)" : ""));
      window.reset();
      SystemModelTest::TearDown();
      SystemModelTest::SetUp();
      Make(boxes);
      KDXVXOWidgetHost* host = pane;
      if (legacyPane) {
        host = window->QueryLegacyIOPane();
        ASSERT_NE(host, nullptr);
        host->ActivateHost();
      }
      auto shownOf = [&](UInt32 tag) {
        std::vector<KDXRect> shown;
        KDXDITLWidgetHost::WidgetIterator it(tag, host);
        while (KDXWidget* w = it.Next()) {
          if (w->fVisible == 0) continue;
          KDXRect r;
          w->QueryWidgetBounds(r);
          shown.push_back(r);
        }
        return shown;
      };
      const std::vector<KDXRect> meters = shownOf('mtr1');
      std::vector<KDXRect> scales = shownOf('mtc1');
      for (const KDXRect& r : shownOf('mtch')) scales.push_back(r);
      EXPECT_FALSE(scales.empty());
      std::vector<KDXRect> all = meters;
      all.insert(all.end(), scales.begin(), scales.end());
      auto text = [](const KDXRect& r) {
        return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + ")";
      };
      for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) {
          const KDXRect &a = all[i], &b = all[j];
          const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
          EXPECT_TRUE(apart) << text(a) << " and " << text(b);
        }
      for (const KDXRect& s : scales) {
        bool beside = false;
        for (const KDXRect& m : meters) {
          const int gap = m.left >= s.right ? m.left - s.right : s.left - m.right;
          beside = beside || (gap >= 0 && gap <= 6 && m.top + 1 == s.top && m.bottom - 2 == s.bottom);
        }
        EXPECT_TRUE(beside) << "the scale at " << text(s) << " stands beside no shown meter of its height";
      }
    }
}
