// The windows of an insert slot on an emulated box with the DSP card: the
// graph macro window in both forms and the hardware I/O insert window,
// opened by their slot references, driven by clicks and keys through the
// window manager. Virtual clock, headless desktop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../mixer/tests/MixerWindowFixture.h"
#include "../../model/tests/StripCardFixture.h"
#include "console/KDXHierarchicalParamPopup.h"
#include "console/KDXHierarchicalParamServer.h"
#include "console/VXOHeaderBarWidgets.h"
#include "console/tests/MenuPlayer.h"
#include "framework/KDXNibControl.h"
#include "framework/KDXScriptedAnswers.h"
#include "framework/QVStream.h"
#include "mixer/KDXPluginMacroList.h"
#include "pluginui/KDXSaveMacroSheet.h"
#include "framework/KDXMenu.h"
#include "platform/carbon/Menus.h"
#include "framework/KDXPreferences.h"
#include "hosting/VXOPlugInGraphMacro.h"
#include "mixer/KDXMixerStripPane.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOGraphMacroRef.h"
#include "model/VXOIORef.h"
#include "plugins/VXOEq.h"
#include "plugins/VXOMixer.h"
#include "plugins/VXONonlinear.h"
#include "pluginui/VXOGraphMacroWindow.h"
#include "pluginui/VXOIOWindow.h"
#include "pluginui/VXOPlugInGraphWidget.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXTrackedButtonWidget.h"

namespace {

using mixertest::MixerWindowTest;
using mixertest::Step;

// The messages a window's centre sent.
class Messages : public KDXNotifier {
 public:
  explicit Messages(KDXNotificationCenter* center) : KDXNotifier(center) {}
  void Notify(int32_t id) override { ids.push_back(id); }
  std::vector<int32_t> ids;
};

class SlotWindowTest : public MixerWindowTest {
 protected:
  void SetUp() override {
    MixerWindowTest::SetUp();
    VXOPlugInEnvironment* env = model->QueryPlugInEnvironment();
    mixers.reset(VXOMixerFactory(env));
    env->RegisterPlugInTypeGroup(mixers.get());
    eqs.reset(VXOEqFactory(env));
    env->RegisterPlugInTypeGroup(eqs.get());
    // The macros' bypass switches.
    switches.reset(VXOABSwitchFactory(env));
    env->RegisterPlugInTypeGroup(switches.get());
    if (VXOQueryChannelRefModel() == nullptr) {
      VXOSetChannelRefModel(&refs);
      ownRefs = true;
    }
    VXOInstallSlotWindows();
    Arrive("TRV-8:1:card=1");
    unit = model->GetUnit(0);
    ASSERT_NE(unit, nullptr);
  }
  void TearDown() override {
    model->ClearMixerConfig();
    VXOSetSlotWindowServices(nullptr);
    if (ownRefs) VXOSetChannelRefModel(nullptr);
    MixerWindowTest::TearDown();
    mixers.reset();
    eqs.reset();
    switches.reset();
  }

  // The model strip on box input `first`, `width` wide.
  VXOAbstractChannelStrip* Strip(SInt32 first, SInt32 width) {
    for (long i = 0; i < Row()->QueryNumberOfStrips(); ++i) {
      KDXMixerStripPane* p = Pane(i);
      VXOChannelRef source;
      p->QueryStripSource(source);
      if (p->QueryStripType() == kMixerChannelStrip && source.mType == VXOChannelRef::kBoxChannels &&
          source.mIsInput != 0 && source.QueryChannelNum() == first && source.QueryRefWidth() == width)
        return p->QueryModelStrip();
    }
    return nullptr;
  }
  template <class Window, class Ref>
  Window* Open(VXOAbstractChannelStrip* strip, long slot, long code) {
    EXPECT_EQ(strip->SetNthInsertToPluginTypeIndex(slot, code), 0);
    auto* ref = dynamic_cast<Ref*>(strip->QueryPluginRefForNthInsert(slot));
    if (ref == nullptr) return nullptr;
    ref->OpenUI();
    return dynamic_cast<Window*>(ref->QueryWindow());
  }
  // A fresh graph slot of the strip.
  static VXOGraphMacroRef* Slot(VXOAbstractChannelStrip* strip, long slot) {
    strip->SetNthInsertToPluginTypeIndex(slot, -2);
    return dynamic_cast<VXOGraphMacroRef*>(strip->QueryPluginRefForNthInsert(slot));
  }
  // The desktop point of a widget's centre.
  static KDXPoint At(TWind* w, KDXWidget* widget) {
    Rect content{};
    GetWindowBounds(w->GetWindowRef(), kWindowContentRgn, &content);
    KDXRect b;
    widget->QueryWidgetBounds(b);
    return KDXPoint(content.left + (b.left + b.right) / 2, content.top + (b.top + b.bottom) / 2);
  }
  void ClickOn(TWind* w, KDXWidget* widget) {
    const KDXPoint p = At(w, widget);
    Run({{Step::kMove, p}, {Step::kPress, p}, {Step::kRelease, p}});
  }
  void Type(TWind* w, KDXWidget* inside, char c) {
    const KDXPoint p = At(w, inside);
    Run({{Step::kMove, p}, {Step::kKey, p, 0, 0, UInt8(c)}});
  }
  static std::vector<std::string> Items(KDXMenu& menu) {
    std::vector<std::string> out;
    for (short i = 1; i <= menu.GetNumberOfItems(); ++i) {
      KDXString t;
      menu.GetItem(i, t);
      out.push_back(t.GetStorage() != nullptr ? t.GetStorage() : "");
    }
    return out;
  }
  static std::string Text(const KDXString& s) { return s.GetStorage() != nullptr ? s.GetStorage() : ""; }
  static std::string Help(KDXMenu& menu, short item) {
    HMHelpContentRec rec{};
    if (HMGetMenuItemContent(menu.QueryMenuRef(), item, &rec) != noErr) return "";
    if (rec.content[0].contentType != kHMCFStringContent || rec.content[0].tagCFString == nullptr) return "";
    std::string text = vxo::cf::UTF8Of(rec.content[0].tagCFString);
    CFRelease(rec.content[0].tagCFString);
    return text;
  }
  static bool Enabled(KDXMenu& menu, short item) { return IsMenuItemEnabled(menu.QueryMenuRef(), item) != 0; }
  static int Windows() {
    int n = 0;
    for (WindowRef w = FrontWindow(); w != nullptr; w = GetNextWindow(w)) ++n;
    return n;
  }

  std::unique_ptr<VXOPlugInTypeGroup> mixers, eqs, switches;
  striptest::UnitRefs refs;
  bool ownRefs = false;
  KDXVXOBackingData* unit = nullptr;
};

// The editor form: bypass by click (message 2, the graph's bypass), close
// hides (message 1), a moved window places the next one; M in the library
// form opens nothing.
TEST_F(SlotWindowTest, TheMacroWindowsBypassCloseAndPlace) {
  VXOAbstractChannelStrip* strip = Strip(0, 1);
  ASSERT_NE(strip, nullptr);
  auto* w = Open<VXOGraphMacroWindow, VXOGraphMacroRef>(strip, 0, -2);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->QueryIsLibraryForm());
  ASSERT_NE(w->QueryEditor(), nullptr);
  EXPECT_EQ(w->QueryEditor()->QueryGraph(), w->QueryMacroGraph());
  EXPECT_TRUE(w->IsVisible());
  Messages seen(w->QueryNotificationCenter());

  ASSERT_NE(w->QueryBypassButton(), nullptr);
  ASSERT_TRUE(w->QueryMacroGraph()->QueryHasBypass());
  ClickOn(w, w->QueryBypassButton());
  EXPECT_TRUE(w->QueryMacroGraph()->QueryIsBypassed());
  EXPECT_EQ(seen.ids, std::vector<int32_t>{VXOSlotEditorWindow::kSlotTouched});
  // The slot's bypass set elsewhere shows in the window.
  strip->QueryPluginRefForNthInsert(0)->SetMasterBypass(false);
  EXPECT_EQ(w->QueryBypassButton()->QueryState(), 0);

  // Dragged by its title bar, the place is kept for every macro window
  // after it.
  KDXRect start, first;
  w->QueryWindowPhysicalBounds(start);
  const KDXPoint grab(start.left + 40, start.top - 5), drop(grab.h - 60, grab.v + 45);
  Run({{Step::kMove, grab}, {Step::kPress, grab}, {Step::kWait}, {Step::kMove, KDXPoint(grab.h - 30, grab.v + 20)},
       {Step::kWait}, {Step::kMove, drop}, {Step::kWait}, {Step::kRelease, drop}, {Step::kWait}});
  w->QueryWindowPhysicalBounds(first);
  EXPECT_EQ(first.left, start.left - 60);
  EXPECT_EQ(first.top, start.top + 45);
  w->Close();
  EXPECT_FALSE(w->IsVisible());
  EXPECT_EQ(seen.ids.back(), VXOSlotEditorWindow::kWindowClosed);

  auto* ref = new VXOGraphMacroRef(1, 1, nullptr);
  ref->SetIsPluginMacro(true);
  ref->SetDescription(KDXString("Locked Verb"));
  ref->QueryMacroGraph()->SetPassword("secret");
  ref->OpenUI();
  auto* plate = dynamic_cast<VXOGraphMacroWindow*>(ref->QueryWindow());
  ASSERT_NE(plate, nullptr);
  EXPECT_TRUE(plate->QueryIsLibraryForm());
  EXPECT_EQ(plate->QueryEditor(), nullptr);
  KDXRect content, placed;
  plate->QueryWindowBounds(content);
  EXPECT_EQ(content.Width(), VXOGraphMacroWindow::kLibraryWidth);
  EXPECT_EQ(content.Height(), VXOGraphMacroWindow::kLibraryHeight);
  ASSERT_NE(plate->QueryNameLabel(), nullptr);
  EXPECT_EQ(Text(plate->QueryNameLabel()->fName), "Locked Verb");
  EXPECT_NE(plate->QueryLogo(), nullptr);
  plate->QueryWindowPhysicalBounds(placed);
  EXPECT_EQ(placed.top, first.top);
  EXPECT_EQ(placed.left, first.left);
  // The bypass button keeps to the right edge of the plate.
  KDXRect bypass;
  plate->QueryBypassButton()->QueryWidgetBounds(bypass);
  EXPECT_EQ(bypass.right, content.right);
  // M on the plate opens no sheet.
  const int windows = Windows();
  Type(plate, plate->QueryNameLabel(), 'm');
  EXPECT_EQ(Windows(), windows);
  delete ref;
}

// On a desktop too short for the editor form to be centred, the window
// opens 15 pixels below the top of the usable area. The desktop's size is
// fixed when a program starts: the check runs in a program of its own,
// started on the short desktop.
TEST_F(SlotWindowTest, AMacroWindowTooTallToCentreOpensFifteenPixelsBelowTheTop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("VXO_SCREEN", "1024x400", 1);
  auto placeOnTheShortDesktop = [&] {
    VXOAbstractChannelStrip* strip = Strip(0, 1);
    auto* w = strip != nullptr ? Open<VXOGraphMacroWindow, VXOGraphMacroRef>(strip, 0, -2) : nullptr;
    if (w == nullptr) {
      std::fprintf(stderr, "no window\n");
      std::_Exit(1);
    }
    KDXRect area, content;
    w->QueryMaximumWindowBounds(area);
    w->QueryWindowPhysicalBounds(content);
    std::fprintf(stderr, "%s, placed %d below the area's top\n",
                 content.Height() > area.Height() ? "taller" : "not taller", int(content.top - area.top));
    std::fflush(stderr);
    std::_Exit(0);
  };
  EXPECT_EXIT(placeOnTheShortDesktop(), ::testing::ExitedWithCode(0), "taller, placed 15 below the area's top");
  unsetenv("VXO_SCREEN");
}

// A graph preset chosen from the editor form's preset popup names the
// slot (its description) and tells the slot's owner (message 2).
TEST_F(SlotWindowTest, AChosenGraphPresetNamesTheSlot) {
  VXOAbstractChannelStrip* strip = Strip(0, 1);
  ASSERT_NE(strip, nullptr);
  auto* w = Open<VXOGraphMacroWindow, VXOGraphMacroRef>(strip, 0, -2);
  ASSERT_NE(w, nullptr);
  KDXHierarchicalParamPopup* popup = w->QueryPresetPopup();
  ASSERT_NE(popup, nullptr);
  KDXHierarchicalParamServer* presets = popup->QueryParamServer();
  ASSERT_NE(presets, nullptr);
  ASSERT_EQ(presets->AddCategory(KDXString("Delays")), noErr);
  ASSERT_EQ(presets->AddEntry(0, KDXString("Echo"), popup->QueryHandler()->GetBlock()), noErr);
  ASSERT_EQ(presets->AddEntry(0, KDXString("Taps"), popup->QueryHandler()->GetBlock()), noErr);
  Messages seen(w->QueryNotificationCenter());
  auto* ref = dynamic_cast<VXOGraphMacroRef*>(strip->QueryPluginRefForNthInsert(0));
  ASSERT_NE(ref, nullptr);
  {
    // The first category follows the popup's thirteen commands.
    // Held down, the popup's menu opens; the player picks the entry.
    vxo::test::MenuPlayer user({{14, 2}});
    const KDXPoint p = At(w, popup);
    Run({{Step::kMove, p}, {Step::kPress, p}, {Step::kWait}});
    ASSERT_EQ(user.shown.size(), 2u);
    EXPECT_EQ(user.shown[0].texts.at(13), "Delays");
    EXPECT_EQ(user.shown[1].texts.at(1), "Taps");
  }
  KDXString description;
  ref->QueryDescription(description);
  EXPECT_EQ(Text(description), "Taps");
  EXPECT_EQ(seen.ids, std::vector<int32_t>{VXOSlotEditorWindow::kSlotTouched});
}

// A mono and a stereo strip's I/O insert: the send menu's groups, a path
// fed elsewhere, the stereo returns, Thru and No Send, renamed channels,
// M, resizing and the stored place's key.
TEST_F(SlotWindowTest, TheIOWindowsSendAndReturnMenus) {
  VXOAbstractChannelStrip* mono = Strip(0, 1);
  VXOAbstractChannelStrip* stereo = Strip(8, 2);
  ASSERT_NE(mono, nullptr);
  ASSERT_NE(stereo, nullptr);
  // Another strip feeds path 1 directly.
  VXOAbstractChannelStrip* other = Strip(1, 1);
  ASSERT_NE(other, nullptr);
  other->AssignBusToNthOutputPath(1, 0);

  auto* w = Open<VXOIOWindow, VXOIORef>(mono, 0, -4);
  ASSERT_NE(w, nullptr);
  auto* io = dynamic_cast<VXOIORef*>(mono->QueryPluginRefForNthInsert(0));
  ASSERT_NE(io, nullptr);
  KDXString title;
  w->QueryWindowName(title);
  EXPECT_EQ(Text(title).rfind("I/O: ", 0), 0u);
  EXPECT_EQ(w->QueryPositionKey(), UInt32('io00') + UInt32(io->QuerySourceSlot() + 256 * mono->QueryViewStripNumber()));

  const long n = mono->QueryNumOutputPaths();
  ASSERT_GT(n, 3);
  KDXMenu menu(0, 0);
  w->QuerySendMapper()->BuildMenu(&menu);
  std::vector<std::string> expected{"No Send", "-"};
  for (long p = 0; p < n; ++p) {
    KDXString s;
    mono->QueryNthOutputPathName(p, s);
    expected.push_back(Text(s));
  }
  EXPECT_EQ(Items(menu), expected);
  // Item 2 + p + 1 is path p.
  EXPECT_FALSE(Enabled(menu, short(3 + 1)));
  EXPECT_NE(Help(menu, short(3 + 1)).find(" - Sourced by: "), std::string::npos);
  // Choosing path 2: the insert sends there; the menu checks it.
  w->QuerySendMapper()->HandleItemSelection(w->QuerySendPopup(), KDXMenuChoice(UInt32(3 + 2) << 16));
  w->QuerySendMapper()->CleanUpSubMenus();
  EXPECT_EQ(io->QuerySendChannelNumber(), 2);
  w->QuerySendMapper()->BuildMenu(&menu);
  char mark = 0;
  menu.GetItemMark(short(3 + 2), mark);
  EXPECT_EQ(mark, 0x12);
  EXPECT_TRUE(Enabled(menu, short(3 + 2)));
  w->QuerySendMapper()->CleanUpSubMenus();
  // A renamed output renames the popup at once.
  unit->SetNthOutputPathUserName(2, KDXString("Outboard L"));
  KDXString name;
  mono->QueryNthOutputPathName(2, name);
  EXPECT_EQ(Text(w->QuerySendMapper()->QueryCurrentName()), Text(name));
  // "No Send".
  w->QuerySendMapper()->HandleItemSelection(w->QuerySendPopup(), KDXMenuChoice(UInt32(1) << 16));
  EXPECT_EQ(io->QuerySendChannelNumber(), -1);
  EXPECT_EQ(Text(w->QuerySendMapper()->QueryCurrentName()), "No Send");

  // M and m change nothing; the window stays as it was.
  const int windows = Windows();
  Type(w, w->QuerySpacer(), 'M');
  EXPECT_EQ(Windows(), windows);
  // Resized wider, Bypass keeps to the right edge.
  w->SizeWindow(400, 140, 1);
  KDXRect content, bypass;
  w->QueryWindowBounds(content);
  w->QueryBypassButton()->QueryWidgetBounds(bypass);
  EXPECT_EQ(content.Width(), 400);
  EXPECT_EQ(bypass.right, content.right);
  Messages seen(w->QueryNotificationCenter());
  ClickOn(w, w->QueryBypassButton());
  EXPECT_TRUE(io->QueryMasterBypass());
  EXPECT_EQ(seen.ids, std::vector<int32_t>{VXOSlotEditorWindow::kSlotTouched});

  // The stereo strip: two groups, and returns of two channels on even inputs.
  auto* s = Open<VXOIOWindow, VXOIORef>(stereo, 1, -4);
  ASSERT_NE(s, nullptr);
  auto* sio = dynamic_cast<VXOIORef*>(stereo->QueryPluginRefForNthInsert(1));
  s->QuerySendMapper()->BuildMenu(&menu);
  std::vector<std::string> groups{"No Send"};
  for (long c = 0; c < 2; ++c) {
    groups.push_back("-");
    for (long p = c; p < stereo->QueryNumOutputPaths(); p += 2) {
      KDXString t;
      stereo->QueryNthOutputPathName(p, t);
      groups.push_back(Text(t));
    }
  }
  EXPECT_EQ(Items(menu), groups);
  s->QuerySendMapper()->CleanUpSubMenus();
  KDXMenu returns(0, 0);
  s->QueryReturnMapper()->BuildMenu(&returns);
  ASSERT_GT(returns.GetNumberOfItems(), 2);
  EXPECT_EQ(Items(returns)[0], "Thru");
  EXPECT_EQ(Items(returns)[1], "-");
  for (short i = 3; i <= returns.GetNumberOfItems(); ++i) {
    // Every return names two box inputs.
    EXPECT_NE(Help(returns, i).find('/'), std::string::npos) << Help(returns, i);
  }
  s->QueryReturnMapper()->HandleItemSelection(s->QueryReturnPopup(), KDXMenuChoice(UInt32(4) << 16));
  EXPECT_GE(sio->QueryReturnChannelNumber(), 0);
  EXPECT_EQ(sio->QueryReturnChannelNumber() % 2, 0);
  EXPECT_NE(Text(s->QueryReturnMapper()->QueryCurrentName()), "Thru");
  s->QueryReturnMapper()->HandleItemSelection(s->QueryReturnPopup(), KDXMenuChoice(UInt32(1) << 16));
  EXPECT_EQ(sio->QueryReturnChannelNumber(), -1);
  EXPECT_EQ(sio->QueryReturnInputNodeChannelNumber(), -1);
  EXPECT_EQ(Text(s->QueryReturnMapper()->QueryCurrentName()), "Thru");
  s->QueryReturnMapper()->CleanUpSubMenus();
}

}  // namespace

namespace {

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

std::vector<UInt8> BytesOf(VXOPlugInGraphBase* graph) {
  QVMemoryStream out(4096);
  graph->WriteTo(out);
  std::vector<UInt8> bytes(size_t(out.GetStreamLength()));
  out.SetPosition(0);
  out.ReadData(bytes.data(), long(bytes.size()));
  return bytes;
}

std::vector<UInt8> FileBytes(const std::string& path) {
  const std::string s = vxo::test::ReadFile(path);
  return std::vector<UInt8>(s.begin(), s.end());
}

}  // namespace

// M opens the save sheet with the current preset's name and category; OK
// asks for the target folder and writes the bundle; a second save replaces
// it under a new identity; a locked save needs two equal passwords. The
// library then lists the bundle and rebuilds the same graph from it.
TEST_F(SlotWindowTest, TheSaveSheetWritesABundleTheLibraryReads) {
  // A folder name short enough for the File Manager stand-in's records.
  vxo::test::TempFolder temporary("macro");
  const std::string targetPath = temporary / "Macros";
  ASSERT_TRUE(vxo::test::MakeFolders(targetPath));
  KDXString author("A. Author"), copyright("(c) the author");
  UpdatePreference('MACr', author, 'AUTH');
  UpdatePreference('MACr', copyright, 'COPY');
  UpdatePreference('MACr', SInt32(0), 'PROT');
  VXOAbstractChannelStrip* strip = Strip(0, 1);
  ASSERT_NE(strip, nullptr);
  auto* w = Open<VXOGraphMacroWindow, VXOGraphMacroRef>(strip, 0, -2);
  ASSERT_NE(w, nullptr);
  VXOPlugInGraphMacro* graph = w->QueryMacroGraph();
  // Two nodes of the first type the macro takes.
  VXOPlugInEnvironment* env = model->QueryPlugInEnvironment();
  long type = -1;
  for (int32_t k = 0; k < env->QueryNumberOfPlugInTypes() && type < 0; ++k)
    if (graph->QuerySupportsPlugInType(env->QueryNthPlugInType(k))) type = k;
  ASSERT_GE(type, 0);
  w->QueryEditor()->AddNewPluginFromTypeNumber(type);
  w->QueryEditor()->AddNewPluginFromTypeNumber(type);
  ASSERT_EQ(graph->QueryNumberOfNodes(), 2);
  // The current preset gives the sheet its name and category.
  KDXHierarchicalParamServer* presets = w->QueryPresetPopup()->QueryParamServer();
  ASSERT_NE(presets, nullptr);
  ASSERT_EQ(presets->AddCategory(KDXString("Delays")), noErr);
  ASSERT_EQ(presets->AddEntry(0, KDXString("Two Taps"), w->QueryPresetPopup()->QueryHandler()->GetBlock()), noErr);
  KDXHierarchicalParamPopupSelection chosen;
  chosen.fActiveEntry = 1;
  w->QueryPresetPopup()->SetCurrentSelection(chosen);

  ASSERT_TRUE(KDXPushScriptedAnswer("command ok  "));
  ASSERT_TRUE(KDXPushScriptedAnswer(("choose " + targetPath).c_str()));
  Type(w, w->QueryEditor(), 'M');
  Wait(2);
  const std::string bundle = targetPath + "/Two Taps";
  const std::string plist = Shell("plistutil -i '" + bundle + "/macro.plist' -o - 2>&1");
  for (const char* expected : {"<key>name</key>\n\t<string>Two Taps</string>", "<string>Delays</string>",
                               "<string>A. Author</string>", "<string>(c) the author</string>",
                               "<key>description</key>\n\t<string></string>", "<key>inputs</key>\n\t<integer>1</integer>",
                               "<key>outputs</key>\n\t<integer>1</integer>", "<key>uuid</key>\n\t<data>"})
    EXPECT_NE(plist.find(expected), std::string::npos) << expected << "\n" << plist;
  EXPECT_EQ(FileBytes(bundle + "/macrofile"), BytesOf(graph));
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  for (UInt32 key : {UInt32('AUTH'), UInt32('COPY'), UInt32('PROT'), UInt32('targ')})
    EXPECT_TRUE(prefs->QueryHasPreference('MACr', key)) << key;
  EXPECT_FALSE(prefs->QueryHasPreference('MACr', 'PASS'));

  // Again: both files replaced, a new identity.
  KDXPluginMacroList first;
  first.PopulateListFromFolder(targetPath);
  ASSERT_EQ(first.QueryNumCategories(), 1);
  unsigned char before[16], after[16];
  first.QueryNthItemInCategory(0, 0)->QueryUUID(before);
  ASSERT_TRUE(KDXPushScriptedAnswer("command ok  "));
  ClickOn(w, w->FindWidget('spcr'));  // the window takes the keys again
  Type(w, w->QueryEditor(), 'm');
  Wait(2);
  KDXPluginMacroList second;
  second.PopulateListFromFolder(targetPath);
  ASSERT_EQ(second.QueryNumItemsInCategory(0), 1);
  second.QueryNthItemInCategory(0, 0)->QueryUUID(after);
  EXPECT_NE(std::memcmp(before, after, 16), 0);
  // The library's stream rebuilds the same graph in another slot, as the
  // insert menu does.
  auto* rebuilt = Slot(strip, 1);
  ASSERT_NE(rebuilt, nullptr);
  rebuilt->ReadFrom(*second.QueryNthItemInCategory(0, 0)->QueryDataStream());
  EXPECT_TRUE(rebuilt->ReinstantiationFromStreamSucceeded());
  EXPECT_EQ(rebuilt->QueryMacroGraph()->QueryNumberOfNodes(), 2);

  // Locked: the passwords must agree; the saved graph reads back locked.
  UpdatePreference('MACr', SInt32(1), 'PROT');
  ClickOn(w, w->FindWidget('spcr'));
  Type(w, w->QueryEditor(), 'M');
  auto* sheet = dynamic_cast<KDXSaveMacroSheet*>(gWindowServer.FindWindowFromWindowRef(GetUserFocusWindow()));
  ASSERT_NE(sheet, nullptr);
  KDXNibTextControl password(sheet, 'PASS', 0), confirm(sheet, 'PCNF', 0);
  password.SetText("open sesame");
  confirm.SetText("open sesam");
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));  // the alert saying why
  sheet->HandleOK();
  EXPECT_FALSE(sheet->IsDismissed());
  EXPECT_FALSE(graph->HasPassword());
  confirm.SetText("open sesame");
  sheet->HandleOK();
  EXPECT_TRUE(sheet->IsDismissed());
  Wait(1);
  auto* locked = Slot(strip, 2);
  ASSERT_NE(locked, nullptr);
  std::string bytes = vxo::test::ReadFile(bundle + "/macrofile");
  QVMemoryStream in(bytes.data(), long(bytes.size()));
  locked->ReadFrom(in);
  EXPECT_TRUE(locked->QueryMacroGraph()->HasPassword());
  EXPECT_FALSE(locked->QueryMacroGraph()->AllowUI());
}
