// The recorder's two sheets on the headless desktop over emulated boxes:
// the preferences sheet's keys (all written on OK, none on Cancel, the
// swapped automatic date and time, the size table, the LTC channel of a
// card box), its enabling rules and its default button around the
// multi-line texts, typed into by keys; the channel sheet by mouse and
// keys: its rows, searches, pop-up, check boxes and rebuild on a new box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "console/KDXVXOConsoleBoxTables.h"
#include "framework/KDXBitVector.h"
#include "framework/KDXMenu.h"
#include "framework/KDXNibControl.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXString.h"
#include "framework/TWindManager.h"
#include "model/KDXVXOBackingData.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/DataBrowser.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QDPorts.h"
#include "platform/cf/CFString.h"
#include "platform/display/Display.h"
#include "recordpanel/VXORecordPanelConfigureSheet.h"
#include "recordpanel/VXORecordPanelPreferencesSheet.h"

namespace {

constexpr UInt32 kBWAV = 'BWAV';

class RecorderSheetsTest : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    setenv("VXO_DISPLAY", "headless", 1);
    SystemModelTest::SetUp();
    vxo::carbon::StartDesktop();
    vxo::events::Reset();
  }
  void TearDown() override {
    Pump(3);
    SystemModelTest::TearDown();
  }
  static void Pump(int turns) {
    EventRecord e;
    for (int i = 0; i < 1000 && WaitNextEvent(everyEvent, &e, 0, nullptr); ++i) gWindowServer.HandleEvent(e);
    for (int i = 0; i < turns; ++i)
      if (WaitNextEvent(everyEvent, &e, 1, nullptr)) gWindowServer.HandleEvent(e);
  }
  static ControlRef Control(TWind* w, OSType signature) {
    ControlID cid{signature, 0};
    ControlRef c = nullptr;
    GetControlByID(w->GetWindowRef(), &cid, &c);
    EXPECT_NE(c, nullptr) << std::string(reinterpret_cast<const char*>(&signature), 4);
    return c;
  }
  static std::string Text(ControlRef c) {
    CFStringRef s = nullptr;
    GetControlData(c, kControlEntireControl, kControlEditTextCFStringTag, sizeof s, &s, nullptr);
    const std::string text = s ? vxo::cf::UTF8Of(s) : "";
    if (s) CFRelease(s);
    return text;
  }
  static void SetText(ControlRef c, const char* text) {
    CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    SetControlData(c, kControlEntireControl, kControlEditTextCFStringTag, sizeof s, &s);
    CFRelease(s);
  }
  // The user's hand on the headless desktop: a click, and keys typed
  // (Return and backspace by their key codes).
  static Point GlobalOf(WindowRef w, Point local) {
    Rect content{};
    GetWindowBounds(w, kWindowContentRgn, &content);
    return Point{SInt16(local.v + content.top), SInt16(local.h + content.left)};
  }
  static Point Where(ControlRef c) {
    Rect r{};
    GetControlBounds(c, &r);
    return GlobalOf(GetControlOwner(c), Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
  }
  static void Click(Point at) {
    vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, at, 0});
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, 0});
    Pump(1);
  }
  static void Type(const std::string& keys) {
    for (char ch : keys) {
      const UInt8 code = ch == '\r' ? 0x24 : ch == '\b' ? 0x33 : 0;
      vxo::events::InjectEvent(EventRecord{keyDown, (unsigned long)(UInt32(code) << 8 | UInt8(ch)), 0, Point{0, 0}, 0});
    }
    Pump(1);
  }
  static void Command(TWind* w, UInt32 command) { vxo::carbon::SendWindowCommand(w->GetWindowRef(), command); }
  static KDXPreferences* Prefs() { return KDXQueryApplicationPrefs(); }
  static std::string StoredText(UInt32 key, UInt32 sub) {
    KDXString s("");
    QueryPreference(key, s, sub);
    return s.GetStorage() != nullptr ? s.GetStorage() : "";
  }
};

// Every key of the recorder with its sub-key.
const std::vector<std::pair<UInt32, UInt32>> kRecorderKeys = {
    {'ENMR', 0},     {'DSIN', 0},     {'PRJN', 0},     {'ENGN', 0},     {'ORG ', 0},     {'LOC ', 0},    {'us24', 0},
    {'rpFT', 0},     {'cCOD', 0},     {'fCOD', 0},     {'NTFI', 0},     {'doTS', 0},     {'TCSR', 0},    {'LTCB', 0},
    {'LTCC', 0},     {'MSSF', 0},     {'USID', kBWAV}, {'DAUT', kBWAV}, {'TAUT', kBWAV}, {'ORIG', kBWAV}, {'REFR', kBWAV},
    {'DESC', kBWAV}, {'CHST', kBWAV}, {'ODAT', kBWAV}, {'OTIM', kBWAV}};

TEST_F(RecorderSheetsTest, CancelWritesNothingOKWritesEveryKey) {
  ASSERT_NO_FATAL_FAILURE(Arrive("TRV-8:1"));
  auto* sheet = new VXORecordPanelPreferencesSheet();
  Command(sheet, 'not!');
  Pump(3);
  for (const auto& [key, sub] : kRecorderKeys) EXPECT_FALSE(Prefs()->QueryHasPreference(key, sub)) << key;

  // The swap: the time flag under 'DAUT' shows in the check box 'TAUT'.
  UpdatePreference<bool>('DAUT', false, kBWAV);
  UpdatePreference<bool>('TAUT', true, kBWAV);
  UpdatePreference<SInt64>('MSSF', 3LL << 30);
  sheet = new VXORecordPanelPreferencesSheet();
  EXPECT_EQ(GetControl32BitValue(Control(sheet, 'TAUT')), 0);
  EXPECT_EQ(GetControl32BitValue(Control(sheet, 'DAUT')), 1);
  // 3 GiB shows as 2 GiB (item 5 of the size pop-up).
  EXPECT_EQ(GetControl32BitValue(Control(sheet, 'ABFS')), 5);
  SetText(Control(sheet, 'ORIG'), "Studio B");
  SetText(Control(sheet, 'DESC'), "Take of the day");
  SetText(Control(sheet, 'CCOD'), "d");
  Command(sheet, 'ok  ');
  Pump(3);
  for (const auto& [key, sub] : kRecorderKeys) EXPECT_TRUE(Prefs()->QueryHasPreference(key, sub)) << key;
  bool flag = true;
  QueryPreferenceDefault<bool>('DAUT', flag, true, kBWAV);
  EXPECT_FALSE(flag);
  QueryPreferenceDefault<bool>('TAUT', flag, false, kBWAV);
  EXPECT_TRUE(flag);
  SInt64 size = 0;
  QueryPreferenceDefault<SInt64>('MSSF', size, 0);
  EXPECT_EQ(size, 2LL << 30);
  EXPECT_EQ(StoredText('ORIG', kBWAV), "Studio B");
  EXPECT_EQ(StoredText('DESC', kBWAV), "Take of the day");
  char country[2] = {};
  QueryPreferenceDefault<char[2]>('cCOD', country, country);
  EXPECT_EQ(std::string(country, 2), "ds") << "a short code keeps the default's rest";
}

TEST_F(RecorderSheetsTest, EnablingRules) {
  ASSERT_NO_FATAL_FAILURE(Arrive("TRV-8:1"));
  UpdatePreference<long>('rpFT', 2);  // WAV
  UpdatePreference<bool>('doTS', true);
  UpdatePreference<long>('TCSR', 1);
  auto* sheet = new VXORecordPanelPreferencesSheet();
  for (OSType c : {'TSTM', 'TCSC', 'LTCS', 'LTCD'}) EXPECT_FALSE(IsControlEnabled(Control(sheet, c))) << c;
  // BWF, stamps on, LTC: all four.
  SetControl32BitValue(Control(sheet, 'FFOR'), 4);
  Command(sheet, 'FFOR');
  for (OSType c : {'TSTM', 'TCSC', 'LTCS', 'LTCD'}) EXPECT_TRUE(IsControlEnabled(Control(sheet, c))) << c;
  // The sync clock: no LTC box or channel.
  SetControl32BitValue(Control(sheet, 'TCSC'), 1);
  Command(sheet, 'TCSC');
  EXPECT_TRUE(IsControlEnabled(Control(sheet, 'TCSC')));
  EXPECT_FALSE(IsControlEnabled(Control(sheet, 'LTCS')));
  // The automatic boxes disable their texts.
  for (OSType box : {'USID', 'DAUT', 'TAUT'}) SetControl32BitValue(Control(sheet, box), 1);
  Command(sheet, 'USID');
  for (OSType t : {'REFR', 'ODAT', 'OTIM'}) EXPECT_FALSE(IsControlEnabled(Control(sheet, t))) << t;
  SetControl32BitValue(Control(sheet, 'DAUT'), 0);
  Command(sheet, 'DAUT');
  EXPECT_TRUE(IsControlEnabled(Control(sheet, 'ODAT')));
  EXPECT_FALSE(IsControlEnabled(Control(sheet, 'OTIM')));
  // The bit depths are one radio pair.
  SetControl32BitValue(Control(sheet, '16BT'), 1);
  Command(sheet, '16BT');
  EXPECT_EQ(GetControl32BitValue(Control(sheet, '24BT')), 0);
  // Disabled stamp controls are stored all the same.
  SetControl32BitValue(Control(sheet, 'FFOR'), 3);
  Command(sheet, 'FFOR');
  Command(sheet, 'ok  ');
  Pump(3);
  long source = -1, format = -1;
  bool use24 = true, stamps = false;
  QueryPreferenceDefault<bool>('doTS', stamps, false);
  EXPECT_TRUE(stamps) << "the disabled time-stamp box is stored";
  QueryPreferenceDefault<long>('TCSR', source, -1);
  QueryPreferenceDefault<long>('rpFT', format, -1);
  QueryPreferenceDefault<bool>('us24', use24, true);
  EXPECT_EQ(source, 0);
  EXPECT_EQ(format, 2);
  EXPECT_FALSE(use24);
}

TEST_F(RecorderSheetsTest, SMPTEOnACardBoxStoresChannel18) {
  ASSERT_NO_FATAL_FAILURE(Arrive("TRV-8:1:card=2"));
  ASSERT_NE(model->GetUnit(0)->QueryUbergraphHost(), nullptr);
  auto* sheet = new VXORecordPanelPreferencesSheet();
  SetControl32BitValue(Control(sheet, 'LTCD'), 1);
  Command(sheet, 'LTCD');
  EXPECT_EQ(sheet->QueryLTCBoxUID(), model->GetUnit(0)->QueryUniqueID());
  KDXNibPopupControl channels(sheet, 'LTCS', 0);
  KDXMenu* menu = channels.QueryMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_GE(menu->GetNumberOfItems(), 2);
  KDXString last;
  menu->GetItem(menu->GetNumberOfItems(), last);
  EXPECT_STREQ(last.GetStorage(), "SMPTE");
  SetControl32BitValue(Control(sheet, 'LTCS'), menu->GetNumberOfItems());
  Command(sheet, 'ok  ');
  Pump(3);
  long channel = -1, box = -1;
  QueryPreferenceDefault<long>('LTCC', channel, -1);
  QueryPreferenceDefault<long>('LTCB', box, -1);
  EXPECT_EQ(channel, 18);
  EXPECT_EQ(UInt32(box), model->GetUnit(0)->QueryUniqueID());
}

// By the keyboard on the headless desktop: Return in the description
// breaks its line; once the focus has left it, OK is the default button
// again within one turn of the sheet's timer, and Return presses it.
TEST_F(RecorderSheetsTest, ReturnBreaksTheDescriptionsLine) {
  ASSERT_NO_FATAL_FAILURE(Arrive("TRV-8:1"));
  auto* sheet = new VXORecordPanelPreferencesSheet();
  Pump(1);
  WindowRef w = sheet->GetWindowRef();
  ControlRef ok = Control(sheet, 'OK  '), desc = Control(sheet, 'DESC');
  auto defaultButton = [&] {
    ControlRef c = nullptr;
    GetWindowDefaultButton(w, &c);
    return c;
  };
  EXPECT_EQ(defaultButton(), ok);
  Click(Where(desc));
  Wait(0.05);
  EXPECT_FALSE(sheet->QueryOKIsDefault());
  EXPECT_EQ(defaultButton(), nullptr);
  Type("a\rb");
  EXPECT_EQ(Text(desc), "a\rb");
  EXPECT_FALSE(sheet->IsDismissed());
  Click(Where(Control(sheet, 'ORIG')));
  Wait(0.05);
  EXPECT_EQ(defaultButton(), ok);
  Type("\r");
  Pump(3);
  EXPECT_EQ(StoredText('DESC', kBWAV), "a\rb");
}

// The channel sheet by mouse and keys, with a snapshot of it.
TEST_F(RecorderSheetsTest, ChannelSheetRowsSearchesAndEnables) {
  // Two boxes on the bus; the model hears of the second later.
  Start("TRV-8:1,TRV-8:2");
  ASSERT_TRUE(ServeUntil(2));
  model->UnitAdded(connection, machine.boxes[0]->UniqueID());
  Wait(0.2);
  auto* sheet = new VXORecordPanelConfigureSheet();
  Pump(1);
  VXOSystemModelDataModel* data = sheet->QueryDataModel();
  KDXVXOBackingData* unit = model->GetUnit(0);
  const auto typeOf = [&](DataBrowserItemID row) {
    return std::string(gPathTypeNames[SInt32(unit->QueryInputPathType(SInt32(row % 65536 - 1)))]);
  };
  long firewire = 0;
  for (SInt32 p = 0; p < unit->QueryNumberOfInputPaths(); ++p) firewire += unit->QueryInputPathType(p) == 3 ? 1 : 0;
  EXPECT_EQ(long(data->QueryRows().size()), unit->QueryNumberOfInputPaths() - firewire);
  for (DataBrowserItemID row : data->QueryRows()) EXPECT_NE(typeOf(row), "Firewire");
  const std::vector<DataBrowserItemID> all = data->QueryRows();
  const auto ofType = [&](const char* type) {
    std::vector<DataBrowserItemID> rows;
    for (DataBrowserItemID row : all)
      if (typeOf(row) == type) rows.push_back(row);
    return rows;
  };

  // By type, typed into the search field: "analog" in any case finds the
  // analog inputs (these boxes have no analog monitor inputs); backspaces
  // empty the field, and every row is back.
  ControlRef search = Control(sheet, 'SEAR');
  Click(Where(Control(sheet, 'CTYP')));
  Click(Where(search));
  Type("aNaLoG");
  EXPECT_EQ(Text(search), "aNaLoG");
  EXPECT_EQ(data->QueryRows(), ofType("Analog"));
  EXPECT_FALSE(data->QueryRows().empty());
  Type(std::string(6, '\b'));
  EXPECT_EQ(data->QueryRows(), all);

  // Ready-made searches chosen from the pop-up (pressed, dragged down to
  // the item, released): the text, at once, and no selection left, so
  // that the next choice starts from the first item.
  ControlRef popup = Control(sheet, 'NPUP');
  const auto choose = [&](SInt32 item) {
    const Point at = Where(popup);
    const SInt32 opened = std::max<SInt32>(GetControl32BitValue(popup), 1);
    vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, at, 0});
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, Point{SInt16(at.v + 18 * (item - opened)), at.h}, 0});
    // Released where it was pressed, the menu stays open: a click on the item chooses it.
    if (item == opened) Click(at);
    Pump(1);
  };
  choose(1);  // "Analog"
  EXPECT_EQ(Text(search), "Analog");
  EXPECT_EQ(GetControl32BitValue(popup), 0);
  EXPECT_EQ(data->QueryRows(), ofType("Analog"));
  choose(3);  // "AES/SPDIF"
  EXPECT_EQ(Text(search), "AES/SPDIF");
  EXPECT_EQ(GetControl32BitValue(popup), 0);
  EXPECT_EQ(data->QueryRows(), ofType("AES/SPDIF"));
  EXPECT_FALSE(data->QueryRows().empty());
  Click(Where(search));
  Type(std::string(9, '\b'));
  EXPECT_EQ(data->QueryRows(), all);

  // A click on the first row's check box flips the input's bit of the
  // first mix bus and the tick the cell shows; a second flips them back.
  ControlRef list = Control(sheet, 'CHNL');
  const DataBrowserItemID first = VXOSystemModelDataModel::ItemOf(0, 0);
  Rect cell{};
  ASSERT_TRUE(vxo::carbon::QueryDataBrowserCellBounds(list, first, 'ENAB', &cell));
  const Point box = GlobalOf(sheet->GetWindowRef(), Point{SInt16((cell.top + cell.bottom) / 2), SInt16((cell.left + cell.right) / 2)});
  const auto ink = [&] {
    SetPortWindowPort(sheet->GetWindowRef());
    int n = 0;
    for (SInt16 v = cell.top; v < cell.bottom; ++v)
      for (SInt16 h = cell.left; h < cell.right; ++h) {
        RGBColor c{};
        GetCPixel(h, v, &c);
        n += c.red < 0x8000;
      }
    return n;
  };
  KDXBitVector* enables = unit->QueryNthMixerBitmap(0);
  const int was = enables->GetBit(0), wasInk = ink();
  Click(box);
  EXPECT_EQ(enables->GetBit(0), 1 - was);
  EXPECT_NE(ink(), wasInk) << "the tick did not change";
  const std::string shot = modeltest::TempPath("channel-sheet.png");
  ASSERT_TRUE(vxo::display::WriteSnapshot(shot.c_str()));
  std::printf("channel sheet: %s\n", shot.c_str());
  Click(box);
  EXPECT_EQ(enables->GetBit(0), was);
  EXPECT_EQ(ink(), wasInk);
  EXPECT_EQ(vxo::carbon::AskDataBrowserItemData(list, first, 'CHAN').text, "1");
  EXPECT_EQ(vxo::carbon::AskDataBrowserItemData(list, first, 'FOO!').status, errDataBrowserPropertyNotSupported);
  // A click on a column's header keeps the order.
  Rect name{};
  ASSERT_TRUE(vxo::carbon::QueryDataBrowserCellBounds(list, first, 'NAME', &name));
  Click(GlobalOf(sheet->GetWindowRef(), Point{SInt16(name.top - 8), SInt16((name.left + name.right) / 2)}));
  EXPECT_EQ(data->QueryRows(), all);

  // A box plugged in: its rows too.
  model->UnitAdded(connection, machine.boxes[1]->UniqueID());
  Wait(0.2);
  EXPECT_EQ(data->QueryRows().size(), 2 * all.size());
  Type("\r");  // OK, the default button
  Pump(3);
}

}  // namespace
