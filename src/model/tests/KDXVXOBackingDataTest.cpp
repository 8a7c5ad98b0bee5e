// The backing data of a box: setters in their order of effects with their
// messages, what reaches the emulated box (one IO-gains transfer at the
// unlock, the patchbay routes a TRV2 is sent, nothing routed or mixed on a
// box with a 7k card), undoable names, the offline path tables and the
// bounds on what the box reports.
#include <cmath>
#include <cstdarg>

#include "SystemModelFixture.h"
#include "boxaccess/VXOGains.h"
#include "framework/KDXString.h"
#include "control/VXOGlobalMidiClient.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/VXOFactoryTable.h"
#include "platform/coremidi/MIDIServices.h"
#include "sim/box/BoxControl.h"

namespace {

using modeltest::SystemModelTest;
using vxo::sim::Box;

// Records every message of a box's centre.
struct Observer : KDXVXOBackingDataNotifier {
  using KDXVXOBackingDataNotifier::KDXVXOBackingDataNotifier;
  struct Call {
    char kind;
    SInt32 index;
    double value;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  void InputPathChanged(SInt32 i, SInt32 p) override { calls.push_back({'p', i, double(p)}); }
  void PreampGainChanged(SInt32 i, Float64 g) override { calls.push_back({'g', i, g}); }
  void PhantomSwitchChanged(SInt32 i, SInt32 s) override { calls.push_back({'f', i, double(s)}); }
  void InputChannelNameChanged(SInt32 i) override { calls.push_back({'n', i, 0}); }
};

size_t FramesWithCode(const Box& box, uint32_t code) {
  size_t n = 0;
  for (const auto& f : box.Frames()) n += f.vendor && f.Code() == code;
  return n;
}

constexpr uint32_t kIOGainsCode = 13;

TEST_F(SystemModelTest, LinkedPreampGainIsOneTransferAndPhantomFollowsThePathType) {
  Arrive("TRV-8:1:fw=5.0.9");  // analog state as one FCP frame
  Box& box = *machine.boxes[0];
  KDXVXOBackingData* unit = model->GetUnit(0);
  Observer observer(unit);
  unit->SetInLink(1, true);
  unit->SetNthInputPath(2, 1);  // Line -10: scale 10^0.6
  observer.calls.clear();
  box.ClearFrames();
  const double g = 2.0;
  EXPECT_EQ(unit->SetNthPreampGain(2, g), 0);
  EXPECT_EQ(FramesWithCode(box, kIOGainsCode), 1u);
  const Float32 hardware = Float32(Float32(std::pow(10.0, 0.6)) * g);
  {
    VXODriverLock lock;
    VXODriverReference* r = VXOQueryNthVXOUnit(0);
    EXPECT_FLOAT_EQ(r->fAnalog.fPreampGain[2], hardware);
    EXPECT_FLOAT_EQ(r->fAnalog.fPreampGain[3], hardware);  // the partner's own type is not asked
  }
  EXPECT_EQ(observer.calls, (std::vector<Observer::Call>{{'g', 2, g}, {'g', 3, g}}));
  EXPECT_EQ(unit->GetNthPreampGain(3), g);

  // Phantom on the linked pair, then a type that forbids it switches it off.
  unit->SetNthInputPath(4, 3);  // Mic
  unit->SetNthPhantomSwitch(4, 1);
  observer.calls.clear();
  unit->SetNthInputPath(4, 0);  // Line +4: no phantom
  EXPECT_EQ(observer.calls, (std::vector<Observer::Call>{{'p', 4, 0}, {'f', 4, 0}}));
  EXPECT_EQ(unit->GetNthPhantomSwitch(4), 0);
  {
    VXODriverLock lock;
    EXPECT_EQ(VXOQueryNthVXOUnit(0)->fAnalog.fPhantom[4], 0u);
  }
  // Already off, still switched off (message 2 with 0).
  observer.calls.clear();
  unit->SetNthInputPath(4, 0);
  EXPECT_EQ(observer.calls.back(), (Observer::Call{'f', 4, 0}));

  // A channel without a valid type: -1, nothing stored, sent or posted.
  observer.calls.clear();
  box.ClearFrames();
  EXPECT_EQ(unit->SetNthPreampGain(8, 1.0), -1);
  EXPECT_EQ(unit->SetNthPreampGain(-1, 1.0), -1);
  EXPECT_TRUE(observer.calls.empty());
  EXPECT_EQ(FramesWithCode(box, kIOGainsCode), 0u);
}

TEST_F(SystemModelTest, RenamingAnInputUndoesAndRedoes) {
  Arrive("TRV-8:1");
  KDXVXOBackingData* unit = model->GetUnit(0);
  Observer observer(unit);
  KDXUndoManager* undo = model->QueryUndoManager();
  KDXString name("");
  unit->SetNthInputPathUserName(3, KDXString("Snare"));
  EXPECT_STREQ(unit->QueryNthInputPathUserName(3, name).GetStorage(), "Snare");
  KDXString description;
  undo->QueryUndoDescription(description);
  EXPECT_STREQ(description.GetStorage(), "Change Input Path Name");
  undo->Undo();
  EXPECT_STREQ(unit->QueryNthInputPathUserName(3, name).GetStorage(), "Analog 4");
  EXPECT_EQ(observer.calls, (std::vector<Observer::Call>{{'n', 3, 0}, {'n', 3, 0}}));
  undo->Redo();
  EXPECT_STREQ(unit->QueryNthInputPathUserName(3, name).GetStorage(), "Snare");
  // Out of range: nothing.
  observer.calls.clear();
  unit->SetNthInputPathUserName(36, KDXString("x"));
  EXPECT_TRUE(observer.calls.empty());
  // Reset: every name back to the hardware name, one undo step.
  unit->ResetInputNames();
  EXPECT_STREQ(unit->QueryNthInputPathUserName(3, name).GetStorage(), "Analog 4");
  undo->Undo();
  EXPECT_STREQ(unit->QueryNthInputPathUserName(3, name).GetStorage(), "Snare");
}

TEST_F(SystemModelTest, PatchbayRoutesReachATRV2Converted) {
  Arrive("TRV2:5");
  KDXVXOBackingData* unit = model->GetUnit(0);
  ASSERT_EQ(unit->QueryBoxType(), 2);
  ASSERT_EQ(unit->QueryState().patchbayWidth, 14);
  const SInt32 stored[] = {5, 6, 9, 10, 15, 16};
  const UInt32 sent[] = {5, 16, 19, 22, 27, 34};
  for (int n = 0; n < 6; ++n) unit->QueryState().patchbay.routes[n] = stored[n];
  unit->AssertState(false);
  const auto router = machine.boxes[0]->Control().router;
  for (int n = 0; n < 6; ++n) {
    ASSERT_TRUE(router.count(UInt32(n))) << n;
    EXPECT_EQ(router.at(UInt32(n)), sent[n]) << n;
  }
  // The conversion of every family.
  struct Case {
    SInt32 type, route, source;
  } cases[] = {{0, 51, 51}, {0, 52, 68}, {4, 25, 25}, {4, 26, 34}, {4, 44, 68}, {8, 51, 51}, {8, 52, 68}, {6, 60, 60}};
  for (const Case& c : cases) EXPECT_EQ(KDXVXOBackingData::ConvertPatchbayRoute(c.type, c.route), c.source);
}

TEST_F(SystemModelTest, ABoxWithA7kCardGetsNoRoutesAndNoMixes) {
  Arrive("TRV-8:3:card=1,TRV-8:4");
  for (size_t i = 0; i < 2; ++i) machine.boxes[i]->ClearFrames();
  const auto before = machine.boxes[0]->Control();
  KDXVXOBackingData* card = model->FindUnit(machine.boxes[0]->UniqueID());
  KDXVXOBackingData* plain = model->FindUnit(machine.boxes[1]->UniqueID());
  ASSERT_EQ(card->QueryHas7kCard(), 1);
  card->QueryState().patchbay.routes[0] = 7;
  card->AssertState(false);
  const auto after = machine.boxes[0]->Control();
  EXPECT_EQ(after.router, before.router);
  EXPECT_EQ(after.crosspoints, before.crosspoints);
  // Without a card both reach the box.
  plain->QueryState().patchbay.routes[0] = 7;
  plain->AssertState(false);
  const auto sent = machine.boxes[1]->Control();
  EXPECT_EQ(sent.router.at(0), 7u);
  EXPECT_FALSE(sent.crosspoints.empty());
}

TEST_F(SystemModelTest, OfflinePathTablesAndTheirFallbacks) {
  KDXVXOBackingData unit(true);  // the stand-by object: a 4774
  ASSERT_EQ(unit.QueryNumberOfOutputGainChannels(), 10);
  ASSERT_EQ(unit.QueryNumberOfPreampChannels(), 8);
  for (SInt32 c = 0; c < 10; ++c) {
    std::vector<std::string> names;
    for (SInt32 p = 0; p < unit.QueryNthNumOutputPathIndicies(c); ++p)
      names.push_back(unit.QueryNthOutputPathTypeName(unit.QueryNthOutputPathTypeForIndex(c, p)));
    const std::vector<std::string> expected =
        c < 8 ? std::vector<std::string>{"Line +4", "Line -10"}
              : std::vector<std::string>{"Line +4", "Line -10", "Monitor", "Headphone"};
    EXPECT_EQ(names, expected) << c;
  }
  VXOKnobLimitsTuple limits = {};
  unit.QueryNthInputPathTypeKnobLimits(4, &limits);
  EXPECT_FLOAT_EQ(limits.factor3, 20.0f);  // "Mic/Pad": scale 20, pad
  EXPECT_EQ(limits.flag5, 1u);
  EXPECT_STREQ(unit.QueryNthInputPathTypeName(4), "Mic/Pad");

  // A TRV-8 offline: the third output type, the TRV-8 limits.
  unit.LoadPathTypeInfoForBoxType(12);  // treated as 8
  EXPECT_EQ(unit.QueryBoxType(), 8);
  EXPECT_EQ(unit.QueryNthNumOutputPathIndicies(0), 3);
  unit.QueryNthInputPathTypeKnobLimits(1, &limits);
  EXPECT_FLOAT_EQ(limits.factor3, Float32(std::pow(10.0, 0.6)));

  // A TRV2 has no path types: every query gives its fallback.
  unit.LoadPathTypeInfoForBoxType(2);
  EXPECT_EQ(unit.QueryNumberOfOutputGainChannels(), 0);
  EXPECT_EQ(unit.QueryNumberOfPreampChannels(), 0);
  EXPECT_EQ(unit.QueryNthNumInputPathIndicies(0), 0);
  EXPECT_EQ(unit.QueryNthOutputPathTypeForIndex(0, 0), -1);
  EXPECT_EQ(unit.QueryNthInputPathTypeName(0), nullptr);
  VXOKnobLimitsTuple untouched = {9, 9, 9, 9, 9, 9, 9};
  unit.QueryNthInputKnobLimits(0, &untouched);
  EXPECT_EQ(untouched.flag6, 9u);
  EXPECT_EQ(unit.SetNthPreampGain(0, 1.0), -1);
  EXPECT_EQ(unit.QueryInputPathType(0), 13);
  EXPECT_EQ(unit.QueryOutputPathType(-1), 13);
  EXPECT_EQ(KDXVXOBackingData::QueryNthSupportedSampleRate(6), 0.0);
  EXPECT_EQ(KDXVXOBackingData::QueryNthSupportedSampleRate(-1), 0.0);
  EXPECT_EQ(KDXVXOBackingData::QueryNthSupportedSampleRate(5), 192000.0);
}

TEST_F(SystemModelTest, WhatTheBoxReportsIsBoundedByTheTables) {
  KDXVXOBackingData unit(false);
  unit.SetMixerWidth(200);
  unit.SetMixerBusses(40);
  EXPECT_EQ(unit.QueryMixerWidth(), 54);
  EXPECT_EQ(unit.QueryMixerBusses(), 16);
  unit.SetMixerWidth(-3);
  EXPECT_EQ(unit.QueryMixerWidth(), 0);
  // Outputs 8 and 9 (the headphones) have path types but no control block:
  // choosing their path touches no block.
  unit.LoadPathTypeInfoForBoxType(8);
  unit.SetNthOutputPath(9, 3);
  unit.SetNthOutputPath(10, 3);
  for (int c = 0; c < kKDXControlBlocks; ++c) EXPECT_EQ(unit.QueryState().outputBlocks[c].path, 0);
  VXOKnobLimitsTuple limits = {};
  unit.QueryNthOutputKnobLimits(9, &limits);
  EXPECT_FLOAT_EQ(limits.factor3, Float32(std::pow(10.0, -1.1)));  // "Headphone"
}

TEST_F(SystemModelTest, TheArchiveCarriesTheHostsOnlyWithDSPLayout) {
  QVSetFactoryLookup(VXOMakeArchivedObject);
  KDXVXOBackingData unit(false);
  unit.AddProcessingHost(VXOPlugInProcessingHost_Factory(), false);
  for (bool layout : {false, true}) {
    SCOPED_TRACE(layout);
    QVMemoryStream stream(0);
    {
      QVArchiver::Attributes attributes;
      if (layout) SetArchiverDictionaryIncludesDSPLayoutData(attributes);
      QVArchiver writer(true, &stream, false, &attributes);
      KDXVXOBackingData* p = &unit;
      writer.ArchiveObject("unit", p, false);
    }
    stream.SetPosition(0);
    QVArchiver reader(true, &stream, true, nullptr);
    KDXVXOBackingData* copy = nullptr;
    reader.ArchiveObject("unit", copy, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->QueryNumberOfProcessingHosts(), layout ? 1 : 0);
    delete copy;
  }
  QVSetFactoryLookup(nullptr);
}

}  // namespace

namespace {

TEST_F(SystemModelTest, ABoxWithMIDIGetsItsEndpointsWhenItJoins) {
  VXOSetMIDIEndpointServices(VXOGlobalMidiClientEndpoints());
  Arrive("TRV-8:1:card=2,TRV-8:2");
  KDXVXOBackingData* midi = model->FindUnit(machine.boxes[0]->UniqueID());
  EXPECT_TRUE(midi->QueryHasMIDIEndpoints());
  EXPECT_FALSE(model->FindUnit(machine.boxes[1]->UniqueID())->QueryHasMIDIEndpoints());  // no MIDI on the box
  const uintptr_t endpoints = VXOFindBoxMIDIEndpoints("TRV-8/000001");
  ASSERT_NE(endpoints, 0u);
  // What a client sends to the destination reaches the box.
  alignas(MIDIPacketList) UInt8 bytes[sizeof(MIDIPacketList) + 16];
  auto* list = reinterpret_cast<MIDIPacketList*>(bytes);
  const UInt8 note[3] = {0x90, 60, 100};
  MIDIPacketListAdd(list, sizeof bytes, MIDIPacketListInit(list), 0, 3, note);
  VXOSendToBoxMIDIDestination(endpoints, list);
  std::vector<UInt8> out;
  for (const auto& b : machine.boxes[0]->MIDIOut()) out.push_back(b.byte);
  EXPECT_EQ(out, (std::vector<UInt8>{0x90, 60, 100}));
  // The box's input comes out of the source when the box is polled.
  machine.boxes[0]->FeedMIDI({0xB0, 7, 64});
  model->PollAllBoxData();
  EXPECT_EQ(VXOReadBoxMIDISource(endpoints), (std::vector<UInt8>{0xB0, 7, 64}));
}

}  // namespace

namespace {

void Post(KDXNotifier& notifier, int32_t id, ...) {
  va_list args;
  va_start(args, id);
  notifier.NotifyWithArgs(id, args);
  va_end(args);
}

// A handler that reaches its own notifier again: the same id and index is
// dropped, another index is delivered; infrared codes only for its box.
TEST(KDXVXOBackingDataNotifier, DropsANestedCallForTheSameIdAndIndex) {
  KDXVXOBackingData unit(false);
  unit.SetUniqueID(0x08000001);
  struct Reentrant : KDXVXOBackingDataNotifier {
    using KDXVXOBackingDataNotifier::KDXVXOBackingDataNotifier;
    std::vector<std::pair<SInt32, double>> gains;
    void PreampGainChanged(SInt32 i, Float64 g) override {
      gains.push_back({i, g});
      if (i == 2 && g == 1.0) {
        Post(*this, kKDXPreampGainChanged, 2, 5.0);
        Post(*this, kKDXPreampGainChanged, 3, 6.0);
      }
    }
  } notifier(&unit);
  Post(notifier, kKDXPreampGainChanged, 2, 1.0);
  EXPECT_EQ(notifier.gains, (std::vector<std::pair<SInt32, double>>{{2, 1.0}, {3, 6.0}}));
  Post(notifier, kKDXPreampGainChanged, 2, 5.0);  // none in progress now
  EXPECT_EQ(notifier.gains.back(), std::make_pair(SInt32(2), 5.0));
  Post(notifier, 9, 2, 1.0);  // not a control message
  EXPECT_EQ(notifier.gains.size(), 3u);

  struct Remote : KDXVXOIRCommandNotifier {
    using KDXVXOIRCommandNotifier::KDXVXOIRCommandNotifier;
    std::vector<UInt32> codes;
    void IRCommandRecieved(UInt32 code) override { codes.push_back(code); }
  } remote(&unit);
  unit.QueryNotificationCenter()->NotifyWithArgs(kKDXIRCommandReceived, 0x1234u, 0x08000001u);
  unit.QueryNotificationCenter()->NotifyWithArgs(kKDXIRCommandReceived, 0x5678u, 0x08000002u);
  EXPECT_EQ(remote.codes, (std::vector<UInt32>{0x1234}));
}

}  // namespace
