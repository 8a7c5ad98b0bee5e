// The tab strips, the view bar, the selector proxy and the bevel on the
// widget bench, driven by injected events on the virtual clock: tab
// geometry, renaming and resizing, holds that open the preset popup or
// drag a tab (the hold decided as a pane decides it), popup clicks, the
// pane preference, and the pixels of tabs, bar and bevel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MenuPlayer.h"
#include "console/KDXConsolePresetHandlers.h"
#include "console/KDXHierarchicalParamServer.h"
#include "console/KDXRoundedAlphaBevel.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "framework/GiveApplicationTime.h"
#include "framework/KDXApplication.h"
#include "framework/KDXColor.h"
#include "framework/KDXFont.h"
#include "framework/KDXPreferences.h"
#include "framework/LineState.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

constexpr UInt32 kHoldTicks = 40;

// The bench as a pane hosts its strips: after a click that selected a tab,
// a press still down 40 ticks later is a hold, which opens the strip's
// preset popup (or its command popup) or, without either, drags the tab.
class PaneBench : public WidgetBench {
 public:
  using WidgetBench::WidgetBench;
  short HitTestWidgets(TWind* window, const KDXPoint& p) override {
    const short hit = WidgetBench::HitTestWidgets(window, p);
    auto* strip = hit >= 0 ? dynamic_cast<KDXRoundedAlphaTabbedBevel*>(GetNthWidget(hit)) : nullptr;
    if (strip == nullptr) return hit;
    const UInt32 start = TickCount();
    while (StillDown() && TickCount() - start <= kHoldTicks) GiveApplicationTime();
    if (!StillDown()) return hit;
    Log().Add("hold");
    if (strip->QueryParamsPopup() != nullptr || strip->QueryCommandPopup() != nullptr)
      strip->DoParamPopup(window, p);
    else
      Log().Add("drop " + std::to_string(strip->HandleDrag(window, p)));
    return hit;
  }
};

// The commands that reached the bench window, as four characters each.
struct Commands {
  std::vector<std::string> seen;
  static OSStatus Handle(EventHandlerCallRef, EventRef event, void* self) {
    HICommand command{};
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
    const UInt32 c = command.commandID;
    static_cast<Commands*>(self)->seen.push_back(
        std::string{char(c >> 24), char(c >> 16), char(c >> 8), char(c)});
    return noErr;
  }
};

// A mix handler that applies nothing: each block it is given is noted
// with the mix the strip mapped.
class NotingMixHandler : public KDXRoundedAlphaTabbedBevelPBH {
 public:
  explicit NotingMixHandler(std::vector<std::string>& log) : fLog(log) {}
  KDXParamBlock GetBlock() override { return KDXOutgoingBlock(KDXImageOf(KDXDefaultMixConfigBlock())); }
  KDXParamBlock GetFactoryBlock() override { return KDXNativeBlock(KDXImageOf(KDXDefaultMixConfigBlock())); }
  void SetBlock(const UInt8*, size_t length) override {
    fLog.push_back("block of " + std::to_string(length) + " for mix " + std::to_string(fMappedIndex));
  }
  bool CompareBlock(const UInt8*, size_t) override { return true; }
  bool CompareWithFactoryBlock() override { return true; }

 private:
  std::vector<std::string>& fLog;
};

struct TabStripTest : ::testing::Test {
  PaneBench bench{460, 120, WidgetBench::kNeutral, 300, 40};
  // 404 wide: tabs of 100 pixels; low enough on the desktop that a menu
  // opened on its 13th item opens at the point.
  KDXRoundedAlphaTabbedBevel* strip =
      new KDXRoundedAlphaTabbedBevel(KDXRect(10, 20, 424, 40), KDXString("btab"), &bench, 4);
  void SetUp() override { bench.DrawAll(); }
  KDXPoint At(SInt32 dx, SInt32 dy = 8) const { return KDXPoint(20 + dx, 10 + dy); }
};

TEST_F(TabStripTest, ClicksSelectTheTabUnderThePointAndTheLastPixelsTheLastTab) {
  EXPECT_EQ(strip->QueryCurrentTab(), 0);
  EXPECT_EQ(strip->QueryPreviousTab(), -1);
  struct Case {
    SInt32 dx;
    long tab;
  };
  const Case cases[] = {{250, 2}, {400, 3}, {403, 3}, {99, 0}, {100, 1}, {1, 0}};
  long previous = 0;
  for (const Case& c : cases) {
    bench.Click(At(c.dx));
    EXPECT_EQ(strip->QueryCurrentTab(), c.tab) << c.dx;
    EXPECT_EQ(strip->QueryPreviousTab(), previous) << c.dx;
    EXPECT_EQ(strip->fTabWidth, 100);
    previous = c.tab;
  }
  // Below the band (bottom + 3), on the edges, or hidden: no click.
  bench.Click(At(150, 20));
  EXPECT_EQ(bench.LastHit(), -1);
  bench.Click(KDXPoint(20, 15));
  EXPECT_EQ(bench.LastHit(), -1);
  strip->ShowHide(0);
  bench.Click(At(150));
  EXPECT_EQ(bench.LastHit(), -1);
  EXPECT_EQ(strip->QueryCurrentTab(), 0);
}

TEST_F(TabStripTest, GrowingNamesNewTabsAndShrinkingPastTheCurrentTabMovesIt) {
  strip->SetNumberOfTabs(2, 1);
  EXPECT_EQ(strip->QueryNumberOfTabs(), 2);
  strip->SetNthTabName(1, KDXString("Mix B"), 0);
  strip->SetTabMap(1, 77);
  strip->SetNumberOfTabs(4, 0);
  const char* names[] = {"Tab 1", "Mix B", "Tab 3", "Tab 4"};
  for (long i = 0; i < 4; ++i) EXPECT_STREQ(strip->QueryNthTabName(i).GetStorage(), names[i]) << i;
  EXPECT_EQ(strip->QueryTabMap(1), 77);
  EXPECT_EQ(strip->QueryTabMap(3), 0);
  // Outside the count: tab 0's; names past the count are ignored.
  EXPECT_STREQ(strip->QueryNthTabName(9).GetStorage(), "Tab 1");
  strip->SetNthTabName(4, KDXString("nope"), 1);
  EXPECT_EQ(strip->QueryNumberOfTabs(), 4);

  strip->SelectTab(2);
  strip->SelectTab(3);
  strip->SetNumberOfTabs(2, 1);
  EXPECT_EQ(strip->QueryCurrentTab(), 1);
  EXPECT_EQ(strip->QueryPreviousTab(), 1);
  strip->SetNumberOfTabs(0, 1);
  bench.Click(At(10));
  EXPECT_EQ(bench.LastHit(), -1);  // no tabs, no click
}

TEST_F(TabStripTest, AHoldOpensTheMixPresetsOfTheCurrentTabAndRemembersTheChoice) {
  // A "Mixer" library of six presets in one category.
  FreshHome home("tab-presets");
  const FSSpec folder = KDXParameterDirectory("Mixer");
  std::string path;
  ASSERT_TRUE(vxo::carbon::PathOfFSSpec(folder, path));
  std::filesystem::create_directories(path + "/Default");
  const KDXParamBlock mix = KDXOutgoingBlock(KDXImageOf(KDXDefaultMixConfigBlock()));
  for (int i = 0; i < 6; ++i) {
    const std::vector<UInt8> file = KDXHierarchicalParamServer::WriteBlockAsPLib(
        'mxer', mix.data(), KDXString(("Mix " + std::to_string(i)).c_str()));
    std::ofstream(path + "/Default/Mix " + std::to_string(i), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  strip->CreateParamsPopup("Mixer", 'mxer');
  std::vector<std::string> applied;
  strip->QueryParamsPopup()->SetHandler(new NotingMixHandler(applied));
  for (long i = 0; i < 4; ++i) strip->SetTabMap(i, 10 + i);
  const KDXRect place = bench.PlaceOnDesktop();
  // A press held past 40 ticks on tab 1 selects it, then opens its presets
  // at the tab, on the factory-default item: preset 6 is chosen.
  {
    MenuPlayer user({{14, 6}});
    bench.Run({Press(At(150)), Wait(45), ReleaseAt(At(150))});
    EXPECT_EQ(strip->QueryCurrentTab(), 1);
    ASSERT_EQ(user.shown.size(), 2u);
    EXPECT_EQ(user.shown[0].texts.at(13), "Default");
    ASSERT_EQ(user.shown[0].texts.at(12), "Factory Default");
    EXPECT_EQ(user.shown[0].items.at(12).top, place.top + 18 - 2);
    EXPECT_EQ(user.shown[0].items.at(12).left, place.left + 128 - 2);
    EXPECT_EQ(user.shown[1].texts.at(5), "Mix 5");
  }
  EXPECT_EQ(applied, (std::vector<std::string>{"block of 1328 for mix 11"}));
  EXPECT_EQ(strip->QueryNthTabSelection(1).fCurrentSetting, 5);
  EXPECT_EQ(strip->QueryNthTabSelection(1).fActiveEntry, 1);
  // A quick click opens nothing.
  {
    MenuPlayer user({{}});
    bench.Run({Press(At(250)), Wait(10), ReleaseAt(At(250))});
    EXPECT_TRUE(user.shown.empty());
    EXPECT_EQ(strip->QueryCurrentTab(), 2);
  }
  // A Control-click on the current tab opens its presets at once, showing
  // the choice remembered for that tab in bold; the click is not the strip's.
  {
    MenuPlayer user({{14, 1}});
    bench.Click(At(150), controlKey);
    EXPECT_EQ(strip->QueryCurrentTab(), 1);
    EXPECT_TRUE(user.shown.empty());  // tab 1 was not current: a plain selection
    // The button stays down while the user goes through the menu.
    bench.Run({Press(At(150), controlKey), Wait(10), ReleaseAt(At(150), controlKey)});
    ASSERT_EQ(user.shown.size(), 2u);
    EXPECT_EQ(user.shown[0].styles.at(13), KDXFont::kBold);
    EXPECT_EQ(user.shown[1].styles.at(5), KDXFont::kBold);
    EXPECT_EQ(user.shown[1].styles.at(0), 0);
    EXPECT_EQ(bench.LastHit(), -1);
  }
  EXPECT_EQ(strip->QueryNthTabSelection(1).fCurrentSetting, 0);
}

TEST_F(TabStripTest, AHoldDragAnswersTheDropPositionAndDrawsTheMarker) {
  bench.Run({Press(At(50)), Wait(45), MoveMouse(At(180)), MoveMouse(At(260)), Wait(2), ReleaseAt(At(260))});
  const std::vector<std::string> expected = {"hold", "drop 2"};
  EXPECT_EQ(bench.Log().Lines(), expected);
  EXPECT_FALSE(strip->fDragging);
  // Past the right end the drop is the tab count.
  bench.Log().Clear();
  bench.Run({Press(At(50)), Wait(45), MoveMouse(KDXPoint(440, 18)), Wait(2), ReleaseAt(KDXPoint(440, 18))});
  EXPECT_EQ(bench.Log().Lines(), (std::vector<std::string>{"hold", "drop 4"}));
}

TEST_F(TabStripTest, TheCommandPopupOpensFromTheArrowOrAPopupClickOnTheCurrentTab) {
  strip->CreateCommandPopup("VXOConsoleMenus", "BoxPopup");
  strip->CreateCommandPopup("Other", "Other");  // once only
  ASSERT_NE(strip->QueryCommandPopup(), nullptr);
  bench.DrawAll();
  Commands commands;
  const EventTypeSpec process{kEventClassCommand, kEventCommandProcess};
  EventHandlerRef handler = nullptr;
  InstallEventHandler(GetWindowEventTarget(bench.Window()->GetWindowRef()), NewEventHandlerUPP(Commands::Handle), 1,
                      &process, &commands, &handler);
  // The arrow follows the selected tab's text, 2 pixels right of it.
  const KDXRect arrow = strip->fArrowRect;
  EXPECT_GT(arrow.right, strip->fTextRect.right + 2);
  {
    // The real menu opens; the user picks Identify Box, whose command
    // reaches the window.
    MenuPlayer user({{1}});
    bench.Click(KDXPoint(arrow.right - 2, (arrow.top + arrow.bottom) / 2));
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_EQ(user.shown[0].texts.front(), "Identify Box");
  }
  EXPECT_EQ(commands.seen, std::vector<std::string>{"IDBX"});
  EXPECT_EQ(strip->QueryCurrentTab(), 0);
  EXPECT_EQ(strip->QueryPreviousTab(), 0);
  {
    // A popup click opens it too; nothing chosen, nothing sent.
    MenuPlayer user({{}});
    bench.Click(At(30), controlKey);
    EXPECT_EQ(user.shown.size(), 1u);
  }
  EXPECT_EQ(commands.seen.size(), 1u);
  {
    MenuPlayer user({{1}});
    bench.Click(At(130), controlKey);  // another tab: selected, no popup
    EXPECT_TRUE(user.shown.empty());
  }
  EXPECT_EQ(strip->QueryCurrentTab(), 1);
  RemoveEventHandler(handler);
}

TEST_F(TabStripTest, LongNamesLoseTheirBlanksFirstThenTheirVowels) {
  // The room of a 100-pixel tab is 90. Widths are measured in the strip's
  // own font, the bold copy it made of the backing's font.
  const long room = 90;
  ASSERT_NE(strip->fCustomFont, nullptr);
  EXPECT_TRUE(strip->fCustomFont->IsBold());
  bench.FocusBacking();
  strip->fCustomFont->SetCurrent();
  // A name that fits once its blanks are gone, and one that needs its vowels dropped too.
  std::string words = "ab";
  KDXString spaced, despaced;
  for (int k = 0; k < 40; ++k, words += " ab") {
    spaced = KDXString(words.c_str());
    despaced = spaced;
    despaced.DespaceTo(room);
    if (spaced.Measure() > room) break;
  }
  ASSERT_GT(spaced.Measure(), room);
  ASSERT_LE(despaced.Measure(), room);
  const KDXString longName("Analog Inputs And Outputs Everywhere");
  KDXString devowelled(longName);
  ASSERT_FALSE(devowelled.DespaceTo(room));
  devowelled.DevowelizeTo(room, false);
  const SInt32 widths[] = {despaced.Measure(), devowelled.Measure(), KDXString("Mix").Measure()};
  bench.UnfocusBacking();
  strip->SetNthTabName(1, spaced, 0);
  strip->SetNthTabName(2, longName, 0);
  strip->SetNthTabName(3, KDXString("Mix"), 0);
  for (long t = 1; t <= 3; ++t) {
    strip->SelectTab(t);
    bench.DrawAll();
    EXPECT_EQ(strip->fTextRect.Width(), widths[t - 1]) << t;
  }
  EXPECT_LT(devowelled.GetLength(), std::string("AnalogInputsAndOutputsEverywhere").size());
  // The name itself stays whole.
  EXPECT_STREQ(strip->QueryNthTabName(2).GetStorage(), "Analog Inputs And Outputs Everywhere");
}

TEST_F(TabStripTest, UnselectedTabsAreShadedAndTheSelectedOneIsNot) {
  strip->SetNumberOfTabs(2, 0);
  for (long i = 0; i < 2; ++i) strip->SetNthTabName(i, KDXString(""), 0);
  bench.DrawAll();
  const RGBColor n = WidgetBench::kNeutral;
  const UInt32 g = WidgetBench::ThemeBackground();
  const RGBColor ground = LineState::RGBFrom32(g);  // as the blend reads a pixel
  const RGBColor dark{UInt16(n.red * 0.25), UInt16(n.green * 0.25), UInt16(n.blue * 0.25)};
  const RGBColor shaded = KDXBlendColor(0.8, ground, dark);
  const RGBColor bottom = KDXBlendColor(0.8, shaded, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  // Tab 1 (unselected) spans 222 ... 422; tab 0 is current.
  const SInt32 top = 10, band = top + 17;
  EXPECT_EQ(bench.BackingPixel(300, top + 8), WidgetBench::RGB(shaded));
  EXPECT_EQ(bench.BackingPixel(300, band - 1), WidgetBench::RGB(bottom));
  EXPECT_EQ(bench.BackingPixel(100, top + 8), g);
  // Below the band nothing is drawn: the host's ground.
  EXPECT_EQ(bench.BackingPixel(100, band + 1), g);
  // Selecting tab 1 swaps them.
  bench.Click(At(300));
  EXPECT_EQ(bench.BackingPixel(300, top + 8), g);
  EXPECT_EQ(bench.BackingPixel(100, top + 8), WidgetBench::RGB(shaded));
  EXPECT_EQ(bench.ScreenPixel(100, top + 8), WidgetBench::RGB(shaded));
}

// ---- the view bar and the proxy

struct ViewBarTest : ::testing::Test {
  void SetUp() override {
    home = (std::filesystem::temp_directory_path() / ("viewbar-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
  }
  void TearDown() override {
    delete app;
    std::filesystem::remove_all(home);
  }
  SInt32 Pane() {
    SInt32 n = -1;
    QueryPreferenceDefault('mOcP', n, SInt32(-1), 0);
    return n;
  }
  std::string home;
  KDXApplication* app = nullptr;
};

TEST_F(ViewBarTest, TheProxyMovesStripsThatHaveTheItemAndOnlyThePaneSelectorStoresIt) {
  WidgetBench bench(400, 120);
  auto* bar3 = new KDXRadioButtonBar(KDXRect(10, 10, 310, 30), KDXString("btnb"), &bench, 3);
  auto* bar5 = new KDXRadioButtonBar(KDXRect(40, 10, 310, 60), KDXString("btnb"), &bench, 5);
  auto* bar2 = new KDXRadioButtonBar(KDXRect(70, 10, 310, 90), KDXString("btnb"), &bench, 2);
  bench.DrawAll();
  KDXRadioButtonBarSelectorProxy panes(true), boxes(false);
  for (auto* b : {bar3, bar5, bar2}) panes.Register(b);
  panes.Register(nullptr);  // a pane without a bar
  boxes.Register(bar5);
  panes.ActivateNthProxy(2);
  EXPECT_EQ(bar3->QueryCurrentTab(), 2);
  EXPECT_EQ(bar3->QueryPreviousTab(), 0);
  EXPECT_EQ(bar5->QueryCurrentTab(), 2);
  EXPECT_EQ(bar2->QueryCurrentTab(), 0);
  EXPECT_EQ(bar2->QueryPreviousTab(), -1);
  EXPECT_EQ(Pane(), 2);
  boxes.ActivateNthHost(4);
  EXPECT_EQ(bar5->QueryCurrentTab(), 4);
  EXPECT_EQ(bar5->QueryPreviousTab(), 2);
  EXPECT_EQ(Pane(), 2);  // a box index never overwrites the pane
  for (int i = 0; i < 12; ++i) panes.Register(nullptr);
  EXPECT_EQ(panes.QueryCount(), 16);
  EXPECT_FALSE(panes.Register(bar3));
}

TEST_F(ViewBarTest, TheBarIsAGradientWithTheSelectedItemInverted) {
  WidgetBench bench(400, 60);
  auto* bar = new KDXRadioButtonBar(KDXRect(10, 10, 310, 30), KDXString("btnb"), &bench, 3);
  for (long i = 0; i < 3; ++i) bar->SetNthTabName(i, KDXString(""), 0);
  bench.DrawAll();
  // Band 10 ... 27 (bottom - 3): the face falls from white by 0.5 / 15 a
  // row, 11 to 25; item 0 is selected: from x0 + 2 = 9 the inverse
  // gradient, 1 - g, g falling by 0.5 / 18 a row from 1, 11 to 25.
  auto grey = [](double level) {
    const UInt16 v = UInt16(level * 65535.0);
    return WidgetBench::RGB(RGBColor{v, v, v});
  };
  for (SInt32 y = 11; y <= 25; ++y) {
    EXPECT_EQ(bench.BackingPixel(150, y), grey(1.0 - (0.5 / 15.0) * (y - 11))) << y;
    EXPECT_EQ(bench.BackingPixel(20, y) >> 8, grey(1.0 - (1.0 - (0.5 / 18.0) * (y - 11))) >> 8) << y;
  }
  // The frame in the text colour (neutral x 0.7), the separator after item 1.
  const RGBColor n = WidgetBench::kNeutral;
  const RGBColor text{UInt16(n.red * 0.7), UInt16(n.green * 0.7), UInt16(n.blue * 0.7)};
  EXPECT_EQ(bench.BackingPixel(150, 10), WidgetBench::RGB(text));
  // Item 1 ends at left + 1 + 2 x 98 + 1.
  EXPECT_EQ(bench.BackingPixel(10 + 2 + 2 * 98, 15), WidgetBench::RGB(text));
  EXPECT_EQ(bench.BackingPixel(10 + 3 + 2 * 98, 15), 0xCCCCCCu);
}

TEST(Bevel, ClicksPassThroughAndHidingErasesItsEdges) {
  WidgetBench bench(200, 120);
  auto* bevel = new KDXRoundedAlphaBevel(KDXRect(10, 10, 190, 110), KDXString("bvl2"), &bench);
  bench.DrawAll();
  // The group box, inset by 3: its frame in mid grey.
  EXPECT_EQ(bench.BackingPixel(100, 13), 0x888888u);
  EXPECT_EQ(bench.BackingPixel(13, 60), 0x888888u);
  EXPECT_EQ(bench.BackingPixel(100, 14), 0xFFFFFFu);  // the white line inside the top
  bench.Click(KDXPoint(150, 90));
  EXPECT_EQ(bench.LastHit(), -1);
  EXPECT_FALSE(bevel->HitTest(bench.Window(), KDXPoint(150, 90)));
  bevel->ShowHide(0);
  EXPECT_NE(bench.BackingPixel(100, 13), 0x888888u);
  EXPECT_EQ(bench.BackingPixel(13, 60), bench.BackingPixel(50, 90));
  EXPECT_EQ(bench.ScreenPixel(100, 13), bench.BackingPixel(100, 13));
}

}  // namespace

#include "console/KDXTRV2DiagramButton.h"
#include "framework/KDXBackingPixmap.h"

namespace {

TEST(DiagramButton, ShowsTheSharedDiagramAndTracksAsAButton) {
  WidgetBench bench(240, 140);
  auto* a = new KDXTRV2DiagramButton(KDXRect(10, 10, 200, 120), KDXString("blkd"), &bench);
  auto* b = new KDXTRV2DiagramButton(KDXRect(10, 10, 200, 120), KDXString("blkd"), &bench);
  b->ShowHide(0);
  ASSERT_NE(KDXTRV2DiagramButton::sfImage, nullptr);
  EXPECT_EQ(a->fOffImage, b->fOffImage);
  EXPECT_EQ(a->fOffImage, a->fOnImage);
  EXPECT_EQ(a->fClickedImage, KDXTRV2DiagramButton::sfClickedImage);
  KDXRect frame;
  KDXTRV2DiagramButton::sfImage->QueryBounds(frame);
  EXPECT_EQ(frame.Width(), 176);
  EXPECT_EQ(frame.Height(), 96);
  bench.DrawAll();
  // Inside the diagram's rounded frame: its light ground.
  const KDXPoint at = a->QueryImageLocation();
  EXPECT_EQ(bench.BackingPixel(at.h + 3, at.v + 50) >> 16, 0xDCu);
  bench.Click(KDXPoint(at.h + 20, at.v + 20));
  EXPECT_EQ(bench.LastHit(), 0);
}

}  // namespace
