// The slot references: a graph macro's password and windows, a send's
// strip and the shared send window, a hardware insert's window, the names
// of strip slot outputs, and the references' archives.
#include "model/VXOPlugInRef.h"

#include <gtest/gtest.h>

#include "SlotFixture.h"
#include "framework/KDXUndoManager.h"
#include "framework/QVStream.h"
#include "model/VXOGraphMacroRef.h"
#include "model/VXOIORef.h"
#include "model/VXOSendRef.h"
#include "model/VXOSlotWindows.h"
#include "model/VXOStripSourceNameRef.h"

namespace {

using slottest::kMono;

// Runs each test with a recorder in place of the slot window services, so a window opened by a
// slot reference becomes a record whose kind, subject, title and refresh count can be read back.
// The strip, its inserts, the mixer and the model come from the base fixture.
class VXOPlugInRefTest : public slottest::SlotTest {
 public:
  // The slot references open the model's recording windows here.
  void SetUp() override {
    slottest::SlotTest::SetUp();
    // Installed after the base set-up, so the recorder is the service in force when the test body
    // starts.
    VXOSetSlotWindowServices(&recorder);
  }
  void TearDown() override {
    // The recorder is a member and dies with the fixture, so it is unhooked first; otherwise the
    // services would keep a pointer to a dead object.
    VXOSetSlotWindowServices(nullptr);
    slottest::SlotTest::TearDown();
  }
  VXOSlotWindowRecorder recorder;
  // Passing -2 instead of a plug-in type makes a graph macro; further down, -3 makes a send and -4
  // a hardware insert. The cast is unchecked and a failed insert does not stop the test here, so
  // callers test the result for null.
  VXOGraphMacroRef* Macro(long slot) {
    EXPECT_EQ(inserts->InsertPlugin(slot, -2, false), 0);
    return static_cast<VXOGraphMacroRef*>(inserts->QuerySlotReference(slot));
  }
  // The cast holds only for windows the recorder made. Null stays null, so a caller can still
  // assert on the result.
  static VXORecordedSlotWindow* Recorded(VXOSlotWindow* window) { return static_cast<VXORecordedSlotWindow*>(window); }
  // Looks for the text anywhere in any logged opening. The log accumulates, so a test that repeats
  // a step clears it first or an earlier entry would match.
  bool Opened(const std::string& text) {
    for (const std::string& line : vxo::answers::Openings())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(VXOPlugInRefTest, AUserMacroWithAPasswordAsksBeforeItsWindowOpens) {
  VXOGraphMacroRef* macro = Macro(8);
  ASSERT_NE(macro, nullptr);
  EXPECT_EQ(macro->QueryMacroGraph()->QueryNumStaticInputs(), 2);  // as wide as the strip
  EXPECT_EQ(macro->QueryMacroGraph()->QueryNumStaticOutputs(), 2);
  macro->QueryMacroGraph()->SetPassword("secret");
  // Both ways of failing the question, backing out and a wrong password, must leave the macro with
  // no window at all, not merely a hidden one.
  for (const char* answer : {"cancel", "text wrong"}) {
    SCOPED_TRACE(answer);
    vxo::answers::ClearOpenings();
    // The answer has to be queued before OpenUI, which takes it while it is asking.
    ASSERT_TRUE(KDXPushScriptedAnswer(answer));
    macro->OpenUI();
    EXPECT_TRUE(Opened("Enter Password"));
    EXPECT_EQ(macro->QueryWindow(), nullptr);
    EXPECT_FALSE(macro->QueryUIIsVisible());
  }
  ASSERT_TRUE(KDXPushScriptedAnswer("text secret"));
  macro->OpenUI();
  VXORecordedSlotWindow* window = Recorded(macro->QueryWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->fKind, VXORecordedSlotWindow::kMacro);
  EXPECT_EQ(window->fSubject, macro->QueryMacroGraph());
  EXPECT_EQ(window->fMacroRef, macro);
  // The title counts insert slots from 1, starting at slot 4: slot 8 reads as Insert 5, and slot 4
  // in the hardware insert test as Insert 1.
  EXPECT_EQ(window->fTitle, "Vox: Insert 5");
  EXPECT_TRUE(macro->QueryUIIsVisible());
  // Open once: the window stays, and follows the strip's name and bypass.
  macro->OpenUI();
  EXPECT_EQ(macro->QueryWindow(), window);
  strip->SetName(KDXString("Bass"));
  EXPECT_EQ(window->fTitle, "Bass: Insert 5");
  macro->SetMasterBypass(true);
  EXPECT_TRUE(macro->QueryMasterBypass());
  EXPECT_EQ(window->fBypassRefreshes, 1);
}

TEST_F(VXOPlugInRefTest, ALibraryMacroWithAPasswordOpensItsLibraryFormWithoutAsking) {
  VXOGraphMacroRef* macro = Macro(8);
  macro->QueryMacroGraph()->SetPassword("secret");
  macro->SetIsPluginMacro(true);
  ASSERT_TRUE(KDXPushScriptedAnswer("cancel"));  // would be taken by a question
  macro->OpenUI();
  // Still one answer pending: had OpenUI asked for the password, it would have used up the
  // "cancel" and the count would be 0.
  EXPECT_EQ(vxo::answers::Pending(), 1u);
  VXORecordedSlotWindow* window = Recorded(macro->QueryWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->fKind, VXORecordedSlotWindow::kLibraryMacro);
  EXPECT_TRUE(window->fShown);
}

// A mixer whose strips are undoable, as the mixer model's are.
class UndoableMixer : public VXOAbstractMixer {
 public:
  // Adds an undo command before the strip is made, as RemoveStrip does before one goes. A strip
  // made or removed through this mixer therefore shows in the undo depth unless the caller keeps
  // it out.
  VXOAbstractChannelStrip* NewHardwareStrip(const VXOChannelRef& source, VXOMixerBus* bus) override {
    QueryMixerUndoManager()->AddUndoCommand(new KDXCommand(this));
    return VXOAbstractMixer::NewHardwareStrip(source, bus);
  }
  void RemoveStrip(VXOAbstractChannelStrip* strip) override {
    QueryMixerUndoManager()->AddUndoCommand(new KDXCommand(this));
    VXOAbstractMixer::RemoveStrip(strip);
  }
};

TEST_F(VXOPlugInRefTest, ASendMakesItsPostFaderStripWithoutAnUndoStep) {
  UndoableMixer undoable;
  KDXUndoManager* undo = model->QueryUndoManager();
  VXOAbstractChannelStrip* source = undoable.NewHardwareStrip(VXOChannelRef(), nullptr);
  // Read after the source strip is made, so that strip's own undo command is already part of the
  // baseline.
  const size_t before = undo->QueryUndoDepth();
  {
    // The inner scope ends the send's life before the last two checks, so they cover the removal
    // of its strip as well as its making.
    VXOSendRef send(source, 9);
    VXOAbstractChannelStrip* sendStrip = send.QuerySendStrip();
    ASSERT_TRUE(VXOAbstractChannelStrip::QueryIsValid(sendStrip));
    EXPECT_EQ(sendStrip->QueryOwner(), &undoable);
    EXPECT_EQ(sendStrip->QuerySource().mType, VXOChannelRef::kStripSlotOutput);
    EXPECT_EQ(sendStrip->QuerySource().mStripRef, source);
    EXPECT_EQ(sendStrip->QuerySource().mSlot, 9);
    EXPECT_EQ(sendStrip->QueryTargetBus(), nullptr);
    EXPECT_TRUE(send.QueryIsSendPostFader());
    // The send strip's record enable doubles as the pre/post switch: at 0.0 the send reports
    // pre-fader.
    sendStrip->SetRecordEnable(0.0);
    EXPECT_FALSE(send.QueryIsSendPostFader());
    EXPECT_EQ(undo->QueryUndoDepth(), before);
  }
  // Only the source strip is left; the send took its own strip with it.
  EXPECT_EQ(undoable.QueryNumberOfStrips(), 1);
  EXPECT_EQ(undo->QueryUndoDepth(), before);
}

TEST_F(VXOPlugInRefTest, TheSendWindowShowsTheBusOfTheSend) {
  VXOMixerBus* reverb = mixer->NewBus(KDXString("Reverb"), kVXOPathStereo, 0, -1);
  ASSERT_EQ(inserts->InsertPlugin(7, -3, false), 0);
  auto* send = static_cast<VXOSendRef*>(inserts->QuerySlotReference(7));
  KDXString description;
  send->QueryDescription(description);
  EXPECT_STREQ(description.GetStorage(), "n/a Send");  // no bus yet
  send->SetTargetBus(reverb);
  EXPECT_EQ(send->QueryTargetBus(), reverb);
  send->QueryDescription(description);
  EXPECT_STREQ(description.GetStorage(), "Reverb");
  // The send window is shared by the sends and queried through the class, so it does not exist
  // until some send opens it.
  EXPECT_FALSE(VXOSendRef::QuerySharedUI());
  send->OpenUI();
  EXPECT_TRUE(VXOSendRef::QuerySharedUI());
  EXPECT_EQ(windows.QuerySendTarget(), reverb);
  EXPECT_TRUE(send->QueryUIIsVisible());
  EXPECT_EQ(windows.QuerySendWindowTitle(), "Sends: Reverb");

  RGBColor red{0xFFFF, 0, 0};
  // The colour is set on the source strip after the send strip exists and read through the send
  // strip, which shows that it is followed and not copied once at creation.
  strip->SetStripColor(red);
  RGBColor got{};
  send->QuerySendStrip()->QueryStripColor(got);
  EXPECT_EQ(got.red, 0xFFFF);

  // A bus that goes takes its sends out of the slots, and sidechains from it.
  inserts->InsertPlugin(4, test::kManufacturer, kMono, false);
  VXOChannelRef fromBus(reverb, 0, 0);
  inserts->SetSidechainToSource(4, &fromBus);
  // One call has to clear both uses of the bus: slot 7 sends to it, and slot 4 takes its sidechain
  // from it.
  inserts->InvalidateBus(reverb);
  EXPECT_EQ(inserts->QuerySlotReference(7), nullptr);
  EXPECT_EQ(inserts->QuerySidechainSource(4), nullptr);

  // A send without a send strip.
  VXOSendRef empty;
  empty.QueryDescription(description);
  EXPECT_STREQ(description.GetStorage(), "n/a Send");
  EXPECT_FALSE(empty.QueryIsSendPostFader());
  EXPECT_EQ(empty.QueryTargetBus(), nullptr);
}

TEST_F(VXOPlugInRefTest, AHardwareInsertOpensItsEditor) {
  ASSERT_EQ(inserts->InsertPlugin(4, -4, false), 0);
  auto* io = static_cast<VXOIORef*>(inserts->QuerySlotReference(4));
  KDXString description;
  io->QueryDescription(description);
  EXPECT_STREQ(description.GetStorage(), "I/O");
  io->OpenUI();
  VXORecordedSlotWindow* window = Recorded(io->QueryWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->fKind, VXORecordedSlotWindow::kIO);
  EXPECT_EQ(window->fSubject, io);
  EXPECT_EQ(window->fTitle, "I/O: Vox: Insert 1");
  EXPECT_TRUE(io->QueryUIIsVisible());
  io->SetMasterBypass(true);
  // Setting the same bypass state again must not refresh the window, so the count below stays at
  // 1.
  io->SetMasterBypass(true);
  EXPECT_EQ(window->fBypassRefreshes, 1);
}

TEST_F(VXOPlugInRefTest, SlotOutputNamesFollowTheirStrip) {
  ASSERT_EQ(inserts->InsertPlugin(7, -3, false), 0);
  VXOAbstractChannelStrip* sendStrip = static_cast<VXOSendRef*>(inserts->QuerySlotReference(7))->QuerySendStrip();
  // This number is what the name references report as their order, hence the 3 expected below.
  sendStrip->SetViewStripNumber(3);
  // The send strip's source is the strip "Vox".
  struct Case {
    VXOGraphSourceNameRef* ref;
    const char* name;
  } cases[] = {
      {new VXOStripSourceNameRef(sendStrip, 0, false), "Vox[Post]"},
      {new VXOStripSourceNameRef(sendStrip, 0, true), "Vox"},
      {new VXOStripIOSourceNameRef(sendStrip, 1, 4), "Vox [IO]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table holds raw pointers, and each is taken over here and freed at the end of its pass.
    // The clone must give the same answers as the original.
    std::unique_ptr<VXOGraphSourceNameRef> ref(c.ref), copy(c.ref->clone());
    KDXString name;
    for (VXOGraphSourceNameRef* r : {ref.get(), copy.get()}) {
      EXPECT_STREQ(r->QueryBaseName(name).GetStorage(), c.name);
      EXPECT_STREQ(r->QueryFullPathName(name).GetStorage(), c.name);
      EXPECT_EQ(r->QueryOrder(), 3);
    }
    EXPECT_EQ(copy->QueryChannelIndex(), ref->QueryChannelIndex());
  }
  VXOStripSourceNameRef orphan(sendStrip, 0, false);
  // Emptying the slot destroys the send and its strip while the orphan still refers to it. The
  // reference must notice that the strip is gone and give a fixed text instead of reading it.
  inserts->InsertPlugin(7, nullptr);
  KDXString name;
  EXPECT_STREQ(orphan.QueryBaseName(name).GetStorage(), "Invalid Strip Reference");
}

// ---- archives

template <class T>
std::unique_ptr<T> RoundTrip(QVMemoryStream& stream) {
  // Writing left the position at the end of the stream.
  stream.SetPosition(0);
  // The first argument is false for binary and text streams alike; the reader finds out the form
  // from the stream itself.
  QVArchiver reader(false, &stream, true, nullptr);
  T* read = nullptr;
  try {
    reader.ArchiveObject("r", read, true);
  } catch (...) {
    // A read that throws may already have made the object, so it is freed before the exception
    // goes on to the caller's check.
    delete read;
    throw;
  }
  return std::unique_ptr<T>(read);
}

// W can be named explicitly to write an object through a base pointer, as the macro test does with
// VXOPlugInRef.
template <class W>
void Write(QVMemoryStream& stream, bool binary, W* object) {
  QVArchiver writer(binary, &stream, false, nullptr);
  writer.ArchiveObject("r", object, true);
}

// A plug-in reference as version 1 wrote it.
struct VersionOnePlugInRef {
  // Carries the real class's factory name, so the reader builds a VXOPlugInRef from this record.
  const char* GetFactoryName() { return "VXOPlugInRef"; }
  // The version tells the reader which members to expect; this layout has neither sidechain nor
  // preset selection, so both must come back empty.
  long GetArchiveVersionNumber() { return 1; }
  void ArchiveWith(QVArchiver* a, long) {
    long m = long(test::kManufacturer), s = long(kMono);
    KDXString name("Mono"), insert("Vox: Insert 2");
    int multiMono = 1;
    a->Archive("mManufacturerSig", m);
    a->Archive("mPluginSig", s);
    a->ArchiveObject("mPluginName", name);
    a->Archive("mPreferMultiMono", multiMono);
    a->ArchiveObject("mInsertName", insert);
  }
};

TEST_F(VXOPlugInRefTest, PlugInReferencesReadBackByTheirVersion) {
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    QVMemoryStream old(0);
    VersionOnePlugInRef v1;
    Write(old, binary, &v1);
    std::unique_ptr<VXOPlugInRef> read = RoundTrip<VXOPlugInRef>(old);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->QueryPluginSig(), kMono);
    EXPECT_TRUE(read->QueryPreferMultiMono());
    EXPECT_EQ(read->QuerySidechainSource(), nullptr);
    const KDXHierarchicalParamPopupSelection none = read->GetCurrentPresetSelection();
    // The four fields are joined with OR, so the result is 0 only if every one of them is 0.
    EXPECT_EQ(none.fCurrentCategory | none.fCurrentSetting | none.fActiveEntry | none.fNoEntry, 0);

    VXOPlugInRef now(test::kManufacturer, kMono, false);
    VXOChannelRef key;
    key.mType = VXOChannelRef::kBoxChannels;
    key.mBoxUID = 0x03000042;
    key.mIsInput = 1;
    key.mIndex = 3;
    now.SetSidechainSource(&key);
    now.RememberCurrentPresetSelection({2, 5, 1, 0});
    QVMemoryStream stream(0);
    Write(stream, binary, &now);
    read = RoundTrip<VXOPlugInRef>(stream);
    ASSERT_NE(read->QuerySidechainSource(), nullptr);
    EXPECT_EQ(read->QuerySidechainSource()->mIndex, 3);
    EXPECT_EQ(read->QuerySidechainSource()->mBoxUID, 0x03000042u);
    EXPECT_EQ(read->GetCurrentPresetSelection().fCurrentSetting, 5);
    EXPECT_EQ(read->GetCurrentPresetSelection().fActiveEntry, 1);
    KDXString name;
    read->QueryDescription(name);
    char typeName[257] = "";
    EXPECT_STREQ(name.GetStorage(), mono->QueryPlugInName(typeName, 256));
  }
}

TEST_F(VXOPlugInRefTest, MacrosReadBackWithTheirCounts) {
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    // Three inputs and one output differ on purpose: counts swapped on the way through the archive
    // would show.
    VXOGraphMacroRef macro(3, 1, nullptr);
    macro.SetIsPluginMacro(true);
    const unsigned char uuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    macro.SetMacroUUID(uuid);
    QVMemoryStream stream(0);
    Write<VXOPlugInRef>(stream, binary, &macro);
    std::unique_ptr<VXOPlugInRef> read = RoundTrip<VXOPlugInRef>(stream);
    ASSERT_NE(read, nullptr);
    // Checked before the cast below, which relies on it.
    ASSERT_EQ(read->QueryRefType(), VXOPlugInRef::kGraphMacroRef);
    auto* m = static_cast<VXOGraphMacroRef*>(read.get());
    ASSERT_NE(m->QueryMacroGraph(), nullptr);
    EXPECT_EQ(m->QueryMacroGraph()->QueryNumStaticInputs(), 3);
    EXPECT_EQ(m->QueryMacroGraph()->QueryNumStaticOutputs(), 1);
    EXPECT_TRUE(m->QueryIsPluginMacro());
    unsigned char back[16] = {};
    m->GetMacroUUID(back);
    // The last of the 16 bytes is compared, so a UUID cut short would be noticed.
    EXPECT_EQ(back[15], 16);
    KDXString description;
    m->QueryDescription(description);
    EXPECT_STREQ(description.GetStorage(), "Graph");
  }
}

// A macro record whose counts a reader must not use, or whose graph's
// stream is cut short.
struct BadMacroRef {
  long inputs, outputs;
  bool cut = false;
  const char* GetFactoryName() { return "VXOGraphMacroRef"; }
  long GetArchiveVersionNumber() { return 4; }
  void ArchiveWith(QVArchiver* a, long) {
    KDXString insert(""), description("Graph");
    long library = 0;
    unsigned char uuid[16] = {};
    a->ArchiveObject("mInsertName", insert);
    a->ArchiveObject("mDescription", description);
    a->Archive("mIsPluginMacro", library);
    a->Archive("mMacroUUID", uuid);
    a->Archive("numInputs", inputs);
    a->Archive("numOutputs", outputs);
    if (cut) {
      a->QueryStream()->WriteAtomBig(SInt32(3));  // three nodes, and nothing after
      return;
    }
    // The stream is complete here, so in the uncut cases it is the counts that are at fault and
    // not a missing graph.
    VXOPlugInGraphMacro(1, 1, 0, nullptr).WriteTo(*a->QueryStream());
  }
};

TEST_F(VXOPlugInRefTest, MacroCountsOutsideOneToEightAndCutGraphsAreMalformed) {
  // Each row is inputs, outputs and whether the graph is cut. 0 and 9 lie just outside the range
  // on either side; the last row has valid counts, 2 x 2, so only the cut graph can make it fail.
  const long cases[][3] = {{0, 2, 0}, {2, 0, 0}, {9, 2, 0}, {2, 9, 0}, {-1, 1, 0}, {2, 2, 1}};
  for (const auto& c : cases) {
    for (bool binary : {true, false}) {
      SCOPED_TRACE(std::to_string(c[0]) + " x " + std::to_string(c[1]) + (c[2] ? ", cut" : ""));
      BadMacroRef bad{c[0], c[1], c[2] != 0};
      QVMemoryStream stream(0);
      Write(stream, binary, &bad);
      EXPECT_THROW(RoundTrip<VXOPlugInRef>(stream), QVArchiver::malformedArchive);
    }
  }
}

}  // namespace
