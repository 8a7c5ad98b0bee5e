// Hardware strips on an emulated TRV-8 (no card needed): a new strip starts where the box's
// first hardware mix and its input settings stand; input path, pad, preset
// preamp gain and phantom power reach the box (the library's analog state,
// the IO-gains words and audio flags the box took), for a linked pair's
// partner too; a box-model preamp change refreshes the strip quietly; a bus
// channel strip reads back from an archive as a hardware strip. Virtual
// clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "StripCardFixture.h"
#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOGains.h"
#include "framework/KDXUndoManager.h"
#include "framework/QVArchiver.h"
#include "model/VXOHWChannelStrip.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSlotManager.h"

namespace striptest {
namespace {

// The box sends its analog state as one IO-gains frame from this firmware on.
class HWChannelStripTest : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    SystemModelTest::SetUp();
    if (VXOQueryChannelRefModel() == nullptr) {
      VXOSetChannelRefModel(&refs);
      ownRefs = true;
    }
    Arrive("TRV-8:1:fw=5.0.9");
    unit = model->GetUnit(0);
    ASSERT_NE(unit, nullptr);
    box = machine.boxes[0].get();
    mixer = model->QueryMixerModel();
  }
  void TearDown() override {
    model->ClearMixerConfig();
    if (ownRefs) VXOSetChannelRefModel(nullptr);
    SystemModelTest::TearDown();
  }

  UnitRefs refs;
  bool ownRefs = false;
  KDXVXOBackingData* unit = nullptr;
  vxo::sim::Box* box = nullptr;
  VXOAbstractMixer* mixer = nullptr;

  VXOKnobLimitsTuple Limits(SInt32 type) {
    VXOKnobLimitsTuple l{};
    unit->QueryNthInputPathTypeKnobLimits(type, &l);
    return l;
  }
  // The box took the IO-gains words the library's analog state gives.
  void ExpectBoxHoldsLibraryState() {
    UInt32 words[8];
    {
      VXODriverLock lock;
      VXODriverReference* r = VXOQueryNthVXOUnit(UInt32(unit->QueryCurrentBoxID()));
      ASSERT_NE(r, nullptr);
      VXOTRV8AnalogWords(r, words);
    }
    const std::vector<uint32_t> took = box->Control().ioGains;
    ASSERT_GE(took.size(), 8u);
    for (int i = 0; i < 8; i++) EXPECT_EQ(took[size_t(i)], words[i]) << i;
  }
  VXOAnalogControls Analog() {
    VXODriverLock lock;
    return VXOQueryNthVXOUnit(UInt32(unit->QueryCurrentBoxID()))->fAnalog;
  }
  // The phantom bit of input i in the box's IO-gains words.
  bool BoxPhantom(int i) {
    const std::vector<uint32_t> w = box->Control().ioGains;
    if (w.size() < 2) return false;
    const UInt64 field = UInt64(w[0] & 0xFFFFFF) << 16 | (w[1] >> 16);
    return ((field >> (5 * i)) & 1) != 0;
  }
  // The pad line of input i is active low in the box's audio flags.
  bool BoxPad(int i) { return (box->Control().audioFlags & (1u << gPadBitMap[i])) == 0; }
};

TEST_F(HWChannelStripTest, ANewStripStartsFromTheBoxsMixAndInputSettings) {
  KDXVXOBackingDataState& state = unit->QueryState();
  state.mixGain[0][3] = 0.25;
  state.mixPan[0][3] = 0.75;
  state.mixMute[0][3] = 1;
  state.mixSolo[0][3] = 0;
  state.mixGain[1][3] = 0.9;  // another mix: not the strip's
  unit->SetNthInputPath(3, 3);  // Mic
  unit->SetNthPreampGain(3, 4.0);
  unit->SetNthPhantomSwitch(3, 1);
  unit->SetNthInputPathUserName(3, KDXString("Kick"));

  VXOHWChannelStrip s(VXOChannelRef(unit, 1, 3, 1), 1, 0, 0, false);
  struct Case {
    long index;
    double expected;
  } cases[] = {{0, 0.25}, {1, 0.75}, {14, 1.0}, {15, 0.0}, {6, 3.0}, {7, 4.0}, {8, 1.0}};
  for (const Case& c : cases) EXPECT_EQ(s.QueryParameter(c.index), c.expected) << c.index;
  KDXString name;
  s.QueryName(name);
  EXPECT_EQ(std::string(name.GetStorage()), "Kick");
  EXPECT_STREQ(s.GetFactoryName(), "VXOHWChannelStrip");
  // The knob limits of the selected path type, marked valid.
  const VXOKnobLimitsTuple limits = s.QueryInputControlLimits();
  EXPECT_EQ(limits.flag6, 1u);
  EXPECT_EQ(limits.minGain, Limits(3).minGain);
  EXPECT_EQ(limits.maxGain, Limits(3).maxGain);

  // A strip of a bus names no box: no limits, the hardware setters do nothing.
  VXOMixerBus* bus = mixer->NewBus(KDXString("Main"), kVXOPathStereo, 0, -1);
  VXOHWChannelStrip onBus(VXOChannelRef(bus, 0, 0), 1, 0, 0, false);
  EXPECT_EQ(onBus.QueryInputControlLimits().flag6, 0u);
  onBus.SetPhantomPower(0.0);
  onBus.SetInputPath(1.0);
  EXPECT_EQ(unit->GetNthPhantomSwitch(0), 0);
}

TEST_F(HWChannelStripTest, APathIndexOnALinkedPairSetsPathPadAndPresetGainOfBoth) {
  unit->SetInLink(2, true);  // inputs 4 and 5
  VXOHWChannelStrip s(VXOChannelRef(unit, 1, 4, 1), 1, 0, 0, false);
  struct Case {
    SInt32 index;
  } cases[] = {{1}, {4}, {0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const SInt32 type = unit->QueryNthInputPathTypeForIndex(4, c.index);
    ASSERT_NE(type, -1);
    const VXOKnobLimitsTuple limits = Limits(type);
    s.SetInputPath(double(c.index));
    const VXOAnalogControls a = Analog();
    for (int ch : {4, 5}) {
      SCOPED_TRACE(ch);
      EXPECT_EQ(unit->GetNthInputPath(ch), c.index);
      EXPECT_EQ(unit->QueryState().inputPath[ch], c.index);
      EXPECT_EQ(unit->GetNthPreampGain(ch), double(limits.factor2));
      EXPECT_EQ(a.fInputPathType[ch], UInt32(type));
      EXPECT_EQ(a.fPad[ch], limits.flag5);
      EXPECT_EQ(BoxPad(ch), limits.flag5 != 0);
      EXPECT_FLOAT_EQ(a.fPreampGain[ch], limits.factor3 * limits.factor2);
    }
    ExpectBoxHoldsLibraryState();
  }
  // Inputs 3 and 6 stayed as they were.
  EXPECT_EQ(unit->GetNthInputPath(3), 0);
  EXPECT_EQ(unit->GetNthInputPath(6), 0);

  // A position the channel does not offer changes nothing.
  const VXOAnalogControls before = Analog();
  s.SetInputPath(40.0);
  EXPECT_EQ(unit->GetNthInputPath(4), 0);
  EXPECT_EQ(Analog().fInputPathType[5], before.fInputPathType[5]);
}

TEST_F(HWChannelStripTest, PhantomOnATwoChannelStripSwitchesBoth) {
  unit->SetNthInputPath(0, 3);  // Mic: phantom allowed
  unit->SetNthInputPath(1, 3);
  VXOHWChannelStrip s(VXOChannelRef(unit, 1, 0, 2), 1, 0, 0, false);
  ASSERT_EQ(s.QueryStripWidth(), 2);
  s.SetPhantomPower(1.0);
  for (int ch : {0, 1}) {
    EXPECT_EQ(unit->GetNthPhantomSwitch(ch), 1);
    EXPECT_TRUE(BoxPhantom(ch)) << ch;
  }
  EXPECT_FALSE(BoxPhantom(2));
  s.SetPhantomPower(0.0);
  EXPECT_FALSE(BoxPhantom(0));
  EXPECT_FALSE(BoxPhantom(1));

  // The preamp gain through the strip, to both channels.
  s.SetInputGain(2.0);
  EXPECT_EQ(unit->GetNthPreampGain(0), 2.0);
  EXPECT_EQ(unit->GetNthPreampGain(1), 2.0);
  ExpectBoxHoldsLibraryState();
}

TEST_F(HWChannelStripTest, APreampChangeInTheBoxModelRefreshesTheStripQuietly) {
  VXOHWChannelStrip* s = nullptr;
  unit->SetNthInputPath(2, 3);
  s = new VXOHWChannelStrip(VXOChannelRef(unit, 1, 2, 1), 1, 0, 0, false);
  s->SetOwner(mixer);
  KDXUndoManager* undo = model->QueryUndoManager();
  const size_t steps = undo->QueryUndoDepth();
  model->SetSystemModelClean();
  unit->SetNthPreampGain(2, 6.0);
  s->RefereshPreampGainFromModel();
  EXPECT_EQ(s->QueryInputGain(), 6.0);
  EXPECT_EQ(undo->QueryUndoDepth(), steps);
  // No hook: the mixer did not mark the console state changed.
  EXPECT_FALSE(model->QuerySystemModelDirty());
  delete s;
}

TEST_F(HWChannelStripTest, ABusChannelStripReadsBackAsAHardwareStrip) {
  VXOMixerBus* source = mixer->NewBus(KDXString("Verb"), kVXOPath51, 0, -1);
  VXOMixerBus* target = mixer->NewBus(KDXString("Main"), kVXOPathStereo, 0, -1);
  VXOBusChannelStrip strip(VXOChannelRef(source, 0, 0));
  EXPECT_EQ(strip.QueryBussWidth(), 6);
  EXPECT_EQ(strip.QueryStripWidth(), 6);
  strip.SetTargetBus(target);
  strip.SetFaderGain(0.5);
  strip.SetPan_LR(0.2);
  strip.SetName(KDXString("Verb Return"));
  modeltest::FactoryLookup lookup;
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary);
    QVMemoryStream out(0);
    {
      QVArchiver a(binary, &out, false, nullptr);
      a.ArchiveExternalReference("mixer", mixer);
      a.ArchiveExternalReference("source", source);
      a.ArchiveExternalReference("target", target);
      VXOAbstractChannelStrip* p = &strip;
      a.ArchiveObject("strip", p, true);
    }
    out.SetPosition(0);
    VXOAbstractChannelStrip* read = nullptr;
    {
      QVArchiver a(binary, &out, true, nullptr);
      a.ArchiveExternalReference("mixer", mixer);
      a.ArchiveExternalReference("source", source);
      a.ArchiveExternalReference("target", target);
      a.ArchiveObject("strip", read, true);
    }
    ASSERT_NE(read, nullptr);
    std::unique_ptr<VXOAbstractChannelStrip> owned(read);
    EXPECT_NE(dynamic_cast<VXOHWChannelStrip*>(read), nullptr);
    for (long i = 0; i < VXOAbstractChannelStrip::kNumParameters; i++)
      EXPECT_EQ(read->QueryParameter(i), strip.QueryParameter(i)) << i;
    KDXString a, b;
    read->QueryName(a);
    strip.QueryName(b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(read->QueryTargetBus(), target);
    EXPECT_TRUE(read->QuerySource() == strip.QuerySource());
    EXPECT_EQ(read->QueryStripWidth(), 6);
    // With a bus source the hardware operations find no box.
    EXPECT_EQ(read->QueryInputControlLimits().flag6, 0u);
    read->SetTargetBus(nullptr);
  }
  strip.SetTargetBus(nullptr);
}

}  // namespace
}  // namespace striptest
