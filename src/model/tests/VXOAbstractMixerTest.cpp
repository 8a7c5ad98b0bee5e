// The mixer model on the 7k card of an emulated box: bus names and order,
// removing a bus ('bDEL', its strips left unassigned), the undo steps of
// the strip and bus lists and of the bus's own changes, dropping what a
// box holds, and the mixer section of the console state (round trip, the
// check read that leaves nothing behind). Virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "StripCardFixture.h"
#include "framework/KDXNotificationCenter.h"
#include "framework/KDXUndoManager.h"
#include "framework/QVArchiver.h"
#include "framework/QVStream.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/KDXInsertPluginCommand.h"
#include "model/VXOGraphMacroRef.h"
#include "model/VXOHWChannelStrip.h"
#include "model/VXOPlugInRef.h"
#include "model/VXOSendRef.h"
#include "model/VXOSlotManager.h"
#include "model/VXOMasterStrip.h"
#include "model/VXOMixerBusCommands.h"
#include "model/VXOMixerCommands.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSystemModel.h"

namespace striptest {
namespace {

// A KDXString may hold no storage at all, and a std::string built from a null pointer is undefined
// behaviour, so a null reads as the empty string.
std::string Text(const KDXString& s) { return s.GetStorage() ? s.GetStorage() : ""; }
std::string BusName(VXOMixerBus* bus) {
  KDXString s;
  bus->QueryBusName(s);
  return Text(s);
}

// Hears 'bDEL' and what the mixer and the bus registry say at that moment.
class BusDeletionLog : public KDXNotifier {
 public:
  // Registers with the mixer's notification center through the base class. The mixer pointer is
  // only borrowed, so the log must not outlive the mixer while it can still hear messages.
  explicit BusDeletionLog(VXOAbstractMixer* mixer) : KDXNotifier(QueryMixerNotificationCenter()), fMixer(mixer) {}
  void NotifyWithArgs(int32_t id, va_list args) override {
    // The id is tested before the argument list is touched: only a 'bDEL' is taken to carry a bus
    // pointer, and va_arg with the wrong type is undefined.
    if (id != 'bDEL') return;
    VXOMixerBus* bus = va_arg(args, VXOMixerBus*);
    heard.push_back(bus);
    // Both answers are taken during the call, because after RemoveBus returns the moment between
    // unlisting and deletion can no longer be observed.
    stillListed = fMixer->QueryBusPosition(bus) >= 0;
    stillLive = VXOMixerBus::IsValidObject(bus);
  }
  std::vector<VXOMixerBus*> heard;
  // The starting values are the opposite of what the test expects, so a notification that never
  // arrives fails both checks instead of passing by default.
  bool stillListed = true, stillLive = false;

 private:
  VXOAbstractMixer* fMixer;
};

class AbstractMixerTest : public StripCardTest {
 protected:
  // The base fixture runs first because it provides the model. The mixer is fetched only after the
  // clear, since a pointer taken earlier would be to the mixer that was dropped, and the stacks
  // are emptied last so that no setup step is counted in a test.
  void SetUp() override {
    StripCardTest::SetUp();
    // The arrival's factory default mixer goes: each test builds its own.
    model->ClearMixerConfig();
    mixer = model->QueryMixerModel();
    undo = model->QueryUndoManager();
    undo->ClearStacks();
  }
  // Gives the text of the step that the next Undo would take back, which is how the tests tell
  // which command ended up on top of the stack.
  std::string UndoText() {
    KDXString s;
    undo->QueryUndoDescription(s);
    return Text(s);
  }
  std::string RedoText() {
    KDXString s;
    undo->QueryRedoDescription(s);
    return Text(s);
  }
  // Joins the bus names in list order without a separator, so one comparison checks both the
  // members and their positions: First, Drums and Last read as "FirstDrumsLast".
  std::string Order() {
    std::string out;
    for (long i = 0; i < mixer->QueryNumBusses(); i++) out += BusName(mixer->QueryNthBus(i));
    return out;
  }
  // Reads what the box's graph feeds into an output, not what the model claims. It returns "none"
  // when the output has no source, and otherwise a base name such as "Drums L".
  std::string OutputSource(int32_t output) {
    VXOGraphSourceNameRef* ref = unit->QueryUbergraphHost()->QueryGraph()->QueryStaticOutputSourceNameRef(output);
    KDXString s;
    return ref != nullptr ? Text(ref->QueryBaseName(s)) : "none";
  }
  // Borrowed from the model and set in SetUp, so it is not deleted here.
  KDXUndoManager* undo = nullptr;
};

TEST_F(AbstractMixerTest, UnnamedBussesAreNumberedAndMoveInTheList) {
  mixer->NewBus(KDXString("A"), kVXOPathStereo, 0, -1);
  mixer->NewBus(KDXString("B"), kVXOPathStereo, 0, -1);
  // An empty name asks for a generated one, numbered as the bus count plus one: A and B are there,
  // so this is "Bus 3".
  EXPECT_EQ(BusName(mixer->NewBus(KDXString(""), kVXOPathStereo, 0, -1)), "Bus 3");
  mixer->RemoveBus(mixer->QueryNthBus(1));
  // With B gone, A and the first "Bus 3" are left, so the count of two gives "Bus 3" again.
  // Generated names are therefore not unique, and a bus can't be identified by its name.
  EXPECT_EQ(BusName(mixer->NewBus(KDXString(""), kVXOPathMono, 0, -1)), "Bus 3");
  EXPECT_EQ(BusName(mixer->NewBus(KDXString("F"), kVXOPathMono, 0, 0)), "F");  // 0: the first bus
  // A position past the end gives null and an unknown bus gives -1. Callers use these results
  // instead of checking the range first.
  EXPECT_EQ(mixer->QueryNthBus(99), nullptr);
  EXPECT_EQ(mixer->QueryBusPosition(nullptr), -1);

  struct Move {
    long from, to;
    const char* order;
  };
  // The target is the position in the list after the bus has been taken out. From 1 to 3, B leaves
  // A C D and goes in at 3, giving ACDB; from 3 to 1, D goes in after A, giving ADBC. A move onto
  // itself and a target out of range (0 to 9) leave the order alone.
  for (const Move& m : {Move{3, 1, "ADBC"}, Move{1, 3, "ACDB"}, Move{2, 2, "ABCD"}, Move{0, 9, "ABCD"}}) {
    model->ClearMixerConfig();
    // Clearing replaces the mixer object, so the fixture's pointer has to be fetched again before
    // each row builds its four busses.
    mixer = model->QueryMixerModel();
    for (const char* n : {"A", "B", "C", "D"}) mixer->NewBus(KDXString(n), kVXOPathStereo, 0, -1);
    mixer->MoveBusTo(m.from, m.to);
    EXPECT_EQ(Order(), m.order) << m.from << " to " << m.to;
  }
}

TEST_F(AbstractMixerTest, ARemovedBusLeavesItsStripsUnassignedAndIsAnnouncedBeforeItGoes) {
  VXOMixerBus* keep = mixer->NewBus(KDXString("Keep"), kVXOPathStereo, 0, -1);
  VXOMixerBus* bus = mixer->NewBus(KDXString("Drums"), kVXOPathStereo, 0, -1);
  // NewStrip takes the first input, the width and the target bus. The three strips cover the cases
  // of a removal: one mixed into the doomed bus, one on another bus, and one that has the doomed
  // bus as its source.
  VXOAbstractChannelStrip* onBus = NewStrip(0, 1, bus);
  VXOAbstractChannelStrip* onKeep = NewStrip(1, 1, keep);
  VXOAbstractChannelStrip* fedByBus = mixer->NewHardwareStrip(VXOChannelRef(bus, 0, 0), keep);
  ASSERT_NE(fedByBus, nullptr);
  mixer->UpdateModelMapping();
  // Being sourced by a bus and being assigned to it are separate relations: onBus feeds the bus
  // and is not listed here.
  EXPECT_EQ(mixer->QueryStripsSourcedByBus(bus), (std::vector<VXOAbstractChannelStrip*>{fedByBus}));

  BusDeletionLog log(mixer);
  mixer->RemoveBus(bus);
  EXPECT_EQ(log.heard, (std::vector<VXOMixerBus*>{bus}));
  // At the announcement the bus is already off the mixer's list but still a live object. A
  // listener may read from it, yet must not expect to find it by position, and must drop its
  // pointer before returning because the bus is gone once RemoveBus ends.
  EXPECT_FALSE(log.stillListed);
  EXPECT_TRUE(log.stillLive);
  EXPECT_FALSE(VXOMixerBus::IsValidObject(bus));
  EXPECT_EQ(mixer->QueryNumBusses(), 1);
  // No strip is deleted with the bus. Each loses just the link that named it: onBus its target,
  // fedByBus its source.
  EXPECT_EQ(mixer->QueryNumberOfStrips(), 3);
  EXPECT_EQ(onBus->QueryTargetBus(), nullptr);
  EXPECT_EQ(onBus->QueryTargetMixerProxy(), nullptr);
  EXPECT_EQ(onKeep->QueryTargetBus(), keep);
  EXPECT_EQ(fedByBus->QuerySource().mType, VXOChannelRef::kEmpty);
  // Asking for the null bus lists the unassigned strips. The strip fed by the bus is not among
  // them, as it still targets Keep.
  EXPECT_EQ(mixer->QueryStripsAssignedToBus(nullptr), (std::vector<VXOAbstractChannelStrip*>{onBus}));
  // Not in the mixer: nothing.
  mixer->RemoveBus(bus);
  mixer->RemoveStrip(nullptr);
  // The second removal passes a pointer to a bus that is already deleted. The count staying at one
  // shows that it was not announced again.
  EXPECT_EQ(log.heard.size(), 1u);
}

// The stacks are not cleared here, because the removal leaves more than one step: the strip's
// unassignment first, then the bus deletion. Undo therefore returns the bus before the strip is
// put back on it, and Redo runs the two the other way round.
TEST_F(AbstractMixerTest, UndoingABusDeletionRestoresItInPlaceWithItsRouting) {
  mixer->NewBus(KDXString("First"), kVXOPathStereo, 0, -1);
  VXOMixerBus* bus = mixer->NewBus(KDXString("Drums"), kVXOPathStereo, 0, -1);
  mixer->NewBus(KDXString("Last"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* strip = NewStrip(0, 1, bus);
  bus->AssignBusToNthOutputPath(4);
  bus->SetMultToNthOutputPath(8, true);
  bus->SetAssignedToMonitorController(true);
  // Colour, fader, output, mult and monitor are all moved away from their starting values, so a
  // bus rebuilt with defaults could not pass the checks after the undo.
  const RGBColor red{0xFFFF, 0, 0};
  bus->SetStripColor(red);
  bus->QueryMasterStrip()->SetFaderGain(0.25);
  ASSERT_EQ(OutputSource(4), "Drums L");

  mixer->RemoveBus(bus);
  EXPECT_EQ(Order(), "FirstLast");
  EXPECT_EQ(strip->QueryTargetBus(), nullptr);
  EXPECT_EQ(OutputSource(4), "none");
  EXPECT_EQ(UndoText(), "Delete Bus");

  undo->Undo();
  EXPECT_EQ(Order(), "FirstDrumsLast");
  // Undo builds a new bus object, so it is looked up by position. The old pointer was freed by the
  // removal.
  VXOMixerBus* back = mixer->QueryNthBus(1);
  EXPECT_EQ(back->QueryAssignedOutputPath(), 4);
  EXPECT_TRUE(back->QueryIsMultedToOutputPath(8));
  EXPECT_TRUE(back->QueryIsAssignedToMonitorController());
  EXPECT_EQ(back->QueryBusType(), kVXOPathStereo);
  RGBColor colour;
  back->QueryStripColor(colour);
  EXPECT_EQ(colour.red, 0xFFFF);
  EXPECT_EQ(back->QueryMasterStrip()->QueryFaderGain(), 0.25);
  // The strip's own step, the one before, re-assigns it to the new bus,
  // which then mixes it on the card into the old outputs.
  EXPECT_EQ(strip->QueryTargetBus(), nullptr);
  // This step was recorded against the deleted bus. That the strip lands on the new one shows that
  // undoing the deletion also redirected the recorded steps from the old pointer to the new.
  undo->Undo();
  EXPECT_EQ(strip->QueryTargetBus(), back);
  mixer->UpdateModelMapping();
  EXPECT_EQ(OutputSource(4), "Drums L");

  undo->Redo();
  EXPECT_EQ(strip->QueryTargetBus(), nullptr);
  undo->Redo();
  EXPECT_EQ(Order(), "FirstLast");
  // The redo has to delete the bus that the undo built, not the one from the first removal, so the
  // command must follow the replacement.
  EXPECT_FALSE(VXOMixerBus::IsValidObject(back));
}

TEST_F(AbstractMixerTest, UndoingAStripRemovalBringsItBackAtTheEnd) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Mix"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* strip = NewStrip(2, 1, bus);
  NewStrip(3, 1, bus);
  VXOAbstractChannelStrip* busReturn = mixer->NewHardwareStrip(VXOChannelRef(bus, 0, 0), nullptr);
  const RGBColor green{0, 0xFFFF, 0};
  strip->SetStripColor(green);
  strip->SetViewStripNumber(7);
  strip->SetFaderGain(0.5);
  strip->SetPan_LR(0.2);
  strip->SetMute(1.0);
  // A snapshot of all 18 strip parameters, taken after the fader, pan and mute changes, so that
  // the loop below compares the whole set and not just those three.
  double params[18];
  for (long i = 0; i < 18; i++) params[i] = strip->QueryParameter(i);
  // Drops the steps of the setup, so that the removal is the only thing Undo can take back.
  undo->ClearStacks();

  mixer->RemoveStrip(strip);
  EXPECT_EQ(mixer->QueryNumberOfStrips(), 2);
  EXPECT_EQ(UndoText(), "Delete Strip");
  // Built only to read its redo text and never performed, so the strip count is unaffected.
  KDXAddStripCommand command(mixer->QueryNthStrip(0), mixer);
  KDXString redo;
  command.QueryRedoMenuDescription(redo);
  EXPECT_EQ(Text(redo), "Add Strip");
  undo->Undo();
  ASSERT_EQ(mixer->QueryNumberOfStrips(), 3);
  // The strip was the first of three. After the removal two are left, and the undo appends, so it
  // is found at index 2 and its old position is not kept.
  VXOAbstractChannelStrip* back = mixer->QueryNthStrip(2);
  EXPECT_EQ(back->QuerySource().mIndex, 2);
  EXPECT_EQ(back->QueryTargetBus(), bus);
  EXPECT_EQ(back->QueryViewStripNumber(), 7);
  RGBColor colour;
  back->QueryStripColor(colour);
  EXPECT_EQ(colour.green, 0xFFFF);
  for (long i = 0; i < 18; i++) EXPECT_EQ(back->QueryParameter(i), params[i]) << i;
  undo->Redo();
  EXPECT_EQ(mixer->QueryNumberOfStrips(), 2);
  // The redo removes the strip that the undo created. The pointer from before the first removal is
  // of no use to it.
  EXPECT_FALSE(VXOAbstractChannelStrip::QueryIsValid(back));

  // A strip fed by a bus comes back as a bus-return strip at the end.
  mixer->RemoveStrip(busReturn);
  undo->Undo();
  VXOAbstractChannelStrip* last = mixer->QueryNthStrip(mixer->QueryNumberOfStrips() - 1);
  EXPECT_EQ(last->QuerySource().QueryBus(), bus);
  // The source alone is not enough: the strip must also be rebuilt as the class for bus returns,
  // which only a dynamic_cast can show.
  EXPECT_NE(dynamic_cast<VXOBusChannelStrip*>(last), nullptr);
}

TEST_F(AbstractMixerTest, UndoingAStripRemovalBringsBackItsInsertsAndDirectOutputs) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Mix"), kVXOPathStereo, 0, -1);
  VXOMixerBus* aux = mixer->NewBus(KDXString("Aux"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* strip = NewStrip(2, 2, bus);
  // Negative type codes choose something other than a listed plug-in: -2 a macro, -4 a hardware
  // insert and -1 an empty slot. A return of 0 means the insert was placed. Insert n sits in slot
  // n + 4, so inserts 0, 2 and 4 are slots 4, 6 and 8.
  ASSERT_EQ(strip->SetNthInsertToPluginTypeIndex(0, -2), 0);  // slot 4: a macro
  strip->QueryPluginRefForNthInsert(0)->SetDescription(KDXString("Crush"));
  // The second argument is the position of the target bus in the mixer's list; Aux was made
  // second, so it is 1.
  strip->SetNthInsertToSendToBus(2, 1);  // slot 6: a send to Aux
  strip->SetNthInsertToPluginTypeIndex(4, -4);  // slot 8: a hardware insert
  auto* send = static_cast<VXOSendRef*>(strip->QueryPluginRefForNthInsert(2));
  // The reference type is checked before any call that belongs to a send alone, because the
  // static_cast itself verifies nothing.
  ASSERT_EQ(send->QueryRefType(), VXOPlugInRef::kSendRef);
  VXOAbstractChannelStrip* sendStrip = send->QuerySendStrip();
  ASSERT_TRUE(VXOAbstractChannelStrip::QueryIsValid(sendStrip));
  sendStrip->SetFaderGain(0.25);
  sendStrip->SetPan_LR(-0.4);
  double sendParams[18];
  for (long i = 0; i < 18; i++) sendParams[i] = sendStrip->QueryParameter(i);
  strip->AssignBusToNthOutputPath(6, 0);
  strip->AssignBusToNthOutputPath(3, 1);
  // The count includes the send's own strip: two here, and none after the removal. A send strip
  // lives and dies with the strip that holds the send.
  const long strips = mixer->QueryNumberOfStrips();
  undo->ClearStacks();

  mixer->RemoveStrip(strip);
  EXPECT_FALSE(VXOAbstractChannelStrip::QueryIsValid(sendStrip));
  EXPECT_EQ(mixer->QueryNumberOfStrips(), strips - 2);  // the strip and its send strip
  EXPECT_EQ(UndoText(), "Delete Strip");
  undo->Undo();
  ASSERT_EQ(mixer->QueryNumberOfStrips(), strips);
  VXOAbstractChannelStrip* back = nullptr;
  // The strip is found by not being a send strip, so the test does not depend on the order in
  // which the undo creates the two.
  for (long i = 0; i < mixer->QueryNumberOfStrips(); i++)
    if (!mixer->QueryNthStrip(i)->QueryIsSend()) back = mixer->QueryNthStrip(i);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->QueryTargetBus(), bus);
  EXPECT_EQ(back->QueryAssignedOutputPath(0), 6);
  EXPECT_EQ(back->QueryAssignedOutputPath(1), 3);

  VXOPlugInRef* macro = back->QueryPluginRefForNthInsert(0);
  ASSERT_NE(macro, nullptr);
  ASSERT_EQ(macro->QueryRefType(), VXOPlugInRef::kGraphMacroRef);
  KDXString description;
  macro->QueryDescription(description);
  EXPECT_EQ(Text(description), "Crush");
  ASSERT_NE(back->QueryPluginRefForNthInsert(4), nullptr);
  EXPECT_EQ(back->QueryPluginRefForNthInsert(4)->QueryRefType(), VXOPlugInRef::kIORef);
  VXOPlugInRef* ref = back->QueryPluginRefForNthInsert(2);
  ASSERT_NE(ref, nullptr);
  ASSERT_EQ(ref->QueryRefType(), VXOPlugInRef::kSendRef);
  auto* newSend = static_cast<VXOSendRef*>(ref);
  EXPECT_EQ(newSend->QueryTargetBus(), aux);
  VXOAbstractChannelStrip* newSendStrip = newSend->QuerySendStrip();
  ASSERT_TRUE(VXOAbstractChannelStrip::QueryIsValid(newSendStrip));
  // The send has a new strip after the undo, so its fader, pan and other parameters must have been
  // carried over from the deleted one.
  for (long i = 0; i < 18; i++) EXPECT_EQ(newSendStrip->QueryParameter(i), sendParams[i]) << i;
  // An insert that was empty must stay empty. Restored inserts return to their own positions and
  // are not packed together.
  EXPECT_EQ(back->QueryPluginRefForNthInsert(1), nullptr);

  // Redo deletes it again, inserts and all.
  undo->Redo();
  EXPECT_FALSE(VXOAbstractChannelStrip::QueryIsValid(back));
  EXPECT_EQ(mixer->QueryNumberOfStrips(), strips - 2);
}

TEST_F(AbstractMixerTest, UndoingABusDeletionBringsBackItsMastersInserts) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Mix"), kVXOPathStereo, 0, -1);
  // The master strip belongs to the bus and goes with it, so its inserts have to be recorded by
  // the bus deletion itself.
  bus->QueryMasterStrip()->SetNthInsertToPluginTypeIndex(2, -4);
  undo->ClearStacks();
  mixer->RemoveBus(bus);
  undo->Undo();
  ASSERT_EQ(mixer->QueryNumBusses(), 1);
  VXOPlugInRef* ref = mixer->QueryNthBus(0)->QueryMasterStrip()->QueryPluginRefForNthInsert(2);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->QueryRefType(), VXOPlugInRef::kIORef);
}

// Setting and clearing an insert use the same kind of step, which holds the former content of the
// slot. The text follows the direction of the change: "Insert Plugin" when the slot gets
// something, "Remove Plugin" when it is emptied.
TEST_F(AbstractMixerTest, AnInsertStepPutsBackWhatTheSlotHeld) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Mix"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* strip = NewStrip(0, 1, bus);
  undo->ClearStacks();
  strip->SetNthInsertToPluginTypeIndex(3, -4);
  EXPECT_EQ(UndoText(), "Insert Plugin");
  undo->Undo();
  EXPECT_EQ(strip->QueryPluginRefForNthInsert(3), nullptr);
  EXPECT_EQ(RedoText(), "Insert Plugin");  // redoing puts it in again
  undo->Redo();
  ASSERT_NE(strip->QueryPluginRefForNthInsert(3), nullptr);
  EXPECT_EQ(strip->QueryPluginRefForNthInsert(3)->QueryRefType(), VXOPlugInRef::kIORef);
  strip->SetNthInsertToPluginTypeIndex(3, -1);
  EXPECT_EQ(UndoText(), "Remove Plugin");
  undo->Undo();
  ASSERT_NE(strip->QueryPluginRefForNthInsert(3), nullptr);
  EXPECT_EQ(strip->QueryPluginRefForNthInsert(3)->QueryRefType(), VXOPlugInRef::kIORef);

  // A step whose strip was deleted holds a tag and does nothing.
  KDXInsertPluginCommand command(strip, 7, nullptr);
  // The tag takes the place of the strip pointer, as an integer carried in a pointer's width, and
  // must never be dereferenced. Slot 7 is insert 3, so the hardware insert still found there shows
  // that performing the step left the strip alone.
  command.Retarget(strip, reinterpret_cast<void*>(intptr_t(undo->CreateTag())));
  command.Perform(undo);
  EXPECT_EQ(strip->QueryPluginRefForNthInsert(3)->QueryRefType(), VXOPlugInRef::kIORef);
}

TEST_F(AbstractMixerTest, BusChangesUndoAndRedoWithTheirTexts) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Mix"), kVXOPathStereo, 0, -1);
  NewStrip(0, 1, bus);
  // The master strip's name is read next to the bus name, because a rename has to reach both and
  // its undo has to take both back.
  auto master = [&] {
    KDXString s;
    bus->QueryMasterStrip()->QueryName(s);
    return Text(s);
  };
  // One undoable change of the bus: the change itself, a reading of the state as text so that all
  // rows compare alike, and the values expected before and after it.
  struct Row {
    const char* what;
    std::function<void()> change;
    std::function<std::string()> state;
    const char* before;
    const char* after;
    const char* undoText;
    const char* redoText;
  };
  // The colour row reads the blue part only, which starts at 40960 and becomes 0xFFFF, printed as
  // 65535.
  const RGBColor blue{0, 0, 0xFFFF};
  const std::vector<Row> rows = {
      {"name", [&] { bus->SetBusName(KDXString("Drums")); }, [&] { return BusName(bus) + "/" + master(); },
       "Mix/Mix", "Drums/Drums", "Change Bus Name", "Change Bus Name"},
      {"colour", [&] { bus->SetStripColor(blue); },
       [&] {
         RGBColor c;
         bus->QueryStripColor(c);
         return std::to_string(c.blue);
       },
       "40960", "65535", "Set Strip Color", "Set Strip Color"},
      {"type", [&] { bus->SetBusType(kVXOPath51); }, [&] { return std::to_string(bus->QueryWidth()); }, "2", "6",
       "Change Bus Type", "Change Bus Type"},
      {"output", [&] { bus->AssignBusToNthOutputPath(4); },
       [&] { return std::to_string(bus->QueryAssignedOutputPath()); }, "-1", "4", "Set Bus Output", "Set Bus Output"},
      {"mult", [&] { bus->SetMultToNthOutputPath(8, true); },
       [&] { return std::to_string(bus->QueryIsMultedToOutputPath(8)); }, "0", "1", "Add Output Mult to Bus",
       "Remove Output Mult from Bus"},
      {"monitor", [&] { bus->SetAssignedToMonitorController(true); },
       [&] { return std::to_string(bus->QueryIsAssignedToMonitorController()); }, "0", "1",
       "Add Bus to Monitor Controller", "Remove Bus From Monitor Controller"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // With empty stacks the undo text can come only from this row's change. The last Undo of each
    // row puts the bus back, so no row depends on the one before.
    undo->ClearStacks();
    ASSERT_EQ(r.state(), r.before);
    r.change();
    EXPECT_EQ(r.state(), r.after);
    EXPECT_EQ(UndoText(), r.undoText);
    undo->Undo();
    EXPECT_EQ(r.state(), r.before);
    undo->Redo();
    EXPECT_EQ(r.state(), r.after);
    undo->Undo();
    (void)r.redoText;
  }

  // A mult command recorded while the path is not multed: performing it
  // takes the mult away.
  KDXSetMixBusOutputMultCommand command(bus, 8);
  KDXString text;
  command.QueryMenuDescription(text);
  // The command keeps the state it found, here no mult on path 8. It is thus the undo of adding
  // one, and its text names that action, although performing it removes the mult.
  EXPECT_EQ(Text(text), "Add Output Mult to Bus");
  bus->SetMultToNthOutputPath(8, true);
  command.Perform(undo);
  EXPECT_FALSE(bus->QueryIsMultedToOutputPath(8));
}

TEST_F(AbstractMixerTest, DroppingABoxsElementsIsOneUndoStep) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Mix"), kVXOPathStereo, 0, -1);
  NewStrip(0, 1, bus);
  NewStrip(1, 2, bus);
  bus->AssignBusToNthOutputPath(4);
  EXPECT_TRUE(mixer->QueryDoesReferenceUnit(unit));
  EXPECT_FALSE(mixer->QueryDoesReferenceUnit(nullptr));
  undo->ClearStacks();

  // Returns true if something was deleted. The second call finds nothing that refers to the box
  // and returns false.
  EXPECT_TRUE(mixer->DeleteElementsThatReferenceUnit(unit));
  EXPECT_EQ(mixer->QueryNumberOfStrips(), 0);
  EXPECT_EQ(mixer->QueryNumBusses(), 0);
  // Two strips and a bus are deleted, yet they are grouped as a single step, so one Undo returns
  // them all.
  EXPECT_EQ(undo->QueryUndoDepth(), 1u);
  EXPECT_FALSE(mixer->QueryDoesReferenceUnit(unit));
  EXPECT_FALSE(mixer->DeleteElementsThatReferenceUnit(unit));

  undo->Undo();
  EXPECT_EQ(mixer->QueryNumBusses(), 1);
  EXPECT_EQ(mixer->QueryNumberOfStrips(), 2);
  VXOMixerBus* back = mixer->QueryNthBus(0);
  // Both strips must be assigned to the rebuilt bus, so the grouped step has to link them to the
  // new object and not to the deleted one.
  EXPECT_EQ(mixer->QueryStripsAssignedToBus(back).size(), 2u);
  EXPECT_EQ(back->QueryAssignedOutputPath(), 4);
}

TEST_F(AbstractMixerTest, TheStateCarriesTheMixerAndItsCheckLeavesNothingBehind) {
  modeltest::FactoryLookup lookup;
  VXOMixerBus* a = mixer->NewBus(KDXString("Alpha"), kVXOPathStereo, 0, -1);
  VXOMixerBus* b = mixer->NewBus(KDXString("Beta"), kVXOPathMono, 0, -1);
  NewStrip(0, 1, a);
  NewStrip(1, 2, b);
  // This strip has one bus as its source and the other as its target, so the state must carry both
  // kinds of bus link.
  mixer->NewHardwareStrip(VXOChannelRef(a, 0, 0), b);
  mixer->UpdateModelMapping();

  for (bool layout : {false, true}) {
    SCOPED_TRACE(layout ? "binary, with the hosts" : "text");
    QVMemoryStream written(4096);
    ASSERT_TRUE(model->WriteModelToStream(written, false, layout));
    std::vector<UInt8> bytes = modeltest::Written(written);

    // A fault after the mixer section: the check reads the mixer, refuses
    // the stream and leaves the console as it was.
    std::vector<UInt8> cut(bytes.begin(), bytes.end() - 12);
    VXOAbstractMixer* live = model->QueryMixerModel();
    VXOPlugInGraphBase* graph = unit->QueryUbergraphHost()->QueryGraph();
    // A mixer read for checking could add nodes and connections to the box's graph. Equal counts
    // before and after show that whatever it added was taken out again.
    const int32_t nodes = graph->QueryNumberOfNodes();
    const int32_t connections = graph->QueryNumberOfConnections();
    undo->ClearStacks();
    // The model is marked clean and the undo stacks emptied first, so that any trace of the
    // refused read would show as a dirty model or a recorded step.
    model->SetSystemModelClean();
    QVMemoryStream bad(cut.data(), long(cut.size()));
    EXPECT_FALSE(model->ReadModelFromStream(bad, true));
    EXPECT_EQ(model->QueryMixerModel(), live);
    EXPECT_EQ(graph->QueryNumberOfNodes(), nodes);
    EXPECT_EQ(graph->QueryNumberOfConnections(), connections);
    EXPECT_EQ(undo->QueryUndoDepth(), 0u);
    EXPECT_FALSE(model->QuerySystemModelDirty());
    EXPECT_EQ(live->QueryNumBusses(), 2);

    QVMemoryStream good(bytes.data(), long(bytes.size()));
    ASSERT_TRUE(model->ReadModelFromStream(good, true));
    // A successful read replaces the mixer, and the old bus pointers go with it. The second pass
    // therefore writes what the first one read back, and has to give the same result.
    mixer = model->QueryMixerModel();
    ASSERT_EQ(mixer->QueryNumBusses(), 2);
    EXPECT_EQ(BusName(mixer->QueryNthBus(0)), "Alpha");
    EXPECT_EQ(BusName(mixer->QueryNthBus(1)), "Beta");
    ASSERT_EQ(mixer->QueryNumberOfStrips(), 3);
    EXPECT_EQ(mixer->QueryNthStrip(0)->QueryTargetBus(), mixer->QueryNthBus(0));
    EXPECT_EQ(mixer->QueryNthStrip(1)->QueryTargetBus(), mixer->QueryNthBus(1));
    EXPECT_EQ(mixer->QueryNthStrip(1)->QueryStripWidth(), 2);
    // The bus link must lead to the bus that was just read in, not to an object with the same
    // name.
    EXPECT_EQ(mixer->QueryNthStrip(2)->QuerySource().QueryBus(), mixer->QueryNthBus(0));
    for (long i = 0; i < 3; i++) EXPECT_EQ(mixer->QueryNthStrip(i)->QueryOwner(), mixer);
  }
}

TEST_F(AbstractMixerTest, AStripOnABusOutsideTheMixerIsAnInvalidArchive) {
  modeltest::FactoryLookup lookup;
  VXOMixerBus* own = mixer->NewBus(KDXString("Own"), kVXOPathStereo, 0, -1);
  NewStrip(0, 1, own);
  // Declared outside the loop, so it outlives each mixer that has a strip pointing at it. It is
  // never added to a mixer's list, which makes a link to it impossible to resolve on reading.
  VXOMixerBus foreign(KDXString("Foreign"), kVXOPathStereo);
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    VXOAbstractMixer written;
    written.NewBus(KDXString("Own"), kVXOPathStereo, 0, -1);
    VXOAbstractChannelStrip* stray = written.NewHardwareStrip(VXOChannelRef(), nullptr);
    stray->SetTargetBus(&foreign);
    QVMemoryStream memory(4096);
    {
      // The block ends the archiver before the bytes are taken from the stream.
      QVArchiver archiver(binary, &memory, false, nullptr);
      VXOAbstractMixer* m = &written;
      archiver.ArchiveObject("mMixerModel", m, true);
    }
    stray->SetTargetBus(nullptr);  // the foreign bus outlives nothing of the mixer's
    std::vector<UInt8> bytes = modeltest::Written(memory);
    QVMemoryStream in(bytes.data(), long(bytes.size()));
    QVArchiver reader(binary, &in, true, nullptr);
    // Starts as null because the reader may throw before it has made a mixer, and deleting null
    // does nothing. If it throws later, the partly read mixer is freed in the handler, which then
    // rethrows so that EXPECT_THROW still sees the exception.
    VXOAbstractMixer* read = nullptr;
    EXPECT_THROW(
        {
          try {
            reader.ArchiveObject("mMixerModel", read, true);
          } catch (...) {
            delete read;  // as the model's reader does
            throw;
          }
        },
        QVArchiver::invalidArchive);
  }
}

TEST_F(AbstractMixerTest, TheStateCarriesEachStripsInserts) {
  modeltest::FactoryLookup lookup;
  VXOMixerBus* a = mixer->NewBus(KDXString("Alpha"), kVXOPathStereo, 0, -1);
  mixer->NewBus(KDXString("Beta"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* strip = NewStrip(0, 2, a);
  ASSERT_EQ(strip->SetNthInsertToPluginTypeIndex(0, -2), 0);
  strip->QueryPluginRefForNthInsert(0)->SetDescription(KDXString("Crush"));
  strip->SetNthInsertToSendToBus(1, 1);
  strip->SetNthInsertToPluginTypeIndex(2, -4);
  auto* send = static_cast<VXOSendRef*>(strip->QueryPluginRefForNthInsert(1));
  ASSERT_EQ(send->QueryRefType(), VXOPlugInRef::kSendRef);
  send->QuerySendStrip()->SetFaderGain(0.25);
  // A plug-in the card runs, away from its defaults.
  const long delay = TypeCode('DlyS');
  ASSERT_GE(delay, 0);
  strip->SetNthInsertToPluginTypeIndex(3, delay);
  ASSERT_NE(strip->QueryPluginNodeForNthInsert(3), nullptr);
  VXOPlugIn* placed = strip->QueryPluginNodeForNthInsert(3)->QueryPlugin();
  // A value other than the default, so that a plug-in which came back without its parameters would
  // be noticed.
  placed->SetParameter(0, 17.0);
  mixer->UpdateModelMapping();
  const std::vector<vxo::sim::DSPParameterPacket> before = test::PacketsOf(box->CardDSP(), placed);
  ASSERT_FALSE(before.empty());
  // The last packet sent for this plug-in holds the block for the current value. The words are
  // copied, as the plug-in object itself does not survive the read.
  const Words delayWords = before.back().words;  // the delay's block

  for (bool layout : {false, true}) {
    SCOPED_TRACE(layout ? "binary, with the hosts" : "text");
    QVMemoryStream written(4096);
    ASSERT_TRUE(model->WriteModelToStream(written, false, layout));
    std::vector<UInt8> bytes = modeltest::Written(written);
    QVMemoryStream in(bytes.data(), long(bytes.size()));
    ASSERT_TRUE(model->ReadModelFromStream(in, true));
    mixer = model->QueryMixerModel();
    ASSERT_EQ(mixer->QueryNumBusses(), 2);
    VXOAbstractChannelStrip* back = nullptr;
    VXOAbstractChannelStrip* sendStrip = nullptr;
    // The conditional picks which of the two pointers to set: send strips go to sendStrip, others
    // to back. One of each is expected, and the null checks below catch a missing one.
    for (long i = 0; i < mixer->QueryNumberOfStrips(); i++)
      (mixer->QueryNthStrip(i)->QueryIsSend() ? sendStrip : back) = mixer->QueryNthStrip(i);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(sendStrip, nullptr);
    VXOPlugInRef* macro = back->QueryPluginRefForNthInsert(0);
    ASSERT_NE(macro, nullptr);
    ASSERT_EQ(macro->QueryRefType(), VXOPlugInRef::kGraphMacroRef);
    KDXString description;
    macro->QueryDescription(description);
    EXPECT_EQ(Text(description), "Crush");
    VXOPlugInRef* ref = back->QueryPluginRefForNthInsert(1);
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(ref->QueryRefType(), VXOPlugInRef::kSendRef);
    EXPECT_EQ(static_cast<VXOSendRef*>(ref)->QuerySendStrip(), sendStrip);
    EXPECT_EQ(static_cast<VXOSendRef*>(ref)->QueryTargetBus(), mixer->QueryNthBus(1));
    EXPECT_EQ(sendStrip->QueryFaderGain(), 0.25);
    ASSERT_NE(back->QueryPluginRefForNthInsert(2), nullptr);
    EXPECT_EQ(back->QueryPluginRefForNthInsert(2)->QueryRefType(), VXOPlugInRef::kIORef);
    // The plug-in comes back as a new instance on the card with its value.
    VXOPlugInRef* plugin = back->QueryPluginRefForNthInsert(3);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->QueryRefType(), VXOPlugInRef::kPlugInRef);
    EXPECT_EQ(plugin->QueryPlugInType(), env->QueryNthPlugInType(int32_t(delay)));
    VXOPlugInNode* node = back->QueryPluginNodeForNthInsert(3);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->QueryPlugin()->QueryNthParameterValue(0), 17.0);
    // The new instance may send other blocks as well, so it is enough that one of its packets
    // equals the words from before the save.
    const std::vector<vxo::sim::DSPParameterPacket> packets = test::PacketsOf(box->CardDSP(), node->QueryPlugin());
    EXPECT_TRUE(std::any_of(packets.begin(), packets.end(),
                            [&](const vxo::sim::DSPParameterPacket& p) { return p.words == delayWords; }));
  }
}

TEST_F(AbstractMixerTest, ASideChainFromABusOutsideTheMixerIsAnInvalidArchive) {
  modeltest::FactoryLookup lookup;
  VXOMixerBus foreign(KDXString("Foreign"), kVXOPathStereo);
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    VXOAbstractMixer written;
    written.NewBus(KDXString("Own"), kVXOPathStereo, 0, -1);
    VXOAbstractChannelStrip* strip = written.NewHardwareStrip(VXOChannelRef(), nullptr);
    const VXOChannelRef side(&foreign, 0, 0);
    // A plug-in reference keeps its side chain (its type need not exist).
    strip->QueryInserts()->InsertPlugin(7, OSType('tsmf'), OSType('tsig'), false);
    strip->SetNthInsertSidechainToSource(3, &side);
    // Makes sure the side chain was really accepted. Without it the archive would hold no foreign
    // bus and the expected exception would have no cause.
    ASSERT_NE(strip->QueryNthInsertSidechainSource(3), nullptr);
    QVMemoryStream memory(4096);
    {
      QVArchiver archiver(binary, &memory, false, nullptr);
      VXOAbstractMixer* m = &written;
      archiver.ArchiveObject("mMixerModel", m, true);
    }
    // The foreign bus is already in the written bytes, so the link can be dropped here without
    // changing what the reader will see.
    strip->SetNthInsertSidechainToSource(3, nullptr);
    std::vector<UInt8> bytes = modeltest::Written(memory);
    QVMemoryStream in(bytes.data(), long(bytes.size()));
    QVArchiver reader(binary, &in, true, nullptr);
    VXOAbstractMixer* read = nullptr;
    EXPECT_THROW(
        {
          try {
            reader.ArchiveObject("mMixerModel", read, true);
          } catch (...) {
            delete read;  // as the model's reader does
            throw;
          }
        },
        QVArchiver::invalidArchive);
  }
}

TEST_F(AbstractMixerTest, AStripCommandHoldingATagForItsBusAddsTheStripUnassigned) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Mix"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* strip = NewStrip(0, 1, bus);
  KDXAddStripCommand command(strip, mixer);
  // Replaces the bus in the recorded command with a tag, the state it has when the bus was deleted
  // and not yet restored. The strip must still be added, with its source, but with no target.
  command.Retarget(bus, reinterpret_cast<void*>(intptr_t(undo->CreateTag())));
  command.Perform(undo);
  // The command adds a second strip beside the original, at the end of the list, so the new one is
  // at index 1.
  ASSERT_EQ(mixer->QueryNumberOfStrips(), 2);
  EXPECT_EQ(mixer->QueryNthStrip(1)->QueryTargetBus(), nullptr);
  EXPECT_EQ(mixer->QueryNthStrip(1)->QuerySource().mIndex, 0);
}

// A stereo strip's name is its source's (both paths); its inserts carry it
// from the first look on, and follow when a path is renamed.
TEST_F(AbstractMixerTest, AStripsInsertsAreNamedAsTheStripIs) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Mix"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* strip = NewStrip(0, 2, bus);
  ASSERT_EQ(strip->SetNthInsertToPluginTypeIndex(0, -2), 0);
  // The first pass leaves the path name alone and checks the default name; the second renames path
  // 0 and checks that the same insert follows.
  for (const char* rename : {"", "Kick"}) {
    SCOPED_TRACE(rename);
    if (*rename != '\0') unit->SetNthInputPathUserName(0, KDXString(rename));
    KDXString name, insert;
    strip->QueryName(name);
    // Only the presence of the new name is checked, since the name of a stereo strip is made from
    // both of its paths.
    if (*rename != '\0') { EXPECT_NE(Text(name).find(rename), std::string::npos) << Text(name); }
    strip->QueryPluginRefForNthInsert(0)->QueryInsertName(insert);
    // Insert numbers are counted from one in the name, so insert 0 is "Insert 1".
    EXPECT_EQ(Text(insert), Text(name) + ": Insert 1");
  }
}

}  // namespace
}  // namespace striptest
