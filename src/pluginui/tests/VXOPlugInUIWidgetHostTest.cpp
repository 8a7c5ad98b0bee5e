// The widget host of widget-based UIs: widgets made from a 'DITL' of the
// test's own and from an area list, found by id, idled by their rows;
// nicknames bound to slots and meters, a failed binding leaving the UI
// uninitialised and deaf to events; every change reaching each binding in
// order inside one flush; a list cut short read as far as it goes.
#include "pluginui/VXOPlugInUIWidgetHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlugInUITestSupport.h"
#include "pluginui/VXOWidgetBasedPlugInUI.h"
#include "widgets/KDXDITLWidgetWindow.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXWidget.h"

namespace {

using Log = std::vector<std::string>;
Log gLog;

// Notes what the binding and the broadcasts do to it.
class Recorder : public KDXWidget {
 public:
  Recorder(const KDXRect& r, const KDXString& name, KDXWidgetHost* host) : KDXWidget(r, name, host) {
    fLabel = name.GetStorage() != nullptr ? name.GetStorage() : "";
  }
  void SetGenericParameterHelper(KDXGenericParameterHelper helper, void* data) override {
    gLog.push_back(fLabel + " helper");
    KDXWidget::SetGenericParameterHelper(helper, data);
  }
  void SetMultiGenericParameterHelper(KDXMultiGenericParameterHelper helper) override {
    gLog.push_back(fLabel + " multi");
    KDXWidget::SetMultiGenericParameterHelper(helper);
  }
  void SetNthGenericParameterData(long n, void* data) override {
    gLog.push_back(fLabel + " data " + std::to_string(n));
    KDXWidget::SetNthGenericParameterData(n, data);
  }
  void SetGenericParameterValue(long slot, double value, int notify) override {
    gLog.push_back(fLabel + " value " + std::to_string(slot) + " " + std::to_string(int(value)) + " " +
                   std::to_string(notify));
  }
  void SetNthGenericMeter(long n, VXOMeterData* meter) override {
    gLog.push_back(fLabel + " meter " + std::to_string(n) + (meter != nullptr ? "" : " null"));
  }
  void Idle() override { gLog.push_back(fLabel + " idle"); }
  void Draw() override {}
  std::string fLabel;
};

KDXWidget* MakeRecorder(const KDXRect& r, const KDXString& name, KDXWidgetHost* host, void*) {
  return new Recorder(r, name, host);
}

// Items of 'DITL' 9500 (top left bottom right, type, text):
//  0 static 10 20 70 64   "knob"   the knob row
//  1 static 10 80 40 120  "rec1"   the first of two 'rec1' rows
//  2 static 50 80 90 120  "rec2"   an idled row
//  3 static 0 0 5 5       "zzzz"   no row
//  4 button 0 0 5 5       "rec2"   not static text
//  5 static 0 0 5 5       "big_"   a kind above 23
// 'DITL' 9501 says it holds three items and holds one and a half.
const char kResources[] = R"(
resource 'DITL' 9500
i16 5
u32 0
i16 10 20 70 64
u8 8
pstring "knob"
align 2
u32 0
i16 10 80 40 120
u8 8
pstring "rec1"
align 2
u32 0
i16 50 80 90 120
u8 8
pstring "rec2"
align 2
u32 0
i16 0 0 5 5
u8 8
pstring "zzzz"
align 2
u32 0
i16 0 0 5 5
u8 4
pstring "rec2"
align 2
u32 0
i16 0 0 5 5
u8 8
pstring "big_"
align 2
end
resource 'DITL' 9501
i16 2
u32 0
i16 10 80 40 120
u8 8
pstring "rec1"
align 2
u32 0
i16 0 0
end
)";

constexpr SInt32 kRecorderKind = kVXOLabelKind;
const UInt32 kGain[] = {'gain'};
const UInt32 kKnee[] = {'???\?', '???\?', 'gthr', '???\?', '???\?'};
const UInt32 kThreshold[] = {'gthr'};
const UInt32 kUnknown[] = {'xyzw'};
const UInt32 kInMeter[] = {'min ', '???\?'};
VXOParameterControlParams gRowRange{nullptr, nullptr, 2.0, 8.0, 3.0, 0.25, 1.0, kKDXLinearScale, 0, 0, 0, 0, 0,
                                    nullptr, nullptr, nullptr, nullptr, 0, 1, nullptr, nullptr, nullptr, 0};

VXOWidgetDescriptor gTable[] = {
    {'knob', kVXOKnobKind, "Knob", &gRowRange, 1, kGain, 0, nullptr, 0},
    {'rec1', kRecorderKind, "first", nullptr, 5, kKnee, 2, kInMeter, 0},
    {'rec1', kRecorderKind, "shadow", nullptr, 0, nullptr, 0, nullptr, 0},
    {'big_', 24, "big", nullptr, 0, nullptr, 0, nullptr, 0},
    {'rec2', kRecorderKind, "second", nullptr, 1, kThreshold, 0, nullptr, 1},
    {0, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};

VXOWidgetDescriptor gFailingTable[] = {
    {'rec1', kRecorderKind, "first", nullptr, 1, kThreshold, 0, nullptr, 0},
    {'rec2', kRecorderKind, "second", nullptr, 1, kUnknown, 0, nullptr, 0},
    {0, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}};

KDXControlAreaDescriptor gAreas[] = {{'knob', 10, 20, 44, 55}, {'rec2', 70, 20, 30, 30}, {0, 0, 0, 0, 0}};

struct WidgetHostTest : ::testing::Test {
  void SetUp() override {
    static bool opened = false;
    if (!opened) { ASSERT_TRUE(opened = uitest::OpenResources(kResources)); }
    saved = gWidgetCreatorProcs[kRecorderKind];
    gWidgetCreatorProcs[kRecorderKind] = MakeRecorder;
    plugin = type.CreateUninstantiatedPlugIn();
    gLog.clear();
  }
  void TearDown() override {
    gWidgetCreatorProcs[kRecorderKind] = saved;
    if (plugin != nullptr) plugin->Delete();
  }
  VXOWidgetBasedPlugInUI* Hosted(VXOWidgetBasedPlugInUI* ui) {
    host.SetHostedUI(ui);
    return ui;
  }
  // Hosted; what it logged.
  std::string HostedLogging(VXOWidgetBasedPlugInUI* ui) {
    testing::internal::CaptureStderr();
    Hosted(ui);
    return testing::internal::GetCapturedStderr();
  }
  static KDXRect Bounds(KDXWidget* w) {
    KDXRect r;
    w->QueryWidgetBounds(r);
    return r;
  }
  VXOPlugInEnvironment env;
  uitest::TableType type{&env,
                         {uitest::Param("Gain", 'gain'), uitest::Param("Threshold", 'gthr', 0, 0, 100, 7)},
                         {{"In", 'min ', 1, 0, 0}}};
  VXOPlugIn* plugin = nullptr;
  uitest::OffscreenHost host;
  VXOWidgetCreationProc saved = nullptr;
};

std::string Text(const KDXRect& r) {
  return std::to_string(r.top) + " " + std::to_string(r.left) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom);
}

}  // namespace

TEST(WidgetCreators, EveryKindBelow24HasItsCreator) {
  for (long kind = -1; kind <= 25; ++kind) {
    EXPECT_EQ(LookupRegisteredWidgetCreationProc(kind) != nullptr, kind >= 0 && kind <= 23) << kind;
  }
}

TEST_F(WidgetHostTest, ADITLMakesTheWidgetsOfItsTaggedStaticTextItems) {
  auto* ui = new VXOWidgetBasedPlugInUI(9500, gTable, plugin, &env);
  ui->SetUIOrigin(5, 7);
  Hosted(ui);
  ASSERT_TRUE(ui->QueryIsInitialized());
  VXOPlugInUIWidgetHost* wh = ui->QueryWidgetHost();
  // The unknown tag, the button, the kind above 23 make nothing; the first
  // of two rows with one id is used.
  ASSERT_EQ(wh->QueryNumberOfMadeWidgets(), 3);
  auto* rec1 = static_cast<Recorder*>(wh->FindWidget('rec1'));
  ASSERT_NE(rec1, nullptr);
  EXPECT_EQ(rec1->fLabel, "first");
  EXPECT_EQ(wh->FindWidget('zzzz'), nullptr);
  EXPECT_EQ(wh->FindWidget('big_'), nullptr);
  // Moved by the origin; the UI's bounds are their union.
  EXPECT_EQ(Text(Bounds(wh->FindWidget('knob'))), "17 25 69 77");
  VXORect b;
  ui->QueryBounds(b);
  EXPECT_EQ(Text(KDXRect(b.top, b.left, b.right, b.bottom)), "17 25 125 97");
  // A knob from a 'DITL' keeps its row's range.
  auto* knob = dynamic_cast<KDXKnobWidget*>(wh->FindWidget('knob'));
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->fMin, 2.0);
  EXPECT_EQ(knob->fMax, 8.0);
  // Rows with meters or the idle byte are idled, others not.
  EXPECT_TRUE(wh->QueryIsIdled(rec1));
  EXPECT_TRUE(wh->QueryIsIdled(wh->FindWidget('rec2')));
  EXPECT_FALSE(wh->QueryIsIdled(knob));
  gLog.clear();
  ui->Idle();
  EXPECT_EQ(gLog, (Log{"first idle", "second idle"}));
  ui->Delete();
}

TEST_F(WidgetHostTest, UnusedSlotsAreSkippedAndAChangeReachesEveryBindingInOrderInOneFlush) {
  plugin->SetParameter(1, 7);
  auto* ui = Hosted(new VXOWidgetBasedPlugInUI(9500, gTable, plugin, &env));
  ASSERT_TRUE(ui->QueryIsInitialized());
  // Only slot 2 of the five is bound (no slot-0 helper, the multi helper
  // belongs to slot 1); the meter's second slot is '????'. The current
  // values are shown without being sent back.
  EXPECT_EQ(gLog, (Log{"first data 2", "first meter 0", "second helper", "first value 2 7 0", "second value 0 7 0"}));
  VXOPlugInUIWidgetHost* wh = ui->QueryWidgetHost();
  std::vector<double> heard;
  VXOParameterContext extra{1, ui, 0, nullptr, [](VXOParameterContext* c, double v) {
                              gLog.push_back("callback " + std::to_string(c->parameterIndex) + " " +
                                             std::to_string(int(v)));
                            }};
  wh->AddParameterContextToBroadcastMap(&extra);
  gLog.clear();
  host.fAccumulates = host.fFlushes = 0;
  ui->UpdateParameterUI(1, 42);
  EXPECT_EQ(gLog, (Log{"first value 2 42 0", "second value 0 42 0", "callback 1 42"}));
  EXPECT_EQ(host.fFlushes, host.fAccumulates);
  // An index without binding only brackets; several changes share one bracket.
  gLog.clear();
  const int32_t indices[] = {0, 1};
  const double values[] = {3, 4};
  ui->UpdateParametersUI(2, indices, values);
  EXPECT_EQ(gLog, (Log{"first value 2 4 0", "second value 0 4 0", "callback 1 4"}));
  // A widget's change goes to the plug-in through its slot's context.
  auto* second = wh->FindWidget('rec2');
  second->fGenericParameterHelper(second->fGenericParameterData, 9);
  EXPECT_EQ(plugin->QueryNthParameterValue(1), 9);
  ui->Delete();
}

TEST_F(WidgetHostTest, AnUnknownNicknameLeavesTheUIUninitialisedAndDeaf) {
  auto* ui = new VXOWidgetBasedPlugInUI(9500, gFailingTable, plugin, &env);
  const std::string err = HostedLogging(ui);
  EXPECT_NE(err.find("Could not find parameter 'xyzw' for parameter 0 of widget 1\n"), std::string::npos) << err;
  EXPECT_FALSE(ui->QueryIsInitialized());
  EXPECT_FALSE(ui->HandleMouseDown(VXOPoint{90, 20}));
  EXPECT_FALSE(ui->HandleMouseWheel(VXOPoint{90, 20}, 0, 1, 1, false));
  EXPECT_FALSE(ui->HandleKeyDown(0x30, 0));
  EXPECT_FALSE(ui->UpdateMouseCursor(VXOPoint{90, 20}));
  gLog.clear();
  ui->Idle();
  ui->UpdateParameterUI(1, 5);
  EXPECT_TRUE(gLog.empty());
  ui->Delete();
}

TEST_F(WidgetHostTest, AreaListKnobsTakeThePlugInsRange) {
  auto* ui = Hosted(new VXOWidgetBasedPlugInUI(gAreas, gTable, plugin, &env));
  ASSERT_TRUE(ui->QueryIsInitialized());
  auto* knob = dynamic_cast<KDXKnobWidget*>(ui->QueryWidgetHost()->FindWidget('knob'));
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(Text(Bounds(knob)), "10 20 64 65");
  EXPECT_EQ(knob->fMin, 0.0);
  EXPECT_EQ(knob->fMax, 10.0);
  // The table's own block is untouched.
  EXPECT_EQ(gRowRange.minimum, 2.0);
  ui->Delete();
}

TEST_F(WidgetHostTest, AListCutShortIsReadAsFarAsItGoes) {
  auto* ui = new VXOWidgetBasedPlugInUI(9501, gTable, plugin, &env);
  const std::string err = HostedLogging(ui);
  EXPECT_NE(err.find("'DITL' 9501 ends inside its items; 1 read"), std::string::npos) << err;
  EXPECT_EQ(ui->QueryWidgetHost()->QueryNumberOfMadeWidgets(), 1);
  ui->Delete();
}

TEST_F(WidgetHostTest, DetachingFreezesAndAttachingThaws) {
  auto* ui = Hosted(new VXOWidgetBasedPlugInUI(9500, gTable, plugin, &env));
  VXOPlugInUIWidgetHost* wh = ui->QueryWidgetHost();
  ASSERT_EQ(wh->IsFrozen(), 0);
  ui->SetUIHost(nullptr);
  ui->SetUIHost(nullptr);
  EXPECT_EQ(wh->IsFrozen(), 2);
  ui->SetUIHost(&host);
  EXPECT_EQ(wh->IsFrozen(), 1);
  ui->SetUIHost(&host);
  EXPECT_EQ(wh->IsFrozen(), 0);
  ui->SetUIHost(&host);
  EXPECT_EQ(wh->IsFrozen(), 0);
  ui->Delete();
}
