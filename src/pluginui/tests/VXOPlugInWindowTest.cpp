// The plug-in window on the headless desktop, driven by injected clicks:
// the shared inspector's title and visibility, bypass and the compare
// slots, a preset saved as a user does with its file's bytes, the least
// width, the stored places of two windows, and the sidechain row.
#include "pluginui/VXOPlugInWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PlugInUITestSupport.h"
#include "console/VXOHeaderBarWidgets.h"
#include "console/tests/MenuPlayer.h"
#include "framework/KDXApplication.h"
#include "framework/KDXMenu.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXScriptedAnswers.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Files.h"
#include "framework/KDXFastOffscreen.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QDPorts.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSlotManager.h"
#include "platform/carbon/Events.h"
#include "plugins/VXONonlinear.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXPopupEntry.h"
#include "pluginui/VXOWidgetBasedPlugInUI.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;
namespace fs = std::filesystem;

namespace {

const VXOPlugInIOType kSidechainInputs[] = {kVXOIOLeft, kVXOIOSideChain};

// A type whose second input is a sidechain.
class SidechainType : public uitest::TableType {
 public:
  explicit SidechainType(VXOPlugInEnvironment* env) : TableType(env, {uitest::Param("Gain", 'gain')}) {
    fNumberOfInputs = 2;
    fInputTypes = kSidechainInputs;
    fNumberOfOutputs = 2;
    fOutputTypes = kSidechainInputs;
  }
};

// Queues the keys typed into the next entry, then Return.
void TypeIntoNextEntry(const std::string& text) {
  Point mouse;
  GetGlobalMouse(&mouse);
  auto key = [&](UInt8 code, UInt8 ch) {
    const unsigned long message = (unsigned long)(code) << kKeyCodeShift | ch;
    vxo::events::InjectEvent(EventRecord{keyDown, message, 0, mouse, 0});
    vxo::events::InjectEvent(EventRecord{keyUp, message, 0, mouse, 0});
  };
  for (unsigned char c : text) key(0, c);
  key(kKeyReturn, '\r');
}

struct WindowTest : ::testing::Test {
  void SetUp() override {
    VXOInstallPlugInWindows();
    vxo::answers::Clear();
    plugin = volume->QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();  // 'VLi1'
  }
  void TearDown() override {
    DisposeSharedInspectorWindow();
    for (VXOPlugInWindow* w : windows) delete w;
    windows.clear();
    if (plugin != nullptr) plugin->Delete();
    VXOSetMixerPlugInUIServices(nullptr);
    VXOSetGenericUIMaker(nullptr);
  }
  VXOPlugInWindow* Window() {
    windows.push_back(new VXOPlugInWindow(true));
    return windows.back();
  }
  VXOPlugInUI* UI(VXOPlugIn* p) { return p->QueryPlugInType()->CreateNthUITypeForPlugIn(-1, p); }
  // A click at the widget's centre, as the user gives it.
  void Click(VXOPlugInWindow* w, KDXWidget* widget, UInt16 modifiers = 0) {
    KDXRect b;
    widget->QueryWidgetBounds(b);
    ClickAt(w, KDXPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2), modifiers);
  }
  // A click at a point of the window's content.
  void ClickAt(VXOPlugInWindow* w, const KDXPoint& local, UInt16 modifiers = 0) {
    Rect content{};
    GetWindowBounds(w->GetWindowRef(), kWindowContentRgn, &content);
    const KDXRect place = bench.PlaceOnDesktop();
    const KDXPoint at(content.left + local.h - place.left, content.top + local.v - place.top);
    bench.Run({Press(at, modifiers), Wait(4), ReleaseAt(at, modifiers)});
  }
  static KDXRect Content(VXOPlugInWindow* w) {
    KDXRect r;
    w->QueryWindowBounds(r);
    return r;
  }
  static std::string Title(VXOPlugInWindow* w) {
    KDXString t;
    w->QueryTitle(t);
    return t.GetStorage() != nullptr ? t.GetStorage() : "";
  }
  FreshHome home{"pluginwindow"};
  // The preferences the windows keep their places in.
  std::unique_ptr<KDXApplication> app{
      new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences")};
  WidgetBench bench{40, 40, WidgetBench::kNeutral, 700, 700};
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> volume{VXOVolumeFactory(&env)};
  VXOPlugIn* plugin = nullptr;
  std::vector<VXOPlugInWindow*> windows;
};

}  // namespace

TEST_F(WindowTest, TheInspectorShowsOnlyWithItsFlagAndComesBackForTheNextUI) {
  SetSharedInspectorUI(nullptr);
  auto* inspector = dynamic_cast<VXOPlugInWindow*>(QuerySharedInspectorWindow());
  ASSERT_NE(inspector, nullptr);
  EXPECT_EQ(Title(inspector), "Master PlugIn Window");
  EXPECT_FALSE(inspector->IsVisible());
  ShowSharedInspectorUI();
  EXPECT_TRUE(inspector->IsVisible());
  // Closed by its box: hidden; the next UI shows it again.
  inspector->Close();
  EXPECT_FALSE(inspector->IsVisible());
  VXOPlugInUI* ui = UI(plugin);
  SetSharedInspectorUI(ui);
  EXPECT_TRUE(inspector->IsVisible());
  EXPECT_EQ(QueryCurrentSharedInspectorUI(), ui);
  EXPECT_EQ(Title(inspector).rfind("VXO Volume", 0), 0u) << Title(inspector);
  // The same UI again keeps the compare snapshots; another clears them.
  Click(inspector, inspector->QueryCompareButton(1));
  ASSERT_NE(inspector->QueryCompareSnapshot(0), nullptr);
  SetSharedInspectorUI(ui);
  EXPECT_NE(inspector->QueryCompareSnapshot(0), nullptr);
  VXOPlugIn* other = volume->QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
  SetSharedInspectorUI(UI(other));
  EXPECT_EQ(inspector->QueryCompareSnapshot(0), nullptr);
  HideSharedInspectorUI();
  EXPECT_FALSE(inspector->IsVisible());
  SetSharedInspectorUI(nullptr);
  EXPECT_FALSE(inspector->IsVisible());
  other->Delete();
  ui->Delete();
}

// Shown (or toggled on) before the inspector exists: the first UI set
// makes it and shows it; hidden first, it stays hidden.
TEST_F(WindowTest, TheInspectorAskedForBeforeItExistsShowsWithItsFirstUI) {
  DisposeSharedInspectorWindow();
  VXOPlugInUI* ui = UI(plugin);
  struct Case {
    void (*before)();
    bool shown;
  } cases[] = {{ShowSharedInspectorUI, true},
               {HideSharedInspectorUI, false},
               {+[] { HideSharedInspectorUI(), ToggleSharedInspectorUIVisibility(); }, true},
               {+[] { ShowSharedInspectorUI(), ToggleSharedInspectorUIVisibility(); }, false}};
  for (const Case& c : cases) {
    DisposeSharedInspectorWindow();
    c.before();
    SetSharedInspectorUI(ui);
    auto* inspector = dynamic_cast<VXOPlugInWindow*>(QuerySharedInspectorWindow());
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->IsVisible(), c.shown) << (&c - cases);
    SetSharedInspectorUI(nullptr);
  }
  HideSharedInspectorUI();
  DisposeSharedInspectorWindow();
  ui->Delete();
}

TEST_F(WindowTest, BypassAndTheCompareSlotsAsTheUserClicksThem) {
  VXOPlugInWindow* w = Window();
  VXOPlugInUI* ui = UI(plugin);
  w->SetVXOPlugInUI(ui);
  w->Show();
  ASSERT_TRUE(ui->QueryIsInitialized());
  // The UI under the header bar; the window no narrower than Bypass.
  KDXRect area;
  w->QueryUIHostWidget()->QueryWidgetBounds(area);
  EXPECT_EQ(area.top, 20);
  EXPECT_EQ(area.right - area.left, 260);
  EXPECT_EQ(Content(w).Width(), 400);
  w->SetBounds(KDXRect(0, 0, 120, 90));
  EXPECT_EQ(Content(w).Width(), 400);

  KDXTrackedButtonWidget* bypass = w->QueryBypassButton();
  ASSERT_NE(bypass, nullptr);
  // The button's top shaded row as the window draws it: white up, black down.
  KDXRect face;
  bypass->QueryWidgetBounds(face);
  auto topRow = [&] {
    bench.Pump();
    return vxo::qd::PortPixel(w->QueryBacking()->GetTheGWorld(), SInt16(face.left + 5), SInt16(face.top + 1));
  };
  EXPECT_EQ(topRow(), 0xFFFFFFu);
  EXPECT_EQ(bypass->fEnabled, 1);
  Click(w, bypass);
  EXPECT_TRUE(plugin->QueryMasterBypass());
  EXPECT_EQ(topRow(), 0x000000u);
  Click(w, bypass);
  EXPECT_FALSE(plugin->QueryMasterBypass());
  // Bypassed elsewhere (the strip's Option-click): the button follows.
  plugin->SetMasterBypass(true);
  EXPECT_EQ(bypass->QueryState(), 1);
  plugin->SetMasterBypass(false);
  EXPECT_EQ(bypass->QueryState(), 0);

  // A value typed into the Volume knob's readout reaches the plug-in.
  auto* volume = dynamic_cast<KDXKnobWidget*>(
      dynamic_cast<VXOWidgetBasedPlugInUI*>(ui)->QueryWidgetHost()->FindWidget(plugin->QueryNthParameterNickname(0)));
  ASSERT_NE(volume, nullptr);
  ASSERT_FALSE(volume->fReadoutRect.IsEmpty());
  // The keys go in once the entry is open.
  KDXSetPopupEntryObserver([](const KDXRect&, const char*, void*) { TypeIntoNextEntry("-6"); }, nullptr);
  ClickAt(w, KDXPoint((volume->fReadoutRect.left + volume->fReadoutRect.right) / 2,
                      (volume->fReadoutRect.top + volume->fReadoutRect.bottom) / 2));
  KDXSetPopupEntryObserver(nullptr, nullptr);
  EXPECT_DOUBLE_EQ(plugin->QueryNthParameterValue(0), -6);

  // Each compare slot gives back the state it was left with.
  ui->SetParameter(0, -6);
  Click(w, w->QueryCompareButton(1));
  EXPECT_EQ(plugin->QueryNthParameterValue(0), -6);
  ui->SetParameter(0, -12);
  Click(w, w->QueryCompareButton(0));
  EXPECT_EQ(plugin->QueryNthParameterValue(0), -6);
  Click(w, w->QueryCompareButton(1));
  EXPECT_EQ(plugin->QueryNthParameterValue(0), -12);
  // The active one again stores and re-applies the same state.
  Click(w, w->QueryCompareButton(1));
  EXPECT_EQ(plugin->QueryNthParameterValue(0), -12);
  ui->Delete();
}

TEST_F(WindowTest, SaveAsWritesThePresetIntoOneFolderOfThePrefsName) {
  VXOPlugInWindow* w = Window();
  VXOPlugInUI* ui = UI(plugin);
  w->SetVXOPlugInUI(ui);
  w->Show();
  ASSERT_NE(w->QueryPresetPopup(), nullptr);
  ASSERT_TRUE(KDXPushScriptedAnswer("text Loud"));
  {
    MenuPlayer user({{2}});  // Save As
    Click(w, w->QueryPresetPopup());
  }
  char prefs[61] = {0};
  plugin->QueryPlugInType()->QueryPlugInPrefsName(prefs, sizeof prefs);
  ASSERT_NE(std::string(prefs).find('/'), std::string::npos) << prefs;
  const fs::path folder = fs::path(home.ConfigFolder()) / "VXOPlugInPresets";
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(folder)) made.push_back(e.path().filename().string());
  ASSERT_EQ(made.size(), 1u);
  const fs::path file = folder / made[0] / "Default" / "Loud";
  ASSERT_TRUE(fs::exists(file));
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 331u);
  EXPECT_EQ(bytes.substr(0, 4), "plib");
  EXPECT_EQ(bytes.substr(14 + 276, 4), std::string("\0\0\0\3", 4));
  ui->Delete();
}

TEST_F(WindowTest, TwoWindowsKeepTheirPlacesApart) {
  VXOPlugInWindow* first = Window();
  VXOPlugInWindow* second = Window();
  EXPECT_EQ(second->QueryInstanceNumber(), first->QueryInstanceNumber() + 1);
  first->MoveWindowTo(100, 120, 0);
  first->PositionChanged();
  second->MoveWindowTo(300, 140, 0);
  second->PositionChanged();
  KDXRect a, b;
  QueryPreferenceDefault('rect', a, KDXRect(), UInt32('piw\0') + UInt32(first->QueryInstanceNumber()));
  QueryPreferenceDefault('rect', b, KDXRect(), UInt32('piw\0') + UInt32(second->QueryInstanceNumber()));
  EXPECT_FALSE(a.IsEmpty());
  EXPECT_FALSE(b.IsEmpty());
  EXPECT_NE(a.left, b.left);
}

// Dragged by its title bar, a window opens where it was left at every
// later start (the instance numbers begin again), without creeping.
TEST_F(WindowTest, ADraggedWindowOpensWhereItWasLeftAtEveryStart) {
  const SInt32 instance = VXOPlugInWindow::sNumInstances;
  auto place = [](VXOPlugInWindow* w) {
    KDXRect r;
    w->QueryWindowPhysicalBounds(r);
    return r;
  };
  VXOPlugInWindow* w = Window();
  w->Show();
  const KDXRect before = place(w);
  const KDXRect bench_ = bench.PlaceOnDesktop();
  const KDXPoint grab(before.left + 60 - bench_.left, before.top - 5 - bench_.top);
  const KDXPoint drop(grab.h + 70, grab.v + 50);
  bench.Run({Press(grab), Wait(2), MoveMouse(KDXPoint(grab.h + 30, grab.v + 20)), Wait(2), MoveMouse(drop), Wait(2),
             ReleaseAt(drop), Wait(2)});
  const KDXRect moved = place(w);
  EXPECT_EQ(moved.left, before.left + 70);
  EXPECT_EQ(moved.top, before.top + 50);
  EXPECT_EQ(moved.Width(), before.Width());
  for (int start = 0; start < 2; ++start) {
    windows.pop_back();
    delete w;
    VXOPlugInWindow::sNumInstances = instance;
    w = Window();
    EXPECT_EQ(place(w), moved) << "start " << start;
  }
}

TEST_F(WindowTest, TheSidechainRowOnlyInAMixerHostedWindow) {
  SidechainType type(&env);
  VXOPlugIn* sc = type.CreateUninstantiatedPlugIn();
  VXOPlugInWindow* w = Window();
  KDXMenu menu;
  // No UI: "n/a".
  EXPECT_EQ(w->QuerySidechainMapper()->BuildMenu(&menu), 1);
  KDXString item;
  menu.GetItem(1, item);
  EXPECT_STREQ(item.GetStorage(), "n/a");
  VXOPlugInUI* ui = UI(sc);
  w->SetVXOPlugInUI(ui);
  EXPECT_EQ(w->QuerySidechainPopup()->fVisible, 0);
  KDXRect area;
  w->QueryUIHostWidget()->QueryWidgetBounds(area);
  EXPECT_EQ(area.top, 20);
  w->SetPluginIsMixerHosted(true);
  w->SetVXOPlugInUI(ui);
  EXPECT_EQ(w->QuerySidechainPopup()->fVisible, 1);
  EXPECT_EQ(w->QuerySidechainLabel()->fVisible, 1);
  w->QueryUIHostWidget()->QueryWidgetBounds(area);
  EXPECT_EQ(area.top, 40);
  // A plug-in without one hides the row again.
  VXOPlugInUI* plain = UI(plugin);
  w->SetVXOPlugInUI(plain);
  EXPECT_EQ(w->QuerySidechainPopup()->fVisible, 0);
  plain->Delete();
  ui->Delete();
  sc->Delete();
}

namespace {
// Notes the messages of a window's centre.
class Heard : public KDXNotifier {
 public:
  Heard(KDXNotificationCenter* c, std::vector<int>& log) : KDXNotifier(c), fLog(log) {}
  void Notify(int32_t id) override { fLog.push_back(id); }
  std::vector<int>& fLog;
};
}  // namespace

TEST_F(WindowTest, AWindowOfItsOwnEndsWithItsUIEitherWay) {
  std::vector<int> log;
  // Closed, a window that frees itself goes and takes the UI it hosts.
  auto* w = new VXOPlugInWindow(true);
  VXOPlugInUI* ui = UI(plugin);
  w->SetVXOPlugInUI(ui);
  w->SetFreeAndNotifyOnClose(true);
  Heard heard(w->QueryNotificationCenter(), log);
  w->Show();
  w->Close();
  EXPECT_EQ(log, (std::vector<int>{0}));
  EXPECT_FALSE(VXOPlugInUI::IsValidObject(ui));
  // Its UI deleted first, a window that closes on UI removal goes too.
  log.clear();
  auto* other = new VXOPlugInWindow(true);
  VXOPlugInUI* second = UI(plugin);
  other->SetVXOPlugInUI(second);
  other->SetCloseOnUIRemove(true);
  Heard again(other->QueryNotificationCenter(), log);
  second->Delete();
  EXPECT_EQ(log, (std::vector<int>{0}));
  // One that does not is hidden and titled for no plug-in.
  VXOPlugInWindow* kept = Window();
  VXOPlugInUI* third = UI(plugin);
  kept->SetVXOPlugInUI(third);
  kept->Show();
  third->Delete();
  EXPECT_FALSE(kept->IsVisible());
  EXPECT_EQ(Title(kept), "PlugIn Window");
  EXPECT_EQ(kept->QueryVXOPlugInUI(), nullptr);
}

TEST_F(WindowTest, TheSidechainSourceFollowsTheMenuAndTheBusThatFedItGoing) {
  VXOAbstractMixer mixer;
  VXOMixerBus* feeding = mixer.NewBus(KDXString("Feed"), kVXOPathStereo, 0, -1);
  VXOMixerBus* other = mixer.NewBus(KDXString("Other"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* strip = mixer.NewHardwareStrip(VXOChannelRef(), nullptr);
  // Insert slot 2 of the strip is slot 6 of its inserts (the first four are the strip's own).
  strip->QueryInserts()->InsertPlugin(6, OSType('tsmf'), OSType('tsig'), false);
  const VXOChannelRef side(feeding, 0, 0);
  VXOPlugInWindow* w = Window();
  VXOPlugInUI* ui = UI(plugin);
  w->SetPluginIsMixerHosted(true);
  w->SetVXOPlugInUI(ui);
  w->SetStripAndSlot(strip, 2);
  // Another bus going changes nothing; the feeding one resets the source.
  strip->SetNthInsertSidechainToSource(2, &side);
  w->NotifyBusDeleted(other);
  EXPECT_NE(strip->QueryNthInsertSidechainSource(2), nullptr);
  w->NotifyBusDeleted(feeding);
  EXPECT_EQ(strip->QueryNthInsertSidechainSource(2), nullptr);
  EXPECT_EQ(w->QuerySidechainPopup()->QueryState(), 0);
  // "n/c" (the first entry) takes the source away.
  strip->SetNthInsertSidechainToSource(2, &side);
  w->QuerySidechainMapper()->HandleMenuSelection(0);
  EXPECT_EQ(strip->QueryNthInsertSidechainSource(2), nullptr);
  ui->Delete();
}
