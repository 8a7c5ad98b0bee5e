// The UI host widget on the widget bench: the host ends at the UI's
// corner, clicks and wheel steps reach only an initialised UI, and a host
// that is an owner hears of parameter changes and of the UI going.
#include "pluginui/VXOPlugInUIHostWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PlugInUITestSupport.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

using Lines = std::vector<std::string>;

// A UI 300 x 200 that notes the events it gets; fails to initialise when told.
class NotingUI : public VXOPlugInUI {
 public:
  NotingUI(VXOPlugIn* p, Lines& log, bool fail = false)
      : VXOPlugInUI(p, p->QueryPlugInEnvironment()), fLog(log), fFail(fail) {}
  bool Initialize() override { return fInitialized = !fFail; }
  void QueryBounds(VXORect& r) override { r = VXORect{0, 0, 300, 200}; }
  bool HandleMouseDown(const VXOPoint& p) override {
    fLog.push_back("down " + std::to_string(p.h) + " " + std::to_string(p.v));
    return true;
  }
  bool HandleMouseWheel(const VXOPoint&, int32_t, int32_t, int32_t d, bool) override {
    fLog.push_back("wheel " + std::to_string(d));
    return true;
  }
  bool HandleKeyDown(int32_t k, int16_t) override {
    fLog.push_back("key " + std::to_string(k));
    return true;
  }
  bool UpdateMouseCursor(const VXOPoint&) override {
    fLog.push_back("cursor");
    return true;
  }
  void Draw(const VXORect& r) override { fLog.push_back("draw " + std::to_string(r.top)); }
  Lines& fLog;
  bool fFail;
};

// A bench that is an owner of the widget, as the plug-in window is.
class OwningBench : public WidgetBench, public VXOPlugInUIHostWidgetOwner {
 public:
  explicit OwningBench(Lines& log) : WidgetBench(400, 300), fLog(log) {}
  void RemoveHostedUI() override { fLog.push_back("removed"); }
  void ParameterUpdated(long i, double v) override {
    fLog.push_back("parameter " + std::to_string(i) + " " + std::to_string(int(v)));
  }
  Lines& fLog;
};

struct HostWidgetTest : ::testing::Test {
  void SetUp() override { plugin = type.CreateUninstantiatedPlugIn(); }
  void TearDown() override {
    if (plugin != nullptr) plugin->Delete();
  }
  VXOPlugInEnvironment env;
  uitest::TableType type{&env, {uitest::Param("Gain", 'gain')}};
  VXOPlugIn* plugin = nullptr;
  Lines log;
};

}  // namespace

TEST_F(HostWidgetTest, TheHostEndsAtTheUIsCornerAndOnlyAHostedUIHearsEvents) {
  WidgetBench bench(400, 300);
  auto* w = static_cast<VXOPlugInUIHostWidget*>(VXOPlugInUIHostCreator(KDXRect(40, 0, 10, 50), KDXString("pica"),
                                                                      &bench, nullptr));
  KDXRect r;
  w->QueryWidgetBounds(r);
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.bottom - r.top, 600);
  // No UI: nothing is handled.
  KDXPoint p(20, 60);
  EXPECT_FALSE(w->HitTest(nullptr, p));
  EXPECT_FALSE(w->HitTestWheel(p, 0, 1, 1, false));
  EXPECT_FALSE(w->HandleKeyDown(12, 0));
  EXPECT_FALSE(w->SetCursor(p));
  auto* ui = new NotingUI(plugin, log);
  w->SetVXOPlugInUI(ui);
  bench.QueryBounds(r);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 240);
  w->QueryWidgetBounds(r);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.bottom, 240);
  EXPECT_EQ(ui->QueryUIOrigin().v, 40);
  log.clear();
  bench.Click(KDXPoint(20, 60));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "down 20 60");
  // A UI that failed to initialise gets no events and draws nothing.
  auto* failed = new NotingUI(plugin, log, true);
  w->SetVXOPlugInUI(failed);
  log.clear();
  bench.Click(KDXPoint(20, 60));
  bench.DrawAll();
  EXPECT_FALSE(w->HitTestWheel(p, 0, 1, 1, false));
  EXPECT_TRUE(log.empty());
  // The first UI was let go, not deleted.
  EXPECT_TRUE(VXOPlugInUI::IsValidObject(ui));
  ui->Delete();
}

TEST_F(HostWidgetTest, AnOwningHostHearsOfChangesAndOfTheUIGoing) {
  OwningBench bench(log);
  auto* w = new VXOPlugInUIHostWidget(KDXRect(20, 0, 10, 10), KDXString("pica"), &bench);
  auto* ui = new NotingUI(plugin, log);
  w->SetVXOPlugInUI(ui);
  log.clear();
  w->QueryEmbeddedHost()->ParameterUpdated(3, 7);
  ui->Delete();
  EXPECT_EQ(log, (Lines{"parameter 3 7", "removed"}));
  KDXRect r;
  bench.QueryBounds(r);
  // The empty-host size, 300 x 1, under the widget's top.
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 21);
  // A UI still hosted goes with the widget.
  auto* kept = new NotingUI(plugin, log);
  w->SetVXOPlugInUI(kept);
  bench.RemoveWidget(w);
  EXPECT_FALSE(VXOPlugInUI::IsValidObject(kept));
}
