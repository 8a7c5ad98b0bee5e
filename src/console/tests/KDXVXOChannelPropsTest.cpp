// The channel naming dialog opened from the routing matrix's labels on an
// emulated 4774: naming and stepping with Tab, the key filter, the link
// popup, the canned names, the commands, and the tab names that follow;
// inputs are renamed undoably and every change marks the state dirty.
#include <cstring>

#include "LegacyUnitsFixture.h"
#include "console/KDXVXOChannelProps.h"
#include "framework/KDXMenu.h"
#include "framework/KDXUndoManager.h"
#include "framework/TWindManager.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Menus.h"

using legacytest::LegacyUnitsTest;

namespace {

class ChannelPropsTest : public LegacyUnitsTest {
 protected:
  // Clicks the label of visible column p (an input) or row r (an output).
  KDXVXOChannelProps* ClickColumnLabel(long p) {
    bench->Click(KDXPoint(kGridLeft + SInt32(p) * 24 + 12, kMatrixTop + 50));
    return KDXVXOChannelProps::FindVXOChannelPropsWindow();
  }
  KDXVXOChannelProps* ClickRowLabel(long r) {
    bench->Click(KDXPoint(kMatrixLeft + 50, kGridTop + SInt32(r) * 24 + 12));
    return KDXVXOChannelProps::FindVXOChannelPropsWindow();
  }
  void TearDown() override {
    delete KDXVXOChannelProps::FindVXOChannelPropsWindow();
    LegacyUnitsTest::TearDown();
  }
  static std::string Field(KDXNibTextControl* c) {
    KDXString s;
    c->GetText(s);
    return s.GetStorage() != nullptr ? s.GetStorage() : "";
  }
  static std::string Name(const KDXPortPathTuple* t) { return t->fUserName->GetStorage(); }
  // A key as the window manager hands it to the focused window.
  static int Key(KDXVXOChannelProps* d, UInt8 code, char ch, short modifiers) {
    return d->HandleKeyDown(long(UInt32(code) << 8 | UInt8(ch)), modifiers);
  }
  static OSStatus Command(KDXVXOChannelProps* d, UInt32 id) {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, kEventAttributeNone, &e);
    HICommand c{};
    c.commandID = id;
    SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof c, &c);
    const OSStatus r = SendEventToEventTarget(e, GetWindowEventTarget(d->GetWindowRef()));
    ReleaseEvent(e);
    return r;
  }
};

}  // namespace

TEST_F(ChannelPropsTest, ALabelOpensTheDialogOnItsChannel) {
  Build("4774:1");
  ASSERT_EQ(KDXVXOChannelProps::FindVXOChannelPropsWindow(), nullptr);
  KDXVXOChannelProps* d = ClickColumnLabel(3);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetWindowType(), 'vxoC');
  EXPECT_TRUE(d->IsWindowType('wind'));
  EXPECT_EQ(d->QueryKind(), 0);
  EXPECT_EQ(d->QueryChannel(), 3);
  EXPECT_EQ(Field(d->QueryNameField()), "Analog 4");
  EXPECT_EQ(Field(d->QueryTypeField()), "Analog");
  EXPECT_EQ(d->QueryKindPopup()->GetValue(), 0);
  EXPECT_EQ(GetUserFocusWindow(), d->GetWindowRef());
  // A second label retargets the same dialog; a row label names an output.
  EXPECT_EQ(ClickRowLabel(2), d);
  EXPECT_EQ(d->QueryKind(), 1);
  EXPECT_EQ(d->QueryChannel(), 2);
  EXPECT_EQ(Field(d->QueryNameField()), "Mix 3");
  // Scrolled by two, column 1 is input 3.
  hbar->SetValue(2, 1);
  EXPECT_EQ(ClickColumnLabel(1), d);
  EXPECT_EQ(d->QueryChannel(), 3);
}

TEST_F(ChannelPropsTest, TabStoresTheNameAndSteps) {
  Build("4774:1");
  KDXVXOChannelProps* d = ClickColumnLabel(3);
  ASSERT_NE(d, nullptr);
  KDXVXOBackingDataState& s = State();
  model->SetSystemModelClean();
  d->QueryNameField()->SetText("Kick");
  EXPECT_EQ(Name(s.inputTuples[3].get()), "Analog 4") << "nothing stored before a step";
  // The key as a user presses it: the event loop hands it to the dialog.
  EXPECT_EQ(gWindowServer.GetFocusedWindow(), static_cast<TWind*>(d));
  bench->Run({vxo::test::Key(vxo::test::kKeyTab, '\t')});
  EXPECT_EQ(Name(s.inputTuples[3].get()), "Kick");
  EXPECT_EQ(d->QueryChannel(), 4);
  EXPECT_TRUE(model->QuerySystemModelDirty());
  // The rename is the backing data's: it undoes.
  KDXUndoManager* undo = model->QueryUndoManager();
  ASSERT_TRUE(undo->CanUndo());
  undo->Undo();
  EXPECT_EQ(Name(s.inputTuples[3].get()), "Analog 4");

  // Shift-Tab at channel 0 stays; Tab at the last channel stays.
  d->SetTarget(0, 0, 0);
  EXPECT_EQ(Key(d, vxo::test::kKeyTab, '\t', shiftKey), 1);
  EXPECT_EQ(d->QueryChannel(), 0);
  d->SetTarget(0, 0, 35);
  EXPECT_EQ(Key(d, vxo::test::kKeyTab, '\t', 0), 1);
  EXPECT_EQ(d->QueryChannel(), 35);
  // Shift-Tab steps back.
  EXPECT_EQ(Key(d, vxo::test::kKeyTab, '\t', shiftKey), 1);
  EXPECT_EQ(d->QueryChannel(), 34);
}

TEST_F(ChannelPropsTest, TheKeyFilterPassesEditingChordsOnly) {
  struct Row {
    char ch;
    EventModifiers modifiers;
    ControlKeyFilterResult result;
  };
  const Row rows[] = {
      {'c', cmdKey, kControlKeyFilterPassKey},  {'V', cmdKey, kControlKeyFilterPassKey},
      {'x', cmdKey, kControlKeyFilterPassKey},  {'z', cmdKey, kControlKeyFilterPassKey},
      {'A', cmdKey, kControlKeyFilterPassKey},  {'q', cmdKey, kControlKeyFilterBlockKey},
      {'b', cmdKey, kControlKeyFilterBlockKey}, {'a', controlKey, kControlKeyFilterBlockKey},
      {'k', 0, kControlKeyFilterPassKey},       {'K', shiftKey, kControlKeyFilterPassKey},
      {'c', cmdKey | controlKey, kControlKeyFilterPassKey},
  };
  for (const Row& r : rows) {
    SInt16 key = 0, ch = SInt16(r.ch);
    EventModifiers m = r.modifiers;
    EXPECT_EQ(KDXVXOChannelProps::ChannelPropsTabFilter(nullptr, &key, &ch, &m, 0), r.result)
        << r.ch << " " << r.modifiers;
  }
}

TEST_F(ChannelPropsTest, LinkCannedNamesAndCommands) {
  Build("4774:1");
  KDXVXOChannelProps* d = ClickColumnLabel(5);
  ASSERT_NE(d, nullptr);
  KDXVXOBackingDataState& s = State();
  ASSERT_EQ(s.inputTuples[4]->fLink, 0);
  d->QueryLinkPopup()->SetValue(1);
  d->UpdateCurrentPath();
  EXPECT_EQ(s.inputTuples[4]->fLink, 1);
  EXPECT_EQ(s.inputTuples[5]->fLink, 1);
  EXPECT_TRUE(matrix->IsInputLinked(5));

  // A canned name fills the field only.
  d->QueryNamesPopup()->SetValue(2);
  EXPECT_EQ(Command(d, 'INSR'), noErr);
  EXPECT_EQ(Field(d->QueryNameField()), "OH L");
  EXPECT_EQ(d->QueryNamesPopup()->GetValue(), 0);
  EXPECT_EQ(Name(s.inputTuples[5].get()), "Analog 6");
  EXPECT_EQ(Command(d, 'CHN>'), noErr);
  EXPECT_EQ(Name(s.inputTuples[5].get()), "OH L");
  EXPECT_EQ(d->QueryChannel(), 6);
  EXPECT_EQ(Command(d, 'CHN<'), noErr);
  EXPECT_EQ(d->QueryChannel(), 5);
  EXPECT_EQ(Command(d, 'what'), eventNotHandledErr);
  // The channel popup lists the inputs' hardware names.
  KDXMenu* menu = d->QueryChannelPopup()->QueryMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(KDXVXOChannelProps::BuildChannelPopupMenu(menu, long(reinterpret_cast<intptr_t>(d))), 36);
  EXPECT_EQ(KDXVXOChannelProps::BuildStandardChannelNamesMenu(menu, 0), 19);
  KDXString last;
  menu->GetItem(19, last);
  EXPECT_STREQ(last.GetStorage(), "Mix");
}

TEST_F(ChannelPropsTest, OutputNamesReachTheTabs) {
  Build("4774:1");
  KDXVXOChannelProps* d = ClickRowLabel(0);
  ASSERT_NE(d, nullptr);
  model->SetSystemModelClean();
  d->QueryNameField()->SetText("Drums");
  EXPECT_EQ(Command(d, 'ok  '), noErr);
  EXPECT_STREQ(State().mixBusTuples[0]->fUserName->GetStorage(), "Drums");
  EXPECT_STREQ(section->fMixTabs->QueryNthTabName(0).GetStorage(), "Drums/Mix 2");
  EXPECT_TRUE(model->QuerySystemModelDirty());
  // OK hides; the next label shows it again.
  EXPECT_FALSE(IsWindowVisible(d->GetWindowRef()));
  EXPECT_EQ(ClickRowLabel(1), d);
  EXPECT_TRUE(IsWindowVisible(d->GetWindowRef()));
}
