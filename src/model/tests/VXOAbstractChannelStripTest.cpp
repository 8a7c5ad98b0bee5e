// The channel strip on its own: the setters with their limits, refusals and
// exceptions (seen through the strip's Do steps and its mixer's hooks), the
// name that follows the source, the clone, the live-strip set, the gesture
// as one undo step, the colour, and the archive record in both forms with
// its version gates and bounds. No bus or proxy here (the road to the card
// is VXOStripRoadTest.cpp). Virtual clock.
#include "model/VXOAbstractChannelStrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "framework/KDXUndoManager.h"
#include "framework/QVArchiver.h"
#include "model/KDXSetStripParamCommand.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOFactoryTable.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSlotManager.h"
#include "model/VXOSystemModel.h"
#include "platform/core/Clock.h"

namespace {

using Calls = std::vector<std::string>;

std::string Call(const char* what, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %g", what, value);
  return text;
}

// A mixer that notes every hook its strips call, then marks the model.
class HookMixer : public VXOAbstractMixer {
 public:
  Calls hooks;
// The name is turned into the text of the entry, so what a test expects is the hook's own name.
// The entry is made first and the base hook runs after it; the base call has to stay, because the
// test of the dirty mark relies on it.
#define HOOK(Name)                                                   \
  void Name(VXOAbstractChannelStrip* s, double v) override {         \
    hooks.push_back(Call(#Name, v));                                 \
    VXOAbstractMixer::Name(s, v);                                    \
  }
  HOOK(DoSetFaderGain)
  HOOK(DoSetPan_LR)
  HOOK(DoSetPan_FB)
  HOOK(DoSetInputGain)
  HOOK(DoSetCharacterType)
  HOOK(DoSetCharacterBypass)
  HOOK(DoSetMute)
  HOOK(DoSetSolo)
  HOOK(DoSetRecordEnable)
#undef HOOK
  void DoSetPan(VXOAbstractChannelStrip* s, double lr, double fb) override {
    // Both values go into one entry: "DoSetPan 1" and ", 0.25" join to "DoSetPan 1, 0.25". A joint
    // pan can thus be told from two single pan hooks.
    hooks.push_back(Call("DoSetPan", lr) + Call(",", fb));
    VXOAbstractMixer::DoSetPan(s, lr, fb);
  }
};

// A strip that notes its own Do steps, with knob limits when given some.
class NotingStrip : public VXOAbstractChannelStrip {
 public:
  // Bus width 1, bus base 0, solo bus base 0 and no safe solo, in that order; the round-trip test
  // reads the same four back from a strip made with 3, 4, 5 and true.
  NotingStrip() : VXOAbstractChannelStrip(1, 0, 0, false) {}
  Calls steps;
  // While this is false the base class answers for the limits, and on a strip without a source an
  // input gain is then refused rather than stored.
  bool hasLimits = false;
  // These overrides replace the base steps without calling them, so a step ends in the note.
  // Front/back pan, the joint pan, solo and the character bypass have no override here, so a
  // change to them shows in the mixer's hooks alone.
  void DoSetFaderGain(double v) override { steps.push_back(Call("fader", v)); }
  void DoSetPan_LR(double v) override { steps.push_back(Call("lr", v)); }
  void DoSetInputGain(double v) override { steps.push_back(Call("gain", v)); }
  void DoSetCharacterType(double v) override { steps.push_back(Call("character", v)); }
  void DoSetMute(double v) override { steps.push_back(Call("mute", v)); }
  void DoSetRecordEnable(double v) override { steps.push_back(Call("record", v)); }
  VXOKnobLimitsTuple QueryInputControlLimits() override {
    if (!hasLimits) return VXOAbstractChannelStrip::QueryInputControlLimits();
    // Fields not set below stay zero. With this range a gain of 70 is stored as 60 and one of -20
    // as -10.
    VXOKnobLimitsTuple limits{};
    limits.minGain = -10.0f;
    limits.maxGain = 60.0f;
    limits.flag6 = 1;
    return limits;
  }
};

// Gives each test a fresh model and a noting strip owned by a noting mixer. A setter's effect can
// then be read in three places: the stored parameter, the strip's steps and the mixer's hooks. The
// model goes first, in TearDown; the strip and the mixer are members and are destroyed after it.
class StripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Switched before the model is built, and back only once it is gone, so the model spends its
    // whole life on the virtual clock.
    vxo::clock::UseVirtualClock(true);
    model = std::make_unique<VXOSystemModel>();
    // The reader makes a strip from the factory name in the record through this lookup. It is
    // global, so TearDown takes it out again.
    QVSetFactoryLookup(VXOMakeArchivedObject);
    strip.SetOwner(&mixer);
  }
  void TearDown() override {
    model.reset();
    QVSetFactoryLookup(nullptr);
    vxo::clock::UseVirtualClock(false);
  }
  // Drops what the preparation of a test has logged, so that the next expectations see only the
  // calls made after it.
  void Clear() {
    strip.steps.clear();
    mixer.hooks.clear();
  }

  std::unique_ptr<VXOSystemModel> model;
  // Declared before the strip, and so destroyed after it: the strip holds a pointer to this mixer
  // as its owner.
  HookMixer mixer;
  NotingStrip strip;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// A marker in the table, not a parameter value. NaN could not serve, because one case expects NaN
// to be stored.
const double kKept = -12345.0;

// Runs each case on a new strip and compares the parameter, the steps and the hooks with the
// table. Limits are applied before anything is stored or reported, so a pan of 1.7 appears as 1 in
// all three. A refused or unchanged value leaves both logs empty, except for record enable, which
// is applied again even when it is the same.
TEST_F(StripTest, TheSettersStoreApplyAndReportByTheirRules) {
  struct Case {
    const char* what;
    std::function<void(NotingStrip&)> set;
    // The parameter to read back, which need not be the one the case is about. The character case
    // reads 17, the bypass, to see it cleared; the joint pan with one NaN reads 1, to see that the
    // good 0.2 was not stored either.
    long index;
    double stored;  // kKept: the value before
    Calls steps, hooks;
  } cases[] = {
      {"fader 0.5", [](NotingStrip& s) { s.SetFaderGain(0.5); }, 0, 0.5, {"fader 0.5"}, {"DoSetFaderGain 0.5"}},
      {"fader unchanged", [](NotingStrip& s) { s.SetFaderGain(0.0); }, 0, kKept, {}, {}},
      {"pan above 1", [](NotingStrip& s) { s.SetPan_LR(1.7); }, 1, 1.0, {"lr 1"}, {"DoSetPan_LR 1"}},
      {"pan -2", [](NotingStrip& s) { s.SetPan_LR(-2); }, 1, -2.0, {"lr -2"}, {"DoSetPan_LR -2"}},
      // No number reaches the crosspoints.
      {"fader NaN", [](NotingStrip& s) { s.SetFaderGain(kNaN); }, 0, kKept, {}, {}},
      {"fader +inf", [](NotingStrip& s) { s.SetFaderGain(kInf); }, 0, kKept, {}, {}},
      {"fader -inf", [](NotingStrip& s) { s.SetFaderGain(-kInf); }, 0, kKept, {}, {}},
      {"pan NaN", [](NotingStrip& s) { s.SetPan_LR(kNaN); }, 1, kKept, {}, {}},
      {"pan -inf", [](NotingStrip& s) { s.SetPan_LR(-kInf); }, 1, kKept, {}, {}},
      {"front/back +inf", [](NotingStrip& s) { s.SetPan_FB(kInf); }, 2, kKept, {}, {}},
      {"both pans, one NaN", [](NotingStrip& s) { s.SetPan(0.2, kNaN); }, 1, kKept, {}, {}},
      {"both pans", [](NotingStrip& s) { s.SetPan(3.0, 0.25); }, 2, 0.25, {}, {"DoSetPan 1, 0.25"}},
      {"by index", [](NotingStrip& s) { s.SetParameter(1, 1.5); }, 1, 1.0, {"lr 1"}, {"DoSetPan_LR 1"}},
      // NaN counts as set where a flag is meant.
      {"mute NaN", [](NotingStrip& s) { s.SetMute(kNaN); }, 14, kNaN, {"mute nan"}, {"DoSetMute nan"}},
      {"gain, no limits", [](NotingStrip& s) { s.SetInputGain(20); }, 7, kKept, {}, {}},
      {"gain above the limits",
       [](NotingStrip& s) {
         // Set inside the case because the loop makes the strip; the limits must be on before the
         // gain is set.
         s.hasLimits = true;
         s.SetInputGain(70);
       },
       7, 60.0, {"gain 60"}, {"DoSetInputGain 60"}},
      {"gain below the limits",
       [](NotingStrip& s) {
         s.hasLimits = true;
         s.SetInputGain(-20);
       },
       7, -10.0, {"gain -10"}, {"DoSetInputGain -10"}},
      // The bypass is cleared without a word to anyone.
      {"character",
       [](NotingStrip& s) {
         // The bypass must be on first, or its clearing could not be seen. Setting it calls a hook
         // of its own, so the logs are emptied before the type changes, and only the calls of the
         // type remain.
         s.SetCharacterBypass(1.0);
         s.steps.clear();
         static_cast<HookMixer*>(s.QueryOwner())->hooks.clear();
         s.SetCharacterType(4);
       },
       17, 0.0, {"character 4"}, {"DoSetCharacterType 4"}},
      {"record enable unchanged", [](NotingStrip& s) { s.SetRecordEnable(0.0); }, 16, 0.0, {"record 0"},
       {"DoSetRecordEnable 0"}},
      {"outside the parameters", [](NotingStrip& s) { s.SetParameter(18, 1.0); }, 18, kKept, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new strip for each case keeps values and limits from carrying over. The mixer is shared,
    // so its hooks are emptied instead.
    NotingStrip s;
    s.SetOwner(&mixer);
    mixer.hooks.clear();
    const double before = s.QueryParameter(c.index);
    c.set(s);
    // For index 18 the value before is already NaN, so a kept value is expected to be NaN there
    // too.
    const double expected = c.stored == kKept ? before : c.stored;
    // NaN is not equal to itself, so EXPECT_EQ would fail even where NaN is the right answer.
    if (std::isnan(expected))
      EXPECT_TRUE(std::isnan(s.QueryParameter(c.index)));
    else
      EXPECT_EQ(s.QueryParameter(c.index), expected);
    EXPECT_EQ(s.steps, c.steps);
    EXPECT_EQ(mixer.hooks, c.hooks);
  }
  // The initial values; NaN outside 0 to 17.
  NotingStrip fresh;
  // Parameters 1 and 2, the two pans, start at 0.5 and the others at 0. The "unchanged" cases
  // above rest on these: setting the fader of a new strip to 0.0 changes nothing.
  const double initial[18] = {0, 0.5, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (long i = 0; i < 18; i++) EXPECT_EQ(fresh.QueryParameter(i), initial[i]) << i;
  EXPECT_TRUE(std::isnan(fresh.QueryParameter(18)));
  EXPECT_TRUE(std::isnan(fresh.QueryParameter(-1)));
}

// A setter normally stops when the value is the one it holds. The flag lifts that check, so the
// same 0.7 reaches both the strip's step and the mixer's hook again.
TEST_F(StripTest, ForceUpdateAppliesAnUnchangedValue) {
  strip.SetFaderGain(0.7);
  Clear();
  strip.SetFaderGain(0.7);
  EXPECT_TRUE(strip.steps.empty());
  EXPECT_TRUE(mixer.hooks.empty());
  strip.SetForceUpdate(true);
  strip.SetFaderGain(0.7);
  EXPECT_EQ(strip.steps, Calls{"fader 0.7"});
  EXPECT_EQ(mixer.hooks, Calls{"DoSetFaderGain 0.7"});
  // Every hook marks the console state changed.
  model->SetSystemModelClean();
  strip.SetMute(1.0);
  EXPECT_TRUE(model->QuerySystemModelDirty());
  // Without an owner the value is still stored and applied.
  NotingStrip alone;
  alone.SetFaderGain(0.25);
  EXPECT_EQ(alone.QueryFaderGain(), 0.25);
  EXPECT_EQ(alone.steps, Calls{"fader 0.25"});
}

// The strip looks up its name through its source at each query and does not copy it when the
// source is set: renaming the lead strip shows at once, with no further call on this one.
TEST_F(StripTest, TheNameFollowsTheSource) {
  auto lead = std::make_unique<VXOAbstractChannelStrip>(1, 0, 0, false);
  lead->SetName(KDXString("Lead"));
  VXOChannelRef slotOutput;
  slotOutput.mType = VXOChannelRef::kStripSlotOutput;
  slotOutput.mIndex = 0;
  slotOutput.mStripRef = lead.get();
  slotOutput.mSlot = 7;
  strip.SetSource(slotOutput);
  KDXString name;
  // The name is stored but stays hidden, since the source has one of its own.
  strip.SetName(KDXString("Other"));
  strip.QueryName(name);
  EXPECT_EQ(name, KDXString("Lead"));
  lead->SetName(KDXString("Lead 2"));
  strip.QueryName(name);
  EXPECT_EQ(name, KDXString("Lead 2"));
  // The slots are named after what the strip was told.
  strip.SetName(KDXString("Mine"));
  // The slots get the name given to SetName, although the strip itself still answers with its
  // source's name.
  strip.QueryInserts()->QueryName(name);
  EXPECT_EQ(name, KDXString("Mine"));
  // A source without a name leaves the strip's own.
  NotingStrip plain;
  plain.SetName(KDXString("Vox"));
  plain.QueryName(name);
  EXPECT_EQ(name, KDXString("Vox"));
}

// The values are set away from the initial ones, such as a fader of 0.8 against 0, so a clone left
// at its defaults would fail. Colour, width, output path and target bus are changed as well, and
// there the clone must show the defaults: 0xA000, 1, -1 and null.
TEST_F(StripTest, AClonesCopiesTheParametersAndNothingOfTheRouting) {
  strip.SetName(KDXString("Keys"));
  strip.SetFaderGain(0.8);
  strip.SetPan(0.1, 0.9);
  strip.SetMute(1.0);
  strip.SetStripNumber(7);
  strip.SetControlBlockFlags(0x1234567890ull);
  strip.SetForceUpdate(true);
  strip.SetStripColor(RGBColor{1, 2, 3});
  strip.AssignBusToNthOutputPath(4, 0);
  strip.SetStripWidth(2);
  VXOMixerBus* bus = mixer.NewBus(KDXString("B"), kVXOPathStereo, 0, -1);
  strip.SetTargetBus(bus);
  std::unique_ptr<VXOAbstractChannelStrip> clone(strip.Clone());
  const VXOAbstractChannelStrip& cloned = *clone;
  // The clone of a NotingStrip is a plain strip: Clone makes the base type, and typeid on a
  // reference to a polymorphic class gives the type of the object itself.
  EXPECT_EQ(typeid(cloned), typeid(VXOAbstractChannelStrip));
  for (long i = 0; i < 18; i++) EXPECT_EQ(clone->QueryParameter(i), strip.QueryParameter(i)) << i;
  EXPECT_EQ(clone->QueryOwner(), &mixer);
  EXPECT_EQ(clone->QueryStripNumber(), 7);
  EXPECT_EQ(clone->QueryControlBlockFlags(), 0x1234567890ull);
  EXPECT_TRUE(clone->QueryForceUpdate());
  strip.SetForceUpdate(false);
  KDXString name;
  clone->QueryName(name);
  EXPECT_EQ(name, KDXString("Keys"));
  RGBColor colour{};
  clone->QueryStripColor(colour);
  EXPECT_EQ(colour.red, 0xA000);
  EXPECT_EQ(clone->QueryTargetBus(), nullptr);
  EXPECT_EQ(clone->QueryAssignedOutputPath(0), -1);
  EXPECT_EQ(clone->QueryStripWidth(), 1);
  EXPECT_EQ(clone->QuerySource().mType, VXOChannelRef::kEmpty);
  strip.SetTargetBus(nullptr);
}

TEST_F(StripTest, OnlyLiveStripsAreValid) {
  EXPECT_FALSE(VXOAbstractChannelStrip::QueryIsValid(nullptr));
  auto* s = new VXOAbstractChannelStrip(1, 0, 0, false);
  EXPECT_TRUE(VXOAbstractChannelStrip::QueryIsValid(s));
  delete s;
  // The pointer is now only a value to look up. The answer has to come from the set of live
  // strips, not from the memory it points to.
  EXPECT_FALSE(VXOAbstractChannelStrip::QueryIsValid(s));
}

// The first touch opens the step and the last release closes it, however many values are set
// between them. Undo goes back to the value at the first touch, and redo to the one at the last
// release.
TEST_F(StripTest, AGestureIsOneUndoStep) {
  KDXUndoManager* undo = model->QueryUndoManager();
  // Set outside a gesture, this records no step: the depth is 1 after the whole gesture, and one
  // undo returns to this 0.5.
  strip.SetFaderGain(0.5);
  strip.TouchParameter(0);
  strip.TouchParameter(0);  // a second touch records nothing
  // Rises in forty equal moves: i = 20 gives 0.65 and i = 40 gives 0.8.
  for (int i = 1; i <= 40; i++) strip.SetFaderGain(0.5 + 0.3 * i / 40);
  strip.ReleaseParameter(0);
  // Touches are counted, so two touches need two releases before the gesture ends.
  strip.ReleaseParameter(0);
  EXPECT_EQ(strip.QueryFaderGain(), 0.8);
  ASSERT_EQ(undo->QueryUndoDepth(), 1u);
  KDXString text;
  undo->QueryUndoDescription(text);
  EXPECT_EQ(text, KDXString("Change Strip Parameter Value"));
  undo->Undo();
  EXPECT_EQ(strip.QueryFaderGain(), 0.5);
  EXPECT_EQ(strip.QueryTouchCount(0), 0);
  ASSERT_TRUE(undo->CanRedo());
  undo->Redo();
  EXPECT_EQ(strip.QueryFaderGain(), 0.8);
  // After the release the next touch is a new step.
  strip.TouchParameter(0);
  // A touch and its release make a step even when no value was set between them.
  strip.ReleaseParameter(0);
  EXPECT_EQ(undo->QueryUndoDepth(), 2u);
  // A strip that is gone is left alone by its steps.
  auto* gone = new VXOAbstractChannelStrip(1, 0, 0, false);
  // This gesture brings the depth to 3. The step stays on the stack after the strip is deleted,
  // and undoing it takes the depth back to 2 without touching the strip.
  gone->TouchParameter(14);
  gone->ReleaseParameter(14);
  delete gone;
  undo->Undo();
  EXPECT_EQ(undo->QueryUndoDepth(), 2u);
  // Outside 0 to 17 nothing is touched.
  strip.TouchParameter(18);
  strip.TouchParameter(-1);
  EXPECT_EQ(undo->QueryUndoDepth(), 2u);
}

// A colour needs no touch and release: a change is a step of its own at once. Undo brings back the
// grey the strip started with, and redo the new colour.
TEST_F(StripTest, AColourChangeIsAnUndoStep) {
  KDXUndoManager* undo = model->QueryUndoManager();
  strip.SetStripColor(RGBColor{0xA000, 0xA000, 0xA000});  // the same: nothing
  EXPECT_EQ(undo->QueryUndoDepth(), 0u);
  strip.SetStripColor(RGBColor{0xFFFF, 0, 0x1000});
  ASSERT_EQ(undo->QueryUndoDepth(), 1u);
  KDXString text;
  undo->QueryUndoDescription(text);
  EXPECT_EQ(text, KDXString("Set Strip Color"));
  undo->Undo();
  RGBColor colour{};
  strip.QueryStripColor(colour);
  EXPECT_EQ(colour.red, 0xA000);
  EXPECT_EQ(colour.blue, 0xA000);
  undo->QueryRedoDescription(text);
  EXPECT_EQ(text, KDXString("Set Strip Color"));
  undo->Redo();
  strip.QueryStripColor(colour);
  EXPECT_EQ(colour.red, 0xFFFF);
  EXPECT_EQ(colour.blue, 0x1000);
}

// ---- archives

// Writes a strip's record as a given version did.
struct OldStrip {
  // The strip's own factory name, so the reader makes a real VXOAbstractChannelStrip from the
  // record.
  const char* GetFactoryName() { return "VXOAbstractChannelStrip"; }
  long GetArchiveVersionNumber() { return version; }
  // The version reported above comes back as v and is passed on, so the strip writes only the
  // fields that version had.
  void ArchiveWith(QVArchiver* a, long v) { strip->ArchiveWith(a, v); }
  VXOAbstractChannelStrip* strip;
  long version;
};

// Archives one object and returns the bytes. The archiver ends with the inner block, before the
// buffer is copied, so anything it writes on its way out is included.
template <class T>
std::string Write(bool binary, T* object) {
  QVMemoryStream out(0);
  {
    QVArchiver a(binary, &out, false, nullptr);
    a.ArchiveObject("strip", object, true);
  }
  return std::string(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
}

// Returns the strip read from the bytes, owned by the caller. When the reading throws, the strip
// may already exist half filled; it is deleted here and the exception goes on to the test.
std::unique_ptr<VXOAbstractChannelStrip> Read(const std::string& bytes) {
  QVMemoryStream in(const_cast<char*>(bytes.data()), long(bytes.size()));
  VXOAbstractChannelStrip* read = nullptr;
  try {
    // The first argument is false for binary bytes too. Both forms are read through this line, so
    // in reading the form is found from the bytes.
    QVArchiver a(false, &in, true, nullptr);
    a.ArchiveObject("strip", read, true);
  } catch (...) {
    delete read;
    throw;
  }
  return std::unique_ptr<VXOAbstractChannelStrip>(read);
}

TEST_F(StripTest, ArchivesRoundTripInBothForms) {
  VXOAbstractChannelStrip s(3, 4, 5, true);
  // Eighths from 0.125 to 2.25 are exact in binary and short in decimal, so the text form can hold
  // them without loss. The comparison below is with what the strip holds, since a setter may limit
  // or refuse its value.
  for (long i = 0; i < 18; i++) s.SetParameter(i, 0.125 * double(i + 1));
  s.SetStripNumber(12);
  s.SetViewStripNumber(3);
  // The highest bit is set, so the value would not fit a signed 64-bit number.
  s.SetControlBlockFlags(0xFEDCBA9876543210ull);
  s.SetName(KDXString("Drum \"Room\" <L>"));
  s.SetStripColor(RGBColor{0x1111, 0x2222, 0x3333});
  s.SetStripWidth(2);
  s.SetIsSend(true);
  // Path 16 comes back as 16 here; only the records of versions 1 and 2 move it.
  s.AssignBusToNthOutputPath(16, 0);
  s.AssignBusToNthOutputPath(3, 1);
  s.QueryInserts()->InsertPlugin(9, -3, false);  // a send: no mixer, so no send strip
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    std::unique_ptr<VXOAbstractChannelStrip> r = Read(Write(binary, &s));
    ASSERT_NE(r, nullptr);
    for (long i = 0; i < 18; i++) EXPECT_EQ(r->QueryParameter(i), s.QueryParameter(i)) << i;
    EXPECT_EQ(r->QueryStripNumber(), 12);
    EXPECT_EQ(r->QueryViewStripNumber(), 3);
    EXPECT_EQ(r->QueryControlBlockFlags(), 0xFEDCBA9876543210ull);
    KDXString name;
    r->QueryName(name);
    EXPECT_EQ(name, KDXString("Drum \"Room\" <L>"));
    RGBColor colour{};
    r->QueryStripColor(colour);
    EXPECT_EQ(colour.green, 0x2222);
    EXPECT_EQ(r->QueryStripWidth(), 2);
    EXPECT_TRUE(r->QueryIsSend());
    EXPECT_TRUE(r->QueryDoesSafeSolo());
    EXPECT_EQ(r->QueryBussWidth(), 3);
    EXPECT_EQ(r->QueryBussBase(), 4);
    EXPECT_EQ(r->QuerySoloBussBase(), 5);
    EXPECT_EQ(r->QueryAssignedOutputPath(0), 16);
    EXPECT_EQ(r->QueryAssignedOutputPath(1), 3);
    EXPECT_EQ(r->QueryMixerInput(0), -1);
    EXPECT_EQ(r->QueryOwner(), nullptr);
    EXPECT_EQ(r->QueryTargetBus(), nullptr);
    // The slots come back as the strip's own, named after it.
    ASSERT_NE(r->QueryInserts(), nullptr);
    EXPECT_EQ(r->QueryInserts()->QueryStrip(), r.get());
    EXPECT_EQ(r->QueryInserts()->QueryNumChannels(), 2);
    ASSERT_NE(r->QueryInserts()->QuerySlotReference(9), nullptr);
    r->QueryInserts()->QueryName(name);
    EXPECT_EQ(name, KDXString("Drum \"Room\" <L>"));
  }
}

// The two paths lie on either side of the limit: 16 becomes 18 in versions 1 and 2, while 15
// stays. From version 3 on both come back as they were written.
TEST_F(StripTest, OutputPathsAbove15RiseByTwoInVersionsOneAndTwo) {
  VXOAbstractChannelStrip s(1, 0, 0, false);
  s.AssignBusToNthOutputPath(16, 0);
  s.AssignBusToNthOutputPath(15, 1);
  struct Case {
    long version;
    long path0, path1;
  } cases[] = {{1, 18, 15}, {2, 18, 15}, {3, 16, 15}, {5, 16, 15}};
  for (const Case& c : cases) {
    for (bool binary : {true, false}) {
      SCOPED_TRACE(std::to_string(c.version) + (binary ? " binary" : " text"));
      OldStrip old{&s, c.version};
      std::unique_ptr<VXOAbstractChannelStrip> r = Read(Write(binary, &old));
      EXPECT_EQ(r->QueryAssignedOutputPath(0), c.path0);
      EXPECT_EQ(r->QueryAssignedOutputPath(1), c.path1);
    }
  }
  // Version 0 has no paths at all.
  OldStrip none{&s, 0};
  EXPECT_EQ(Read(Write(true, &none))->QueryAssignedOutputPath(0), -1);
}

// A record with counts and inputs of its own. The writer names objects by
// address, so what it archives are members, alive until the archive ends.
struct ForgedStrip {
  // The number of references is written as it stands, even when it is out of bounds, and that many
  // references follow it.
  long width = 1, refs = 1;
  // Written with its own length, whatever the width says, so a record can hold more or fewer
  // inputs than the strip has channels.
  std::vector<long> inputs{-1};
  VXOSlotManager* inserts = nullptr;  // another strip's, when given
  // Ten leaves room for the largest count the cases use, nine.
  VXOChannelRef channelRefs[10] = {};
  // Shared rather than unique, so that the struct can be copied out of the table of cases.
  std::shared_ptr<VXOSlotManager> ownInserts{};
  const char* GetFactoryName() { return "VXOAbstractChannelStrip"; }
  // Version 0 has no output paths, so the record below can end with the slots.
  long GetArchiveVersionNumber() { return 0; }
  void ArchiveWith(QVArchiver* a, long) {
    unsigned long long flags = 0;
    a->Archive("mControlBlockFlags", flags);
    double parameters[18] = {};
    a->ArchiveArray("mParameters", 18, parameters);
    long number = 0;
    a->Archive("mStripNumber", number);
    VXOAbstractMixer* owner = nullptr;
    a->ArchiveObject("mOwner", owner, true);
    KDXString name("x");
    a->ArchiveObject("mStripName", name);
    bool safe = false;
    a->Archive("mDoesSafeSolo", safe);
    a->Archive("mStripWidth", width);
    a->ArchiveArray("mMixerInputs", long(inputs.size()), inputs.data());
    long w = 1, base = 0, solo = 0;
    a->Archive("mBussWidth", w);
    a->Archive("mBussBase", base);
    a->Archive("mSoloBussBase", solo);
    VXOAbstractMixer* bus = nullptr;  // a null item, whatever its type
    a->ArchiveObject("mTargetBus", bus, true);
    RGBColor colour{};
    a->Archive("mStripColor", colour);
    unsigned long count = (unsigned long)refs;
    a->Archive("numChannelRefs", count);
    for (long n = 0; n < refs && n < 10; n++)
      a->ArchiveObject(("mChannelRef[" + std::to_string(n) + "]").c_str(), channelRefs[n]);
    if (inserts == nullptr && ownInserts == nullptr) ownInserts = std::make_shared<VXOSlotManager>(nullptr, 1, 14);
    VXOSlotManager* p = inserts != nullptr ? inserts : ownInserts.get();
    a->ArchiveObject("mInserts", p, true);
  }
};

// The limits are a width of 1 to 8, 1 to 8 references and inputs from -1 to 47. The first eight
// inputs are checked even beyond the width: with a width of 1, a second input of 48 is refused. A
// ninth is not looked at, so 99 there does no harm.
TEST_F(StripTest, CountsAndInputsOutsideTheirBoundsAreMalformed) {
  struct Case {
    const char* what;
    ForgedStrip forged;
    bool malformed;
  } cases[] = {
      {"sound", {}, false},
      {"width 0", {0, 1, {-1}}, true},
      {"width 9", {9, 1, {-1}}, true},
      {"width 8", {8, 8, {0, 1, 2, 3, 4, 5, 6, 47}}, false},
      {"no references", {1, 0, {-1}}, true},
      {"nine references", {1, 9, {-1}}, true},
      {"input 48", {1, 1, {48}}, true},
      {"input -2", {1, 1, {-2}}, true},
      // Nine inputs: the reader takes eight and drops the rest.
      {"nine inputs", {1, 1, {5, -1, -1, -1, -1, -1, -1, -1, 99}}, false},
      {"an input beyond the width", {1, 1, {5, 48}}, true},
  };
  for (const Case& c : cases) {
    for (bool binary : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (binary ? " binary" : " text"));
      // The table is const, while writing takes non-const members and may make the slots, so each
      // form works on its own copy.
      ForgedStrip forged = c.forged;
      const std::string bytes = Write(binary, &forged);
      if (c.malformed) {
        EXPECT_THROW(Read(bytes), QVArchiver::malformedArchive);
        continue;
      }
      std::unique_ptr<VXOAbstractChannelStrip> r = Read(bytes);
      EXPECT_EQ(r->QueryStripWidth(), c.forged.width);
      EXPECT_EQ(r->QueryMixerInput(0), c.forged.inputs[0]);
      // Of the sound cases only the one of width 8 gives the last channel an input, 47, the
      // highest allowed. The others leave it at -1.
      EXPECT_EQ(r->QueryMixerInput(7), c.forged.width == 8 ? 47 : -1);
    }
  }
}

// Two strips in one archive, the second naming the first one's slots: they
// would be owned twice.
TEST_F(StripTest, AStripTakesNoSlotsAnotherStripHolds) {
  VXOAbstractChannelStrip first(1, 0, 0, false);
  ForgedStrip second;
  // The same address as the first strip's slots, so within one archive the second record refers to
  // the object already written.
  second.inserts = first.QueryInserts();
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    QVMemoryStream out(0);
    {
      QVArchiver a(binary, &out, false, nullptr);
      VXOAbstractChannelStrip* p = &first;
      a.ArchiveObject("first", p, true);
      ForgedStrip* q = &second;
      a.ArchiveObject("second", q, true);
    }
    QVMemoryStream in(out.GetBuffer(false), out.GetStreamLength());
    VXOAbstractChannelStrip* one = nullptr;
    VXOAbstractChannelStrip* two = nullptr;
    {
      QVArchiver a(false, &in, true, nullptr);
      // The order matters: the first strip must have taken the slots before the second one's
      // record names them.
      a.ArchiveObject("first", one, true);
      ASSERT_NE(one, nullptr);
      EXPECT_THROW(a.ArchiveObject("second", two, true), QVArchiver::malformedArchive);
    }
    // The strip was made before its record was refused, and the pointer is set despite the
    // exception. It must hold no slots, or the two deletes below would free the same ones twice.
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->QueryInserts(), nullptr);
    // The refused record has not moved the slots away from the strip that owns them.
    EXPECT_EQ(one->QueryInserts()->QueryStrip(), one);
    delete two;
    delete one;
  }
}

}  // namespace
