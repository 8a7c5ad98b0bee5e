// The backing data of a box: setters in their order of effects with their
// messages, what reaches the emulated box (one IO-gains transfer at the
// unlock, the patchbay routes a TRV2 is sent, nothing routed or mixed on a
// box with a 7k card), undoable names, the offline path tables and the
// bounds on what the box reports.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "MIDIPeer.h"
#include "SystemModelFixture.h"
#include "boxaccess/KDXHistoQuadCompressor.h"
#include "boxaccess/VXOFlashFileSystem.h"
#include "boxaccess/VXOGains.h"
#include "boxaccess/VXOSnapshot.h"
#include "framework/KDXIdleTask.h"
#include "framework/KDXString.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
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
  modeltest::MIDIPeer peer;
  Arrive("TRV-8:1:card=2,TRV-8:2");
  KDXVXOBackingData* midi = model->FindUnit(machine.boxes[0]->UniqueID());
  EXPECT_TRUE(midi->QueryHasMIDIEndpoints());
  EXPECT_FALSE(model->FindUnit(machine.boxes[1]->UniqueID())->QueryHasMIDIEndpoints());  // no MIDI on the box
  // A destination and a source under the box's name, on the console's client.
  const MIDIEndpointRef destination = modeltest::FindMIDIEndpoint(false, "TRV-8/000001");
  const MIDIEndpointRef source = modeltest::FindMIDIEndpoint(true, "TRV-8/000001");
  ASSERT_NE(destination, 0u);
  ASSERT_NE(source, 0u);
  EXPECT_EQ(modeltest::FindMIDIEndpoint(false, "TRV-8/000002"), 0u);
  midi->InitMIDI();  // a second call makes no second pair
  EXPECT_EQ(MIDIGetNumberOfDestinations(), 1u);
  EXPECT_EQ(MIDIGetNumberOfSources(), 1u);
  // Another unit of the same box (offline, so named so) has a pair of its
  // own, and both go with that unit.
  auto* other = new KDXVXOBackingData(false);
  other->SetUniqueID(midi->QueryUniqueID());
  other->SetCurrentBoxID(midi->QueryCurrentBoxID());
  other->InitMIDI();
  EXPECT_NE(modeltest::FindMIDIEndpoint(false, "OFFLINE TRV-8/000001"), 0u);
  EXPECT_NE(modeltest::FindMIDIEndpoint(true, "OFFLINE TRV-8/000001"), 0u);
  delete other;
  EXPECT_EQ(modeltest::FindMIDIEndpoint(false, "OFFLINE TRV-8/000001"), 0u);
  EXPECT_EQ(modeltest::FindMIDIEndpoint(true, "OFFLINE TRV-8/000001"), 0u);
  EXPECT_EQ(modeltest::FindMIDIEndpoint(false, "TRV-8/000001"), destination);
}

// Without the MIDI manager's client the box gets no endpoints.
TEST_F(SystemModelTest, NoMIDIManagerNoEndpoints) {
  VXOSetMIDIEndpointServices(modeltest::ConsoleMIDIEndpoints());
  Arrive("TRV-8:1:card=2");
  EXPECT_FALSE(model->GetUnit(0)->QueryHasMIDIEndpoints());
  EXPECT_EQ(MIDIGetNumberOfDestinations(), 0u);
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

namespace {

// The offline tables of types above 8: bits 2 and 3 of the type as given
// narrow input channels 1-4 and 5-8 to the first three path types.
TEST_F(SystemModelTest, OfflineTypesAboveEightNarrowTheInputsTheirBitsName) {
  struct Case {
    SInt32 type;
    SInt32 firstFour, lastFour;
  } cases[] = {{8, 5, 5}, {9, 5, 3}, {12, 3, 3}, {4 + 8, 3, 3}, {13, 3, 3}, {20, 3, 5}, {24, 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    KDXVXOBackingData unit(false);
    unit.LoadPathTypeInfoForBoxType(c.type);
    EXPECT_EQ(unit.QueryBoxType(), 8);
    ASSERT_EQ(unit.QueryNumberOfPreampChannels(), 8);
    for (SInt32 ch = 0; ch < 8; ++ch) {
      const SInt32 n = ch < 4 ? c.firstFour : c.lastFour;
      ASSERT_EQ(unit.QueryNthNumInputPathIndicies(ch), n) << ch;
      for (SInt32 p = 0; p < n; ++p) EXPECT_EQ(unit.QueryNthInputPathTypeForIndex(ch, p), p);
    }
    EXPECT_EQ(unit.QueryNthNumOutputPathIndicies(0), 3);  // the outputs are the TRV-8's
    EXPECT_STREQ(unit.QueryNthInputPathTypeName(4), "Mic S/R");
  }
}

// What a mix reaches the box library with: a mono mix sends each input's
// solo, mute and gain (a disabled input muted and not soloed, a linked one
// twice), a stereo mix the pair's crosspoints on bus m / 2 (a linked input
// at pan -1.0), an odd linked mix nothing.
TEST_F(SystemModelTest, MixBusStatesReachTheMixerMonoStereoOrNotAtAll) {
  Arrive("TRV-8:1");
  KDXVXOBackingData* unit = model->GetUnit(0);
  auto& st = unit->QueryState();
  ASSERT_GE(st.mixBusTuples.size(), 4u);
  ASSERT_GE(st.inputTuples.size(), 4u);
  ASSERT_GE(unit->QueryMixerWidth(), 4);
  ASSERT_GE(st.mixBitmaps.size(), 4u);
  const VXODriverReference* record = VXOQueryNthVXOUnit(0);
  const VXOMixerSnapshot& mirror = record->fSnapshot.mixer;
  auto h = [&](int i) { return UInt32(st.inputTuples[size_t(i)]->fNumber); };
  auto wide = [](UInt32 bus, UInt32 ch) { return bus * kVXOWideMixerChannels + ch; };
  auto entry = [](UInt32 bus, UInt32 ch) { return bus * kVXOMixerChannels + ch; };
  for (int i = 0; i < 4; ++i) st.inputTuples[size_t(i)]->fLink = 0;
  st.inputTuples[2]->fLink = 1;  // inputs 2 and 3 a pair
  ASSERT_EQ(h(3), h(2) + 1);

  // Mono mix 0: input 0 on, input 1 disabled (its own solo and mute are not
  // sent), the pair on.
  st.mixBusTuples[0]->fLink = 0;
  st.mixBitmaps[0]->SetBitState(0, 1);
  st.mixBitmaps[0]->SetBitState(1, 0);
  st.mixBitmaps[0]->SetBitState(2, 1);
  for (int i = 0; i < 4; ++i) {
    st.mixMute[0][i] = 0;
    st.mixSolo[0][i] = 0;
  }
  st.mixSolo[0][1] = 1;
  st.mixGain[0][0] = 0.5;
  st.mixGain[0][1] = 0.75;
  st.mixGain[0][2] = 0.25;
  st.mixGain[0][3] = 0.125;  // skipped: the pair's first input sets both
  st.mixMasterGain[0] = 0.9;
  st.mixBusMute[0] = 1;
  unit->AssertMixBusState(0);
  EXPECT_EQ(mirror.fCrossPointMutes[entry(0, h(0))], 0u);
  EXPECT_EQ(mirror.fCrossPointMutes[entry(0, h(1))], 1u);
  EXPECT_EQ(mirror.fCrossPointSolos[entry(0, h(1))], 0u);
  EXPECT_DOUBLE_EQ(mirror.fWideGains[wide(0, h(0))], 0.5);
  EXPECT_DOUBLE_EQ(mirror.fWideGains[wide(0, h(1))], 0.75);
  EXPECT_DOUBLE_EQ(mirror.fWideGains[wide(0, h(2))], 0.25);
  EXPECT_DOUBLE_EQ(mirror.fWideGains[wide(0, h(3))], 0.25);
  EXPECT_DOUBLE_EQ(mirror.fBusMasterGains[0], 0.9);
  EXPECT_EQ(mirror.fBusMasterMutes[0], 1u);
  // At the box: the disabled input silent, the others at their gains.
  const auto& crosspoints = machine.boxes[0]->Control().crosspoints;
  EXPECT_EQ(crosspoints.at(VXOWideCrossPointAddress(record, 0, h(1))), 0u);
  EXPECT_EQ(crosspoints.at(VXOWideCrossPointAddress(record, 0, h(0))), VXOWideCrossPointValue(0.5));

  // Stereo mix 2 (bus 1): input 0 panned, the pair straight at -1.0.
  st.mixBusTuples[2]->fLink = 1;
  st.mixBusTuples[3]->fLink = 1;
  for (int i = 0; i < 4; ++i) {
    st.mixBitmaps[2]->SetBitState(UInt32(i), 1);
    st.mixMute[2][i] = 0;
    st.mixSolo[2][i] = 0;
  }
  st.mixGain[2][0] = 1.0;
  st.mixPan[2][0] = 0.2;
  st.mixGain[2][2] = 0.5;
  st.mixPan[2][2] = 0.7;  // not used: a linked input goes straight
  st.mixMasterGain[2] = 0.8;
  st.mixBusMute[2] = 0;
  unit->AssertMixBusState(2);
  EXPECT_DOUBLE_EQ(mirror.fWidePans[wide(1, h(0))], 0.2);
  EXPECT_NEAR(mirror.fWideGains[wide(2, h(0))], std::cos(0.2 * M_PI / 2), 1e-12);
  EXPECT_NEAR(mirror.fWideGains[wide(3, h(0))], std::sin(0.2 * M_PI / 2), 1e-12);
  EXPECT_DOUBLE_EQ(mirror.fWidePans[wide(1, h(2))], -1.0);
  EXPECT_DOUBLE_EQ(mirror.fWideGains[wide(2, h(2))], 0.5);
  EXPECT_DOUBLE_EQ(mirror.fWideGains[wide(2, h(3))], 0.0);
  EXPECT_DOUBLE_EQ(mirror.fWideGains[wide(3, h(2))], 0.0);
  EXPECT_DOUBLE_EQ(mirror.fWideGains[wide(3, h(3))], 0.5);
  for (UInt32 bus : {2u, 3u})
    for (int i : {0, 2, 3}) EXPECT_EQ(mirror.fCrossPointMutes[entry(bus, h(i))], 0u) << bus << " " << i;
  EXPECT_DOUBLE_EQ(mirror.fBusMasterGains[2], 0.8);
  EXPECT_DOUBLE_EQ(mirror.fBusMasterGains[3], 0.8);

  // The odd half of the stereo mix sends nothing.
  st.mixMasterGain[3] = 0.1;
  st.mixGain[3][0] = 0.01;
  const VXOMixerSnapshot before = mirror;
  machine.boxes[0]->ClearFrames();
  unit->AssertMixBusState(3);
  EXPECT_EQ(std::memcmp(&before, &mirror, sizeof before), 0);
  EXPECT_TRUE(machine.boxes[0]->Frames().empty());
}

// Identify: meters off, 120 frames of the meter animation, meters on again.
TEST_F(SystemModelTest, IdentifyingABoxAnimatesItsMetersAndGivesThemBack) {
  Arrive("TRV-8:1");
  Box& box = *machine.boxes[0];
  const UInt32 meters = VXOQueryNthVXOUnit(0)->fMeterAddress;
  ASSERT_NE(meters, 0u);
  model->GetUnit(0)->IdentifyBox();
  EXPECT_EQ(box.Control().meterEnable, 0u);
  constexpr UInt32 kFull = 0x80000000u;  // 1.0 as the meter block holds it
  for (int frame = 0; frame < 120; ++frame) {
    gIdler.RunTasks();
    if (frame == 0 || frame == 15) {
      SCOPED_TRACE(frame);
      // Frame 0: a = 0; frame 15: a = sin^2(pi / 2) = 1. Every group of four
      // holds a, 0, 1 - a, 0.
      const UInt32 a = frame == 0 ? 0 : kFull, b = frame == 0 ? kFull : 0;
      for (UInt32 g = 0; g < 19; ++g) {
        EXPECT_EQ(box.Quad(meters + 4 * g), a) << g;
        EXPECT_EQ(box.Quad(meters + 4 * g + 1), 0u) << g;
        EXPECT_EQ(box.Quad(meters + 4 * g + 2), b) << g;
        EXPECT_EQ(box.Quad(meters + 4 * g + 3), 0u) << g;
      }
    }
    EXPECT_EQ(box.Control().meterEnable, frame < 119 ? 0u : 1u) << frame;
  }
  // The animator is gone: nothing more is written.
  box.SetQuad(meters, 7);
  gIdler.RunTasks();
  EXPECT_EQ(box.Quad(meters), 7u);
}

// A slot's start-up state: what AssertState and the state save send is
// recorded (clock source first), compressed into flash file slot, then
// sent for real.
TEST_F(SystemModelTest, ASlotsStartUpStateIsRecordedIntoItsFileThenSent) {
  Arrive("TRV-8:1");
  Box& box = *machine.boxes[0];
  KDXVXOBackingData* unit = model->GetUnit(0);
  unit->QueryState().patchbay.routes[0] = 7;
  box.ClearFrames();
  unit->SavePersistentStateToHardware(3);
  UInt32 count = 0;
  UInt32* data = nullptr;
  ASSERT_EQ(VXOReadPersistentFile(connection, 0, 3, &count, &data), noErr);
  std::vector<UInt32> image(data, data + count);
  std::free(data);
  ASSERT_GT(image.size(), 2u);
  image.resize(image.size() - 2);  // the file's checksum trailer
  std::vector<UInt8> bytes(image.size() * 4);
  for (size_t i = 0; i < image.size(); ++i)
    for (int k = 0; k < 4; ++k) bytes[4 * i + size_t(k)] = UInt8(image[i] >> (8 * k));
  std::vector<UInt32> logged(1 << 20);
  size_t n = 0;
  ASSERT_EQ(KDXHistoQuadExpand(bytes.data(), bytes.size(), logged.data(), logged.size(), &n), noErr);
  logged.resize(n);
  // The FCP frames in the log, by their codes.
  std::vector<UInt32> codes;
  for (size_t i = 0; i + 1 < logged.size(); ++i)
    if (logged[i] == 0xE00AC4A2u) codes.push_back(logged[i + 1]);
  const auto clock = std::find(codes.begin(), codes.end(), 19u);  // the clock source, set directly
  const auto route = std::find(codes.begin(), codes.end(), 18u);  // a patchbay route of AssertState
  ASSERT_NE(route, codes.end());
  EXPECT_LT(clock, route);
  EXPECT_NE(std::find(logged.begin(), logged.end(), UInt32('snap')), logged.end());  // the state save
  // Sent for real afterwards.
  EXPECT_EQ(box.Control().router.at(0), 7u);
  EXPECT_GT(FramesWithCode(box, 18), 0u);
  EXPECT_EQ(box.Quad(0xD024), UInt32('snap'));
}

// A host read from an archive takes the place of the host that has its
// description, wherever the archive put it; the card host's role passes on.
TEST_F(SystemModelTest, AReplacingHostTakesThePlaceOfTheHostWithItsDescription) {
  Arrive("TRV-8:1:card=1");
  // As the state reader does: the mixer's strips leave the hosts' graphs
  // before hosts are replaced.
  model->ClearMixerConfig();
  KDXVXOBackingData* unit = model->GetUnit(0);
  ASSERT_EQ(unit->QueryNumberOfProcessingHosts(), 2);
  VXOPlugInProcessingHost* card = unit->QueryUbergraphHost();
  ASSERT_EQ(card, unit->QueryNthProcessingHost(1));
  const std::string cardName = card->QueryDescription();
  const std::string dspName = unit->QueryNthProcessingHost(0)->QueryDescription();
  ASSERT_NE(cardName, dspName);
  const UInt32 uid = unit->QueryUniqueID();
  auto* replacement = new VXOPlugIn36xProcessingHost(model->QueryPlugInEnvironment(), uid, 0);
  ASSERT_EQ(replacement->QueryDescription(), cardName);
  unit->ReplaceNthProcessingHost(0, replacement);  // position 0 asked, position 1 described
  ASSERT_EQ(unit->QueryNumberOfProcessingHosts(), 2);
  EXPECT_EQ(unit->QueryNthProcessingHost(1), replacement);
  EXPECT_EQ(unit->QueryUbergraphHost(), replacement);
  EXPECT_EQ(unit->QueryNthProcessingHost(0)->QueryDescription(), dspName);
  // A description no host has: the position asked, the list grown to it.
  auto* extra = new VXOPlugIn065ProcessingHost(model->QueryPlugInEnvironment(), uid, 5);
  unit->ReplaceNthProcessingHost(3, extra);
  ASSERT_EQ(unit->QueryNumberOfProcessingHosts(), 4);
  EXPECT_EQ(unit->QueryNthProcessingHost(2), nullptr);
  EXPECT_EQ(unit->QueryNthProcessingHost(3), extra);
  EXPECT_EQ(unit->QueryUbergraphHost(), replacement);
}

}  // namespace
