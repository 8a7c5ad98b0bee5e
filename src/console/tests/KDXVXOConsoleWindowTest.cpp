// The console window and its I/O pane on emulated boxes: the window's
// panes, keys and document state; the pane's box information, activation
// by box class, polling, targeted refreshes and name edits; the box menu
// and the hide-all key. The system model runs as the console runs it, on
// the simulated bus and the virtual clock; the window lives on the
// headless desktop.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "boxaccess/VXOSampleRate.h"
#include "console/KDXConsoleWidgetCreators.h"
#include "console/KDXRoundedAlphaBevel.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXTRV2DiagramButton.h"
#include "console/KDXVXOConsoleCommands.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/KDXVXOWidgetHost.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXPreferences.h"
#include "framework/TWindManager.h"
#include "model/KDXPortPathTuple.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Menus.h"
#include "platform/display/Display.h"
#include "widgets/KDXMeterWidget.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/QVMeteringData.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXRoundedTrackedButton.h"

namespace {

int gWarnings = 0;
void CountWarning() { ++gWarnings; }

std::string Text(KDXWidget* w) { return w != nullptr && w->fName.GetStorage() ? w->fName.GetStorage() : ""; }

class ConsoleWindowTest : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    setenv("VXO_DISPLAY", "headless", 1);
    SystemModelTest::SetUp();
    vxo::carbon::StartDesktop();
    InitCommandKeyServer();
    gWarnings = 0;
    KDXVXOWidgetHost::sPoseOldFirmwareWarning = CountWarning;
  }
  void TearDown() override {
    window.reset();
    KDXDisposeCommandKeyServer();
    SystemModelTest::TearDown();
  }
  void Make() {
    window = std::make_unique<KDXVXOConsoleWindow>(1);
    pane = window->QueryIOPane();
    ASSERT_NE(pane, nullptr);
  }
  // Idle passes of the pane, time moving on so that the meters are read.
  void Poll(int passes = 3) {
    for (int i = 0; i < passes; ++i) {
      Wait(0.05);
      pane->IdleWidgets();
    }
  }
  // The visibility of every widget of the pane, by widget number.
  std::vector<int> Visibility() {
    std::vector<int> v;
    for (long i = 0; i < pane->QueryNumberOfWidgets(); ++i) v.push_back(pane->GetNthWidget(i)->fVisible);
    return v;
  }
  static bool AllShown(const KDXVXOWidgetHost::WidgetList& list, bool shown) {
    for (KDXWidget* w : list)
      if ((w->fVisible != 0) != shown) return false;
    return !list.empty();
  }
  void ActivateBox(long index) {
    window->SetCurrentBox(index);
    pane->ActivateHost();
  }

  std::unique_ptr<KDXVXOConsoleWindow> window;
  KDXVXOWidgetHost* pane = nullptr;
};

TEST_F(ConsoleWindowTest, TheWindowHasThreePanesTheirKeysAndStartsModified) {
  Make();
  KDXString title;
  window->QueryWindowName(title);
  EXPECT_STREQ(title.GetStorage(), "VXO Console");
  EXPECT_EQ(window->GetWindowType(), 'vxDT');
  EXPECT_TRUE(window->IsWindowType('mwhw'));
  EXPECT_EQ(gWindowServer.FindFrontWind('vxDT'), window.get());
  EXPECT_EQ(QueryVXOConsoleWindow(), window.get());
  EXPECT_EQ(window->QueryPaneCount(), 3);
  EXPECT_EQ(window->QueryActiveHost(), 0);
  EXPECT_EQ(KDXCountConsolidatedDescriptorRows(), 77);
  EXPECT_EQ(KDXCountLegacyDescriptorRows(), 59);

  // Command-1 to Command-3, named after the panes; Command-D resets the meters.
  std::map<UInt32, std::string> names;
  for (UInt32 n = 0; n < gCommandKeyServer->QueryNumberCommandKeys(); ++n) {
    KDXString name;
    gCommandKeyServer->QueryNthEntryName(n, name);
    names[gCommandKeyServer->QueryNthCommandId(n)] = name.GetStorage();
  }
  EXPECT_EQ(names['pan0'], "Select Pane: Analog I/O Control");
  EXPECT_EQ(names['pan1'], "Select Pane: +Kerno");
  EXPECT_EQ(names['pan2'], "Select Pane: Recording");
  EXPECT_EQ(names.count('pan3'), 0u);
  EXPECT_EQ(names['rstM'], "Reset All Meters");
  EXPECT_EQ(names['shCW'], "DeskTether: Hide/Show Console Window");

  // A new window needs saving and carries the modified mark.
  EXPECT_TRUE(window->NeedsSave());
  EXPECT_TRUE(IsWindowModified(window->GetWindowRef()));
  window->DocumentIsClean();
  EXPECT_FALSE(IsWindowModified(window->GetWindowRef()));
}

TEST_F(ConsoleWindowTest, PaneAndCornerComeBackButNotTheSize) {
  Make();
  KDXRect first;
  window->QueryWindowPhysicalBounds(first);
  window->ActivateNthHost(2);  // the view bar's proxy stores the pane
  window->ActivateNthHost(0);
  window->ActivateNthHost(2);
  KDXRect sized;  // the window takes the active pane's size
  window->QueryWindowPhysicalBounds(sized);
  window->MoveWindowTo(SInt16(first.left + 30), SInt16(first.top + 20), 0);
  window->PositionChanged();
  KDXRect moved;
  window->QueryWindowPhysicalBounds(moved);
  // A stored size other than the pane's is not taken.
  KDXRect stored;
  QueryPreferenceDefault('rect', stored, KDXRect(), 'mcwn');
  stored.right += 200;
  UpdatePreference('rect', stored, 'mcwn');
  window.reset();
  Make();
  EXPECT_EQ(window->QueryActiveHost(), 2);
  KDXRect again;
  window->QueryWindowPhysicalBounds(again);
  EXPECT_EQ(again.left, moved.left);
  EXPECT_EQ(again.top, moved.top);
  EXPECT_EQ(again.right - again.left, sized.right - sized.left);
  EXPECT_EQ(again.bottom - again.top, sized.bottom - sized.top);
  // A stored pane outside the panes starts on pane 0.
  UpdatePreference('mOcP', SInt32(7), 0);
  window.reset();
  Make();
  EXPECT_EQ(window->QueryActiveHost(), 0);
}

TEST_F(ConsoleWindowTest, CloseHidesAndTheGlobalKeysBringBackExactlyTheVisibleWindows) {
  Make();
  window->Show();
  auto* other = new TWind;  // a second document window, shown
  Rect r{100, 100, 200, 300};
  other->NewWindow(r, 0, 1, 1, reinterpret_cast<ConstStr255Param>("\005Other"), 0, kKDXInFront);
  auto* hidden = new TWind;
  hidden->NewWindow(r, 0, 0, 1, reinterpret_cast<ConstStr255Param>("\006Hidden"), 0, kKDXInFront);
  ASSERT_TRUE(other->IsVisible());
  ASSERT_FALSE(hidden->IsVisible());

  window->Close();
  EXPECT_FALSE(window->IsVisible());
  EXPECT_EQ(QueryVXOConsoleWindow(), window.get());  // closing does not destroy it
  KDXHideShowConsoleWindowCommand show(window.get());
  show.HandleCommand();
  EXPECT_TRUE(window->IsVisible());

  KDXHideShowAllCommand all;
  all.HandleCommand();
  EXPECT_FALSE(window->IsVisible());
  EXPECT_FALSE(other->IsVisible());
  EXPECT_EQ(all.QueryRecorded().size(), 2u);
  all.HandleCommand();
  EXPECT_TRUE(window->IsVisible());
  EXPECT_TRUE(other->IsVisible());
  EXPECT_FALSE(hidden->IsVisible());
  delete other;
  delete hidden;
}

TEST_F(ConsoleWindowTest, TheBoxInformationFollowsTheBoxThatComesAndGoes) {
  driver = std::make_unique<LoadedDriver>();  // its version is shown
  Arrive("TRV-8:123");
  Make();
  Poll();
  EXPECT_EQ(Text(pane->fSerialLabel), "00123");
  EXPECT_EQ(Text(pane->fModelLabel), "TRV-8");
  EXPECT_EQ(Text(pane->fFirmwareLabel), "5.0.37");
  EXPECT_FALSE(Text(pane->fDriverLabel).empty());
  ASSERT_NE(pane->fBoxTabs, nullptr);
  EXPECT_EQ(pane->fBoxTabs->QueryNumberOfTabs(), 1);
  EXPECT_STREQ(pane->fBoxTabs->QueryNthTabName(0).GetStorage(), "TRV-8/000123");
  EXPECT_EQ(pane->fBoxTabs->QueryTabMap(0), 123);
  EXPECT_EQ(window->QueryCurrentBoxID(), 0);
  EXPECT_EQ(gWarnings, 0);

  // The only box leaves the model: the labels empty.
  KDXVXOBackingData* unit = model->GetUnit(0);
  model->ForgetOfflineBox(0, true);  // no-op while online
  unit->SetOnline(false);
  model->ForgetOfflineBox(0, true);
  if (model->GetNumberOfUnits() == 0) extra.push_back(unit);
  ASSERT_EQ(model->GetNumberOfUnits(), 0u);
  Poll();
  EXPECT_EQ(Text(pane->fSerialLabel), "");
  EXPECT_EQ(Text(pane->fModelLabel), "");
  EXPECT_EQ(Text(pane->fFirmwareLabel), "");
  EXPECT_EQ(Text(pane->fLoadLabel), "");
  EXPECT_EQ(pane->fShownSerialNumber, -1);
  EXPECT_EQ(window->QueryCurrentBoxID(), -1);
}

TEST_F(ConsoleWindowTest, OldFirmwareIsToldOncePerBoxShown) {
  struct Case {
    const char* boxes;
    int warnings;
    const char* shown;
  } cases[] = {{"TRV-8:5:fw=1.2.9", 1, "1.2.09"}, {"TRV-8:5:fw=1.2.10", 0, "1.2.10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boxes);
    TearDown();
    SetUp();
    Arrive(c.boxes);
    Make();
    // Passes run from inside the dialog's modal loop pose nothing more.
    KDXVXOWidgetHost::sPoseOldFirmwareWarning = [] {
      ++gWarnings;
      QueryVXOConsoleWindow()->QueryIOPane()->IdleWidgets();
    };
    Poll(5);
    EXPECT_EQ(gWarnings, c.warnings);
    EXPECT_EQ(Text(pane->fFirmwareLabel), c.shown);
  }
}

TEST_F(ConsoleWindowTest, ActivationShowsAndHidesByBoxClass) {
  Arrive("TRV2:1,TRV-8:2,4774:3,DKT560:4");
  Make();
  ASSERT_EQ(model->GetNumberOfUnits(), 4u);
  auto unitIndex = [&](SInt32 serial) {
    for (UInt32 i = 0; i < model->GetNumberOfUnits(); ++i)
      if (SInt32(model->GetUnit(i)->QueryBoxSerialNumber()) == serial) return long(i);
    return -1L;
  };
  // A TRV-2 without the card: the diagram, no channel controls, list A hidden.
  ActivateBox(unitIndex(1));
  ASSERT_NE(pane->fTRV2DiagramButton, nullptr);
  EXPECT_TRUE(pane->fTRV2DiagramButton->fVisible);
  EXPECT_FALSE(pane->fInputGainKnobs[0]->fVisible);
  EXPECT_FALSE(pane->fPhantomButtons[0]->fVisible);
  EXPECT_FALSE(pane->fOutputGainKnobs[0]->fVisible);
  EXPECT_TRUE(AllShown(pane->fTRV2HiddenWidgets, false));
  EXPECT_EQ(pane->fInputBevel->fBounds, pane->fAnalogInputBounds);
  // A 4774 after it: list A back, the bevels restored, the diagram gone.
  ActivateBox(unitIndex(3));
  EXPECT_TRUE(AllShown(pane->fTRV2HiddenWidgets, true));
  EXPECT_FALSE(pane->fTRV2DiagramButton->fVisible);
  EXPECT_EQ(pane->fInputBevel->fBounds, pane->fInputBevelBounds);
  EXPECT_EQ(pane->fOutputBevel->fBounds, pane->fOutputBevelBounds);
  EXPECT_TRUE(pane->fInputGainKnobs[7]->fVisible);
  // A DKT560 after the 4774 changes no visibility.
  const std::vector<int> before = Visibility();
  ActivateBox(unitIndex(4));
  EXPECT_EQ(Visibility(), before);
  // A TRV-8: four digital lock lights, list F, the power button and list G hidden.
  ActivateBox(unitIndex(2));
  EXPECT_FALSE(pane->fDigitalLockLight->fVisible);
  for (KDXGlossyTrackedButton* light : pane->fDigitalLockLights) EXPECT_TRUE(light->fVisible);
  EXPECT_TRUE(AllShown(pane->fTRV8HiddenWidgets, false));
  EXPECT_TRUE(AllShown(pane->fDigitalSyncWidgets, false));
  EXPECT_FALSE(pane->fPowerModeButton->fVisible);
  // The same unit twice keeps its notifier; another unit replaces it.
  KDXVXOWidgetHostChannelRefNotifier* notifier = pane->fChannelRefNotifier;
  pane->ActivateHost();
  EXPECT_EQ(pane->fChannelRefNotifier, notifier);
  ActivateBox(unitIndex(3));
  EXPECT_EQ(pane->fChannelRefNotifier->QueryUnit(), model->GetUnit(UInt32(unitIndex(3))));
}

TEST_F(ConsoleWindowTest, TheBoxTabsFollowTheUnitsAndTheSelection) {
  Arrive("TRV-8:1,TRV-8:2,4774:3");
  Make();
  window->SetCurrentBox(5);
  pane->CacheBoxes();
  EXPECT_EQ(pane->fBoxTabs->QueryNumberOfTabs(), 3);
  EXPECT_EQ(pane->fBoxTabs->QueryCurrentTab(), 2);
}

TEST_F(ConsoleWindowTest, MetersShowTheRecordsTheirBoxClassMapsThemTo) {
  Arrive("TRV2:1,TRV-8:2");
  Make();
  for (UInt32 i = 0; i < model->GetNumberOfUnits(); ++i) {
    KDXVXOBackingData* unit = model->GetUnit(i);
    // Every record marked with its own index: peak = index + 1.
    auto* in = const_cast<VXOMeterEntry*>(unit->QueryInputMeters());
    auto* out = const_cast<VXOMeterEntry*>(unit->QueryOutputMeters());
    window->SetCurrentBox(long(i));
    pane->fShownSerialNumber = long(unit->QueryBoxSerialNumber());  // no reselection of box 0
    pane->IdleWidgets();  // the box's meters read once
    for (int j = 0; j < kKDXInputMeters; ++j) in[j].level = float(j + 1);
    for (int j = 0; j < kKDXOutputMeters; ++j) out[j].level = float(j + 1);
    pane->IdleWidgets();  // within 33 ms: the records as set
    if (unit->QueryBoxType() == 2) {
      EXPECT_EQ(pane->fInputMeteringData[4].fPeak, 19.0f);  // record 18
      EXPECT_EQ(pane->fInputMeteringData[3].fPeak, 4.0f);
    } else {
      EXPECT_EQ(pane->fOutputMeteringData[18].fPeak, 18.0f);  // record 17
      EXPECT_EQ(pane->fOutputMeteringData[19].fPeak, 17.0f);  // record 16
      EXPECT_EQ(pane->fBusMeteringData[0].fPeak, 21.0f);      // record 20
    }
  }
}

TEST_F(ConsoleWindowTest, TheSampleRatePopupShowsTheKnownRatesOnly) {
  Arrive("TRV-8:1");
  Make();
  struct Case {
    double rate;
    long item;
  } cases[] = {{176400, 4}, {48000, 1}, {32000, 1}};
  for (const Case& c : cases) {
    pane->fSampleRate = c.rate;
    pane->UpdateSRPopup();
    EXPECT_EQ(pane->fSampleRatePopup->QueryState(), c.item) << c.rate;
  }
}

TEST_F(ConsoleWindowTest, PlaqueEditsNameTheirPaths) {
  Arrive("TRV-8:1");
  Make();
  KDXVXOBackingData* unit = model->GetUnit(0);
  ASSERT_EQ(unit->QueryUbergraphHost(), nullptr);
  KDXChannelNameUpdateHandler input(pane, 1, 9, nullptr), output(pane, 0, 9, nullptr);
  input.HandleUpdate(KDXString("Kick"));
  output.HandleUpdate(KDXString("Mon"));
  KDXString name;
  EXPECT_STREQ(unit->QueryNthInputPathUserName(11, name).GetStorage(), "Kick");
  EXPECT_STREQ(unit->QueryNthOutputPathUserName(7, name).GetStorage(), "Mon");
  EXPECT_EQ(input.GetInitialString(name), 1);
  EXPECT_STREQ(name.GetStorage(), "Kick");
}

TEST_F(ConsoleWindowTest, OutputsUnderMonitorControlAreDisabledAndTheNotifierForcesOnlyItsControls) {
  Arrive("4774:1");
  Make();
  window->ActivateNthHost(0);
  pane->SetAllowFlushToWindow(1);
  pane->ActivateHost();
  KDXVXOBackingData* unit = model->GetUnit(0);
  unit->QueryState().outputTuples[2]->SetUnderMonitorControl(true);
  pane->fOutputLinkButtons[1]->SetState(1, 0);
  pane->RefreshOutputControlsFromUnit(unit);
  EXPECT_FALSE(pane->fOutputLevelPopups[2]->fEnabled);
  EXPECT_FALSE(pane->fOutputGainKnobs[2]->fEnabled);
  EXPECT_TRUE(pane->fOutputLevelPopups[3]->fEnabled);
  EXPECT_TRUE(pane->fOutputGainKnobs[3]->fEnabled);
  EXPECT_EQ(pane->fOutputLinkButtons[1]->QueryState(), 0);
  EXPECT_FALSE(pane->fOutputLinkButtons[1]->fEnabled);
  EXPECT_TRUE(pane->fOutputLinkButtons[0]->fEnabled);

  // Headphone gains reach the knob for channel 0 only.
  const double knob = pane->fHeadphoneKnob->QueryValue();
  pane->fChannelRefNotifier->CansOutputGainChanged(1, knob * 0.5);
  EXPECT_EQ(pane->fHeadphoneKnob->QueryValue(), knob);
  // The phantom button follows the path type's phantom flag.
  pane->RefreshInputPath(0, 3);
  EXPECT_TRUE(pane->fPhantomButtons[0]->fEnabled);
  pane->RefreshInputPath(0, 0);
  EXPECT_FALSE(pane->fPhantomButtons[0]->fEnabled);
  EXPECT_EQ(pane->fInputLevelPopups[0]->QueryState(), 0);
}

TEST_F(ConsoleWindowTest, TheBoxMenuActsOnTheSelectedBox) {
  Arrive("TRV-8:1,TRV-8:2");
  Make();
  KDXVXOBackingData* first = model->GetUnit(0);
  KDXVXOBackingData* second = model->GetUnit(1);
  first->SetNthInputPathUserName(0, KDXString("A"));
  second->SetNthInputPathUserName(0, KDXString("B"));
  first->SetNthOutputPathUserName(0, KDXString("C"));
  window->SetCurrentBox(1);
  VXOBoxPopupCommandsHandler handler(window.get());
  HICommand reset{0, 'RICN', {nullptr, 0}};
  EXPECT_EQ(handler.HandleCommand(reset), noErr);
  KDXString name;
  EXPECT_STRNE(second->QueryNthInputPathUserName(0, name).GetStorage(), "B");
  EXPECT_STREQ(first->QueryNthInputPathUserName(0, name).GetStorage(), "A");
  EXPECT_STREQ(first->QueryNthOutputPathUserName(0, name).GetStorage(), "C");
  HICommand other{0, 'abcd', {nullptr, 0}};
  EXPECT_EQ(handler.HandleCommand(other), eventNotHandledErr);

  // 'FRGO' is greyed while the selected box is online.
  MenuRef menu = nullptr;
  CreateNewMenu(1, 0, &menu);
  AppendMenuItemTextWithCFString(menu, CFSTR("Forget"), 0, 'FRGO', nullptr);
  HICommand forget{0, 'FRGO', {menu, 1}};
  EXPECT_EQ(handler.UpdateStatus(forget), noErr);
  EXPECT_FALSE(IsMenuItemEnabled(menu, 1));
  second->SetOnline(false);
  handler.UpdateStatus(forget);
  EXPECT_TRUE(IsMenuItemEnabled(menu, 1));
  second->SetOnline(true);
  DisposeMenu(menu);
}

TEST(ConsoleWindowNames, BoxNamesAreFormattedOutsideTheTable) {
  EXPECT_EQ(GlobalGetNumberOfBoxes(), 1);
  EXPECT_STREQ(GlobalGetBoxName(0), "VXO#1");
  EXPECT_STREQ(GlobalGetBoxName(9), "VXO#10");
  EXPECT_STREQ(GlobalGetBoxName(10), "VXO#11");
  EXPECT_STREQ(GlobalGetBoxName(-1), "VXO#0");
}

// The pane's idle passes reach the desktop only where they change it:
// passes over still meters present nothing; a moving meter presents
// rectangles inside its own bounds (on the swap's 16-pixel tiles).
TEST_F(ConsoleWindowTest, IdlePassesPresentOnlyTheMetersThatMove) {
  Arrive("TRV-8:1");
  Make();
  WindowRef ref = window->GetWindowRef();
  ShowWindow(ref);
  BeginUpdate(ref);  // the pane draws itself in its passes; no update waits
  EndUpdate(ref);
  Poll(3);
  vxo::display::TakeFrame();  // the window as it opened
  Poll(2);
  EXPECT_TRUE(vxo::display::TakeFrame().empty());
  std::vector<QVMeteringData> before(std::begin(pane->fInputMeteringData), std::end(pane->fInputMeteringData));
  machine.boxes[0]->SetMeterWord(0, 0x40000000);
  Poll(1);
  const std::vector<vxo::display::DisplayRect> frame = vxo::display::TakeFrame();
  ASSERT_FALSE(frame.empty());
  // The meters whose records changed, on the desktop, grown to the tiles.
  Rect content;
  GetWindowBounds(ref, kWindowContentRgn, &content);
  std::vector<vxo::display::DisplayRect> moved;
  for (KDXMeterWidget* m : pane->fMeters) {
    if (m == nullptr) break;
    const QVMeteringData* d = m->QueryMeteringDataPtr();
    const long k = d - pane->fInputMeteringData;
    if (k < 0 || k >= long(before.size()) || std::memcmp(d, &before[size_t(k)], sizeof *d) == 0) continue;
    auto down = [](int v) { return v / 16 * 16; };
    auto up = [](int v) { return (v + 15) / 16 * 16; };
    moved.push_back({content.left + down(m->fBounds.left), content.top + down(m->fBounds.top),
                     content.left + up(m->fBounds.right), content.top + up(m->fBounds.bottom)});
  }
  ASSERT_FALSE(moved.empty());
  for (const auto& r : frame) {
    bool inside = false;
    for (const auto& m : moved)
      inside = inside || (r.left >= m.left && r.top >= m.top && r.right <= m.right && r.bottom <= m.bottom);
    EXPECT_TRUE(inside) << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
  }
  Poll(2);
  EXPECT_TRUE(vxo::display::TakeFrame().empty());
}

}  // namespace
