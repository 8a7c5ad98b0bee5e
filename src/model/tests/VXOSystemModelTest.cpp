// The system model on emulated boxes, as the console runs it: box events
// handed to the model, the unit-added pass on its 0.1 s timer, units with
// their hosts and names, removal, the sample-rate readings, the state push
// timer with its deferral, the preferred order, and forgetting offline
// boxes with undo. Virtual clock throughout.
#include "SystemModelFixture.h"
#include "boxaccess/VXOBoxState.h"
#include "boxaccess/VXOSampleRate.h"
#include "framework/KDXFrameworkSeams.h"
#include "hosting/VXOHostModelServices.h"
#include "hosting/VXOPlugInBoxProcessingHost.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOStateWindows.h"
#include "model/VXOSystemDocument.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/MacWindows.h"
#include "platform/cf/CFString.h"
#include "platform/core/ByteOrder.h"

namespace {

using modeltest::SystemModelTest;
using vxo::clock::kNanosPerSecond;

TEST_F(SystemModelTest, BoxesBecomeOnlineUnitsAndARemovedBoxStaysOffline) {
  Arrive("TRV-8:1,TRV-8:2");
  ASSERT_EQ(model->GetNumberOfUnits(), 2u);
  const UInt32 a = machine.boxes[0]->UniqueID(), b = machine.boxes[1]->UniqueID();
  for (UInt32 uid : {a, b}) {
    KDXVXOBackingData* unit = model->FindUnit(uid);
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->QueryIsOnline());
    EXPECT_EQ(unit->QueryBoxType(), 8);
    ASSERT_EQ(unit->QueryNumberOfProcessingHosts(), 1);
    EXPECT_EQ(unit->QueryUbergraphHost(), nullptr);
    EXPECT_EQ(unit->QueryNumberOfInputPaths(), 36);
  }
  EXPECT_EQ(model->GetUnit(2), nullptr);
  EXPECT_EQ(model->QueryNumberOfProcessingHosts(), 2);
  EXPECT_EQ(model->QueryNthProcessingHost(1), model->GetUnit(1)->QueryNthProcessingHost(0));
  EXPECT_EQ(model->QueryNthProcessingHost(2), nullptr);
  EXPECT_TRUE(model->HasAnOnlineUnit());
  // Reconciled last first; every client hears both.
  ASSERT_EQ(clients->Count('a'), 2u);
  EXPECT_EQ(clients->calls[0], std::make_pair('a', b));
  EXPECT_NE(model->QuerySystemStateTimestamp(), 0u);  // the pass ends with a push

  // One box unplugged: offline with its state, and the clients are told.
  Unplug(0);
  ASSERT_TRUE(ServeUntil(3));
  model->UnitRemoved(connection, a);
  EXPECT_EQ(model->GetNumberOfUnits(), 2u);
  EXPECT_FALSE(model->FindUnit(a)->QueryIsOnline());
  EXPECT_EQ(model->FindUnit(a)->QueryCurrentBoxID(), -1);
  EXPECT_EQ(model->FindUnit(b)->QueryCurrentBoxID(), 0);
  EXPECT_EQ(clients->calls.back(), std::make_pair('r', a));

  // A removal for a box the model never had: the level-0 line, no change.
  modeltest::LogCapture log;
  const size_t calls = clients->calls.size();
  model->UnitRemoved(connection, 0x08000099);
  EXPECT_NE(log.Text().find("UID: 8000099 not online yet [ERROR!]"), std::string::npos);
  EXPECT_EQ(clients->calls.size(), calls);
  EXPECT_EQ(model->GetNumberOfUnits(), 2u);
  EXPECT_TRUE(model->FindUnit(b)->QueryIsOnline());
}

TEST_F(SystemModelTest, HostsNameTheirInputsFromTheBackingData) {
  Arrive("TRV-8:1,TRV-8:3:card=1");
  EXPECT_EQ(VXOQueryHostModelServices(), model);
  VXOPlugInProcessingHost* dsp = model->GetUnit(0)->QueryNthProcessingHost(0);
  ASSERT_NE(dsp, nullptr);
  struct Case {
    int n;
    const char* name;
  } inputs[] = {{0, "Analog 1"}, {8, "Digital 1"}, {16, "SMPTE"}, {35, "DAW 18"}, {36, "Mix 1"}, {51, "Mix 16"}};
  for (const Case& c : inputs) EXPECT_STREQ(dsp->QueryNthStaticInputName(c.n), c.name) << c.n;
  EXPECT_EQ(dsp->QueryNthStaticInputName(52), nullptr);
  EXPECT_EQ(dsp->QueryNthStaticInputName(-1), nullptr);
  EXPECT_STREQ(dsp->QueryNthStaticOutputName(0), "Process 1");
  EXPECT_EQ(dsp->QueryNthStaticOutputName(8), nullptr);
  // A renamed input is named by its new name.
  model->GetUnit(0)->SetNthInputPathUserName(0, KDXString("Kick"));
  EXPECT_STREQ(dsp->QueryNthStaticInputName(0), "Kick");

  // The card box: the DSP host first, then the card host.
  KDXVXOBackingData* cardUnit = model->FindUnit(machine.boxes[1]->UniqueID());
  ASSERT_EQ(cardUnit->QueryNumberOfProcessingHosts(), 2);
  VXOPlugInProcessingHost* card = cardUnit->QueryUbergraphHost();
  ASSERT_EQ(card, cardUnit->QueryNthProcessingHost(1));
  EXPECT_STREQ(card->QueryNthStaticInputName(17), "DAW 18");
  EXPECT_STREQ(card->QueryNthStaticInputName(18), "Analog 1");
  EXPECT_TRUE(model->HasA7kUnit());
}

TEST_F(SystemModelTest, ChangesPushOnceAfterTheLastAndDeferralHoldsThePush) {
  // The stamp moves only when a push reaches a box.
  Arrive("TRV-8:1");
  const UInt64 arrived = model->QuerySystemStateTimestamp();
  const double start = vxo::clock::WallSeconds();
  model->SetSystemModelDirty();
  Wait(0.5);
  model->SetSystemModelDirty();
  Wait(0.9);
  EXPECT_EQ(model->QuerySystemStateTimestamp(), arrived);  // 1.4 s: not yet
  Wait(0.2);
  const UInt64 first = model->QuerySystemStateTimestamp();
  ASSERT_NE(first, arrived);
  EXPECT_NEAR(StampSeconds(first) - start, 1.5, 0.02);
  Wait(3.0);
  EXPECT_EQ(model->QuerySystemStateTimestamp(), first);  // once

  // Deferred: the push waits for the release that brings the count to 0.
  model->DeferSystemModelAutoSave();
  model->DeferSystemModelAutoSave();
  model->SetSystemModelDirty();
  Wait(2.0);
  model->ReleaseSystemModelAutoSave();
  Wait(2.0);
  EXPECT_EQ(model->QuerySystemStateTimestamp(), first);
  const double released = vxo::clock::WallSeconds();
  model->ReleaseSystemModelAutoSave();
  Wait(1.5);
  const UInt64 second = model->QuerySystemStateTimestamp();
  EXPECT_NEAR(StampSeconds(second) - released, 1.0, 0.02);
  // A later deferral and release push again, with no change between.
  model->DeferSystemModelAutoSave();
  model->ReleaseSystemModelAutoSave();
  Wait(1.5);
  EXPECT_NE(model->QuerySystemStateTimestamp(), second);

  // A host marks the console state changed (as when it sends a packet).
  const UInt64 third = model->QuerySystemStateTimestamp();
  const double marked = vxo::clock::WallSeconds();
  model->SetSystemModelClean();
  VXOQueryHostModelServices()->ConsoleStateChanged();
  EXPECT_TRUE(model->QuerySystemModelDirty());
  Wait(1.5);
  EXPECT_NEAR(StampSeconds(model->QuerySystemStateTimestamp()) - marked, 1.0, 0.02);
  EXPECT_NE(model->QuerySystemStateTimestamp(), third);

  // Cancelled, a pending push never comes; suppressed, a mark arms nothing.
  const UInt64 fourth = model->QuerySystemStateTimestamp();
  model->SetSystemModelDirty();
  model->CancelDefereredSystemStateSave();
  model->SetSuppressStatePush(true);
  model->SetSystemModelDirty();
  Wait(2.0);
  EXPECT_EQ(model->QuerySystemStateTimestamp(), fourth);
}

TEST_F(SystemModelTest, PacketsSentByAHostMarkTheModelDirty) {
  Arrive("TRV-8:1");
  model->SetSystemModelClean();
  const UInt64 before = model->QuerySystemStateTimestamp();
  VXOPlugInProcessingHost* host = model->GetUnit(0)->QueryNthProcessingHost(0);
  VXOOpaqueInstanceData data{};
  data.fBoxUniqueId = int32_t(machine.boxes[0]->UniqueID());
  data.fDSPNumber = 1;
  UInt32 words[3] = {0, 1, 2};
  const double sent = vxo::clock::WallSeconds();
  host->SendPacket(0, nullptr, &data, 3, words);
  EXPECT_TRUE(model->QuerySystemModelDirty());
  Wait(1.5);
  EXPECT_NE(model->QuerySystemStateTimestamp(), before);
  EXPECT_NEAR(StampSeconds(model->QuerySystemStateTimestamp()) - sent, 1.0, 0.02);
}

// A graph edit that only routes (no plug-in placed, no parameter sent)
// reaches the box as a new run routine and arms the state push, on both
// DSPs of a box with a 7k card.
TEST_F(SystemModelTest, ARoutingOnlyGraphEditMarksTheModelDirty) {
  Arrive("TRV-8:1:card=1");
  KDXVXOBackingData* unit = model->GetUnit(0);
  ASSERT_GE(unit->QueryNumberOfProcessingHosts(), 2);
  for (int32_t n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    VXOPlugInProcessingHost* host = unit->QueryNthProcessingHost(n);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->QueryIsOnline());
    Wait(1.5);
    model->SetSystemModelClean();
    const UInt64 before = model->QuerySystemStateTimestamp();
    host->QueryGraph()->Connect(0, 0);
    EXPECT_TRUE(model->QuerySystemModelDirty());
    Wait(1.5);
    EXPECT_NE(model->QuerySystemStateTimestamp(), before);
  }
}

TEST_F(SystemModelTest, MovingAUnitWritesThePreferredOrder) {
  for (UInt32 uid : {0x08000001u, 0x08000002u, 0x08000003u}) model->RememberOfflineBox(OfflineUnit(uid));
  ASSERT_EQ(model->GetNumberOfUnits(), 3u);
  model->MoveUnit(0, 99, true);
  EXPECT_EQ(model->GetUnit(2)->QueryUniqueID(), 0x08000001u);
  EXPECT_EQ(model->GetUnit(0)->QueryUniqueID(), 0x08000002u);
  for (UInt32 i = 0; i < 3; ++i) {
    SInt32 position = -1;
    QueryPreferenceDefault('bord', position, SInt32(-1), model->GetUnit(i)->QueryUniqueID());
    EXPECT_EQ(position, SInt32(i));
  }
  // Out of range, or onto itself: nothing, and no order written.
  UpdatePreference('bord', SInt32(7), 0x08000002u);
  model->MoveUnit(3, 0, true);
  model->MoveUnit(2, 2, true);
  SInt32 position = -1;
  QueryPreferenceDefault('bord', position, SInt32(-1), 0x08000002u);
  EXPECT_EQ(position, 7);
  EXPECT_EQ(model->FindUnitIndexInModelFromBoxNum(UInt32(-1)), 0);  // offline boxes have number -1
}

TEST_F(SystemModelTest, MappingsNeverRedirectABoxInTheModel) {
  model->RememberOfflineBox(OfflineUnit(0x08000001));
  model->RememberOfflineBox(OfflineUnit(0x08000002));
  model->AddMappingForBox(0x08000001, 0x08000002);  // stored ID of a unit: ignored
  model->AddMappingForBox(0x08000009, 0x08000001);
  model->AddMappingForBox(0x08000009, 0x08000002);  // replaced
  EXPECT_EQ(model->FindUnitIndexInModel(0x08000001), 0);
  EXPECT_EQ(model->FindUnitIndexInModel(0x08000009), 1);
  EXPECT_EQ(model->FindMapping(0x08000005), 0x08000005u);
  EXPECT_EQ(model->FindUnit(0x08000005), nullptr);
  const UInt32 stored[] = {0x08000001, 0x08000007};
  EXPECT_TRUE(model->NeedsMapping(2, stored));
  long count = -1;
  std::unique_ptr<UInt32[]> targets(model->BuildTargetListForMapping(0, 2, stored, count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(targets[0], 0x08000002u);
  const UInt32 resolved[] = {0x08000001, 0x08000009};
  EXPECT_FALSE(model->NeedsMapping(2, resolved));
  model->RemoveMappingForBox(0x08000009);
  EXPECT_EQ(model->FindUnit(0x08000009), nullptr);
}

TEST_F(SystemModelTest, ForgettingAnOfflineBoxUndoesAndRedoes) {
  for (UInt32 uid : {0x08000001u, 0x08000002u, 0x08000003u}) model->RememberOfflineBox(OfflineUnit(uid));
  KDXVXOBackingData* first = model->GetUnit(0);
  KDXUndoManager* undo = model->QueryUndoManager();
  clients->calls.clear();
  model->ForgetOfflineBox(0, false);
  ASSERT_EQ(model->GetNumberOfUnits(), 2u);
  EXPECT_EQ(model->FindUnit(0x08000001), nullptr);
  EXPECT_EQ(clients->calls.back(), std::make_pair('r', 0x08000001u));
  KDXString description;
  undo->QueryUndoDescription(description);
  EXPECT_STREQ(description.GetStorage(), "Forget Offline Box");
  undo->Undo();
  ASSERT_EQ(model->GetNumberOfUnits(), 3u);
  EXPECT_EQ(model->GetUnit(2), first);  // back at the end
  EXPECT_EQ(clients->calls.back(), std::make_pair('a', 0x08000001u));
  undo->Redo();
  EXPECT_EQ(model->GetNumberOfUnits(), 2u);
  EXPECT_EQ(model->FindUnit(0x08000001), nullptr);
  // One undo brings every box forgotten together back.
  model->ForgetAllOfflineBoxes(false);
  EXPECT_EQ(model->GetNumberOfUnits(), 0u);
  undo->Undo();
  EXPECT_EQ(model->GetNumberOfUnits(), 2u);
  undo->Undo();
  EXPECT_EQ(model->GetNumberOfUnits(), 3u);
  // Out of range: nothing.
  model->ForgetOfflineBox(3, true);
  EXPECT_EQ(model->GetNumberOfUnits(), 3u);
}

TEST_F(SystemModelTest, AnOnlineBoxIsNotForgotten) {
  Arrive("TRV-8:1");
  model->ForgetOfflineBox(0, true);
  EXPECT_EQ(model->GetNumberOfUnits(), 1u);
}

// A HAL device of the test's own as the box's, answering its rate as 0.0
// for a number of reads, as a device does while it settles after a change.
class SettlingDevice : public vxo::coreaudio::DeviceBackend {
 public:
  std::string UID() const override { return "settling"; }
  UInt32 Channels(Boolean) const override { return 0; }
  OSStatus GetStreamFormat(AudioStreamBasicDescription* f) override {
    std::lock_guard lock(fMutex);
    *f = {fNoRateReads > 0 ? 0.0 : fRate, kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
    if (fNoRateReads > 0) --fNoRateReads;
    return 0;
  }
  OSStatus SetStreamFormat(const AudioStreamBasicDescription& f) override {
    std::lock_guard lock(fMutex);
    fRate = f.mSampleRate;
    return 0;
  }
  OSStatus GetClockSource(UInt32* s) override { return *s = 0, 0; }
  OSStatus SetClockSource(UInt32) override { return 0; }
  void ReportNoRateFor(UInt32 reads) {
    std::lock_guard lock(fMutex);
    fNoRateReads = reads;
  }

 private:
  std::mutex fMutex;
  Float64 fRate = 44100;
  UInt32 fNoRateReads = 0;
};

TEST_F(SystemModelTest, SampleRateReadingsRetryWhileTheDeviceAnswersNoRate) {
  Arrive("TRV-8:1");
  auto settling = std::make_shared<SettlingDevice>();
  const AudioDeviceID device = vxo::coreaudio::PublishDevice(settling);
  {
    VXODriverLock lock;
    VXOQueryNthVXOUnit(0)->fAudioDevice = device;
  }
  const auto& b = *machine.boxes[0];
  ASSERT_EQ(VXOSetBoxSampleRate(connection, 0, 48000), 0);
  vxo::coreaudio::FlushNotifications();  // the library's listener reads the format too
  KDXVXOBackingData* unit = model->GetUnit(0);
  const UInt32 uid = b.UniqueID();
  clients->calls.clear();
  // Fifteen readings of 0.0, 20 ms apart: given up without a word.
  settling->ReportNoRateFor(15);
  modeltest::LogCapture log;
  double t = Now();
  model->UnitSRChanged(connection, uid);
  EXPECT_NEAR(Now() - t, 15 * 0.020, 1e-6);
  EXPECT_EQ(unit->QuerySampleRate(), 44100);
  EXPECT_TRUE(clients->calls.empty());
  // Three readings of 0.0, then the rate: stored, handed to the graph, told.
  settling->ReportNoRateFor(3);
  t = Now();
  model->UnitSRChanged(connection, uid);
  EXPECT_NEAR(Now() - t, 3 * 0.020, 1e-6);
  EXPECT_EQ(unit->QuerySampleRate(), 48000);
  EXPECT_EQ(unit->QueryNthProcessingHost(0)->QueryGraph()->QuerySampleRate(), 48000);
  EXPECT_EQ(clients->calls, (std::vector<std::pair<char, UInt32>>{{'s', uid}}));
  // A box that is not in the model: the level-0 line.
  model->UnitSRChanged(connection, 0x08000077);
  EXPECT_NE(log.Text().find("UID: 8000077 was not found in the model to process S/R notifcation [Severe ERROR!]"),
            std::string::npos);
  vxo::coreaudio::WithdrawDevice(device);
}

}  // namespace

namespace modeltest {

// One push gives every box the same stamp and a block whose word 0 is the
// stream's length; the snapshot reads back from a box; a cut stream
// changes nothing and is reported.
TEST_F(SystemModelTest, PushGivesEveryBoxOneSnapshotThatReadsBack) {
  Arrive("TRV-8:1,TRV-8:2");
  model->SetSystemModelDirty();
  Wait(0.5);
  model->SetSystemModelDirty();  // a burst: one push, 1.0 s after the last change
  const double pushedAt = vxo::clock::WallSeconds() + 1.0;
  Wait(1.5);
  const UInt64 stamp = model->QuerySystemStateTimestamp();
  ASSERT_NE(stamp, 0u);
  // (seconds << 12) | milliseconds of the moment of the push, as Python's
  // datetime reads the two fields.
  char check[512];
  std::snprintf(check, sizeof check,
                "/usr/bin/python3 -c \"import datetime as t;s=%llu;w=%.6f;u=t.timezone.utc;"
                "d=t.datetime.fromtimestamp(s>>12,u)+t.timedelta(milliseconds=s&0xFFF);"
                "assert (s&0xFFF)<1000 and abs((d-t.datetime.fromtimestamp(w,u)).total_seconds())<0.0011,(d,w)\"",
                static_cast<unsigned long long>(stamp), pushedAt);
  EXPECT_EQ(std::system(check), 0) << check;
  for (UInt32 b = 0; b < 2; ++b) {
    UInt32 length = 0;
    UInt64 stored = 0;
    ASSERT_EQ(VXOGetBoxStateInfo(b, &length, &stored), 0);
    EXPECT_EQ(stored, stamp) << b;
    EXPECT_GE(length, 2u);
  }
  QVMemoryStream written(4096);
  ASSERT_TRUE(model->WriteModelToStream(written, false, true));
  const std::vector<UInt8> bytes = Written(written);
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.begin() + 12),
            (std::vector<UInt8>{'m', 'c', 'n', 's', 0, 0, 0, 1, 0, 0, 0, 2}));
  UInt32 length = 0;
  UInt64 stored = 0;
  ASSERT_EQ(VXOGetBoxStateInfo(0, &length, &stored), 0);
  EXPECT_EQ(machine.boxes[0]->Quad(machine.boxes[0]->Quad(0xD025)), UInt32(bytes.size()));
  ASSERT_TRUE(model->ReadStateFromBox(model->GetUnit(0), long(length)));

  for (size_t cut : {size_t(0), size_t(11), size_t(40), bytes.size() / 2, bytes.size() - 1}) {
    std::vector<UInt8> part(bytes.begin(), bytes.begin() + long(cut));
    QVMemoryStream s(part.data(), long(part.size()));
    EXPECT_FALSE(model->ReadModelFromStream(s, true)) << cut;
    EXPECT_EQ(model->GetNumberOfUnits(), 2u);
  }
}

TEST_F(SystemModelTest, AStreamOfTwoUnitsReadsBackInItsStoredOrder) {
  modeltest::FactoryLookup lookup;
  Arrive("TRV-8:1,TRV-8:2");
  const UInt32 first = model->GetUnit(0)->QueryUniqueID(), second = model->GetUnit(1)->QueryUniqueID();
  QVMemoryStream written(4096);
  ASSERT_TRUE(model->WriteModelToStream(written, false, true));
  std::vector<UInt8> bytes = Written(written);

  // The scan names both, in order, and leaves the position.
  QVMemoryStream s(bytes.data(), long(bytes.size()));
  long count = 0;
  std::unique_ptr<UInt32[]> ids(model->ScanStreamForUnits(s, count));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], first);
  EXPECT_EQ(ids[1], second);
  EXPECT_EQ(s.GetPosition(), 0);

  // Read back over another order: the stored order returns.
  model->MoveUnit(1, 0, false);
  ASSERT_EQ(model->GetUnit(0)->QueryUniqueID(), second);
  ASSERT_TRUE(model->ReadModelFromStream(s, false));
  ASSERT_EQ(model->GetNumberOfUnits(), 2u);
  EXPECT_EQ(model->GetUnit(0)->QueryUniqueID(), first);
  EXPECT_TRUE(model->GetUnit(1)->QueryIsOnline());

  // The snapshot the push left in a box applies with its stamp.
  model->SetSystemModelDirty();
  Wait(1.5);
  UInt32 length = 0;
  UInt64 stamp = 0;
  ASSERT_EQ(VXOGetBoxStateInfo(1, &length, &stamp), 0);
  ASSERT_TRUE(model->ReadStateFromBox(model->GetUnit(1), long(length)));
  ASSERT_TRUE(model->ApplyLastReadBoxState(stamp));
  EXPECT_EQ(model->QuerySystemStateTimestamp(), stamp);
  EXPECT_EQ(model->GetNumberOfUnits(), 2u);
}

// Where unit n's record starts in a stream of the model.
long RecordOffset(VXOSystemModel* model, UInt32 n) {
  long at = 12;
  for (UInt32 i = 0; i < n; ++i) {
    QVMemoryStream one(1024);
    EXPECT_TRUE(model->GetUnit(i)->WriteDataToStream(one));
    at += one.GetStreamLength();
  }
  return at;
}

void PutBE(std::vector<UInt8>& bytes, long at, UInt32 v) {
  for (int k = 0; k < 4; ++k) bytes[size_t(at + k)] = UInt8(v >> (24 - 8 * k));
}

TEST_F(SystemModelTest, AStreamNamingAnUnattachedBoxAddsItOfflineAndKeepsTheLayout) {
  modeltest::FactoryLookup lookup;
  Arrive("TRV-8:1,TRV-8:2");
  VXOStateWindowServices* windows = VXOQueryStateWindowServices();
  windows->SetBounds(VXOStateWindow::kMixer, KDXRect(10, 20, 700, 500));
  windows->SetVisible(VXOStateWindow::kMixer, true);
  windows->ActivatePane(3);
  windows->SetBounds(VXOStateWindow::kMonitorController, KDXRect(100, 110, 400, 300));
  QVMemoryStream written(4096);
  ASSERT_TRUE(model->WriteModelToStream(written, true, false));  // as the state file has it
  std::vector<UInt8> bytes = Written(written);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("<QVAR"), std::string::npos);
  EXPECT_EQ(text.find("\"bc\""), std::string::npos);
  const UInt32 stored = (model->GetUnit(1)->QueryUniqueID() & 0xFF000000) | 0x77;
  PutBE(bytes, RecordOffset(model, 1) + 12, stored);

  windows->SetBounds(VXOStateWindow::kMixer, KDXRect(1, 1, 2, 2));
  windows->SetVisible(VXOStateWindow::kMixer, false);
  windows->ActivatePane(0);
  windows->SetBounds(VXOStateWindow::kMonitorController, KDXRect(0, 0, 50, 80));
  const size_t heard = clients->calls.size();
  QVMemoryStream s(bytes.data(), long(bytes.size()));
  ASSERT_TRUE(model->ReadModelFromStream(s, true));
  ASSERT_EQ(model->GetNumberOfUnits(), 3u);
  KDXVXOBackingData* offline = model->GetUnit(1);
  EXPECT_EQ(offline->QueryUniqueID(), stored);
  EXPECT_FALSE(offline->QueryIsOnline());
  EXPECT_EQ(offline->QueryCurrentBoxID(), -1);
  EXPECT_EQ(offline->QueryBoxType(), 8);
  EXPECT_EQ(offline->QueryNumberOfProcessingHosts(), 1);
  EXPECT_EQ(offline->QueryNumberOfInputPaths(), 36);
  EXPECT_EQ(offline->QuerySampleRate(), 44100.0);
  EXPECT_EQ(clients->calls.size(), heard);  // no client hears of it
  EXPECT_EQ(model->GetUnit(2)->QueryUniqueID(), machine.boxes[1]->UniqueID());  // behind the stored ones

  // The layout: the mixer window as stored, the monitor controller at the
  // stored corner and width with its own height.
  const KDXRect mixer = windows->QueryBounds(VXOStateWindow::kMixer);
  EXPECT_EQ(std::vector<SInt32>({mixer.top, mixer.left, mixer.right, mixer.bottom}),
            std::vector<SInt32>({10, 20, 700, 500}));
  EXPECT_TRUE(windows->QueryVisible(VXOStateWindow::kMixer));
  EXPECT_EQ(windows->QueryActivePane(), 3);
  const KDXRect monitor = windows->QueryBounds(VXOStateWindow::kMonitorController);
  EXPECT_EQ(std::vector<SInt32>({monitor.top, monitor.left, monitor.right, monitor.bottom}),
            std::vector<SInt32>({100, 110, 400, 180}));
  EXPECT_FALSE(model->QuerySystemModelDirty());
}

TEST_F(SystemModelTest, AStreamThatFailsInItsArchiveChangesNothing) {
  modeltest::FactoryLookup lookup;
  // Two small boxes: every cut below reads both records again, and the
  // archive of their mixer is a quarter of the largest boxes'.
  Arrive("TRV2:1,TRV2:2");
  QVMemoryStream written(4096);
  ASSERT_TRUE(model->WriteModelToStream(written, false, true));
  const std::vector<UInt8> good = Written(written);
  const long archiveAt = RecordOffset(model, 2);
  const UInt32 second = model->GetUnit(1)->QueryUniqueID();
  ASSERT_GT(good.size() - size_t(archiveAt), 10000u);  // a mixer with its strips and busses

  model->MoveUnit(1, 0, false);
  VXOAbstractMixer* mixer = model->QueryMixerModel();
  model->SetSystemModelDirty();
  // Bytes flipped in the archive header, and every cut of the archive, each
  // in a buffer of its own length so that a read past the end is caught.
  auto expectRefused = [&](std::vector<UInt8> bytes, const std::string& what) {
    QVMemoryStream s(bytes.data(), long(bytes.size()));
    EXPECT_FALSE(model->ReadModelFromStream(s, false)) << what;
    EXPECT_EQ(s.GetPosition(), 0) << what;
  };
  std::vector<UInt8> flipped = good;
  flipped[size_t(archiveAt) + 2] ^= 0xFF;
  expectRefused(flipped, "flipped");
  for (size_t cut = size_t(archiveAt); cut < good.size(); cut += 7)
    expectRefused(std::vector<UInt8>(good.begin(), good.begin() + long(cut)), "cut at " + std::to_string(cut));
  EXPECT_EQ(model->GetNumberOfUnits(), 2u);
  EXPECT_EQ(model->GetUnit(0)->QueryUniqueID(), second);  // the order as it was
  EXPECT_EQ(model->QueryMixerModel(), mixer);
  EXPECT_TRUE(model->QuerySystemModelDirty());
  EXPECT_FALSE(model->QuerySuppressStatePush());
}

TEST_F(SystemModelTest, TheDSPLayoutGroupReadsBackAndAMissingVersionIsSkipped) {
  // Without units every host can be made again, so the group is written.
  modeltest::FactoryLookup lookup;
  QVMemoryStream written(4096);
  ASSERT_TRUE(model->WriteModelToStream(written, false, true));
  std::vector<UInt8> bytes = Written(written);
  QVMemoryStream s(bytes.data(), long(bytes.size()));
  {
    QVMemoryStream probe(bytes.data(), long(bytes.size()));
    probe.SetPosition(12);
    QVArchiver a(false, &probe, true, nullptr);
    long version = 0;
    a.Archive("mArchiveVersion", version);
    EXPECT_EQ(version, 3);
  }
  VXOSystemDocument document(nullptr, nullptr);
  model->SetSystemDocument(&document);
  EXPECT_TRUE(model->ReadModelFromStream(s, false));
  // Saved under no name: the windows keep their titles.
  EXPECT_EQ(std::string(document.QueryWindowTitle()).find("Loaded from box"), std::string::npos);
  model->SetSystemDocument(nullptr);

  // A section with DSP layout but no "mArchiveVersion" reads from the mixer on.
  QVMemoryStream bare(1024);
  for (UInt32 w : {UInt32('mcns'), UInt32(1), UInt32(0)}) bare.WriteAtomBig(w);
  {
    QVArchiver::Attributes attributes;
    SetArchiverDictionaryIncludesDSPLayoutData(attributes);
    QVArchiver a(true, &bare, false, &attributes);
    VXOAbstractMixer mixer;
    VXOAbstractMixer* p = &mixer;
    a.ArchiveObject("mMixerModel", p, true);
    long zero = 0;
    int hidden = 0;
    KDXRect bounds(10, 10, 100, 100);
    a.Archive("visibilityVersion", zero);
    for (const char* w : {"mpw", "cw", "mc", "mmc"}) {
      a.Archive((std::string(w) + "Vis").c_str(), hidden);
      a.Archive((std::string(w) + "Bnds").c_str(), bounds);
      if (std::string(w) == "cw") a.Archive("cwTab", zero);
    }
    a.Archive("swAvail", hidden);
  }
  std::vector<UInt8> without = Written(bare);
  VXOAbstractMixer* before = model->QueryMixerModel();
  QVMemoryStream t(without.data(), long(without.size()));
  EXPECT_TRUE(model->ReadModelFromStream(t, false));
  EXPECT_NE(model->QueryMixerModel(), before);
}

TEST_F(SystemModelTest, ContentOfALaterVersionIsReadAsFarAsKnownAndTheUserTold) {
  modeltest::FactoryLookup lookup;
  QVMemoryStream written(1024);
  ASSERT_TRUE(model->WriteModelToStream(written, false, false));
  std::vector<UInt8> bytes = Written(written);
  const std::string plain(bytes.begin(), bytes.end());
  // A later version's field after the (empty) mixer's own; or a later
  // version in the stream's header.
  std::string field = plain;
  const size_t mixer = field.find("k='mNumChannelStrips'", field.find("c='VXOAbstractMixer'"));
  ASSERT_NE(mixer, std::string::npos);
  field.insert(field.find('\n', mixer) + 1, "\t\t<f k='laterField' s='4'>1</f>\n");
  std::string header = plain;
  header[7] = 2;
  for (const std::string& text : {field, header}) {
    SCOPED_TRACE(&text == &field ? "field" : "header");
    // The dialog as it is up: its message, its buttons; then OK is pressed.
    static std::string asked, button;
    static bool cancelShown, seen;
    asked.clear();
    button.clear();
    cancelShown = true;
    seen = false;
    vxo::carbon::SetModalEventProc([](EventRecord&) {
      WindowRef w = FrontWindow();
      if (seen || w == nullptr) return;
      ControlRef message = nullptr, ok = nullptr, cancel = nullptr;
      const ControlID m{'MESG', 0}, o{'OK  ', 0}, c{'CANC', 0};
      if (GetControlByID(w, &m, &message) != noErr || GetControlByID(w, &o, &ok) != noErr ||
          GetControlByID(w, &c, &cancel) != noErr)
        return;
      seen = true;
      CFStringRef text = nullptr;
      GetControlData(message, 0, kControlStaticTextCFStringTag, sizeof text, &text, nullptr);
      asked = vxo::cf::UTF8Of(text);
      if (text) CFRelease(text);
      Str255 title;
      GetControlTitle(ok, title);
      button.assign(reinterpret_cast<const char*>(title + 1), title[0]);
      cancelShown = IsControlVisible(cancel);
      vxo::carbon::PressButton(ok);
    });
    PostEvent(diskEvt, 0);  // an event the modal loop hands on while the dialog is up
    QVMemoryStream s(const_cast<char*>(text.data()), long(text.size()));
    EXPECT_TRUE(model->ReadModelFromStream(s, true));
    vxo::carbon::SetModalEventProc(nullptr);
    ASSERT_TRUE(seen);
    EXPECT_EQ(asked.rfind("The file you opened was written by a later version of VXO Console", 0), 0u) << asked;
    EXPECT_NE(asked.find("Please use the 'Save As\xE2\x80\xA6' command"), std::string::npos);
    EXPECT_EQ(button, "Ok");
    EXPECT_FALSE(cancelShown);
  }
  // No version of ours at all: refused, nothing read.
  for (UInt32 version : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    std::string text = plain;
    for (int k = 0; k < 4; ++k) text[4 + k] = char(version >> (24 - 8 * k));
    QVMemoryStream s(text.data(), long(text.size()));
    EXPECT_FALSE(model->ReadModelFromStream(s, true)) << version;
  }
}

TEST_F(SystemModelTest, TheDSPLayoutGroupNamesEveryUnitAndAnUnknownIDIsRefused) {
  // A unit without hosts: the group is written, with its ID twice.
  modeltest::FactoryLookup lookup;
  const UInt32 uid = 0x08000055;
  model->RememberOfflineBox(OfflineUnit(uid));
  QVMemoryStream written(4096);
  ASSERT_TRUE(model->WriteModelToStream(written, false, true));
  std::vector<UInt8> good = Written(written);
  {
    QVMemoryStream s(good.data(), long(good.size()));
    EXPECT_TRUE(model->ReadModelFromStream(s, false));
    EXPECT_EQ(model->GetNumberOfUnits(), 1u);
  }
  const long archiveAt = RecordOffset(model, 1);
  std::vector<UInt8> unknown = good;
  int patched = 0;
  for (size_t at = size_t(archiveAt); at + 4 <= unknown.size(); ++at)
    if (vxo::LoadBE32(&unknown[at]) == uid) {
      PutBE(unknown, long(at), 0x08000066);
      ++patched;
    }
  EXPECT_EQ(patched, 2);  // "uid[0]" before the unit's reference and before its hosts
  QVMemoryStream s(unknown.data(), long(unknown.size()));
  EXPECT_FALSE(model->ReadModelFromStream(s, false));
  EXPECT_EQ(model->GetNumberOfUnits(), 1u);
  EXPECT_EQ(model->FindUnit(0x08000066), nullptr);
}

}  // namespace modeltest

// A state read and written again: the first round settles what a fresh box
// holds before any state was read (its front-panel settings, not valid yet,
// read as the defaults; after the text form, the hosts' compiled routines);
// from then on every round is byte for byte the same, in both forms.
TEST_F(SystemModelTest, AStateReadAndWrittenAgainIsTheSameOnceSettled) {
  modeltest::FactoryLookup lookup;
  Arrive("TRV-8:1,TRV-8:2:card=1");
  auto write = [&](bool layout) {
    QVMemoryStream w(4096);
    EXPECT_TRUE(model->WriteModelToStream(w, false, layout));
    return modeltest::Written(w);
  };
  auto read = [&](std::vector<UInt8> bytes) {
    QVMemoryStream s(bytes.data(), long(bytes.size()));
    EXPECT_TRUE(model->ReadModelFromStream(s, true));
  };
  for (bool layout : {true, false}) {
    SCOPED_TRACE(layout ? "binary, with the hosts" : "text");
    const std::vector<UInt8> first = write(layout);
    read(first);
    const std::vector<UInt8> second = write(layout);
    read(second);
    const std::vector<UInt8> third = write(layout);
    EXPECT_EQ(second, third);
    read(third);
    EXPECT_EQ(write(!layout), write(!layout));  // the other form is settled too
  }
  for (UInt32 u = 0; u < model->GetNumberOfUnits(); ++u)
    EXPECT_TRUE(model->GetUnit(u)->QueryState().frontPanel.valid) << u;
}

// Hosts taken from a stored state (the binary form carries them) and from
// the box's own snapshot: their graphs are not left locked, and an edit
// compiles and reaches the box as a new run routine.
TEST_F(SystemModelTest, AGraphEditedAfterAStateIsLoadedReachesTheBox) {
  modeltest::FactoryLookup lookup;
  Arrive("TRV-8:1:card=1");
  auto edit = [&](const char* when) {
    SCOPED_TRACE(when);
    KDXVXOBackingData* unit = model->GetUnit(0);
    for (SInt32 n = 0; n < unit->QueryNumberOfProcessingHosts(); ++n) {
      auto* host = static_cast<VXOPlugInBoxProcessingHost*>(unit->QueryNthProcessingHost(n));
      ASSERT_NE(host->QueryGraph(), nullptr);
      EXPECT_FALSE(host->QueryGraph()->QueryLocked()) << n;
      const int32_t before = host->QueryCurrentRunRoutine();
      host->QueryGraph()->Connect(1, 1);
      // Placed only once the box took it.
      EXPECT_NE(host->QueryCurrentRunRoutine(), before) << n;
      EXPECT_NE(host->QueryCurrentRunRoutine(), 0) << n;
    }
  };
  QVMemoryStream written(4096);
  ASSERT_TRUE(model->WriteModelToStream(written, false, true));
  std::vector<UInt8> bytes = modeltest::Written(written);
  QVMemoryStream s(bytes.data(), long(bytes.size()));
  ASSERT_TRUE(model->ReadModelFromStream(s, true));
  edit("a state stream");
  model->SaveStateToBoxes(nullptr);
  UInt32 length = 0;
  UInt64 stamp = 0;
  ASSERT_EQ(VXOGetBoxStateInfo(0, &length, &stamp), 0);
  ASSERT_TRUE(model->ReadStateFromBox(model->GetUnit(0), long(length)));
  ASSERT_TRUE(model->ApplyLastReadBoxState(stamp));
  edit("the box's snapshot");
}

// Channel references over the model the console runs: a reference on a
// unit names the unit's paths, answers its path type, its card host and
// graph sources, renames through it; an archived reference to a stored box
// reads onto the box it is mapped to.
TEST_F(SystemModelTest, ChannelReferencesReachTheModelsUnits) {
  modeltest::FactoryLookup lookup;
  Arrive("TRV-8:7:card=1");
  KDXVXOBackingData* unit = model->GetUnit(0);
  const UInt32 uid = unit->QueryUniqueID();
  VXOChannelRef pair(unit, 1, 0, 2);
  EXPECT_EQ(pair.mBoxUID, uid);
  EXPECT_EQ(pair.QueryBox(), unit);

  KDXString first(""), second(""), name("untouched");
  unit->QueryNthInputPathHardwareName(0, first);
  unit->QueryNthInputPathHardwareName(1, second);
  KDXString joined("");
  KDXString::SuffixAppend(joined, first, nullptr);
  joined += KDXString("/");
  KDXString::SuffixAppend(joined, second, nullptr);
  pair.QueryHardwareName(name);
  EXPECT_STREQ(name.GetStorage(), joined.GetStorage());
  EXPECT_NE(std::string(name.GetStorage()).find('/'), std::string::npos);
  pair.QueryContainerShortName(name);
  EXPECT_STREQ(name.GetStorage(), "7");
  char box[256] = {};
  unit->QueryBoxName(box);
  pair.QueryContainerName(name);
  EXPECT_STREQ(name.GetStorage(), box);
  EXPECT_EQ(pair.QueryPathType(), unit->QueryInputPathType(0));
  EXPECT_NE(pair.QueryPathType(), VXOChannelRef::kNoBoxPathType);
  ASSERT_NE(unit->QueryUbergraphHost(), nullptr);
  EXPECT_EQ(pair.QueryHost(), unit->QueryUbergraphHost());
  const VXOPlugInGraphBase::NodeSourceTuple source = pair.QueryGraphSource(1);
  EXPECT_EQ(source.node, kVXOPlugInNodeInputPseudoNode);
  EXPECT_EQ(source.chan, unit->QueryNthInputUbergraphSource(1));
  const VXOChannelRef out(unit, 0, 1, 1);
  EXPECT_EQ(out.QueryPathType(), unit->QueryOutputPathType(1));

  pair.SetUserName(KDXString("Vox"));
  unit->QueryNthInputPathUserName(0, name);
  EXPECT_STREQ(name.GetStorage(), "Vox");

  // A reference to a stored box, archived, read once the model maps that
  // box onto the connected one.
  const UInt32 stored = 0x08000099;
  VXOChannelRef old(pair);
  old.mBoxUID = stored;
  EXPECT_EQ(old.QueryBox(), nullptr);
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary);
    QVMemoryStream s(0);
    {
      QVArchiver a(binary, &s, false, nullptr);
      VXOChannelRef* p = &old;
      a.ArchiveObject("r", p, true);
    }
    model->AddMappingForBox(stored, uid);
    s.SetPosition(0);
    QVArchiver a(false, &s, true, nullptr);
    VXOChannelRef* read = nullptr;
    a.ArchiveObject("r", read, true);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->mBoxUID, uid);
    EXPECT_EQ(read->QueryBox(), unit);
    EXPECT_EQ(*read, pair);
    delete read;
    model->RemoveMappingForBox(stored);
  }
}
