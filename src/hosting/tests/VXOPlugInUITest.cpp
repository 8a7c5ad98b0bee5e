// The plug-in UI contract with the tests' plug-in type: hosting and its
// sizes, the lifetime rules under the sanitizers, the road of a parameter
// change back to every UI and handler (off the main thread through the
// 'ppEC' event), and the two C tables entry by entry.
#include "hosting/VXOPlugInUI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "TestPlugIns.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/QDPorts.h"

namespace {

using Log = std::vector<std::string>;

// Writes top, left, right, bottom, the order in which the struct is filled: VXORect{0, 0, 300,
// 200} becomes "0 0 300 200", 300 wide and 200 high.
std::string Text(const VXORect& r) {
  return std::to_string(r.top) + " " + std::to_string(r.left) + " " + std::to_string(r.right) + " " +
         std::to_string(r.bottom);
}

// Notes what the contract asks of it.
class NotingHost : public VXOPlugInUIHost {
 public:
  // The window handle is this object's own address: not null, but no real window either, so
  // nothing in these tests may draw through it.
  explicit NotingHost(Log& log) : VXOPlugInUIHost(reinterpret_cast<WindowRef>(this)), fLog(log) {}
  void FocusBacking() override { fLog.push_back("focus"); }
  void UnfocusBacking() override { fLog.push_back("unfocus"); }
  bool SetUIBounds(const VXORect& r) override {
    fBounds = r;
    fLog.push_back("bounds " + Text(r));
    return true;
  }
  // std::to_string prints six decimals, so 0.5 appears as "0.500000" here but as "0.5" in the
  // entries of test::Handler.
  void ParameterUpdated(int32_t i, double v) override {
    fLog.push_back("host " + std::to_string(i) + " " + std::to_string(v));
  }
  // A reference to the fixture's log, shared with the UIs, so the entries of both fall into one
  // sequence.
  Log& fLog;
  VXORect fBounds{};
};

// A UI 300 x 200 that notes its initialisation; fails it when asked to.
class SizedUI : public VXOPlugInUI {
 public:
  SizedUI(VXOPlugIn* p, Log& log, bool fail = false) : VXOPlugInUI(p, p->QueryPlugInEnvironment()), fLog(log), fFail(fail) {}
  // This override does not call the base, so it has to set fInitialized itself. With fFail set it
  // still logs the attempt, but leaves the flag false and reports failure.
  bool Initialize() override {
    fLog.push_back("initialize");
    fInitialized = !fFail;
    return !fFail;
  }
  void QueryBounds(VXORect& r) override { r = VXORect{0, 0, 300, 200}; }
  Log& fLog;
  bool fFail;
};

// Gives each test a plug-in of the group's single type. Teardown deletes it unless the test has
// done so and nulled the pointer, and UIs still attached to the plug-in go with it.
struct UITest : ::testing::Test {
  void SetUp() override {
    env.RegisterPlugInTypeGroup(&group);
    plugin = group.QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
  }
  void TearDown() override {
    if (plugin != nullptr) plugin->Delete();
  }
  VXOPlugInEnvironment env;
  test::Group group{&env, 1};
  VXOPlugIn* plugin = nullptr;
  // Held by the fixture because hosts and UIs keep references to it, and a UI may live until the
  // plug-in is deleted in TearDown.
  Log log;
};

}  // namespace

TEST_F(UITest, HostingSizesTheHostAndInitialisesOnce) {
  NotingHost host(log);
  auto* ui = new SizedUI(plugin, log);
  // Starts as ones, so the zeros checked below must have been written by the base QueryBounds.
  VXORect zero{1, 1, 1, 1};
  // A temporary UI that ends with this statement, well before the plug-in goes and would delete
  // the UIs it still has.
  VXOPlugInUI(plugin, &env).QueryBounds(zero);
  EXPECT_EQ(Text(zero), "0 0 0 0");
  host.SetHostedUI(ui);
  // Initialize runs between focus and unfocus, and the host is sized only after that, from the
  // UI's QueryBounds.
  EXPECT_EQ(log, (Log{"focus", "initialize", "unfocus", "bounds 0 0 300 200"}));
  EXPECT_EQ(ui->QueryUIHost(), &host);
  log.clear();
  host.SetHostedUI(ui);  // the same UI: nothing
  EXPECT_TRUE(log.empty());
  // Null lets the UI go without deleting it; the host takes the empty size.
  host.SetHostedUI(nullptr);
  // The empty size runs from 14 to 15 vertically and from 0 to 300 across: a strip one unit high.
  EXPECT_EQ(log, (Log{"bounds 14 0 300 15"}));
  EXPECT_EQ(ui->QueryUIHost(), nullptr);
  ASSERT_TRUE(VXOPlugInUI::IsValidObject(ui));
  // Hosted again it is not initialised again; deleted, it empties its host.
  host.SetHostedUI(ui);
  log.clear();
  ui->Delete();
  // The object is already gone, so the answer must come from the pointer's value alone, without
  // reading through it.
  EXPECT_FALSE(VXOPlugInUI::IsValidObject(ui));
  EXPECT_EQ(host.QueryHostedUI(), nullptr);
  EXPECT_EQ(log, (Log{"bounds 14 0 300 15"}));
  // A UI that fails to initialise is not retried by the same call.
  auto* failing = new SizedUI(plugin, log, true);
  log.clear();
  host.SetHostedUI(failing);
  host.SetHostedUI(failing);
  // Two hosting calls, one attempt. Counting the entries leaves the focus and bounds entries out
  // of the check.
  EXPECT_EQ(std::count(log.begin(), log.end(), "initialize"), 1);
  EXPECT_FALSE(failing->QueryIsInitialized());
  failing->Delete();
}

TEST_F(UITest, ADeletedHostDeletesItsUIAndAGoneHandlerLeavesWithItsPlugIn) {
  // On the heap so that the host can be deleted in the middle of the test. Its UI goes with it, so
  // the test must not delete that UI itself.
  auto* host = new NotingHost(log);
  auto* ui = new SizedUI(plugin, log);
  host->SetHostedUI(ui);
  delete host;
  EXPECT_FALSE(VXOPlugInUI::IsValidObject(ui));

  // A plug-in that goes takes its UIs, hosted or not, and their handlers.
  NotingHost other(log);
  auto* hosted = new SizedUI(plugin, log);
  // Never hosted, so only its link to the plug-in can bring about its deletion.
  auto* loose = new VXOPlugInUI(plugin, &env);
  other.SetHostedUI(hosted);
  test::Handler witness(plugin, &log, "w");
  env.AddParameterHandler(&witness);
  // Drops the entries made by hosting, leaving only what the plug-in's deletion causes.
  log.clear();
  plugin->Delete();
  plugin = nullptr;
  EXPECT_FALSE(VXOPlugInUI::IsValidObject(hosted));
  EXPECT_FALSE(VXOPlugInUI::IsValidObject(loose));
  EXPECT_EQ(other.QueryHostedUI(), nullptr);
  // The hosted UI empties its host before the parameter handlers hear that the plug-in is gone.
  // The loose UI has no host to tell and adds no entry.
  EXPECT_EQ(log, (Log{"bounds 14 0 300 15", "w gone"}));
  // The witness is a local that the fixture's environment outlives, so it must be unregistered
  // before the test returns.
  env.RemoveParameterHandler(&witness);
}

TEST_F(UITest, EveryUIAndHandlerHearsAChangeOnceWhoeverMadeIt) {
  NotingHost host(log);
  auto* first = new SizedUI(plugin, log);
  auto* second = new VXOPlugInUI(plugin, &env);  // not hosted: hears, tells nobody
  host.SetHostedUI(first);
  test::Handler witness(plugin, &log, "w");
  env.AddParameterHandler(&witness);
  log.clear();
  // The change is made through the unhosted UI, yet it reaches the first UI's host and the
  // witness, once each.
  second->SetParameter(2, 0.5);
  EXPECT_EQ(plugin->QueryNthParameterValue(2), 0.5);
  EXPECT_EQ(log, (Log{"host 2 0.500000", "w update 2 0.5"}));
  log.clear();
  const int32_t indexes[] = {3, 4};
  const double values[] = {1.0, 2.0};
  first->SetParameters(2, indexes, values);
  // The host hears the two changes one at a time, in index order, while the handler gets a single
  // report for both.
  EXPECT_EQ(log, (Log{"host 3 1.000000", "host 4 2.000000", "w updates 3=1 4=2"}));
  // Off the main thread a change waits for the main loop's 'ppEC' event.
  log.clear();
  // The join makes sure that SetParameter has returned, so an empty log means the change is
  // waiting and not merely late. It also keeps the captured references valid while the thread
  // runs.
  std::thread([&] { first->SetParameter(5, 0.25); }).join();
  EXPECT_TRUE(log.empty());
  EventRecord event;
  // With a wait time of 0 the call does not sleep for an event. The waiting change is delivered
  // within it, so the log is complete when it returns.
  WaitNextEvent(everyEvent, &event, 0, nullptr);
  EXPECT_EQ(log, (Log{"host 5 0.250000", "w update 5 0.25"}));
  env.RemoveParameterHandler(&witness);
  // Both UIs are deleted while the host and the log still exist.
  second->Delete();
  first->Delete();
}

// Every entry of the C tables does what the virtual call of its name does.
namespace {

// Its overrides log their own names and do nothing else, so a table entry wired to the wrong call
// shows up as a wrong name. Arguments are ignored, which lets the test pass null snapshots and
// empty structures.
class NamingUI : public VXOPlugInUI {
 public:
  NamingUI(VXOPlugIn* p, Log& log) : VXOPlugInUI(p, p->QueryPlugInEnvironment()), fLog(log) {}
  // Logged so that the test can see the table's Delete entry really destroy the object.
  ~NamingUI() override { fLog.push_back("destructor"); }
  // Returns true so that an override can log and answer in one expression; the C table then hands
  // back 1.
  bool Say(const char* name) {
    fLog.push_back(name);
    return true;
  }
  bool Initialize() override { return Say("Initialize"); }
  bool QueryIsInitialized() override { return Say("QueryIsInitialized"); }
  void SetSampleRate(const double&) override { Say("SetSampleRate"); }
  void SetUIOrigin(int32_t, int32_t) override { Say("SetUIOrigin"); }
  void QueryBounds(VXORect&) override { Say("QueryBounds"); }
  bool HandleMouseDown(const VXOPoint&) override { return Say("HandleMouseDown"); }
  bool HandleMouseWheel(const VXOPoint&, int32_t, int32_t, int32_t, bool) override { return Say("HandleMouseWheel"); }
  bool HandleKeyDown(int32_t, int16_t) override { return Say("HandleKeyDown"); }
  void Idle() override { Say("Idle"); }
  bool UpdateMouseCursor(const VXOPoint&) override { return Say("UpdateMouseCursor"); }
  void Draw(const VXORect&) override { Say("Draw"); }
  void UpdateParameterUI(int32_t, double) override { Say("UpdateParameterUI"); }
  void UpdateParametersUI(int32_t, const int32_t*, const double*) override { Say("UpdateParametersUI"); }
  // Both arms are null: the conditional only lets Say run inside the return statement.
  VXOPlugInSnapshot* QueryParameterSnapshot() override { return Say("QueryParameterSnapshot") ? nullptr : nullptr; }
  void SetParametersFromSnapshot(VXOPlugInSnapshot*) override { Say("SetParametersFromSnapshot"); }
  VXOPlugInSnapshot* QueryFactorySnapshot() override { return Say("QueryFactorySnapshot") ? nullptr : nullptr; }
  bool CompareSnapshots(VXOPlugInSnapshot*, VXOPlugInSnapshot*) override { return Say("CompareSnapshots"); }
  bool CompareSnapshot(VXOPlugInSnapshot*) override { return Say("CompareSnapshot"); }
  bool SetUIBounds(const VXORect&) override { return Say("SetUIBounds"); }
  void FocusDrawing() override { Say("FocusDrawing"); }
  void UnfocusDrawing() override { Say("UnfocusDrawing"); }
  void FlushDrawingCache(const VXORect&) override { Say("FlushDrawingCache"); }
  void QueryNeutralColor(RGBColor&) override { Say("QueryNeutralColor"); }
  void NeutralizeBackground(const VXORect&) override { Say("NeutralizeBackground"); }
  void AccumulateGraphicUpdates() override { Say("AccumulateGraphicUpdates"); }
  void FlushGraphicUpdates() override { Say("FlushGraphicUpdates"); }
  void BeginMultiparameterUpdate() override { Say("BeginMultiparameterUpdate"); }
  void EndMultiparameterUpdate() override { Say("EndMultiparameterUpdate"); }
  // Two different non-zero coordinates, so a returned structure that lost its contents on the way
  // through the table would be noticed.
  VXOPoint QueryUIOrigin() override { return Say("QueryUIOrigin") ? VXOPoint{7, 9} : VXOPoint{}; }
  bool QueryIsHostCached() override { return Say("QueryIsHostCached"); }
  void SetUIHost(VXOPlugInUIHost*) override { Say("SetUIHost"); }
  void Touch(int32_t) override { Say("Touch"); }
  void Release(int32_t) override { Say("Release"); }
  void SetParameter(int32_t, double) override { Say("SetParameter"); }
  void SetParameters(int32_t, const int32_t*, const double*) override { Say("SetParameters"); }
  void SetMasterBypass(bool) override { Say("SetMasterBypass"); }
  bool QueryMasterBypass() override { return Say("QueryMasterBypass"); }
  void RememberCurrentPresetSelection(const KDXHierarchicalParamPopupSelection&) override {
    Say("RememberCurrentPresetSelection");
  }
  KDXHierarchicalParamPopupSelection GetCurrentPresetSelection() override {
    Say("GetCurrentPresetSelection");
    // Category 1 and setting 2; the test reads the 2 back through the table.
    return KDXHierarchicalParamPopupSelection{1, 2, 1, 0};
  }
  Log& fLog;
};

// The host-side counterpart of NamingUI: each override logs its name, with fixed answers of true
// for the flags and null for the pointers. It passes a null window because no override uses one.
class NamingHost : public VXOPlugInUIHost {
 public:
  explicit NamingHost(Log& log) : VXOPlugInUIHost(nullptr), fLog(log) {}
  void Say(const char* name) { fLog.push_back(name); }
  void SetHostedUI(VXOPlugInUI*) override { Say("SetHostedUI"); }
  void RemoveHostedUI() override { Say("RemoveHostedUI"); }
  VXOPlugInUI* QueryHostedUI() override {
    Say("QueryHostedUI");
    return nullptr;
  }
  void FocusBacking() override { Say("FocusBacking"); }
  void UnfocusBacking() override { Say("UnfocusBacking"); }
  void BoundedFlush(const VXORect&) override { Say("BoundedFlush"); }
  bool SetUIBounds(const VXORect&) override {
    Say("SetUIBounds");
    return true;
  }
  bool QueryIsHostCached() override {
    Say("QueryIsHostCached");
    return true;
  }
  void QueryNeutralColor(RGBColor&) override { Say("QueryNeutralColor"); }
  void NeutralizeBackground(const VXORect&) override { Say("NeutralizeBackground"); }
  void AccumulateGraphicUpdates() override { Say("AccumulateGraphicUpdates"); }
  void FlushGraphicUpdates() override { Say("FlushGraphicUpdates"); }
  void ParameterUpdated(int32_t, double) override { Say("ParameterUpdated"); }
  WindowRef QueryHostWindow() override {
    Say("QueryHostWindow");
    return nullptr;
  }
  Log& fLog;
};

}  // namespace

TEST_F(UITest, EachCTableEntryActsAsItsVirtualCall) {
  // On the heap because the table's Delete entry destroys it further down; the pointer must not be
  // used after that.
  auto* ui = new NamingUI(plugin, log);
  const VXOPlugInUIServerTable& t = VXOPlugInUI::gServerTable;
  // A C caller needs exactly these two: the table to find an entry, and the object to pass as its
  // first argument.
  EXPECT_EQ(ui->QuerySelf(), ui);
  EXPECT_EQ(ui->QueryServerTable(), &t);
  VXORect r{};
  VXOPoint p{};
  RGBColor c{};
  const int32_t indexes[] = {0};
  const double values[] = {0};
  // NamingUI does not override this query, so it answers with the real plug-in and adds nothing to
  // the log.
  EXPECT_EQ(t.QueryPlugIn(ui), plugin);
  EXPECT_EQ(t.Initialize(ui), 1);
  EXPECT_EQ(t.QueryIsInitialized(ui), 1);
  t.SetSampleRate(ui, 48000.0);
  t.SetUIOrigin(ui, 1, 2);
  t.QueryBounds(ui, r);
  EXPECT_EQ(t.HandleMouseDown(ui, p), 1);
  EXPECT_EQ(t.HandleKeyDown(ui, 'a', 0), 1);
  t.Idle(ui);
  EXPECT_EQ(t.UpdateMouseCursor(ui, p), 1);
  t.Draw(ui, r);
  t.UpdateParameterUI(ui, 0, 0.0);
  t.UpdateParametersUI(ui, 1, indexes, values);
  EXPECT_EQ(t.QueryParameterSnapshot(ui), nullptr);
  t.SetParametersFromSnapshot(ui, nullptr);
  EXPECT_EQ(t.QueryFactorySnapshot(ui), nullptr);
  EXPECT_EQ(t.CompareSnapshots(ui, nullptr, nullptr), 1);
  EXPECT_EQ(t.CompareSnapshot(ui, nullptr), 1);
  EXPECT_EQ(t.SetUIBounds(ui, r), 1);
  t.FocusDrawing(ui);
  t.UnfocusDrawing(ui);
  t.FlushDrawingCache(ui, r);
  t.QueryNeutralColor(ui, c);
  t.NeutralizeBackground(ui, r);
  t.AccumulateGraphicUpdates(ui);
  t.FlushGraphicUpdates(ui);
  t.BeginMultiparameterUpdate(ui);
  t.EndMultiparameterUpdate(ui);
  // The point comes back by value through the C entry; 7 is the h that NamingUI returned.
  EXPECT_EQ(t.QueryUIOrigin(ui).h, 7);
  EXPECT_EQ(t.QueryIsHostCached(ui), 1);
  t.SetUIHost(ui, nullptr);
  t.Touch(ui, 0);
  t.Release(ui, 0);
  t.SetParameter(ui, 0, 0.0);
  t.SetParameters(ui, 1, indexes, values);
  // The C entries take and return flags as integers, so 1 here stands for true.
  t.SetMasterBypass(ui, 1);
  EXPECT_EQ(t.QueryMasterBypass(ui), 1);
  EXPECT_EQ(t.HandleMouseWheel(ui, p, 0, 1, 1, 0), 1);
  t.RememberCurrentPresetSelection(ui, KDXHierarchicalParamPopupSelection{});
  EXPECT_EQ(t.GetCurrentPresetSelection(ui).fCurrentSetting, 2);
  t.Delete(ui);
  t.Delete(nullptr);  // nothing
  // The comparison covers the whole log in order, so this list has to follow the calls above one
  // for one. A call added or moved there needs the same change here. The single "destructor" at
  // the end also shows that Delete with null did nothing.
  const Log expected = {"Initialize", "QueryIsInitialized", "SetSampleRate", "SetUIOrigin", "QueryBounds",
                        "HandleMouseDown", "HandleKeyDown", "Idle", "UpdateMouseCursor", "Draw", "UpdateParameterUI",
                        "UpdateParametersUI", "QueryParameterSnapshot", "SetParametersFromSnapshot",
                        "QueryFactorySnapshot", "CompareSnapshots", "CompareSnapshot", "SetUIBounds", "FocusDrawing",
                        "UnfocusDrawing", "FlushDrawingCache", "QueryNeutralColor", "NeutralizeBackground",
                        "AccumulateGraphicUpdates", "FlushGraphicUpdates", "BeginMultiparameterUpdate",
                        "EndMultiparameterUpdate", "QueryUIOrigin", "QueryIsHostCached", "SetUIHost", "Touch",
                        "Release", "SetParameter", "SetParameters", "SetMasterBypass", "QueryMasterBypass",
                        "HandleMouseWheel", "RememberCurrentPresetSelection", "GetCurrentPresetSelection",
                        "destructor"};
  EXPECT_EQ(log, expected);

  // Starts the host's half with an empty log, since both halves write to the same one.
  log.clear();
  NamingHost host(log);
  const VXOPlugInUIHostServerTable& h = VXOPlugInUIHost::gServerTable;
  EXPECT_EQ(host.QueryServerTable(), &h);
  // A null UI will do, because NamingHost only logs the call and keeps no pointer.
  h.SetHostedUI(&host, nullptr);
  h.RemoveHostedUI(&host);
  EXPECT_EQ(h.QueryHostedUI(&host), nullptr);
  h.FocusBacking(&host);
  h.UnfocusBacking(&host);
  h.BoundedFlush(&host, r);
  EXPECT_EQ(h.SetUIBounds(&host, r), 1);
  EXPECT_EQ(h.QueryIsHostCached(&host), 1);
  h.QueryNeutralColor(&host, c);
  h.NeutralizeBackground(&host, r);
  h.AccumulateGraphicUpdates(&host);
  h.FlushGraphicUpdates(&host);
  h.ParameterUpdated(&host, 0, 0.0);
  EXPECT_EQ(h.QueryHostWindow(&host), nullptr);
  // Fourteen calls and fourteen names in the same order, so an entry that called two functions, or
  // none, would fail as well.
  EXPECT_EQ(log, (Log{"SetHostedUI", "RemoveHostedUI", "QueryHostedUI", "FocusBacking", "UnfocusBacking",
                      "BoundedFlush", "SetUIBounds", "QueryIsHostCached", "QueryNeutralColor",
                      "NeutralizeBackground", "AccumulateGraphicUpdates", "FlushGraphicUpdates",
                      "ParameterUpdated", "QueryHostWindow"}));
}

// The base UI hands the plug-in-facing calls to its plug-in.
TEST_F(UITest, TheBaseUIActsOnItsPlugIn) {
  // A local, so it is destroyed at the end of the test, before TearDown deletes the plug-in. That
  // order matters: a plug-in deletes the UIs it still has, and this one is not on the heap.
  VXOPlugInUI ui(plugin, &env);
  ui.SetMasterBypass(true);
  EXPECT_TRUE(plugin->QueryMasterBypass());
  EXPECT_TRUE(ui.QueryMasterBypass());
  ui.RememberCurrentPresetSelection(KDXHierarchicalParamPopupSelection{3, 4, 1, 0});
  // Set through the UI and read from the plug-in here, then through the UI again on the next line,
  // so both must see one stored selection.
  EXPECT_EQ(plugin->GetCurrentPresetSelection().fCurrentSetting, 4);
  EXPECT_EQ(ui.GetCurrentPresetSelection().fCurrentCategory, 3);
  VXOPlugInSnapshot* factory = ui.QueryFactorySnapshot();
  ASSERT_NE(factory, nullptr);
  ui.SetParameter(2, 0.75);
  // The bypass switched on above cannot cause this difference, since comparisons leave it out; the
  // changed parameter 2 does.
  EXPECT_FALSE(ui.CompareSnapshot(factory));
  // Applying the factory values undoes the 0.75, so the same comparison succeeds afterwards.
  ui.SetParametersFromSnapshot(factory);
  EXPECT_TRUE(ui.CompareSnapshot(factory));
  // A snapshot obtained through a UI is the caller's to destroy, just as one from the plug-in is.
  VXOPlugInSnapshot::Destroy(factory);
  // Without a host nothing is drawn and nothing is sized.
  EXPECT_FALSE(ui.SetUIBounds(VXORect{0, 0, 10, 10}));
  EXPECT_FALSE(ui.QueryIsHostCached());
  // Three different start values, so that green still being 2 shows the colour was left alone.
  RGBColor c{1, 2, 3};
  ui.QueryNeutralColor(c);
  EXPECT_EQ(c.green, 2);
  // The origin needs no host: the UI answers with what it was given, 5 as h and 6 as v.
  ui.SetUIOrigin(5, 6);
  EXPECT_EQ(ui.QueryUIOrigin().v, 6);
}
