// The legacy routing pane from its item list on emulated boxes: the source
// numbers each box type's patchbay takes, the Option pair, which popups an
// 18-output box shows, the 7k notice, outputs under the monitor
// controller, patchbay blocks naming sources the box does not have, the
// box number its calls take, and the box tabs.
#include <cstring>

#include "LegacyUnitsFixture.h"
#include "console/KDXVXORoutingWidgetHost.h"
#include "framework/KDXMenu.h"
#include "framework/KDXStartupGlobals.h"
#include "widgets/KDXMultiWidgetHostWindow.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXKeyModifiers.h"

using legacytest::LegacyUnitsTest;

namespace {

class RoutingTest : public LegacyUnitsTest, public KDXVXORoutingPaneServices {
 protected:
  void Open(const char* boxes) {
    Build(boxes);
    pane = std::make_unique<KDXVXORoutingWidgetHost>(nullptr, 4300, gVXORoutingDescriptor, this);
    ASSERT_NE(pane->QueryMatrix(), nullptr);
  }
  void TearDown() override {
    pane.reset();
    LegacyUnitsTest::TearDown();
  }
  // The unit of a box type; the pane is moved onto it.
  KDXVXOBackingData* Select(SInt32 type) {
    for (UInt32 i = 0; i < model->GetNumberOfUnits(); ++i)
      if (model->GetUnit(i)->QueryBoxType() == type) {
        current = long(i);
        pane->ActivateHost();
        return model->GetUnit(i);
      }
    ADD_FAILURE() << "no box of type " << type;
    return nullptr;
  }
  UInt32 RouterOf(KDXVXOBackingData* unit, UInt32 output) {
    for (auto& b : machine.boxes)
      if (b->UniqueID() == unit->QueryUniqueID()) {
        auto router = b->Control().router;
        auto it = router.find(output);
        return it != router.end() ? it->second : 0xFFFFFFFF;
      }
    return 0xFFFFFFFF;
  }
  // A choice in output o's source popup.
  void Choose(long o, long item) { pane->QuerySourcePopup(o)->SetState(item, 1); }

  // ---- the console window's side
  long QueryCurrentBox() override { return current; }
  void SelectBox(long n) override { current = n; }
  KDXVXOBackingData* QueryBoxBackingData(long n) override { return model->GetUnit(UInt32(n)); }
  KDXVXOMixerSection* QueryLegacyMixerSection() override { return section.get(); }
  bool IsActivePane(KDXWidgetHost*) override { return true; }
  void DocumentIsDirty() override { ++dirty; }

  std::unique_ptr<KDXVXORoutingWidgetHost> pane;
  long current = 0;
  int dirty = 0;
};

}  // namespace

TEST(PatchbaySource, EachBoxTypeMapsItsItems) {
  struct Row {
    SInt32 type, item, source;
  };
  const Row rows[] = {{0, 51, 51}, {0, 52, 68}, {1, 52, 68}, {8, 60, 76}, {2, 5, 5},   {2, 6, 16},
                      {2, 9, 19},  {2, 10, 22}, {3, 16, 34}, {4, 25, 25}, {4, 26, 34}, {4, 44, 68},
                      {5, 43, 51}, {6, 70, 70}};
  for (const Row& r : rows)
    EXPECT_EQ(KDXVXORoutingWidgetHost::MapPatchbaySource(r.type, r.item), r.source) << r.type << " " << r.item;
}

TEST_F(RoutingTest, ChoicesReachTheBoxAsItsSourceNumbers) {
  Open("4774+Kerno:1,TRV2:2,TRV2+Kerno:3,DKT560:4");
  struct Row {
    SInt32 type;
    long item;
    UInt32 source;
  };
  const Row rows[] = {{1, 51, 51}, {1, 52, 68}, {2, 5, 5},   {2, 6, 16},  {2, 10, 22},
                      {3, 16, 34}, {4, 25, 25}, {4, 26, 34}, {4, 44, 68}};
  for (const Row& r : rows) {
    KDXVXOBackingData* unit = Select(r.type);
    ASSERT_NE(unit, nullptr);
    Choose(1, r.item);
    EXPECT_EQ(RouterOf(unit, 1), r.source) << r.type << " " << r.item;
    EXPECT_EQ(unit->QueryState().patchbay.routes[1], r.item);
  }
  // A plain TRV2 offers 16 sources: item 16 is none of them.
  KDXVXOBackingData* trv2 = Select(2);
  EXPECT_EQ(pane->CountSourceItems(), 16);
  EXPECT_FALSE(pane->RouteOutput(1, 16, false));
  EXPECT_FALSE(pane->RouteOutput(1, -1, false));
  EXPECT_FALSE(pane->RouteOutput(20, 3, false));
  EXPECT_EQ(RouterOf(trv2, 1), 22u) << "the last route stands";
  EXPECT_EQ(trv2->QueryState().patchbay.routes[1], 10);
}

TEST_F(RoutingTest, OptionChoosesAPair) {
  Open("4774:1");
  KDXVXOBackingData* unit = Select(0);
  gForceOption = 1;
  Choose(3, 7);
  gForceOption = 0;
  EXPECT_EQ(RouterOf(unit, 2), 6u);
  EXPECT_EQ(RouterOf(unit, 3), 7u);
  EXPECT_EQ(pane->QuerySourcePopup(2)->QueryState(), 6);
  EXPECT_EQ(pane->QuerySourcePopup(3)->QueryState(), 7);
  EXPECT_EQ(unit->QueryState().patchbay.routes[2], 6);
  EXPECT_TRUE(pane->QueryPatchbayPresets()->QueryIsModified()) << "the routes are no longer the factory's";
}

TEST_F(RoutingTest, OutputCountDecidesPopupsAndDividers) {
  Open("4774:1,DKT560:2,4774:3:card=1");
  auto dividers = [&] {
    std::vector<int> shown;
    KDXDITLWidgetHost::WidgetIterator it('div3', pane.get());
    for (KDXWidget* d = it.Next(); d != nullptr; d = it.Next()) shown.push_back(d->fVisible);
    return shown;
  };
  Select(4);  // 18 outputs
  for (long i = 0; i < 20; ++i) {
    EXPECT_EQ(pane->QuerySourcePopup(i)->fVisible, i < 18 ? 1 : 0) << i;
    EXPECT_EQ(pane->QueryOutputLabel(i)->fVisible, i < 18 ? 1 : 0) << i;
  }
  EXPECT_STREQ(pane->QueryOutputLabel(9)->fName.GetStorage(), "N/C");
  auto d = dividers();
  ASSERT_GE(d.size(), 2u);
  EXPECT_EQ(d[0], 1);
  for (size_t i = 1; i < d.size(); ++i) EXPECT_EQ(d[i], 0) << i;

  // The 7k card: only the notice, then a box without it shows all again.
  KDXVXOBackingData* card = nullptr;
  for (UInt32 i = 0; i < model->GetNumberOfUnits(); ++i)
    if (model->GetUnit(i)->QueryUbergraphHost() != nullptr) {
      card = model->GetUnit(i);
      current = long(i);
    }
  ASSERT_NE(card, nullptr);
  pane->ActivateHost();
  EXPECT_EQ(pane->Query7kNotice()->fVisible, 1);
  EXPECT_STREQ(pane->Query7kNotice()->fName.GetStorage(), "Use Mixer Window For Routing on Unit with 7k Card");
  EXPECT_EQ(pane->QueryMatrix()->fVisible, 0);
  for (long i = 0; i < 20; ++i) EXPECT_EQ(pane->QuerySourcePopup(i)->fVisible, 0) << i;
  for (int v : dividers()) EXPECT_EQ(v, 0);
  EXPECT_EQ(pane->QueryBoxTabs()->fVisible, 1);

  for (UInt32 i = 0; i < model->GetNumberOfUnits(); ++i)
    if (model->GetUnit(i)->QueryBoxType() == 0 && model->GetUnit(i)->QueryUbergraphHost() == nullptr) current = long(i);
  pane->ActivateHost();
  EXPECT_EQ(pane->Query7kNotice()->fVisible, 0);
  EXPECT_EQ(pane->QueryMatrix()->fVisible, 1);
  for (int v : dividers()) EXPECT_EQ(v, 1);
  for (long i = 0; i < 20; ++i) EXPECT_EQ(pane->QuerySourcePopup(i)->fVisible, 1) << i;
}

TEST_F(RoutingTest, AnOutputUnderTheMonitorControllerCannotBeChanged) {
  Open("4774:1");
  KDXVXOBackingData* unit = Select(0);
  unit->QueryState().outputTuples[2]->SetUnderMonitorControl(true);
  pane->RefreshPatchbayFromUnit(unit);
  EXPECT_EQ(pane->QuerySourcePopup(2)->fEnabled, 0);
  EXPECT_EQ(pane->QuerySourcePopup(1)->fEnabled, 1);
  EXPECT_EQ(pane->QuerySourcePopup(2)->QueryState(), unit->QueryState().patchbay.routes[2]);
}

TEST_F(RoutingTest, BlocksNamingSourcesTheBoxLacksAreRefused) {
  Open("4774:1");
  KDXVXOBackingData* unit = Select(0);
  KDXPatchbayConfigurationBlock block = unit->QueryState().patchbay;
  for (int i = 0; i < 20; ++i) block.routes[i] = 20 + i;
  block.routes[7] = 99;  // past the 52 sources
  const size_t before = FrameCount();
  pane->SetPatchbayConfigBlock(block);
  EXPECT_EQ(unit->QueryState().patchbay.routes[0], 34) << "the factory route stands";
  EXPECT_EQ(FrameCount(), before);
  block.routes[7] = 27;
  pane->SetPatchbayConfigBlock(block);
  EXPECT_EQ(unit->QueryState().patchbay.routes[7], 27);
  EXPECT_EQ(RouterOf(unit, 7), 27u);
  EXPECT_EQ(RouterOf(unit, 19), 39u);
}

TEST_F(RoutingTest, CallsTakeTheDriverBoxNumber) {
  Open("4774:1,TRV-8:2");
  for (long n = 0; n < 2; ++n) {
    current = n;
    KDXVXOBackingData* unit = model->GetUnit(UInt32(n));
    EXPECT_EQ(pane->QueryCurrentBoxID(), unit->QueryCurrentBoxID());
    EXPECT_NE(UInt32(pane->QueryCurrentBoxID()), unit->QueryUniqueID());
    // A route goes to this box, not to the first one.
    Choose(0, 3);
    EXPECT_EQ(RouterOf(unit, 0), 3u) << n;
  }
  current = 5;
  EXPECT_EQ(pane->QueryCurrentBoxID(), -1);
}

TEST_F(RoutingTest, BoxTabsFollowTheModel) {
  Open("4774:1,TRV-8:2,DKT560:3");
  pane->IdleWidgets();
  KDXRoundedAlphaTabbedBevel* tabs = pane->QueryBoxTabs();
  ASSERT_EQ(tabs->QueryNumberOfTabs(), 3);
  for (UInt32 i = 0; i < 3; ++i) {
    char name[256] = {};
    model->GetUnit(i)->QueryBoxName(name);
    EXPECT_STREQ(tabs->QueryNthTabName(long(i)).GetStorage(), name);
    EXPECT_EQ(tabs->QueryTabMap(long(i)), long(model->GetUnit(i)->QueryBoxSerialNumber()));
  }
  // A selection past the boxes moves to the last.
  current = 7;
  pane->CacheBoxes();
  EXPECT_EQ(current, 2);
  EXPECT_EQ(tabs->QueryCurrentTab(), 2);
}

// Without a box the pane shows the stand-by tables and sends nothing.
TEST_F(RoutingTest, WithoutABoxNothingIsSent) {
  Open("4774:1");
  current = 3;  // no unit there
  EXPECT_EQ(pane->QueryCurrentBoxID(), -1);
  KDXVXORoutingWidgetHost standby(nullptr, 4300, gVXORoutingDescriptor, nullptr);
  KDXDefaultRoutingPaneServices()->SelectBox(9);
  EXPECT_EQ(standby.QueryCurrentBoxID(), -1);
  EXPECT_NE(standby.QueryCurrentBoxConfig(), nullptr);
  EXPECT_GT(standby.CountSourceItems(), 0);
  const size_t before = FrameCount();
  EXPECT_TRUE(standby.RouteOutput(0, 1, false));  // stored in the stand-by data only
  EXPECT_EQ(FrameCount(), before);
  // Showing the pane moves the selection onto the last box there is.
  standby.ActivateHost();
  EXPECT_EQ(KDXDefaultRoutingPaneServices()->QueryCurrentBox(), 0);
  EXPECT_EQ(standby.QueryCurrentBoxID(), Unit()->QueryCurrentBoxID());
}

// The source menu: the matrix outputs, then the inputs, then the
// processing paths, by their user names.
TEST_F(RoutingTest, TheSourceMenuListsOutputsInputsAndProcessing) {
  Open("4774+Kerno:1");
  KDXVXOBackingData* unit = Select(1);
  KDXMenu menu;
  const long n = KDXVXORoutingWidgetHost::BuildRouterChannelPopupMenu(&menu, pane.get());
  EXPECT_EQ(n, pane->CountSourceItems());
  EXPECT_EQ(n, 16 + long(unit->QueryState().inputTuples.size()) +
                   (unit->QueryState().processingPathsAmongInputs ? 0 : long(unit->QueryState().processingTuples.size())));
  EXPECT_EQ(menu.GetNumberOfItems(), n);
  KDXString item;
  menu.GetItem(1, item);
  EXPECT_STREQ(item.GetStorage(), "Mix 1");
  menu.GetItem(17, item);
  EXPECT_STREQ(item.GetStorage(), "Analog 1");
  menu.GetItem(53, item);
  EXPECT_STREQ(item.GetStorage(), "Process 1");
}

// The routing pane as one pane of a multi-pane window on the desktop: it
// shows its box when activated, and its matrix reaches the screen.
TEST_F(RoutingTest, ItShowsAsAPaneOfAMultiPaneWindow) {
  Open("4774:1");
  UnlinkBusses();
  const bool savedGL = gUseGL;
  gUseGL = false;  // flushes go to the window's port, as on the desktop
  auto* window = new KDXMultiWidgetHostWindow(KDXRect(40, 40, 700, 860), KDXString("VXO Console"), documentProc, 0);
  auto* routing = new KDXVXORoutingWidgetHost(window, 4300, gVXORoutingDescriptor, this);
  window->AddPane(routing);
  window->ActivateNthHost(0);
  window->Show();
  EXPECT_EQ(window->QueryActivePane(), static_cast<KDXWidgetHost*>(routing));
  EXPECT_EQ(routing->QuerySourcePopup(19)->fVisible, 1);
  // A crosspoint set through the pane's matrix reaches the screen.
  KDXMatrixWidgetDWH* m = routing->QueryMatrix();
  ASSERT_TRUE(m->SetCrossPointState(0, 0, 1, 1));
  KDXRect content;
  window->QueryWindowPhysicalBounds(content);
  const std::string png = bench->Snapshot("routing-pane");
  ASSERT_FALSE(png.empty());
  KDXRect pane;
  routing->QueryBounds(pane);
  const SInt32 top = content.top - pane.top, left = content.left - pane.left;
  // The window's content as the place (the bench's own place follows, unread).
  std::string output;
  EXPECT_EQ(bench->RunCheck("src/console/tests/matrix_check.py",
                            {png, std::to_string(m->QueryGridLeft()), std::to_string(m->QueryGridTop()),
                             std::to_string(m->fBounds.top + 9), "16", std::to_string(top), std::to_string(left),
                             std::to_string(top + pane.bottom - pane.top), std::to_string(left + pane.right - pane.left)},
                            &output),
            0)
      << output;
  delete window;  // with its pane
  gUseGL = savedGL;
}
