// Boxes arriving at the system model on emulated boxes: the one pass
// 0.1 s after the last announcement, who wins between the console's state
// and a box's snapshot, the questions and their 'CSYN' answers, the factory
// default mixer read back from the recording mixer model, and the age of a
// stamp in words. Virtual clock; the questions are the real yes/no
// dialog, read and answered by the test while its loop runs.
#include <cstdio>
#include <cstring>
#include <deque>
#include <thread>

#include "SystemModelFixture.h"
#include "boxaccess/VXOBoxState.h"
#include "boxaccess/VXODriverReference.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/EventLoopTimers.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOBoxSnapshot.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerBus.h"
#include "model/VXOStateWindows.h"
#include "model/VXOSystemModelArrival.h"
#include "sim/box/BoxControl.h"
#include "tests/support/VXOTestSupport.h"

namespace modeltest {
namespace {

struct Question {
  std::string text, yes, no;
  double at;  // wall seconds
  Rect cancel;  // the Cancel button's bounds
};

struct MixerWindowLog : VXOStateLayoutKeeper {
  std::vector<std::string> calls;
  void SyncWithModel(int mode, bool) override { calls.push_back("sync " + std::to_string(mode)); }
  void ResizeWindowToRevealMixer() override { calls.push_back("reveal"); }
  void SetVisible(VXOStateWindow w, bool visible) override {
    if (w == VXOStateWindow::kMixer && visible) calls.push_back("show");
    VXOStateLayoutKeeper::SetVisible(w, visible);
  }
};

// Each client call with the wall time it came at.
struct TimedClients : VXOSystemModelClient {
  std::vector<std::pair<UInt32, double>> added;
  void UnitRemoved(UInt32) override {}
  void UnitAdded(UInt32 uid) override { added.push_back({uid, vxo::clock::WallSeconds()}); }
  void UnitSRChanged(UInt32) override {}
};

class ArrivalTest : public SystemModelTest {
 protected:
  // Snapshots are read as the program reads them: through its factories.
  FactoryLookup factories;
  void SetUp() override {
    SystemModelTest::SetUp();
    sThis = this;
    openings = vxo::answers::Openings().size();
    // Every tick, inside the question's loop as anywhere: a question that
    // has opened is read off its window and answered with its buttons.
    InstallEventLoopTimer(GetMainEventLoop(), 0, 1.0 / 60, AnswerAnOpenQuestion, nullptr, &questionTimer);
    VXOSetStateWindowServices(&mixerWindow);
  }
  void TearDown() override {
    VXOSetStateWindowServices(nullptr);
    RemoveEventLoopTimer(questionTimer);
    sThis = nullptr;
    SystemModelTest::TearDown();
  }

  static ControlRef DialogControl(WindowRef w, OSType signature) {
    const ControlID id{signature, 0};
    ControlRef c = nullptr;
    GetControlByID(w, &id, &c);
    return c;
  }
  static std::string Title(ControlRef c) {
    CFStringRef t = nullptr;
    CopyControlTitleAsCFString(c, &t);
    std::string text = vxo::cf::UTF8Of(t);
    if (t != nullptr) CFRelease(t);
    return text;
  }
  static void AnswerAnOpenQuestion(EventLoopTimerRef, void*) {
    if (sThis == nullptr || vxo::answers::Openings().size() <= sThis->openings) return;
    sThis->openings = vxo::answers::Openings().size();
    WindowRef w = FrontWindow();
    Question q{vxo::carbon::ControlText(DialogControl(w, 'MESG')), Title(DialogControl(w, 'OK  ')),
               Title(DialogControl(w, 'CANC')), vxo::clock::WallSeconds(), Rect{}};
    GetControlBounds(DialogControl(w, 'CANC'), &q.cancel);
    sThis->asked.push_back(q);
    if (sThis->duringQuestion) sThis->duringQuestion();
    bool answer = true;
    if (!sThis->answers.empty()) {
      answer = sThis->answers.front();
      sThis->answers.pop_front();
    }
    vxo::carbon::SendWindowCommand(w, answer ? 'ok  ' : 'not!');
  }

  // Serves box events until the library holds (or has let go of) the box.
  bool AwaitBox(size_t i, bool attached) {
    const UInt32 uid = machine.boxes[i]->UniqueID();
    for (vxo::test::Patience p; p.Left();) {
      if ((VXOGetBoxNumberFromUniqueID(connection, uid) >= 0) == attached) return true;
      Serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The boxes on the bus, which the model is not told of yet.
  void Plug(const char* boxes) {
    // The driver's audio devices answer their rate at once, so that a pass
    // costs no retries.
    driver = std::make_unique<LoadedDriver>();
    Start(boxes);
    for (size_t i = 0; i < machine.boxes.size(); ++i) ASSERT_TRUE(AwaitBox(i, true));
  }
  void Announce(size_t i) { model->UnitAdded(connection, Uid(i)); }
  void Depart(size_t i) {
    Unplug(i);
    ASSERT_TRUE(AwaitBox(i, false));
    model->UnitRemoved(connection, Uid(i));
  }
  void Return(size_t i) {
    auto& b = machine.boxes[i];
    b->Arrive();
    ASSERT_TRUE(AwaitBox(i, true));  // the driver has given it its device again
  }
  UInt32 Uid(size_t i) const { return machine.boxes[i]->UniqueID(); }
  SInt32 BoxNumber(size_t i) { return VXOGetBoxNumberFromUniqueID(connection, Uid(i)); }
  KDXVXOBackingData* Unit(size_t i) { return model->FindUnit(Uid(i)); }
  std::string InputName(size_t i) {
    if (Unit(i) == nullptr) return "no unit";
    KDXString name("");
    Unit(i)->QueryNthInputPathUserName(0, name);
    return name.GetStorage() ? name.GetStorage() : "";
  }

  // The console's state stream with input 0 of every unit named name;
  // the console keeps its own names.
  std::vector<UInt8> StreamNaming(const char* name) {
    std::vector<KDXString> old;
    for (UInt32 u = 0; u < model->GetNumberOfUnits(); ++u) {
      old.emplace_back("");
      model->GetUnit(u)->QueryNthInputPathUserName(0, old.back());
      model->GetUnit(u)->SetNthInputPathUserName(0, KDXString(name));
    }
    QVMemoryStream s(4096);
    EXPECT_TRUE(model->WriteModelToStream(s, false, true));
    for (UInt32 u = 0; u < model->GetNumberOfUnits(); ++u) model->GetUnit(u)->SetNthInputPathUserName(0, old[u]);
    model->CancelDefereredSystemStateSave();  // the test's presets stay in the boxes
    return Written(s);
  }
  // Box i holds that stream as its snapshot, stamped stamp.
  void Preset(size_t i, const std::vector<UInt8>& stream, UInt64 stamp) {
    std::vector<UInt32> block;
    ASSERT_EQ(VXOBuildBoxSnapshot(stream.data(), stream.size(), &block), kVXOSnapshotOK);
    ASSERT_EQ(VXOWriteBoxSnapshot(UInt32(BoxNumber(i)), stamp, block), 0);
  }
  // Box i holds no snapshot (its information block lacks the signature).
  void Clear(size_t i) { machine.boxes[i]->SetQuad(vxo::boxaccess::quad::kStateInfo, 0); }
  UInt64 BoxStamp(size_t i) {
    UInt32 length = 0;
    UInt64 stamp = 0;
    EXPECT_EQ(VXOGetBoxStateInfo(UInt32(BoxNumber(i)), &length, &stamp), 0);
    return stamp;
  }
  // The console's hardware mixes and patchbay reached box i since the
  // frames were cleared.
  size_t SentFrames(size_t i) {
    size_t n = 0;
    for (const auto& f : machine.boxes[i]->Frames())
      n += f.Code() == vxo::sim::kFCPMixerTable || f.Code() == vxo::sim::kFCPRouterTable;
    return n;
  }
  void ClearFrames() {
    for (auto& b : machine.boxes) b->ClearFrames();
  }
  static UInt64 StampAgo(double seconds) { return VXOSnapshotStampFrom(vxo::clock::WallSeconds() - seconds); }

  // The boxes on the bus, the first known of them known to the console
  // (taken in once, then unplugged and back, not yet announced again) and
  // the console's stamp not 0; then every box holds one snapshot, which
  // names input 0 of every known box "Box Kick", stamped two hours ago.
  void KnownBoxes(const char* boxes, size_t known = size_t(-1)) {
    Plug(boxes);
    known = std::min(known, machine.boxes.size());
    for (size_t i = 0; i < known; ++i) Announce(i);
    Wait(0.2);
    ASSERT_NE(model->QuerySystemStateTimestamp(), 0u);
    boxStamp = StampAgo(7200);
    const std::vector<UInt8> snapshot = StreamNaming("Box Kick");
    for (size_t i = 0; i < machine.boxes.size(); ++i) Preset(i, snapshot, boxStamp);
    for (size_t i = 0; i < known; ++i) Depart(i);
    for (size_t i = 0; i < known; ++i) Return(i);
    ClearFrames();
    asked.clear();
  }

  // A console just started: a new model, the boxes on the bus not yet
  // announced to it.
  void Relaunch() {
    delete clients;
    clients = nullptr;
    for (UInt32 i = 0; i < model->GetNumberOfUnits(); ++i) extra.push_back(model->GetUnit(i));
    delete model;
    model = new VXOSystemModel;
    clients = new ClientLog;
  }

  void AskAndAnswer(bool useBox);
  void Launch(bool autoloaded);

  static ArrivalTest* sThis;
  size_t openings = 0;
  EventLoopTimerRef questionTimer = nullptr;
  std::vector<Question> asked;
  std::deque<bool> answers;  // true "Use Box"; none left answers "Use Box"
  std::function<void()> duringQuestion;
  MixerWindowLog mixerWindow;
  UInt64 boxStamp = 0;
};
ArrivalTest* ArrivalTest::sThis = nullptr;

std::string Ago(UInt64 stamp) {
  KDXString text;
  GetRelativeDateAndTime(stamp, text);
  return text.GetStorage();
}

// ---- the factory default mixer

struct StripRow {
  SInt32 channel, width;
  double mute;
  SInt32 directOutput;  // -1 none
  bool operator==(const StripRow&) const = default;
};

std::vector<StripRow> Strips(VXOAbstractMixer* mixer, UInt32 uid) {
  std::vector<StripRow> rows;
  for (long s = 0; s < mixer->QueryNumberOfStrips(); ++s) {
    VXOAbstractChannelStrip* strip = mixer->QueryNthStrip(s);
    if (strip->QuerySource().mBoxUID != uid) continue;
    // Only the pre-insert direct output is assigned.
    EXPECT_EQ(strip->QueryAssignedOutputPath(0), -1);
    rows.push_back({strip->QuerySource().mIndex, strip->QuerySource().mWidth, strip->QueryMute(),
                    SInt32(strip->QueryAssignedOutputPath(1))});
  }
  return rows;
}

TEST_F(ArrivalTest, ANewTRV8GetsTheMonitorMixAndADKT560Nothing) {
  Plug("TRV-8:1,DKT560:2");
  Announce(0);
  Announce(1);
  Wait(0.2);
  EXPECT_TRUE(asked.empty());
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  ASSERT_EQ(mixer->QueryNumberOfBusses(), 1);  // none for the DKT560
  VXOMixerBus* bus = mixer->QueryNthBus(0);
  KDXString name;
  bus->QueryBusName(name);
  EXPECT_STREQ(name.GetStorage(), "Monitor");
  EXPECT_EQ(bus->QueryBusType(), kVXOPathStereo);
  EXPECT_EQ(bus->QueryAssignedOutputPath(), 18);
  EXPECT_EQ(bus->QueryMults(), std::set<SInt32>{26});
  // Analog 1-8 alone, the digital pairs, no strip for the two SMPTE paths,
  // the first DAW pair unmuted, the others to the FireWire returns (the
  // last pair has none).
  const std::vector<StripRow> expected = {
      {0, 1, 1, 0},    {1, 1, 1, 1},    {2, 1, 1, 2},    {3, 1, 1, 3},    {4, 1, 1, 4},    {5, 1, 1, 5},
      {6, 1, 1, 6},    {7, 1, 1, 7},    {8, 2, 1, 8},    {10, 2, 1, 10},  {12, 2, 1, 12},  {14, 2, 1, 14},
      {18, 2, 0, -1},  {20, 2, 1, 20},  {22, 2, 1, 22},  {24, 2, 1, 24},  {26, 2, 1, 28},  {28, 2, 1, 30},
      {30, 2, 1, 32},  {32, 2, 1, 34},  {34, 2, 1, -1}};
  EXPECT_EQ(Strips(mixer, Uid(0)), expected);
  for (long s = 0; s < mixer->QueryNumberOfStrips(); ++s) EXPECT_EQ(mixer->QueryNthStrip(s)->QueryTargetBus(), bus);
  EXPECT_TRUE(Strips(mixer, Uid(1)).empty());
  EXPECT_TRUE(model->QueryFactoryDefaultStateLoaded());
  EXPECT_EQ(mixerWindow.calls, (std::vector<std::string>{"sync 0", "reveal", "show"}));
}

TEST_F(ArrivalTest, TheOtherBoxTypesTakeTheirOwnOutputLists) {
  Plug("TRV2+Kerno:3,4774:4");
  Announce(0);
  Announce(1);
  Wait(0.2);
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  ASSERT_EQ(mixer->QueryNumberOfBusses(), 2);
  // Reconciled last first: the 4774's bus comes first.
  EXPECT_EQ(mixer->QueryNthBus(0)->QueryMults(), std::set<SInt32>{26});
  EXPECT_EQ(mixer->QueryNthBus(1)->QueryMults(), std::set<SInt32>{20});
  const std::vector<StripRow> trv2 = {{0, 1, 1, 0}, {1, 1, 1, 1}, {2, 2, 1, 2}, {4, 2, 0, -1}, {6, 2, 1, 22},
                                      {8, 2, 1, 28}};
  EXPECT_EQ(Strips(mixer, Uid(0)), trv2);
  const std::vector<StripRow> k4774 = Strips(mixer, Uid(1));
  ASSERT_EQ(k4774.size(), 22u);
  EXPECT_EQ(k4774[12], (StripRow{16, 2, 1, 16}));  // the last optical pair
  EXPECT_EQ(k4774[13], (StripRow{18, 2, 0, -1}));
  EXPECT_EQ(k4774[14], (StripRow{20, 2, 1, 20}));
  EXPECT_EQ(k4774[21], (StripRow{34, 2, 1, 36}));  // the 4774's list has no gap
}

// ---- one pass for boxes announced together

TEST_F(ArrivalTest, TwoBoxes50msApartShareOnePassSecondFirst) {
  Plug("TRV-8:1,TRV-8:2");
  TimedClients timed;
  Announce(0);
  Wait(0.05);
  const double second = vxo::clock::WallSeconds();
  Announce(1);
  Wait(0.099);
  EXPECT_TRUE(timed.added.empty());
  EXPECT_EQ(model->GetNumberOfUnits(), 0u);
  Wait(0.05);
  ASSERT_EQ(timed.added.size(), 2u);
  EXPECT_EQ(timed.added[0].first, Uid(1));
  EXPECT_EQ(timed.added[1].first, Uid(0));
  for (auto& a : timed.added) EXPECT_NEAR(a.second - second, 0.1, 0.002) << a.second - second;
  EXPECT_EQ(model->GetNumberOfUnits(), 2u);
  // One push for both, with one stamp.
  EXPECT_EQ(BoxStamp(0), model->QuerySystemStateTimestamp());
  EXPECT_EQ(BoxStamp(1), model->QuerySystemStateTimestamp());
}

// ---- whose state wins

TEST_F(ArrivalTest, EqualStampsBringTheBoxOnlineWithoutATransfer) {
  Plug("TRV-8:1");
  Announce(0);
  Wait(0.2);
  const UInt64 stamp = model->QuerySystemStateTimestamp();
  ASSERT_EQ(BoxStamp(0), stamp);
  Depart(0);
  Return(0);
  ClearFrames();
  testing::internal::CaptureStdout();
  Announce(0);
  Wait(0.2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Unit(0)->QueryIsOnline());
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(SentFrames(0), 0u);
  EXPECT_EQ(out.find("Read snapshot from box"), std::string::npos);
  EXPECT_NE(model->QuerySystemStateTimestamp(), stamp);  // the pass's own push
}

// The library's mixer mirror as a plain copy.
VXOMixerSnapshot MixerMirror(UInt32 box) {
  VXODriverLock lock;
  return VXOQueryNthVXOUnit(box)->fSnapshot.mixer;
}

// A box taken up without a transfer, or from its own snapshot, sends no
// mixer state, yet the library's mirror must hold the stored mixes: the
// same mirror as sending them all would leave (else a first unmute sends
// the mirror's start gain of 0 while the pane shows unity).
void ExpectTheStoredMixesInTheMirror(KDXVXOBackingData* unit) {
  ASSERT_TRUE(unit->QueryIsOnline());
  const UInt32 box = UInt32(unit->QueryCurrentBoxID());
  const VXOMixerSnapshot seeded = MixerMirror(box);
  VXOMixerSnapshot fresh;
  VXOInitMixerSnapshot(&fresh);
  EXPECT_NE(std::memcmp(&seeded, &fresh, sizeof seeded), 0) << "the mirror kept its start values";
  for (SInt32 m = 0; m < unit->QueryState().numberOfMixes; ++m) unit->AssertMixBusState(m);
  const VXOMixerSnapshot sent = MixerMirror(box);
  EXPECT_EQ(std::memcmp(&seeded, &sent, sizeof seeded), 0);
}

TEST_F(ArrivalTest, EqualStampsLeaveTheStoredMixesInTheLibraryMirror) {
  Plug("TRV-8:1");
  Announce(0);
  Wait(0.2);
  Depart(0);
  Return(0);
  ClearFrames();
  Announce(0);
  Wait(0.2);
  EXPECT_EQ(SentFrames(0), 0u);
  ExpectTheStoredMixesInTheMirror(Unit(0));
}

TEST_F(ArrivalTest, UseBoxLeavesTheSnapshotsMixesInTheLibraryMirror) {
  KnownBoxes("TRV-8:1");
  answers = {true};
  Announce(0);
  Wait(0.2);
  EXPECT_EQ(SentFrames(0), 0u);
  ExpectTheStoredMixesInTheMirror(Unit(0));
}

// The box's snapshot is two hours old and the console's state newer.
void ArrivalTest::AskAndAnswer(bool useBox) {
  KnownBoxes("TRV-8:1");
  const UInt64 console = model->QuerySystemStateTimestamp();
  answers = {useBox};
  bool offlineWhileAsked = false;
  duringQuestion = [&] { offlineWhileAsked = !Unit(0)->QueryIsOnline(); };
  const double announced = vxo::clock::WallSeconds();
  Announce(0);
  Wait(0.2);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].yes, "Use Box");
  EXPECT_EQ(asked[0].no, "Use Console");
  // The Cancel button, its left edge 50 pixels left of the plain dialog's.
  {
    KDXYesNoDialog plain{KDXString("")};
    Rect r;
    GetControlBounds(DialogControl(plain.GetWindowRef(), 'CANC'), &r);
    EXPECT_EQ(asked[0].cancel.left, r.left - 50);
    EXPECT_EQ(asked[0].cancel.right, r.right);
    EXPECT_EQ(asked[0].cancel.top, r.top);
  }
  // The console's age as the text was made, between the announcement and
  // the question's opening: the clock moves on with every thread's waits.
  auto question = [](int64_t age) {
    return "The state of VXO Console and the hardware differ. The state of VXO Console was last changed " +
           std::to_string(age) +
           " seconds ago. The state of the box was last changed 2 hours and 0 minutes ago.\n\nWould you like to "
           "load the state from the hardware or would you like to update the hardware with the console state?";
  };
  const int64_t changed = int64_t(console >> 12);
  bool told = false;
  for (int64_t age = int64_t(announced) - changed; age <= int64_t(asked[0].at) - changed; ++age)
    told = told || asked[0].text == question(age);
  EXPECT_TRUE(told) << asked[0].text;
  EXPECT_TRUE(offlineWhileAsked);
  EXPECT_TRUE(Unit(0)->QueryIsOnline());
  EXPECT_EQ(InputName(0), useBox ? "Box Kick" : "Analog 1");
  EXPECT_EQ(SentFrames(0) > 0, !useBox);
  EXPECT_EQ(BoxStamp(0), model->QuerySystemStateTimestamp());
}

TEST_F(ArrivalTest, DifferingStampsAskAndUseBoxTakesTheSnapshot) { AskAndAnswer(true); }
TEST_F(ArrivalTest, DifferingStampsAskAndUseConsoleSendsTheConsoleState) { AskAndAnswer(false); }

TEST_F(ArrivalTest, AfterUseConsoleTheLaterBoxesOfThePassFollowSilently) {
  // Box 2 is new, holds a snapshot too, and is announced first (taken last).
  KnownBoxes("TRV-8:1,TRV-8:2,TRV-8:3", 2);
  answers = {false};
  Announce(2);
  Announce(0);
  Announce(1);
  Wait(0.2);
  ASSERT_EQ(asked.size(), 1u);
  for (size_t i : {0, 1}) {
    EXPECT_TRUE(Unit(i)->QueryIsOnline());
    EXPECT_EQ(InputName(i), "Analog 1");
    EXPECT_GT(SentFrames(i), 0u) << i;
  }
  EXPECT_EQ(Strips(model->QueryMixerModel(), Uid(2)).size(), 21u);  // the factory default mixer
  EXPECT_EQ(InputName(2), "Analog 1");
}

// At launch the console's stamp is 0: an automatically loaded state gives
// way to the box's snapshot without a question; any other is sent to it.
void ArrivalTest::Launch(bool autoloaded) {
  Plug("TRV-8:1");
  Announce(0);
  Wait(0.2);
  Preset(0, StreamNaming("Box Kick"), StampAgo(60));
  Relaunch();
  ASSERT_EQ(model->QuerySystemStateTimestamp(), 0u);
  model->SetCurrentStateWasAutoloaded(autoloaded);
  ClearFrames();
  Announce(0);
  Wait(0.2);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(Unit(0)->QueryIsOnline());
  EXPECT_EQ(InputName(0), autoloaded ? "Box Kick" : "Analog 1");
  EXPECT_EQ(SentFrames(0) > 0, !autoloaded);
  EXPECT_EQ(BoxStamp(0), model->QuerySystemStateTimestamp());
  EXPECT_TRUE(model->QueryCurrentStateWasAutoloaded());  // after every pass
}

TEST_F(ArrivalTest, AtLaunchAnAutoloadedStateTakesTheBoxSnapshot) { Launch(true); }
TEST_F(ArrivalTest, AtLaunchAStateLoadedByHandGoesToTheBox) { Launch(false); }

TEST_F(ArrivalTest, TheSyncPreferenceAnswersEveryBoxSilently) {
  // With "Use Box" the first box's snapshot becomes the console's state
  // and stamp, which the second box then holds already.
  struct Case {
    SInt32 sync;
    const char* name;
    bool sent;
    size_t reads;
  } cases[] = {{1, "Box Kick", false, 1}, {2, "Analog 1", true, 2}, {-7, "Analog 1", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sync);
    if (machine.boxes.empty()) {
      KnownBoxes("TRV-8:1,TRV-8:2");
    } else {
      // Again: both unplugged, a fresh snapshot that differs, and back.
      const std::vector<UInt8> snapshot = StreamNaming("Box Kick");
      const UInt64 stamp = StampAgo(7200);
      for (size_t i : {0, 1}) Preset(i, snapshot, stamp);
      for (size_t i : {0, 1}) Depart(i);
      for (size_t i : {0, 1}) Return(i);
      for (size_t i : {0, 1}) Unit(i)->SetNthInputPathUserName(0, KDXString("Analog 1"));
      ClearFrames();
    }
    UpdatePreference('CSYN', c.sync, 0);
    testing::internal::CaptureStdout();
    Announce(0);
    Announce(1);
    Wait(0.2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(asked.empty());
    // A preference's answer is no "Use Console": the second box is read too.
    size_t reads = 0;
    for (size_t at = out.find("Read snapshot from box"); at != std::string::npos;
         at = out.find("Read snapshot from box", at + 1))
      ++reads;
    EXPECT_EQ(reads, c.reads);
    for (size_t i : {0, 1}) {
      EXPECT_TRUE(Unit(i)->QueryIsOnline());
      EXPECT_EQ(InputName(i), c.name) << i;
      EXPECT_EQ(SentFrames(i) > 0, c.sent) << i;
    }
  }
}

TEST_F(ArrivalTest, SnapshotsThatDisagreeAreNotRead) {
  // Box 1 holds no snapshot; box 2 is new.
  KnownBoxes("TRV-8:1,TRV-8:2,TRV-8:3", 2);
  Clear(1);
  testing::internal::CaptureStdout();
  for (size_t i : {0, 1, 2}) Announce(i);
  Wait(0.2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Read snapshot from box"), std::string::npos);
  EXPECT_TRUE(asked.empty());
  for (size_t i : {0, 1}) {
    EXPECT_EQ(InputName(i), "Analog 1");
    EXPECT_GT(SentFrames(i), 0u) << i;
  }
  EXPECT_EQ(Strips(model->QueryMixerModel(), Uid(2)).size(), 21u);
  for (size_t i : {0, 1, 2}) EXPECT_EQ(BoxStamp(i), model->QuerySystemStateTimestamp());
}

TEST_F(ArrivalTest, ASnapshotThatDoesNotReadSendsTheConsoleState) {
  KnownBoxes("TRV-8:1");
  auto& box = *machine.boxes[0];
  const UInt32 at = box.Quad(vxo::boxaccess::quad::kStateInfo + 1);
  box.SetQuad(at + 3, box.Quad(at + 3) ^ 0x00FF0000u);
  Announce(0);
  Wait(0.2);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(Unit(0)->QueryIsOnline());
  EXPECT_EQ(InputName(0), "Analog 1");
  EXPECT_GT(SentFrames(0), 0u);
}

TEST_F(ArrivalTest, AKnownBoxWithoutASnapshotAsksAboutTheFactoryDefault) {
  KnownBoxes("TRV-8:1");
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  ASSERT_EQ(mixer->QueryNumberOfBusses(), 1);
  VXOAbstractChannelStrip* before = mixer->QueryNthStrip(0);
  // "Use Box": the unit's mixer goes and its factory default mixer comes.
  Clear(0);
  answers = {true};
  Announce(0);
  Wait(0.2);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text,
            "TRV-8/000001 is in the Factory Default state and VXO Console has a different configuration stored for "
            "the box.\n\nWould you like to load the state from the hardware or would you like to update the "
            "hardware with the console state?");
  EXPECT_EQ(asked[0].yes, "Use Box");
  EXPECT_EQ(asked[0].no, "Use Console");
  EXPECT_TRUE(Unit(0)->QueryIsOnline());
  EXPECT_EQ(mixer->QueryNumberOfBusses(), 1);
  EXPECT_EQ(Strips(mixer, Uid(0)).size(), 21u);
  EXPECT_NE(mixer->QueryNthStrip(0), before);

  // "Use Console": the mixer stays and the console's state goes to the box.
  Depart(0);
  Return(0);
  Clear(0);
  ClearFrames();
  VXOAbstractChannelStrip* kept = mixer->QueryNthStrip(0);
  answers = {false};
  Announce(0);
  Wait(0.2);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(mixer->QueryNthStrip(0), kept);
  EXPECT_EQ(mixer->QueryNumberOfStrips(), 21);
  EXPECT_GT(SentFrames(0), 0u);
  EXPECT_TRUE(Unit(0)->QueryIsOnline());
}

// "Use Box" on a snapshot that expands but is no console state: the
// console keeps its state and sends it to the box.
TEST_F(ArrivalTest, UseBoxOnASnapshotThatDoesNotApplySendsTheConsoleState) {
  KnownBoxes("TRV-8:1");
  const std::string junk = "not a console state stream";
  Preset(0, std::vector<UInt8>(junk.begin(), junk.end()), boxStamp);
  answers = {true};
  Announce(0);
  Wait(0.2);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(Unit(0)->QueryIsOnline());
  EXPECT_EQ(InputName(0), "Analog 1");
  EXPECT_GT(SentFrames(0), 0u);
  EXPECT_EQ(BoxStamp(0), model->QuerySystemStateTimestamp());
}

// Set for one pass: the known boxes get the console's state unasked.
TEST_F(ArrivalTest, AutoChooseGivesKnownBoxesTheConsoleStateForOnePass) {
  KnownBoxes("TRV-8:1");
  model->AutoChooseConsoleStateForConsoleSync();
  Announce(0);
  Wait(0.2);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(InputName(0), "Analog 1");
  EXPECT_GT(SentFrames(0), 0u);
  // The next pass asks again.
  Preset(0, StreamNaming("Box Kick"), StampAgo(60));
  Depart(0);
  Return(0);
  answers = {true};
  Announce(0);
  Wait(0.2);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(InputName(0), "Box Kick");
}

// Unplugged while its question is on screen: the box stays offline and
// the clients are not told it came.
TEST_F(ArrivalTest, ABoxUnpluggedDuringItsQuestionStaysOffline) {
  KnownBoxes("TRV-8:1");
  answers = {false};
  duringQuestion = [&] { Depart(0); };
  clients->calls.clear();
  Announce(0);
  Wait(0.2);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_FALSE(Unit(0)->QueryIsOnline());
  EXPECT_EQ(Unit(0)->QueryCurrentBoxID(), -1);
  EXPECT_EQ(clients->calls, (std::vector<std::pair<char, UInt32>>{{'r', Uid(0)}}));
  EXPECT_FALSE(model->HasAnOnlineUnit());
}

TEST_F(ArrivalTest, ABoxGoneBeforeThePassGetsNoUnit) {
  Plug("TRV-8:1");
  modeltest::LogCapture log;
  Announce(0);
  machine.boxes[0]->Depart();
  vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos + 1);
  // Gone from the library; the pass has not run (no events served yet).
  for (vxo::test::Patience p; p.Left() && BoxNumber(0) >= 0;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_LT(BoxNumber(0), 0);
  Wait(0.2);
  EXPECT_EQ(model->GetNumberOfUnits(), 0u);
  EXPECT_NE(log.Text().find("UID: 8000001 was not found in the driver [Severe ERROR!]"), std::string::npos);
  EXPECT_EQ(clients->Count('a'), 0u);
}

// A box announced while a question is on screen waits for a pass of its
// own, 0.1 s after the running one ends; the running pass is not entered
// again from the question's modal loop.
TEST_F(ArrivalTest, ABoxAnnouncedDuringAQuestionWaitsForTheNextPass) {
  KnownBoxes("TRV-8:1,TRV-8:2", 1);
  Clear(1);  // new and without a snapshot: the factory default mixer, no question
  TimedClients timed;
  answers = {false};
  bool heldDuringQuestion = false;
  duringQuestion = [&] {
    Announce(1);
    Wait(0.5);  // the modal loop serves timers
    heldDuringQuestion = Unit(1) == nullptr && timed.added.empty();
  };
  Announce(0);
  Wait(0.2);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(heldDuringQuestion);
  ASSERT_EQ(timed.added.size(), 1u);
  EXPECT_EQ(timed.added[0].first, Uid(0));
  const double ended = timed.added[0].second;  // the last step of the pass
  Wait(0.5);
  ASSERT_EQ(timed.added.size(), 2u);
  EXPECT_EQ(timed.added[1].first, Uid(1));
  EXPECT_NEAR(timed.added[1].second - ended, 0.1, 0.002);
  // The new box, in a pass of its own, gets the factory default mixer.
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(Strips(model->QueryMixerModel(), Uid(1)).size(), 21u);
  EXPECT_EQ(BoxStamp(1), model->QuerySystemStateTimestamp());
}

// ---- the age of a stamp

std::string DateText(int64_t seconds) {
  const std::string command = "date -d @" + std::to_string(seconds) + " '+on %F at %R'";
  FILE* p = popen(command.c_str(), "r");
  char line[256] = "";
  if (p == nullptr || std::fgets(line, sizeof line, p) == nullptr) line[0] = 0;
  if (p) pclose(p);
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(RelativeDateTest, AgesInWordsAndDatesPastADay) {
  vxo::clock::UseVirtualClock(true);
  const char* oldTZ = std::getenv("TZ");
  const std::string savedTZ = oldTZ ? oldTZ : "";
  setenv("TZ", "XST-5:30", 1);  // a zone of its own, no zone files needed
  tzset();
  auto ago = [](int64_t seconds) {
    const int64_t now = int64_t(vxo::clock::WallSeconds());
    return Ago((UInt64(now - seconds) << 12) | 500);
  };
  struct Case {
    int64_t seconds;
    const char* text;
  } cases[] = {{0, "0 seconds ago"},
               {59, "59 seconds ago"},
               {60, "1 minutes and 0 seconds ago"},
               {90, "1 minutes and 30 seconds ago"},
               {3599, "59 minutes and 59 seconds ago"},
               {3600, "1 hours and 0 minutes ago"},
               {86399, "23 hours and 59 minutes ago"},
               {-100, "0 seconds ago"},  // from the future
               {-5000000000, "0 seconds ago"}};
  for (const Case& c : cases) EXPECT_EQ(ago(c.seconds), c.text) << c.seconds;
  const int64_t twoDays = int64_t(vxo::clock::WallSeconds()) - 2 * 86400;
  EXPECT_EQ(Ago(UInt64(twoDays) << 12), DateText(twoDays));
  // Past 2038 the seconds no longer fit 32 bits.
  const double wall = vxo::clock::WallSeconds();
  vxo::clock::Advance(uint64_t((2240000000.0 - wall) * 1e9));
  EXPECT_EQ(ago(90), "1 minutes and 30 seconds ago");
  const int64_t later = int64_t(vxo::clock::WallSeconds()) - 2 * 86400;
  EXPECT_EQ(Ago(UInt64(later) << 12), DateText(later));
  EXPECT_NE(DateText(later).find("on 2040-"), std::string::npos);
  if (oldTZ)
    setenv("TZ", savedTZ.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  vxo::clock::UseVirtualClock(false);
}

}  // namespace
}  // namespace modeltest
