// The built-in families' hand-laid UIs over the real plug-in types and the
// bundle's item lists: which list and class each type gets, the "Graphs"
// disclosure, graph locking, the strip's gate knee binding and the decibel
// constants against numpy.
#include "pluginui/VXOCustomPlugInUIs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PlugInUITestSupport.h"
#include "framework/KDXApplication.h"
#include "framework/KDXMenu.h"
#include "framework/KDXPreferences.h"
#include "platform/carbon/Menus.h"
#include "plugins/BrisaEq.h"
#include "pluginui/BrisaEqUI.h"
#include "plugins/VXOBuiltInPlugInType.h"
#include "plugins/VXOComp.h"
#include "plugins/VXOEq.h"
#include "plugins/VXOLimit.h"
#include "plugins/VXOStrip.h"
#include "pluginui/VXOCustomUIDescriptors.h"
#include "pluginui/VXOTransientControllerUI.h"
#include "plugins/VXOTransientController.h"
#include "widgets/KDX3PaneButton.h"
#include "widgets/KDXMeterHistory.h"
#include "widgets/KDXZororidaEditorWidget.h"
#include "widgets/KDXDITLWidgetWindow.h"
#include "widgets/KDXKneeWidget.h"
#include "widgets/KDXTrackedButtonWidget.h"
#include "widgets/KDXTransferFunctionWidget.h"

namespace {

// A host as large as the tallest UI that keeps the bounds asked for and
// counts the flushes of each area.
class RecordingHost : public VXOPlugInUIHost {
 public:
  RecordingHost() : VXOPlugInUIHost(nullptr), fBacking(KDXRect(0, 0, 1400, 900), KDXRect(0, 0, 1400, 900)) {}
  void FocusBacking() override { fBacking.Focus(); }
  void UnfocusBacking() override { fBacking.Unfocus(); }
  // Answers true without resizing anything; the requests pile up in order, so a test can check
  // both how many there were and which edge was asked for.
  bool SetUIBounds(const VXORect& r) override {
    fAsked.push_back(r);
    return true;
  }
  void BoundedFlush(const VXORect& r) override { fFlushes.push_back(r); }
  // A flush counts when its left and top equal the widget's and its right lies one further: a
  // widget ending at 100 is matched by a flush ending at 101. The bottom is not compared.
  long FlushesOf(const KDXRect& r) const {
    long n = 0;
    for (const VXORect& f : fFlushes) n += f.left == r.left && f.top == r.top && f.right == r.right + 1;
    return n;
  }
  KDXFastOffscreen fBacking;
  std::vector<VXORect> fAsked;
  std::vector<VXORect> fFlushes;
};

struct CustomUITest : ::testing::Test {
  // The makers must be installed before a type is asked for its UI, since Open gets its UI through
  // the type. TearDown takes the maker out again so that it does not carry over into other tests.
  void SetUp() override { VXOInstallBuiltInUIs(); }
  void TearDown() override {
    // The host lets go of the UI before it is deleted, and the UI goes before the plug-in it was
    // made for. The group follows later, when the fixture's members are destroyed.
    host.RemoveHostedUI();
    delete ui;
    if (plugin != nullptr) plugin->Delete();
    VXOSetBuiltInUIMaker(nullptr);
  }
  // The type n of the group's UI 0, hosted.
  VXOGraphsDisclosureUI* Open(VXOPlugInTypeGroup* g, int n) {
    // Replacing the group destroys the previous one with its types, so a plug-in and UI from an
    // earlier Open must be gone by now. The result is null when the UI is of another class, but ui
    // still holds it for TearDown to delete.
    group.reset(g);
    VXOPlugInType* type = group->QueryNthPlugInType(n);
    plugin = type->CreateUninstantiatedPlugIn();
    ui = type->CreateNthUITypeForPlugIn(0, plugin);
    host.SetHostedUI(ui);
    return dynamic_cast<VXOGraphsDisclosureUI*>(ui);
  }
  // The cast is unchecked, so the hosted UI must be a widget-based one. The id is the widget's
  // four-character code, as in 'etrf'.
  KDXWidget* Widget(UInt32 id) { return static_cast<VXOWidgetBasedPlugInUI*>(ui)->QueryWidgetHost()->FindWidget(id); }
  int32_t Index(UInt32 nickname) { return plugin->QueryNthParameterFromNickname(nickname); }

  // Declared ahead of the group so that it is destroyed after it: the group's factory was given
  // this environment's address.
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group;
  VXOPlugIn* plugin = nullptr;
  VXOPlugInUI* ui = nullptr;
  RecordingHost host;
};

struct Family {
  const char* name;
  VXOPlugInTypeGroup* (*factory)(VXOPlugInEnvironment*);
  int type;
  long ditl;
  // True when QueryBounds reports the fader edge once the graphs are closed; false when it goes on
  // reporting the graph edge although the host was asked for the narrower size.
  bool boundsFollow;
  long rows;
};

// Each factory appears twice, for its types 0 and 1. The pair shares a class, a bounds rule and a
// row count and differs in the item list.
const Family kFamilies[] = {
    {"VXOLimitUI", VXOLimitFactory, 0, 4222, false, 27}, {"VXOLimitUI", VXOLimitFactory, 1, 4223, false, 27},
    {"VXOCompUI", VXOCompFactory, 0, 4530, false, 31},   {"VXOCompUI", VXOCompFactory, 1, 4531, false, 31},
    {"VXOEqUI", VXOEqFactory, 0, 4226, true, 53},        {"VXOEqUI", VXOEqFactory, 1, 4227, true, 53},
    {"VXOEqUI_12", VXOEq12Factory, 0, 4228, true, 83},   {"VXOEqUI_12", VXOEq12Factory, 1, 4229, true, 83},
    {"VXOStripUI", VXOStripFactory, 0, 4220, true, 98},  {"VXOStripUI", VXOStripFactory, 1, 4221, true, 98},
};

const char* ClassName(VXOPlugInUI* ui) {
  // The first cast that succeeds decides the name, so the order counts for an object that passes
  // two of them: VXOEqUI_12 has to be tried ahead of VXOEqUI.
  if (dynamic_cast<VXOLimitUI*>(ui)) return "VXOLimitUI";
  if (dynamic_cast<VXOCompUI*>(ui)) return "VXOCompUI";
  if (dynamic_cast<VXOEqUI_12*>(ui)) return "VXOEqUI_12";
  if (dynamic_cast<VXOEqUI*>(ui)) return "VXOEqUI";
  if (dynamic_cast<VXOStripUI*>(ui)) return "VXOStripUI";
  return "none";
}

}  // namespace

TEST_F(CustomUITest, EachTypeGetsItsClassAndListAndTheDisclosureResizesIt) {
  for (const Family& f : kFamilies) {
    SCOPED_TRACE(std::string(f.name) + " type " + std::to_string(f.type));
    VXOGraphsDisclosureUI* made = Open(f.factory(&env), f.type);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(ClassName(made), f.name);
    EXPECT_EQ(made->QueryDITLId(), f.ditl);
    ASSERT_TRUE(made->QueryIsInitialized());
    // Both item lists of a family lead to one descriptor table, as 4222 and 4223 do to the
    // limiter's. The last branch takes whatever is left, which for this array is the strip's 4220
    // and 4221.
    const int tableOf = f.ditl == 4222 || f.ditl == 4223   ? kVXOLimitTable
                        : f.ditl == 4530 || f.ditl == 4531 ? kVXOCompTable
                        : f.ditl == 4226 || f.ditl == 4227 ? kVXOEqTable
                        : f.ditl == 4228 || f.ditl == 4229 ? kVXOEq12Table
                                                           : kVXOStripTable;
    EXPECT_EQ(VXOCustomUIRowCount(tableOf), f.rows);
    // Opened: as wide as the graph edge, which is right of the fader edge.
    KDXTrackedToggleButtonWidget* disclosure = made->QueryDisclosure();
    ASSERT_NE(disclosure, nullptr);
    EXPECT_EQ(disclosure->QueryState(), 1);
    ASSERT_GT(made->QueryGraphEdge(), made->QueryFaderEdge());
    ASSERT_GT(made->QueryFaderEdge(), 0);
    VXORect r{};
    made->QueryBounds(r);
    EXPECT_EQ(r.right, made->QueryGraphEdge());

    // Closed: the host is asked for the fader edge; only the equalisers
    // and the strip say so from QueryBounds as well.
    disclosure->SetState(0, 0);
    host.fAsked.clear();
    made->HandleWidgetHit(short(disclosure->QueryWidgetNumber()));
    ASSERT_EQ(host.fAsked.size(), 1u);
    EXPECT_EQ(host.fAsked[0].right, made->QueryFaderEdge());
    made->QueryBounds(r);
    EXPECT_EQ(r.right, f.boundsFollow ? made->QueryFaderEdge() : made->QueryGraphEdge());
    // Another widget's hit changes nothing.
    made->HandleWidgetHit(short(disclosure->QueryWidgetNumber() + 1));
    // Still one request, so the neighbouring number was ignored. The reopening below must then
    // bring the count to exactly two, which also shows that SetState alone asks the host for
    // nothing.
    EXPECT_EQ(host.fAsked.size(), 1u);
    disclosure->SetState(1, 0);
    made->HandleWidgetHit(short(disclosure->QueryWidgetNumber()));
    ASSERT_EQ(host.fAsked.size(), 2u);
    EXPECT_EQ(host.fAsked[1].right, made->QueryGraphEdge());

    // The same order as in TearDown, done here because the next Open replaces the group. The
    // pointers are cleared so that TearDown does not delete the last family's objects a second
    // time.
    host.RemoveHostedUI();
    delete ui;
    ui = nullptr;
    plugin->Delete();
    plugin = nullptr;
  }
}

TEST_F(CustomUITest, OtherNamesAndOtherIndicesMakeNoCustomUI) {
  // The name has to match as a whole: one extra letter at the end gives no UI, and neither does a
  // null name.
  EXPECT_EQ(VXOMakeBuiltInUI("VXOLimitUIx", nullptr, &env), nullptr);
  EXPECT_EQ(VXOMakeBuiltInUI(nullptr, nullptr, &env), nullptr);
  Open(VXOCompFactory(&env), 0);
  // This second UI is never hosted and belongs to the test, which deletes it here. If it is null,
  // both the cast and the delete are harmless.
  VXOPlugInUI* other = group->QueryNthPlugInType(0)->CreateNthUITypeForPlugIn(1, plugin);
  EXPECT_EQ(dynamic_cast<VXOGraphsDisclosureUI*>(other), nullptr);
  delete other;
}

TEST_F(CustomUITest, ManyChangesRecomputeTheCurveOnce) {
  ASSERT_NE(Open(VXOEqFactory(&env), 0), nullptr);
  auto* curve = dynamic_cast<KDXTransferFunctionWidget*>(Widget('etrf'));
  ASSERT_NE(curve, nullptr);
  KDXRect bounds;
  curve->QueryWidgetBounds(bounds);
  // The 30 curve parameters of the six bands, as a snapshot brings them.
  std::vector<int32_t> indices;
  std::vector<double> values;
  const char* stems[5] = {"eqe", "eqg", "eqf", "eqb", "eqt"};
  for (char band = '1'; band <= '6'; ++band)
    for (int k = 0; k < 5; ++k) {
      // Packs three letters and the band digit into a four-character code, first letter in the top
      // byte: stem "eqf" with band '6' gives 'eqf6'.
      const UInt32 nick = UInt32(stems[k][0]) << 24 | UInt32(stems[k][1]) << 16 | UInt32(stems[k][2]) << 8 | band;
      indices.push_back(Index(nick));
      // Each band gets a frequency of its own, 701 for band 1 up to 706 for band 6, so a value
      // that lands in the wrong band shows up in the last check.
      values.push_back(k == 0 ? 1.0 : k == 1 ? 2.0 : k == 2 ? 700.0 + (band - '0') : k == 3 ? 0.5 : 1.0);
    }
  // Shown once, so that its widgets draw.
  VXORect all{};
  ui->QueryBounds(all);
  ui->Draw(all);
  // The first drawing may flush too, so the record is emptied before the update begins and the
  // counts below belong to the update alone.
  host.fFlushes.clear();
  ui->BeginMultiparameterUpdate();
  // Begin locks the curve and End unlocks it. The values sent in between are taken in without a
  // flush of the curve's area, and the one flush comes with End; without the lock, 30 parameters
  // could each cause a redraw.
  EXPECT_EQ(curve->QueryLockCount(), 1);
  ui->UpdateParametersUI(int32_t(indices.size()), indices.data(), values.data());
  EXPECT_EQ(host.FlushesOf(bounds), 0);
  ui->EndMultiparameterUpdate();
  EXPECT_EQ(curve->QueryLockCount(), 0);
  EXPECT_EQ(host.FlushesOf(bounds), 1);
  // Bands are counted from 0 here and from 1 in the nicknames, so band 5 is the one set through
  // 'eqf6': 700 + 6.
  EXPECT_DOUBLE_EQ(curve->QueryNthFilterBand(5).frequency, 706.0);
}

TEST_F(CustomUITest, TheStripsGateKneeBindsTheGateThresholdOnly) {
  ASSERT_NE(Open(VXOStripFactory(&env), 1), nullptr);
  auto* gate = dynamic_cast<KDXKneeWidget*>(Widget('gkne'));
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->QueryKneeData().type, 1);
  // Four slots carry no parameter data, which leaves slot 2 as the one through which a parameter
  // can move this knee.
  for (long slot : {0L, 1L, 3L, 4L}) EXPECT_EQ(gate->QueryNthGenericParameterData(slot), nullptr) << slot;
  ASSERT_NE(gate->QueryNthGenericParameterData(2), nullptr);
  ui->UpdateParameterUI(Index('gthr'), 0.01);
  EXPECT_DOUBLE_EQ(gate->QueryKneeData().T, 0.01);
  ui->UpdateParameterUI(Index('cthr'), 0.5);
  // T keeps the 0.01 that came through 'gthr'. Had 'cthr' reached this knee as well, it would now
  // read 0.5.
  EXPECT_DOUBLE_EQ(gate->QueryKneeData().T, 0.01);
}

TEST_F(CustomUITest, DecibelConstantsAndLabelsOfTheTables) {
  // numpy's float64 of the same formulas.
  FILE* p = popen(
      "/usr/bin/python3 -c \"import numpy as n; m=10**n.float64(-1.5); q=10**n.float64(1.5); "
      "a=10**n.float64(-1.2); b=10**n.float64(1.2); print(repr((m+q-2)/(m-1)**2), repr((a+b-2)/(a-1)**2))\"",
      "r");
  // The expected numbers come from a python3 child process with numpy; if that cannot run, the
  // read of two values below fails the test.
  ASSERT_NE(p, nullptr);
  double c30 = 0, c24 = 0;
  ASSERT_EQ(fscanf(p, "%lf %lf", &c30, &c24), 2);
  pclose(p);
  for (int t = 0; t < kVXOCustomUITableCount; ++t) {
    // Compared for exact equality, so the steps of the formula matter as well as its value. By
    // algebra (m + 1/m - 2) / (m - 1)^2 is 1/m, here 10^1.5 or about 31.62, and 10^1.2 or about
    // 15.85 for the other, but a shortened form may round differently in the last bit.
    EXPECT_EQ(VXOCustomUIDecibelConstants(t).center30, c30);
    EXPECT_EQ(VXOCustomUIDecibelConstants(t).center24, c24);
  }
  // Mac Roman labels reach the widgets as UTF-8 text.
  std::vector<std::string> labels;
  // A descriptor table ends at the row whose id is 0. Labels are collected in table order, so the
  // comparison below also fixes the order of these three rows.
  for (const VXOWidgetDescriptor* d = VXOCustomUIDescriptors(kVXOStripTable); d->id != 0; ++d)
    if (d->id == 'lab3' || d->id == 'save' || d->id == 'mem1') labels.push_back(d->name);
  EXPECT_EQ(labels, (std::vector<std::string>{"Save…", " 1  ", "•mono•"}));
  // The compressor's make-up gain holds ±30 dB.
  for (const VXOWidgetDescriptor* d = VXOCustomUIDescriptors(kVXOCompTable); d->id != 0; ++d)
    if (d->id == 'mkup') {
      // The configuration pointer carries no type, so this cast is right just for rows configured
      // with VXOParameterControlParams. The limits are linear gains: a maximum near 31.62 gives 20
      // * log10 = 30 dB, a minimum near 0.0316 gives -30.
      auto* b = static_cast<VXOParameterControlParams*>(d->configuration);
      EXPECT_NEAR(20 * std::log10(b->maximum), 30.0, 1e-12);
      EXPECT_NEAR(20 * std::log10(b->minimum), -30.0, 1e-12);
      EXPECT_EQ(b->scaleFactor, c30);
    }
}

namespace {

struct BrisaTest : CustomUITest {
  BrisaEqUI* OpenBrisa() {
    auto* made = dynamic_cast<BrisaEqUI*>(Open(BrisaEqFactory(&env), 0));
    // An ASSERT cannot be used in a function that returns a value, so a failure is only recorded
    // here and each test has to check the pointer again before using it.
    EXPECT_NE(made, nullptr);
    return made;
  }
  // Band 1's type as a change from the plug-in (popup, preset or automation).
  void Type(double type) { ui->UpdateParameterUI(Index('eqt1'), type); }
  void Order(long state) {
    // Sets the plug-in and then the UI, so both agree on the order before a type change is tried.
    // States count from 0: state 3 is order 4. The test must have stored brisa first, as this
    // helper and OrderMenu go through it.
    plugin->SetParameter(Index('ord1'), double(state));
    ui->UpdateParameterUI(Index('ord1'), double(state));
    ASSERT_EQ(brisa->QueryOrderPopup(0)->QueryState(), state);
  }
  std::vector<bool> OrderMenu() {
    KDXMenu menu;
    // Has the popup's own mapper fill a scratch menu, so the offered orders can be read without
    // opening the popup. Menu items count from 1 and the result from 0, so entry 0 stands for
    // order 1.
    brisa->QueryOrderPopup(0)->QueryMapper()->BuildMenu(&menu);
    std::vector<bool> on;
    for (short k = 1; k <= menu.GetNumberOfItems(); ++k) on.push_back(IsMenuItemEnabled(menu.QueryMenuRef(), k));
    return on;
  }
  // Enabled: order, gain, frequency, Q, stop band, pass band.
  std::vector<int> Enables() {
    std::vector<int> on;
    for (UInt32 id : {'ord1', 'egn1', 'efr1', 'ebw1', 'sbr1', 'pbr1'}) on.push_back(Widget(id)->fEnabled != 0);
    return on;
  }
  BrisaEqUI* brisa = nullptr;
};

}  // namespace

TEST_F(BrisaTest, ATypeEnablesItsControlsAndMovesTheOrderIntoItsRange) {
  brisa = OpenBrisa();
  ASSERT_NE(brisa, nullptr);
  ASSERT_TRUE(brisa->QueryIsInitialized());
  auto* curve = dynamic_cast<KDXTransferFunctionWidget*>(Widget('etrf'));
  ASSERT_NE(curve, nullptr);
  EXPECT_TRUE(curve->QueryBrisaMode());
  Type(6);  // "Hipass": no gain, no Q
  EXPECT_EQ(Enables(), (std::vector<int>{1, 0, 1, 0, 1, 1}));

  struct Case {
    long orderState;
    double type;
    long expected;
  } cases[] = {
      {0, 9, 1},  // order 1 to "Bandpass": 2
      {3, 0, 0},  // order 4 to "Parametric 1": 1
      {2, 7, 2},  // order 3 to "Lowpass": stays 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // "Hipass" offers all four orders, so from here any starting order can be set; the type left
    // by the previous case might refuse it.
    Type(6);
    Order(c.orderState);
    Type(c.type);
    EXPECT_EQ(brisa->QueryOrderPopup(0)->QueryState(), c.expected);
    // Reported: the plug-in's order follows.
    EXPECT_EQ(plugin->QueryNthParameterValue(Index('ord1')), double(c.expected));
  }
}

TEST_F(BrisaTest, TheOrderMenuByTypeAndTypesBeyondTheTable) {
  brisa = OpenBrisa();
  ASSERT_NE(brisa, nullptr);
  struct Case {
    double type;
    std::vector<bool> orders;
  } cases[] = {
      {1, {false, true, true, true}},    // "Parametric 2-4"
      {8, {true, false, false, false}},  // "Notch"
      {6, {true, true, true, true}},     // "Hipass"
  };
  for (const Case& c : cases) {
    Type(c.type);
    EXPECT_EQ(OrderMenu(), c.orders) << c.type;
  }
  KDXMenu types;
  // Sixteen entries stand for types 0 to 15. Item 16 is therefore type 15, and 16.0 is the first
  // value beyond the table in the loop below.
  EXPECT_EQ(brisa->QueryTypePopup(0)->QueryMapper()->BuildMenu(&types), 16);
  KDXString name;
  types.GetItem(16, name);
  EXPECT_STREQ(name.GetStorage(), "RIAA");

  // A type outside the table (a preset's or a host's): the enabling and the
  // order stay, and every order is offered.
  Type(6);
  Order(2);
  const std::vector<int> before = Enables();
  // One past the end, one below the start, a number too large for a 32-bit integer, and no number
  // at all. Converting the last two to such an integer is undefined in C++, so the range has to be
  // settled while the value is still a double.
  for (double bad : {16.0, -1.0, 1e12, std::nan("")}) {
    SCOPED_TRACE(bad);
    Type(bad);
    EXPECT_EQ(Enables(), before);
    // Nothing is reset between the values, so each one must leave the enabling and the order as it
    // found them for the next to pass.
    EXPECT_EQ(brisa->QueryOrderPopup(0)->QueryState(), 2);
    EXPECT_EQ(OrderMenu(), (std::vector<bool>{true, true, true, true}));
  }
}

TEST_F(BrisaTest, APresetChangingTypesEnablesAsThePopupDoes) {
  brisa = OpenBrisa();
  ASSERT_NE(brisa, nullptr);
  const int32_t indices[2] = {Index('eqt1'), Index('eqg1')};
  const double values[2] = {8, 3.0};  // "Notch"
  ui->BeginMultiparameterUpdate();
  ui->UpdateParametersUI(2, indices, values);
  ui->EndMultiparameterUpdate();
  // Frequency and Q alone stay enabled. The gain arrives in the same batch after the type, and its
  // new value must not switch the gain control back on.
  EXPECT_EQ(Enables(), (std::vector<int>{0, 0, 1, 1, 0, 0}));
}

namespace {

struct TransientTest : CustomUITest {
  void SetUp() override {
    // The folder is made and the variable set before the application object is built, so that its
    // preferences are kept there and not in the user's own settings.
    CustomUITest::SetUp();
    home = std::make_unique<vxo::test::TempFolder>("transient");
    setenv("XDG_CONFIG_HOME", home->Path().c_str(), 1);
    app = std::make_unique<KDXApplication>('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
  }
  void TearDown() override {
    // The UI and plug-in go first, while the application still exists; the folder outlasts both,
    // since it is a member and is removed after TearDown.
    CustomUITest::TearDown();
    app.reset();
  }
  VXOTransientControllerUI* OpenTransient(int n) {
    group.reset(VXOTransientControllerFactory(&env));
    VXOPlugInType* type = group->QueryNthPlugInType(n);
    plugin = type->CreateUninstantiatedPlugIn();
    ui = type->CreateNthUITypeForPlugIn(0, plugin);
    host.SetHostedUI(ui);
    auto* made = dynamic_cast<VXOTransientControllerUI*>(ui);
    EXPECT_NE(made, nullptr);
    // The check above does not stop the function when it fails, so the pointer is tested again
    // before it is used.
    EXPECT_TRUE(made != nullptr && made->QueryIsInitialized());
    return made;
  }
  // Gives "top+height", so "194+10" is a widget from 194 to 204. A missing widget gives "none",
  // which lets one string comparison check both presence and place.
  static std::string Bounds(KDXWidget* w) {
    if (w == nullptr) return "none";
    KDXRect r;
    w->QueryWidgetBounds(r);
    return std::to_string(r.top) + "+" + std::to_string(r.bottom - r.top);
  }
  std::unique_ptr<vxo::test::TempFolder> home;
  std::unique_ptr<KDXApplication> app;
};

}  // namespace

TEST_F(TransientTest, MetersByChannelCountAndNoOtherUI) {
  struct Case {
    int type;
    const char* first;
    // One meter 10 high for type 0, two of 7 for type 1. The pair overlaps by two: the first runs
    // from 192 to 199 and the second starts at 197.
    const char* second;
  } cases[] = {{0, "194+10", "none"}, {1, "192+7", "197+7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_NE(OpenTransient(c.type), nullptr);
    EXPECT_EQ(Bounds(Widget('metr')), c.first);
    EXPECT_EQ(Bounds(Widget('mtr2')), c.second);
    EXPECT_EQ(group->QueryNthPlugInType(c.type)->CreateNthUITypeForPlugIn(1, plugin), nullptr);
    host.RemoveHostedUI();
    delete ui;
    ui = nullptr;
    plugin->Delete();
    plugin = nullptr;
  }
}

TEST_F(TransientTest, ThePaneButtonAndThePaneParameterSwitchTheLayout) {
  VXOTransientControllerUI* t = OpenTransient(0);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->QueryPaneButton(), nullptr);
  ASSERT_NE(t->QueryMeterHistory(), nullptr);
  // The plug-in starts in the window layout ('npan' 1).
  EXPECT_EQ(t->QueryLayout(), 1);
  // The steps run on one UI, through layouts 1, 0, 1, 2 and 0. Each one really changes the layout,
  // which is why exactly one bounds request is expected every time.
  struct Step {
    const char* how;
    double npan;
    int layout;
    int right, bottom;
    bool historyShown;
  } steps[] = {
      {"preset", 0, 0, 350, 215, false}, {"click", 1, 1, 670, 215, true}, {"preset", 2, 2, 670, 360, true},
      {"click", 0, 0, 350, 215, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.how) + " " + std::to_string(s.npan));
    host.fAsked.clear();
    if (std::string(s.how) == "click") {
      // The button's state is the layout number. As with the disclosure, the state is set first
      // and the hit then makes the UI act on it.
      t->QueryPaneButton()->SetState(long(s.npan), 0);
      t->HandleWidgetHit(short(t->QueryPaneButton()->QueryWidgetNumber()));
    } else {
      const int32_t index = Index('npan');
      // The preset route sends a batch of one, passing the addresses of a single index and a
      // single value.
      t->UpdateParametersUI(1, &index, &s.npan);
    }
    EXPECT_EQ(t->QueryLayout(), s.layout);
    ASSERT_EQ(host.fAsked.size(), 1u);
    EXPECT_EQ(host.fAsked[0].right, s.right);
    EXPECT_EQ(host.fAsked[0].bottom, s.bottom);
    VXORect r{};
    t->QueryBounds(r);
    EXPECT_EQ(r.right - r.left, s.right);
    EXPECT_EQ(r.bottom - r.top, s.bottom);
    EXPECT_EQ(t->QueryMeterHistory()->fVisible != 0, s.historyShown);
  }
}

TEST_F(TransientTest, SavedHistorySettingsAreTheTypesDefaults) {
  VXOTransientControllerUI* t = OpenTransient(0);
  ASSERT_NE(t, nullptr);
  plugin->SetParameter(Index('grng'), 3.0);
  plugin->SetParameter(Index('mgin'), 1.0);
  KDXMeterHistory* history = t->QueryMeterHistory();
  ASSERT_NE(history, nullptr);
  // The plug-in was changed directly, without telling the UI, so the values saved here have to
  // come from the plug-in's parameters.
  VXOTransientControllerUI::HandleSaveSettings(history, t);
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  ASSERT_NE(prefs, nullptr);
  struct Stored {
    UInt32 subKey;
    std::vector<UInt8> bytes;
  } stored[] = {{'grng', {0x40, 0x08, 0, 0, 0, 0, 0, 0}}, {'mgin', {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}}};
  for (const Stored& s : stored) {
    // The length is checked first because the read below is given a buffer of eight bytes but no
    // size.
    ASSERT_EQ(prefs->QueryPreferenceLength('TrnC', s.subKey), 8);
    std::vector<UInt8> bytes(8);
    prefs->QueryPreference('TrnC', bytes.data(), s.subKey);
    // Each setting is filed under its parameter's nickname as the eight bytes of a double, highest
    // byte first, whatever the byte order of the machine.
    EXPECT_EQ(bytes, s.bytes);
  }
  // A new instance of the type starts with them; the other type keeps its own.
  struct Fresh {
    int type;
    double range, include;
  } fresh[] = {{0, 3.0, 1.0}, {1, 4.0, 0.0}};
  for (const Fresh& f : fresh) {
    // Made from the group that already existed when the settings were saved, so the new defaults
    // must show without building the type again. The instance has no UI and is deleted here, apart
    // from the fixture's plug-in.
    VXOPlugIn* p = group->QueryNthPlugInType(f.type)->CreateUninstantiatedPlugIn();
    EXPECT_EQ(p->QueryNthParameterValue(p->QueryNthParameterFromNickname('grng')), f.range) << f.type;
    EXPECT_EQ(p->QueryNthParameterValue(p->QueryNthParameterFromNickname('mgin')), f.include) << f.type;
    p->Delete();
  }
}

TEST(ZororidaRow, TheCriticalBandCurveIsTheTwoNaturalSplines) {
  VXOPlugInEnvironment env;
  std::vector<VXOParameterDescriptor> levels;
  // Static, so on a repeated run in the same process it is already full and the size check below
  // stops it from growing past 41: eight unused slots, then the 33 levels.
  static std::vector<UInt32> nicknames(8, kVXOUnusedNickname);
  for (int i = 0; i < 33; ++i) {
    // Writes the index as two digits behind "lv": i = 27 gives 'lv27'.
    const UInt32 nick = UInt32('l') << 24 | UInt32('v') << 16 | UInt32('0' + i / 10) << 8 | UInt32('0' + i % 10);
    levels.push_back(uitest::Param("Level", nick, 0, -120, 6, -40, 0.1));
    if (nicknames.size() < 41) nicknames.push_back(nick);
  }
  uitest::TableType type(&env, levels);
  // The row keeps a pointer to the nicknames, so it is built after the loop has finished adding to
  // the vector. The empty second row ends the list, and the area below is tied to the row by the
  // shared id 'zore'.
  VXOWidgetDescriptor rows[2] = {
      {'zore', kVXOZororidaEditorKind, "Estimate", nullptr, 41, nicknames.data(), 0, nullptr, 0}, {}};
  KDXControlAreaDescriptor areas[2] = {{'zore', 0, 0, 400, 240}, {0, 0, 0, 0, 0}};
  VXOPlugIn* plugin = type.CreateUninstantiatedPlugIn();
  auto* ui = new VXOWidgetBasedPlugInUI(areas, rows, plugin, &env);
  RecordingHost host;
  host.SetHostedUI(ui);
  ASSERT_TRUE(ui->QueryIsInitialized());
  auto* editor = dynamic_cast<KDXRTDNZororidaEditorWidget*>(ui->QueryWidgetHost()->FindWidget('zore'));
  ASSERT_NE(editor, nullptr);
  // New levels reach the points through the row's slots 8 + i.
  std::vector<int32_t> indices;
  std::vector<double> values;
  std::string levelText;
  for (int i = 0; i < 33; ++i) {
    indices.push_back(i);
    // Uneven levels that stay between -100 and -15, inside the parameters' range of -120 to 6; the
    // first is -60 and the second about -31.7.
    values.push_back(-60 + 40 * std::sin(i * 0.7) + (i % 3) * 2.5);
    char exact[32];
    // Seventeen significant digits are enough to bring back the same double, so Python
    // interpolates exactly the levels the editor was given.
    std::snprintf(exact, sizeof exact, "%.17g", values.back());
    levelText += (i ? "," : "") + std::string(exact);
  }
  ui->UpdateParametersUI(33, indices.data(), values.data());
  for (int i = 0; i < 33; ++i) EXPECT_EQ(editor->QueryNthPoint(i).level, values[size_t(i)]) << i;

  const std::vector<double> freqs = {2, 3.5, 49, 120, 333, 1000, 1234.5, 5000, 9999, 20000, 44100, 95999};
  std::string freqText;
  for (double f : freqs) freqText += (freqText.empty() ? "" : ",") + std::to_string(f);
  // The first spline turns a frequency into a position on the band scale, the second turns the
  // position into a level. At 1000, the tenth band frequency, the position is 9 and the result is
  // level 9, about -59.3. The frequencies asked for lie within 2 to 96000, so neither curve is
  // extended past its ends.
  const std::string script =
      "/usr/bin/python3 -c \"import numpy as n; from scipy.interpolate import CubicSpline as C; "
      "cb=[2,50,150,250,350,450,570,700,840,1000,1170,1370,1600,1850,2150,2500,2900,3400,4000,4800,5800,7000,"
      "8500,10500,13500,16700,21700,28223,36700,48000,62000,80600,96000]; "
      "s1=C(cb,n.arange(33.0),bc_type='natural'); s2=C(n.arange(33.0),[" +
      levelText + "],bc_type='natural'); print(' '.join(repr(float(s2(s1(f)))) for f in [" + freqText + "]))\"";
  FILE* p = popen(script.c_str(), "r");
  ASSERT_NE(p, nullptr);
  for (double f : freqs) {
    // The script prints one number per frequency in the order of freqs, so the loop has to read
    // them in that same order.
    double expected = 0;
    ASSERT_EQ(fscanf(p, "%lf", &expected), 1);
    EXPECT_NEAR(editor->QueryCurveLevel(f), expected, 1e-9) << f;
  }
  pclose(p);
  // There is no fixture here, so the test releases things itself: host, UI, then plug-in, all
  // before the type whose table they were built on leaves scope.
  host.RemoveHostedUI();
  delete ui;
  plugin->Delete();
}
