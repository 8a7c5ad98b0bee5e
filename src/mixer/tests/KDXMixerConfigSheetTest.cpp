// The configure-mixer sheet on the emulated box with its DSP card: the two
// browsers and their filters, ticks that assign sources (reaching the card
// the bus's mixer on the card), Option-ticks, Space, renames and resets, moves and
// deletes, the one undo group that OK keeps and Cancel reverts, and the
// choices remembered between openings. Virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MixerWindowFixture.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/KDXUndoManager.h"
#include "mixer/KDXMixerConfigSheet.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMixerBus.h"
#include "platform/core/Memory.h"

namespace {

using mixertest::MixerWindowTest;

// Drives a configure-mixer sheet through its two data browsers and its window commands, mostly the
// way a user would, and then checks the model behind it. Open puts a sheet on the fixture's
// window, and OK or Cancel ends it and nulls the pointer, so the helpers that read the browsers
// work only in between, while Mixer and Shape work at any time. Bus items are numbered by position
// from 1: item n is QueryNthBus(n - 1), and the number moves with the place, not with the bus.
// Changes that rebuild a list on a timer need a Pump before the next step relies on them.
class MixerConfigSheetTest : public MixerWindowTest {
 protected:
  void SetUp() override {
    MixerWindowTest::SetUp();
    // These globals outlive a sheet and carry its filter choices to the next opening; without the
    // reset, one test's filters would narrow the lists of the next.
    gLastHideOfflineBoxes = gLastUIDFilterItem = gLastChannelTypeItem = 0;
    Arrive("TRV-8:1:card=1");
    window->SyncWithModel(0, false);
  }
  // Runs a fixed 50 rounds without waiting. A round that finds no event does not end the loop, so
  // work that comes due in a later round is still reached, and the fixed count ends it even if
  // events keep arriving.
  void Pump() {
    EventRecord e;
    for (int i = 0; i < 50; ++i)
      if (WaitNextEvent(everyEvent, &e, 0, nullptr)) gWindowServer.HandleEvent(e);
  }
  KDXMixerConfigSheet* Open() {
    sheet = new KDXMixerConfigSheet(window);
    Pump();
    return sheet;
  }
  // The events are pumped before the pointer is dropped, so the closing has run its course when
  // the test goes on. Nothing here deletes the sheet.
  void OK() {
    sheet->HandleOK();
    Pump();
    sheet = nullptr;
  }
  void Cancel() {
    sheet->HandleCancel();
    Pump();
    sheet = nullptr;
  }
  VXOAbstractMixer* Mixer() const { return model->QueryMixerModel(); }
  ControlRef Busses() const { return sheet->QueryBusBrowser()->QueryControlRef(); }
  ControlRef Channels() const { return sheet->QueryChannelBrowser()->QueryControlRef(); }
  // Lists the top-level items in the given state, in the browser's order. The handle starts empty
  // and the call sizes it, so the count is its bytes over the size of an id: 12 bytes give 3
  // items. The ids are copied out before the handle is disposed of, as the pointer into it dies
  // with it.
  static std::vector<DataBrowserItemID> Items(ControlRef browser, DataBrowserItemState state = kDataBrowserItemAnyState) {
    Handle h = NewHandle(0);
    GetDataBrowserItems(browser, kDataBrowserNoItem, false, state, h);
    const auto* ids = reinterpret_cast<const DataBrowserItemID*>(*h);
    std::vector<DataBrowserItemID> out(ids, ids + size_t(GetHandleSize(h)) / sizeof(DataBrowserItemID));
    DisposeHandle(h);
    return out;
  }
  // Assign replaces the old selection rather than adding to it.
  void SelectBus(DataBrowserItemID item) { SetDataBrowserSelectedItems(Busses(), 1, &item, kDataBrowserItemsAssign); }
  std::string Text(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID property) {
    return vxo::carbon::AskDataBrowserItemData(browser, item, property).text;
  }
  // Asks the browser for the cell's value, so this checks what the list would show and not only
  // what the model holds.
  bool Ticked(DataBrowserItemID item) {
    return vxo::carbon::AskDataBrowserItemData(Channels(), item, 'ENAB').buttonValue == kThemeButtonOn;
  }
  // Sets the tick's cell without touching the selection, so the rows selected beforehand decide
  // whether one source or several are assigned.
  OSStatus Tick(DataBrowserItemID item, bool on) {
    vxo::carbon::DataBrowserSetRequest r;
    r.value = on ? kThemeButtonOn : kThemeButtonOff;
    return vxo::carbon::SetDataBrowserItemData(Channels(), item, 'ENAB', r);
  }
  // The mixer's busses and strips as (name, type) and (bus, source channel, width).
  std::vector<std::string> Shape() {
    // Busses come first and then strips, each in mixer order, as "bus name type" and "strip name
    // on position". A bus that has moved therefore makes two shapes differ even if nothing was
    // added or removed.
    std::vector<std::string> out;
    for (long i = 0; i < Mixer()->QueryNumberOfBusses(); ++i) {
      KDXString name;
      Mixer()->QueryNthBus(i)->QueryBusName(name);
      out.push_back(std::string("bus ") + name.GetStorage() + " " + std::to_string(Mixer()->QueryNthBus(i)->QueryBusType()));
    }
    for (long i = 0; i < Mixer()->QueryNumberOfStrips(); ++i) {
      VXOAbstractChannelStrip* s = Mixer()->QueryNthStrip(i);
      KDXString name;
      s->QueryName(name);
      // A name may have no storage, and building a std::string from null is undefined, so it
      // becomes the empty text.
      out.push_back(std::string("strip ") + (name.GetStorage() ? name.GetStorage() : "") + " on " +
                    std::to_string(Mixer()->QueryBusPosition(s->QueryTargetBus())));
    }
    return out;
  }

  // Null except between Open and the matching OK or Cancel.
  KDXMixerConfigSheet* sheet = nullptr;
};

TEST_F(MixerConfigSheetTest, ItOpensWithNoBusSelectedThenListsTheSourcesOfTheSelectedBus) {
  Open();
  ASSERT_GT(Mixer()->QueryNumberOfBusses(), 0);
  EXPECT_EQ(Items(Busses()).size(), size_t(Mixer()->QueryNumberOfBusses()));
  EXPECT_TRUE(Items(Busses(), kDataBrowserItemIsSelected).empty());
  // The channel list belongs to the selected bus, so with none selected it is empty even though
  // sources exist.
  EXPECT_TRUE(Items(Channels()).empty());
  KDXString name;
  Mixer()->QueryNthBus(0)->QueryBusName(name);
  EXPECT_EQ(Text(Busses(), 1, 'NAME'), name.GetStorage());
  // Popup values count from 1 and bus types from 0, hence the 1 added; the reformatting test
  // writes the cell with the same shift.
  EXPECT_EQ(vxo::carbon::AskDataBrowserItemData(Busses(), 1, 'WIDT').value, Mixer()->QueryNthBus(0)->QueryBusType() + 1);
  EXPECT_NE(vxo::carbon::AskDataBrowserItemData(Busses(), 1, 'WIDT').menu, nullptr);
  EXPECT_EQ(vxo::carbon::AskDataBrowserItemData(Busses(), 1, 'XXXX').status, errDataBrowserPropertyNotSupported);
  DataBrowserPropertyFlags flags = 0;
  GetDataBrowserPropertyFlags(Busses(), 'WIDT', &flags);
  EXPECT_TRUE(flags & kDataBrowserPopupMenuButtonless);
  DataBrowserAttributes attributes = 0;
  DataBrowserGetAttributes(Busses(), &attributes);
  EXPECT_TRUE(attributes & kDataBrowserAttributeListViewAlternatingRowColors);

  SelectBus(1);
  VXOMixerBus* bus = Mixer()->QueryNthBus(0);
  EXPECT_EQ(sheet->QueryChannelModel()->QueryCurrentBus(), bus);
  const std::vector<DataBrowserItemID> listed = Items(Channels());
  ASSERT_FALSE(listed.empty());
  char box[256] = {0};
  model->GetUnit(0)->QueryBoxName(box);
  for (DataBrowserItemID id : listed) {
    const VXOChannelRef* s = sheet->QueryChannelModel()->SourceOf(id);
    ASSERT_NE(s, nullptr);
    // The list also offers sources that are not box channels; they have no box name or hardware
    // channel to compare.
    if (s->mType != VXOChannelRef::kBoxChannels) continue;
    EXPECT_EQ(Text(Channels(), id, 'BOXX'), box);
    KDXString hw;
    s->QueryHardwareName(hw);
    EXPECT_EQ(Text(Channels(), id, 'CHAN'), hw.GetStorage());
  }
  Cancel();
}

TEST_F(MixerConfigSheetTest, TheBoxTypeAndSearchFiltersNarrowTheList) {
  Open();
  SelectBus(1);
  VXOMixerChannelDataModel* channels = sheet->QueryChannelModel();
  const size_t all = Items(Channels()).size();
  KDXVXOBackingData* unit = model->GetUnit(0);
  const long inputs = unit->QueryNumberOfInputPaths();
  // Multichannel only on a stereo bus: the runs of two from channels 0, 2, 4, ...
  channels->SetTypeVisibility(2);
  std::vector<SInt32> starts;
  for (DataBrowserItemID id : Items(Channels())) {
    const VXOChannelRef* s = channels->SourceOf(id);
    EXPECT_EQ(s->QueryRefWidth(), 2);
    if (s->mType == VXOChannelRef::kBoxChannels) starts.push_back(s->mIndex);
  }
  // Runs of two do not overlap: 8 inputs give the starts 0, 2, 4 and 6, so four. With an odd count
  // the division drops the last input, which has no partner.
  ASSERT_EQ(starts.size(), size_t(inputs / 2));
  for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(starts[i], SInt32(2 * i));
  channels->SetTypeVisibility(1);
  for (DataBrowserItemID id : Items(Channels())) EXPECT_EQ(channels->SourceOf(id)->QueryRefWidth(), 1);
  EXPECT_EQ(Items(Channels()).size(), size_t(inputs));
  channels->SetTypeVisibility(0);
  EXPECT_EQ(Items(Channels()).size(), all);

  // Another box's filter lists none of this box's sources.
  channels->SetUIDFilter(unit->QueryUniqueID() + 1);
  for (DataBrowserItemID id : Items(Channels()))
    EXPECT_NE(channels->SourceOf(id)->mType, VXOChannelRef::kBoxChannels);
  channels->SetUIDFilter(unit->QueryUniqueID());
  EXPECT_EQ(Items(Channels()).size(), all);
  channels->SetUIDFilter(0);

  // Names: lower case finds capitals; a name search ignores hardware names.
  channels->SetTypeVisibility(1);
  const DataBrowserItemID first = Items(Channels()).front();
  // The name is set through a copy of the reference, yet the list must show it and the search must
  // find it, so a user name cannot live in one reference alone.
  VXOChannelRef source = *channels->SourceOf(first);
  source.SetUserName(KDXString("KICK DRUM"));
  KDXString hardware;
  source.QueryHardwareName(hardware);
  KDXString kick("kick");
  channels->SetFilterByName(true);
  channels->SetSearchString(kick);
  ASSERT_EQ(Items(Channels()).size(), 1u);
  EXPECT_EQ(Text(Channels(), Items(Channels()).front(), 'NAME'), "KICK DRUM");
  channels->SetSearchString(hardware);
  EXPECT_TRUE(Items(Channels()).empty());
  // The search text stays while the mode changes: the hardware name that matched no user name must
  // now match at once, without being entered again.
  channels->SetFilterByName(false);  // hardware names
  EXPECT_FALSE(Items(Channels()).empty());
  channels->SetSearchString(kick);
  EXPECT_TRUE(Items(Channels()).empty());
  // The name-preset popup fills the search field.
  KDXString none("");
  channels->SetSearchString(none);
  Cancel();
}

TEST_F(MixerConfigSheetTest, ATickAssignsTheSourceASelectedTickGoesToTheSelectionAndSpaceFlipsIt) {
  // A bus of its own, empty, so that its first source gets a mapping.
  Open();
  sheet->AddBus();
  // A new bus goes to the end and is selected, so its item is the new count: if there are then 3
  // busses, it is item 3, QueryNthBus(2) and "Bus 3".
  const DataBrowserItemID busItem = DataBrowserItemID(Mixer()->QueryNumberOfBusses());
  EXPECT_EQ(Items(Busses(), kDataBrowserItemIsSelected), std::vector<DataBrowserItemID>{busItem});
  VXOMixerBus* bus = Mixer()->QueryNthBus(long(busItem) - 1);
  KDXString name;
  bus->QueryBusName(name);
  EXPECT_EQ(std::string(name.GetStorage()), "Bus " + std::to_string(Mixer()->QueryNumberOfBusses()));
  ASSERT_EQ(sheet->QueryChannelModel()->QueryCurrentBus(), bus);
  sheet->QueryChannelModel()->SetTypeVisibility(1);
  const std::vector<DataBrowserItemID> listed = Items(Channels());
  ASSERT_GE(listed.size(), 4u);
  const long strips = Mixer()->QueryNumberOfStrips();
  EXPECT_EQ(Tick(listed[0], true), noErr);
  EXPECT_TRUE(Ticked(listed[0]));
  EXPECT_FALSE(Ticked(listed[1]));
  EXPECT_EQ(Mixer()->QueryNumberOfStrips(), strips + 1);
  EXPECT_EQ(Mixer()->QueryStripsAssignedToBus(bus).size(), 1u);
  // The ids in listed are used again after this rebuild, so it must not renumber the sources.
  Pump();  // the rebuild timer
  // Unticking takes it away again.
  EXPECT_EQ(Tick(listed[0], false), noErr);
  EXPECT_TRUE(Mixer()->QueryStripsAssignedToBus(bus).empty());

  // A tick of a selected source goes to every selected one; an unselected one alone.
  const DataBrowserItemID two[2] = {listed[1], listed[2]};
  SetDataBrowserSelectedItems(Channels(), 2, two, kDataBrowserItemsAssign);
  Tick(listed[1], true);
  EXPECT_TRUE(Ticked(listed[1]));
  EXPECT_TRUE(Ticked(listed[2]));
  EXPECT_FALSE(Ticked(listed[3]));
  // This source is outside the selection, so it changes alone although two others are still
  // selected.
  Tick(listed[3], true);
  EXPECT_TRUE(Ticked(listed[3]));
  EXPECT_FALSE(Ticked(listed[0]));
  // Space typed into the focused list flips the selected ones.
  sheet->QueryChannelBrowser()->KeyboardFocus();
  // The message is laid out as in an event record, the character in the lowest byte and the key
  // code in the next. The last source is ticked but not selected, so it must keep its tick.
  EXPECT_EQ(sheet->HandleKeyDown(0x3100 | ' ', 0), 1);
  EXPECT_FALSE(Ticked(listed[1]));
  EXPECT_FALSE(Ticked(listed[2]));
  EXPECT_TRUE(Ticked(listed[3]));
  // Not while the other list has the focus: there it is the bus list's key.
  sheet->QueryBusBrowser()->KeyboardFocus();
  sheet->HandleKeyDown(0x3100 | ' ', 0);
  EXPECT_FALSE(Ticked(listed[1]));
  Cancel();
}

TEST_F(MixerConfigSheetTest, ATickOnTheFactoryBusMapsTheNewStripOntoTheBussCardMixer) {
  Open();
  SelectBus(1);
  VXOMixerBus* bus = Mixer()->QueryNthBus(0);
  // Without this check the comparison of proxies below could pass with null on both sides.
  ASSERT_NE(bus->QueryMixerProxy(), nullptr);
  sheet->QueryChannelModel()->SetTypeVisibility(1);
  // 0 is the browser's "no item", so it can stand for a search that found nothing.
  DataBrowserItemID free = 0;
  for (DataBrowserItemID id : Items(Channels()))
    if (!Ticked(id)) {
      free = id;
      break;
    }
  ASSERT_NE(free, 0u);
  // Copied by value, so the lookup after the pump does not depend on a reference the list holds.
  const VXOChannelRef source = *sheet->QueryChannelModel()->SourceOf(free);
  EXPECT_EQ(Tick(free, true), noErr);
  EXPECT_TRUE(Ticked(free));
  Pump();
  VXOAbstractChannelStrip* strip = Mixer()->QueryStripWithChannelAssignedToBus(source, bus);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->QueryTargetMixerProxy(), bus->QueryMixerProxy());
  OK();
  // The strip made by the tick must still be in the mixer after OK, as the same object; -1 means
  // it is not there.
  EXPECT_NE(Mixer()->QueryStripPosition(strip), -1);
}

TEST_F(MixerConfigSheetTest, AnOptionClickOnATickSetsEveryListedSource) {
  Open();
  sheet->AddBus();
  sheet->QueryChannelModel()->SetTypeVisibility(1);
  const std::vector<DataBrowserItemID> listed = Items(Channels());
  ASSERT_FALSE(listed.empty());
  // A real click on the tick's cell of the first row, Option held.
  Rect cell{};
  ASSERT_TRUE(vxo::carbon::QueryDataBrowserCellBounds(Channels(), listed[0], 'ENAB', &cell));
  KDXRect content;
  sheet->QueryWindowPhysicalBounds(content);
  // The cell's bounds are relative to the window's content, so the content's origin is added to
  // get a screen point. No row has been selected, so the spread to every source must come from
  // Option and not from a selection.
  const KDXPoint at(content.left + cell.left + 10, content.top + (cell.top + cell.bottom) / 2);
  Click(at, optionKey);
  for (DataBrowserItemID id : listed) EXPECT_TRUE(Ticked(id)) << id;
  EXPECT_EQ(Mixer()->QueryStripsAssignedToBus(sheet->QueryChannelModel()->QueryCurrentBus()).size(), listed.size());
  Cancel();
}

TEST_F(MixerConfigSheetTest, CancelRevertsEverythingAndOKLeavesOneUndoStep) {
  const std::vector<std::string> before = Shape();
  const size_t depth = QueryMixerUndoManager()->QueryUndoDepth();
  // Used for both openings, since it reads the sheet pointer at each call. The ticks land on the
  // second new bus, the current one. A failed ASSERT in here leaves only the lambda, not the test.
  auto edit = [&] {
    sheet->AddBus();
    sheet->AddBus();
    sheet->QueryChannelModel()->SetTypeVisibility(1);
    const std::vector<DataBrowserItemID> listed = Items(Channels());
    ASSERT_GE(listed.size(), 5u);
    for (int i = 0; i < 5; ++i) Tick(listed[size_t(i)], true);
    Pump();
    EXPECT_EQ(Mixer()->QueryStripsAssignedToBus(sheet->QueryChannelModel()->QueryCurrentBus()).size(), 5u);
  };
  Open();
  edit();
  Cancel();
  EXPECT_EQ(Shape(), before);
  // The depth must be back as well as the shape: a cancelled group leaves no step behind to undo
  // or redo into.
  EXPECT_EQ(QueryMixerUndoManager()->QueryUndoDepth(), depth);

  Open();
  edit();
  const std::vector<std::string> after = Shape();
  OK();
  EXPECT_EQ(Shape(), after);
  // Two new busses and five ticks count as a single step, which the one Undo below takes back
  // whole.
  EXPECT_EQ(QueryMixerUndoManager()->QueryUndoDepth(), depth + 1);
  long panes = Mixer()->QueryNumberOfBusses();
  // The row shows one pane for each bus and each strip that is not a send: 2 busses and 5 strips,
  // one of them a send, make 6.
  for (long i = 0; i < Mixer()->QueryNumberOfStrips(); ++i) panes += Mixer()->QueryNthStrip(i)->QueryIsSend() ? 0 : 1;
  EXPECT_EQ(Row()->QueryNumberOfStrips(), panes);  // the window was rebuilt
  QueryMixerUndoManager()->Undo();
  EXPECT_EQ(Shape(), before);
}

TEST_F(MixerConfigSheetTest, BussesRenameReformatMoveAndDeleteAndCancelRestoresTheOrder) {
  Open();
  sheet->AddBus();
  sheet->AddBus();
  const long n = Mixer()->QueryNumberOfBusses();
  ASSERT_GE(n, 3);
  const std::vector<std::string> order = Shape();
  VXOMixerBus* first = Mixer()->QueryNthBus(0);
  // The first cannot move up, the last not down.
  SelectBus(1);
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'MSUP');
  EXPECT_EQ(Mixer()->QueryNthBus(0), first);
  SelectBus(DataBrowserItemID(n));
  VXOMixerBus* last = Mixer()->QueryNthBus(n - 1);
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'MSDN');
  EXPECT_EQ(Mixer()->QueryNthBus(n - 1), last);
  // The last moves up one place, its selection with it.
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'MSUP');
  EXPECT_EQ(Mixer()->QueryNthBus(n - 2), last);
  // The item is the position, so the selection has to change its number to stay on the bus: with 3
  // busses the last goes from item 3 to item 2, which is index 1.
  EXPECT_EQ(Items(Busses(), kDataBrowserItemIsSelected), std::vector<DataBrowserItemID>{DataBrowserItemID(n - 1)});
  // Rename, reformat and change the mode through the cells.
  vxo::carbon::DataBrowserSetRequest text;
  text.text = "Strings";
  vxo::carbon::SetDataBrowserItemData(Busses(), DataBrowserItemID(n - 1), 'NAME', text);
  vxo::carbon::DataBrowserSetRequest type;
  type.value = kVXOPath51 + 1;
  vxo::carbon::SetDataBrowserItemData(Busses(), DataBrowserItemID(n - 1), 'WIDT', type);
  vxo::carbon::DataBrowserSetRequest mode;
  // Modes are shifted like types: popup value 2 is mode 1.
  mode.value = 2;
  vxo::carbon::SetDataBrowserItemData(Busses(), DataBrowserItemID(n - 1), 'MODE', mode);
  KDXString name;
  last->QueryBusName(name);
  EXPECT_STREQ(name.GetStorage(), "Strings");
  EXPECT_EQ(last->QueryBusType(), kVXOPath51);
  EXPECT_EQ(last->QueryBusMode(), 1);
  // Delete the selected bus.
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'DELS');
  EXPECT_EQ(Mixer()->QueryNumberOfBusses(), n - 1);
  EXPECT_EQ(Items(Busses()).size(), size_t(n - 1));
  EXPECT_EQ(vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'GRPS'), noErr);
  Cancel();
  // n counts both added busses, so n - 2 is the number before the sheet opened. If that was 1, the
  // adds make 3, the delete leaves 2 and Cancel must return to 1, not take two away from what is
  // left.
  EXPECT_EQ(Mixer()->QueryNumberOfBusses(), n - 2);
  EXPECT_EQ(Mixer()->QueryNthBus(0), first);
}

TEST_F(MixerConfigSheetTest, ResettingNamesWithNothingSelectedResetsEveryListedSingleChannel) {
  Open();
  SelectBus(1);
  VXOMixerChannelDataModel* channels = sheet->QueryChannelModel();
  channels->SetTypeVisibility(1);
  const std::vector<DataBrowserItemID> listed = Items(Channels());
  ASSERT_GE(listed.size(), 2u);
  for (DataBrowserItemID id : listed) {
    vxo::carbon::DataBrowserSetRequest r;
    r.text = "Renamed " + std::to_string(id);
    vxo::carbon::SetDataBrowserItemData(Channels(), id, 'NAME', r);
  }
  // Shows that the renaming took hold; otherwise the comparison after the reset could pass without
  // any reset.
  EXPECT_EQ(Text(Channels(), listed[1], 'NAME'), "Renamed " + std::to_string(listed[1]));
  // No channel row is selected at this point, so the command applies to the whole list.
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'RSET');
  for (DataBrowserItemID id : listed) EXPECT_EQ(Text(Channels(), id, 'NAME'), Text(Channels(), id, 'CHAN')) << id;
  Cancel();
}

TEST_F(MixerConfigSheetTest, ReopeningRestoresTheFiltersAndOKStoresSelectOnlyWithDrag) {
  Open();
  sheet->QueryChannelTypePopup()->SetValue(2);
  // Setting a control's value does not by itself tell the sheet, so the hit is delivered by hand;
  // the checkbox for offline boxes goes through its command instead.
  sheet->ControlHit(sheet->QueryChannelTypePopup());
  sheet->QueryBoxPopup()->SetValue(2);  // the first box, after the two fixed items
  sheet->ControlHit(sheet->QueryBoxPopup());
  sheet->QueryHideOfflineCheckbox()->SetValue(1);
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'HIOL');
  // No hit or command follows, so it is OK that has to read this box and store it.
  sheet->QuerySelectOnlyWithDragCheckbox()->SetValue(1);
  const UInt32 uid = model->GetUnit(0)->QueryUniqueID();
  EXPECT_EQ(sheet->QueryChannelModel()->QueryUIDFilter(), uid);
  OK();
  EXPECT_EQ(gSelectOnlyWithDrag, 1);
  SInt32 stored = 0;
  // The variable starts at 0 and 0 is passed in as well, so a 1 can only come from the stored
  // preference.
  QueryPreferenceDefault('ODRG', stored, SInt32(0), 0);
  EXPECT_EQ(stored, 1);

  // This is a new sheet object, so what it shows must come from the remembered choices and not
  // from the old controls.
  Open();
  EXPECT_EQ(sheet->QueryChannelModel()->QueryTypeVisibility(), 2);
  EXPECT_EQ(sheet->QueryChannelTypePopup()->GetValue(), 2);
  EXPECT_EQ(sheet->QueryChannelModel()->QueryUIDFilter(), uid);
  EXPECT_EQ(sheet->QueryBoxPopup()->GetValue(), 2);
  EXPECT_TRUE(sheet->QueryChannelModel()->QueryHidesOfflineBoxes());
  EXPECT_EQ(sheet->QueryHideOfflineCheckbox()->GetValue(), 1);
  EXPECT_EQ(sheet->QuerySelectOnlyWithDragCheckbox()->GetValue(), 1);
  Cancel();
  // SetUp does not reset this global, so it is put back here for the tests that follow.
  gSelectOnlyWithDrag = 0;
}

}  // namespace
