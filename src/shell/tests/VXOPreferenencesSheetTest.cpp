// The preferences sheet from the bundle's "ControlSurfacePrefs": what OK
// stores and hands external control, what Cancel leaves alone.
#include "shell/VXOPreferenencesSheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/KDXPreferences.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Menus.h"
#include "platform/core/Clock.h"
#include "shell/VXOBoxEvents.h"
#include "shell/VXOConsoleApplication.h"
#include "shell/VXOMenuSeams.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// The log is read from standard error; the copy is decided once per process.
const bool kStderrOn = [] { return setenv("VXO_LOG_STDERR", "1", 1) == 0; }();

// Stands in for the MIDI side with two sources and two destinations, so port 0 is "Surface" and
// port 1 is "Clock" in both directions. The values the tests read back, such as fConnectedInput,
// are kept by the base class.
struct Recorder : VXOPreferencesControlServices {
  int QueryNumberOfMidiSources() override { return 2; }
  void QueryNthMidiSourceName(int n, KDXString& name) override { name = n == 0 ? "Surface In" : "Clock In"; }
  int QueryNumberOfMidiDestinations() override { return 2; }
  void QueryNthMidiDestinationName(int n, KDXString& name) override { name = n == 0 ? "Surface Out" : "Clock Out"; }
  bool QueryControllerExists() override { return true; }
};

// Runs each test with a fresh home folder, a virtual clock, an empty event queue and the recorder
// in place of the MIDI services. The tests change global flags, so SetUp copies them and TearDown
// writes them back.
struct PreferencesSheet : ::testing::Test {
  void SetUp() override {
    // The home is made before the application, so preferences are read from and written to the
    // temporary folder.
    home = std::make_unique<vxo::test::FreshHome>("prefsheet");
    setenv("VXO_DISPLAY", "headless", 1);
    vxo::clock::UseVirtualClock(true);
    vxo::events::Reset();
    gApplication = new VXOConsoleApplication;
    VXOSetPreferencesControlServices(&recorder);
    // TearDown reads these back by position, so the order here and there must stay the same. A
    // test also uses saved[5], the legacy units flag.
    saved = {gUseGL, gDoubleClickResets, gUseControlSurfaceInBackground, gPluginModeDoesFloat, gSupportPluginMode,
             gLegacyUnitSupport, gDoAutoHideWindows ? 1 : 0};
  }
  void TearDown() override {
    // The windows go before the application they were opened under.
    gWindowServer.DeleteAll();
    vxo::carbon::DisposeAllWindows();
    delete gApplication;
    gApplication = nullptr;
    // The recorder is a member of the fixture and dies with it, so the global pointer must be
    // cleared first.
    VXOSetPreferencesControlServices(nullptr);
    gVXOChooseAutoLoadFile = savedChooser;
    gUseGL = saved[0];
    gDoubleClickResets = saved[1];
    gUseControlSurfaceInBackground = saved[2];
    gPluginModeDoesFloat = saved[3];
    gSupportPluginMode = saved[4];
    gLegacyUnitSupport = saved[5];
    gDoAutoHideWindows = saved[6] != 0;
    vxo::events::Reset();
    vxo::clock::UseVirtualClock(false);
    // The home goes last, after the windows and the application that may still use its files.
    home.reset();
  }
  // First handles what is already queued, then waits the given number of turns and passes on what
  // comes, even a null event. The limit of 200 stops a queue that keeps refilling itself. Pump(0)
  // just empties the queue.
  static void Pump(int turns) {
    EventRecord e;
    for (int i = 0; i < 200 && WaitNextEvent(everyEvent, &e, 0, nullptr); ++i) gWindowServer.HandleEvent(e);
    for (int i = 0; i < turns; ++i) {
      WaitNextEvent(everyEvent, &e, 1, nullptr);
      gWindowServer.HandleEvent(e);
    }
  }
  // Finds a control by signature and id. A missing one is reported with its id, but null is still
  // returned, because ASSERT cannot be used in a function that returns a value.
  static ControlRef Control(VXOPreferenencesSheet* sheet, OSType signature, SInt32 id) {
    ControlID cid{signature, id};
    ControlRef c = nullptr;
    GetControlByID(sheet->GetWindowRef(), &cid, &c);
    EXPECT_NE(c, nullptr) << id;
    return c;
  }
  // Reads one 'midi' preference. The default of -99 tells an entry that was never written from a
  // stored -1, which means no port.
  static SInt32 Midi(UInt32 subKey, SInt32 deflt = -99) {
    SInt32 v = deflt;
    QueryPreferenceDefault('midi', v, deflt, subKey);
    return v;
  }
  // Flushes first, so that changes still held in memory reach the file and show up in a
  // comparison. A missing file gives an empty vector.
  std::vector<UInt8> PrefsFileBytes() {
    EXPECT_EQ(KDXQueryApplicationPrefs()->FlushPreferences(), noErr);
    std::ifstream in(home->ConfigFolder() + "/VXOConsole Preferences/VXO Console Prefs", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::unique_ptr<vxo::test::FreshHome> home;
  Recorder recorder;
  std::vector<int> saved;
  // Taken when the fixture is built, before a test can install its own chooser.
  bool (*savedChooser)(const char*, OSType, UInt32, UInt32) = gVXOChooseAutoLoadFile;
};

// A fresh home: the surfaces are on, as the controller takes them, and no
// unit slot has a port until the user picks one.
TEST_F(PreferencesSheet, AFreshHomeShowsTheSurfacesOnWithNoPortChosen) {
  auto* sheet = new VXOPreferenencesSheet;
  ASSERT_NE(sheet->GetWindowRef(), nullptr);
  EXPECT_EQ(GetControl32BitValue(Control(sheet, 'butn', 2)), 1);
  // The eight popups are four slots of two, with inputs at even ids and outputs at odd ones: id 0
  // is input 0, id 1 is output 0 and id 6 is input 3.
  for (SInt16 id = 0; id < 8; ++id) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(IsControlEnabled(Control(sheet, 'menu', id)));
    EXPECT_EQ(GetControl32BitValue(Control(sheet, 'menu', id)), 1);  // "n/a"
  }
  // Switched off and on again, the slots still have no port.
  SetControl32BitValue(Control(sheet, 'butn', 2), 0);
  // Setting the value does not tell the sheet about it, so the button's command is sent as well.
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'enab');
  SetControl32BitValue(Control(sheet, 'butn', 2), 1);
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'enab');
  EXPECT_EQ(GetControl32BitValue(Control(sheet, 'menu', 6)), 1);
  EXPECT_EQ(vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'ok  '), noErr);
  Pump(1);
  EXPECT_EQ(Midi('cena'), 1);
  for (UInt32 slot = 0; slot < 4; ++slot) {
    // With the usual packing of four-character codes the last character is the low byte, so adding
    // 1 to 'csc0' gives 'csc1'.
    EXPECT_EQ(Midi('csc0' + slot), -1);
    EXPECT_EQ(Midi('cso0' + slot), -1);
  }
  // OK reports the connection even when no port is chosen, and then passes -1.
  EXPECT_EQ(recorder.fConnectedInput, -1);
  EXPECT_EQ(recorder.fConnectedOutput, -1);
}

TEST_F(PreferencesSheet, OkWithMidiOffStoresDisabledAndKeepsThePorts) {
  // The preferences are written before the sheet is made, since it fills its controls from them.
  UpdatePreference('midi', SInt32(0), 'cena');
  UpdatePreference('midi', SInt32(1), 'csc0');
  UpdatePreference('midi', SInt32(0), 'cso2');
  auto* sheet = new VXOPreferenencesSheet;
  ASSERT_NE(sheet->GetWindowRef(), nullptr);
  EXPECT_EQ(GetControl32BitValue(Control(sheet, 'butn', 2)), 0);
  EXPECT_FALSE(IsControlEnabled(Control(sheet, 'menu', 0)));
  EXPECT_FALSE(IsControlEnabled(Control(sheet, 'CSBK', 0)));
  // The time-code popups are filled whatever the switch: "n/a", a separator, the ports.
  MenuRef menu = nullptr;
  GetControlData(Control(sheet, 'menu', 8), kControlEntireControl, kControlPopupButtonMenuHandleTag, sizeof menu,
                 &menu, nullptr);
  ASSERT_NE(menu, nullptr);
  // "n/a", a separator and the recorder's two sources make four items, so item 4 is "Clock In".
  ASSERT_EQ(CountMenuItems(menu), 4u);
  MenuCommand command = 0;
  GetMenuItemCommandID(menu, 4, &command);
  EXPECT_EQ(command, MenuCommand('mSc4'));

  EXPECT_EQ(vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'ok  '), noErr);
  Pump(1);
  EXPECT_EQ(Midi('cena'), 0);
  // Switching the surfaces off keeps the stored port, so it is there when they are switched on
  // again.
  EXPECT_EQ(Midi('csc0'), 1);
  EXPECT_EQ(Midi('cso2'), 0);
  EXPECT_EQ(Midi('csc1'), -99);  // never written
  // Slot 0 still has port 1 stored, but with the switch off no port is connected.
  EXPECT_EQ(recorder.fConnectedInput, -1);
  EXPECT_EQ(recorder.fConnectedOutput, -1);
  EXPECT_EQ(recorder.fControllerConnections, 1);
  // Time code stores the popup's item number, not a port: item 1 is "n/a", which reaches the
  // services as -1.
  EXPECT_EQ(Midi('tcsc'), 1);  // "n/a"
  EXPECT_EQ(recorder.fTimeCodeInput, -1);
}

TEST_F(PreferencesSheet, PortsOnNotAvailableAreStoredAsMinusOneAndShownSoAgain) {
  UpdatePreference('midi', SInt32(1), 'cena');
  UpdatePreference('midi', SInt32(1), 'csc0');  // "Clock In"
  auto* sheet = new VXOPreferenencesSheet;
  ControlRef in0 = Control(sheet, 'menu', 0), in1 = Control(sheet, 'menu', 2), out0 = Control(sheet, 'menu', 1);
  EXPECT_TRUE(IsControlEnabled(in0));
  // Ports start at item 3, after "n/a" and the separator, so stored port 1 shows as item 4.
  EXPECT_EQ(GetControl32BitValue(in0), 4);
  EXPECT_EQ(GetControl32BitValue(in1), 1);  // never chosen: "n/a"
  SetControl32BitValue(in1, 3);             // "Surface In", then back to "n/a"
  SetControl32BitValue(in1, 1);
  SetControl32BitValue(out0, 3);            // "Surface Out"
  SetControl32BitValue(Control(sheet, 'butn', 4), 1);  // double-click resets
  SetControl32BitValue(Control(sheet, 'menu', 9), 4);  // time code out: "Clock Out"
  EXPECT_EQ(vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'ok  '), noErr);
  Pump(1);
  EXPECT_EQ(Midi('cena'), 1);
  EXPECT_EQ(Midi('csc0'), 1);
  // OK writes -1 for a slot left on "n/a", although nothing was stored for it before.
  EXPECT_EQ(Midi('csc1'), -1);
  EXPECT_EQ(Midi('cso0'), 0);
  EXPECT_EQ(recorder.fConnectedInput, 1);
  EXPECT_EQ(recorder.fConnectedOutput, 0);
  // The item number 4 is stored, while the services get port 4 - 3 = 1.
  EXPECT_EQ(Midi('ocsc'), 4);
  EXPECT_EQ(recorder.fTimeCodeOutput, 1);
  EXPECT_EQ(recorder.fTimeCodeInput, -1);  // "n/a"
  EXPECT_EQ(gDoubleClickResets, 1);
  int stored = 0;
  QueryPreferenceDefault('dobL', stored, 0);
  EXPECT_EQ(stored, 1);

  // The first sheet was closed by OK, and the test does not delete it. A second one must show what
  // the first stored.
  sheet = new VXOPreferenencesSheet;
  EXPECT_EQ(GetControl32BitValue(Control(sheet, 'menu', 2)), 1);
  EXPECT_EQ(GetControl32BitValue(Control(sheet, 'menu', 9)), 4);
  // Turning the switch off disables the surface ports at once.
  SetControl32BitValue(Control(sheet, 'butn', 2), 0);
  EXPECT_EQ(vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'enab'), noErr);
  EXPECT_FALSE(IsControlEnabled(Control(sheet, 'menu', 2)));
  // The command of the Cancel button, used here to close the sheet without storing.
  EXPECT_EQ(vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'not!'), noErr);
  Pump(1);
}

TEST_F(PreferencesSheet, CancelAfterChangesLeavesThePreferencesFileAndFlagsAlone) {
  // Puts at least one entry in the file. Without it, two empty reads could compare equal and prove
  // nothing.
  UpdatePreference('AUTL', SInt32(0));
  const std::vector<UInt8> before = PrefsFileBytes();
  ASSERT_FALSE(before.empty());
  const int doubleClick = gDoubleClickResets;
  auto* sheet = new VXOPreferenencesSheet;
  SetControl32BitValue(Control(sheet, 'butn', 2), 1);
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'enab');
  SetControl32BitValue(Control(sheet, 'menu', 0), 1);
  // Picks the opposite of the current flag, so the control differs from the stored state whichever
  // way it starts.
  SetControl32BitValue(Control(sheet, 'butn', 4), doubleClick ? 0 : 1);
  SetControl32BitValue(Control(sheet, 'ELBS', 10), 1);
  SetControl32BitValue(Control(sheet, 'LOAD', 0), 4);  // item 3 from 0: mode 2, a chosen file
  EXPECT_EQ(vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'LOAD'), noErr);
  EXPECT_TRUE(IsControlEnabled(Control(sheet, 'CHOS', 0)));
  // A command the sheet does not know gets this code and not noErr, and the sheet stays open for
  // the Cancel that follows.
  EXPECT_EQ(vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'xxxx'), -9874);
  EXPECT_EQ(vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'not!'), noErr);
  Pump(1);
  EXPECT_EQ(PrefsFileBytes(), before);
  EXPECT_EQ(gDoubleClickResets, doubleClick);
  EXPECT_EQ(gLegacyUnitSupport, saved[5]);
  // Cancel must leave kNever here, where OK without a port leaves -1.
  EXPECT_EQ(recorder.fConnectedInput, VXOPreferencesControlServices::kNever);
}

TEST_F(PreferencesSheet, TheChosenFileIsStoredAtOnceAndTheModeAtOk) {
  // The chooser is a plain function pointer, so its lambda cannot capture. Static locals can be
  // used without a capture.
  static UInt32 sKey = 0, sSubKey = 0;
  static std::string sPrefKey;
  gVXOChooseAutoLoadFile = [](const char* prefKey, OSType type, UInt32 key, UInt32 subKey) {
    sPrefKey = prefKey;
    sKey = key;
    sSubKey = subKey;
    // Reports a choice for the type 'cnsl' alone, so a wrong type would count as no file chosen.
    return type == 'cnsl';
  };
  auto* sheet = new VXOPreferenencesSheet;
  EXPECT_FALSE(IsControlEnabled(Control(sheet, 'CHOS', 0)));  // mode 0
  SetControl32BitValue(Control(sheet, 'LOAD', 0), 4);
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'LOAD');
  // The button calls the chooser straight away, before OK is pressed, and passes the keys under
  // which the file belongs.
  EXPECT_EQ(vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'CHOS'), noErr);
  EXPECT_EQ(sPrefKey, "TEMPLATE");
  EXPECT_EQ(sKey, UInt32('FILE'));
  EXPECT_EQ(sSubKey, UInt32('SPEC'));
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'ok  ');
  Pump(1);
  SInt32 mode = -1;
  QueryPreferenceDefault('AUTL', mode, -1);
  // The popup value 4 is item 3 counted from 0, which is stored as mode 2. The way back must give
  // 4 again.
  EXPECT_EQ(mode, 2);
  // Reopened, the popup shows mode 2 and the button is enabled.
  sheet = new VXOPreferenencesSheet;
  EXPECT_EQ(GetControl32BitValue(Control(sheet, 'LOAD', 0)), 4);
  EXPECT_TRUE(IsControlEnabled(Control(sheet, 'CHOS', 0)));
  vxo::carbon::SendWindowCommand(sheet->GetWindowRef(), 'not!');
  Pump(1);
}

TEST_F(PreferencesSheet, AWindowThatCannotBeMadeIsFoundBeforeTheSheet) {
  // Reading the flag confirms that the variable was set at start-up. It has to be set before the
  // first log line, because the decision is not made again.
  ASSERT_TRUE(kStderrOn);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(VXOCanMakeNibWindow("ControlSurfacePrefs", "NoSuchWindow"));
  // A missing nib file must fail just as a missing window in an existing file does.
  EXPECT_FALSE(VXOCanMakeNibWindow("NoSuchFile", "Prefs"));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("\"NoSuchWindow\" of \"ControlSurfacePrefs\" could not be made"), std::string::npos) << log;
  EXPECT_TRUE(VXOCanMakeNibWindow("ControlSurfacePrefs", "Prefs"));
}

TEST_F(PreferencesSheet, ThePrefCommandOpensIt) {
  gVXOMenuSeams.openPreferencesSheet();
  // Empties the queue without waiting any further turns.
  Pump(0);
  WindowRef front = FrontNonFloatingWindow();
  ASSERT_NE(front, nullptr);
  // This control marks the front window as the preferences sheet and not some other window.
  ControlID cid{'CSYN', 0};
  ControlRef c = nullptr;
  EXPECT_EQ(GetControlByID(front, &cid, &c), noErr);
  vxo::carbon::SendWindowCommand(front, 'not!');
  Pump(1);
}

}  // namespace

// The legacy units box has an id of its own, so that a scripted answer
// checks it; Return then presses OK, which stores the flag.
TEST_F(PreferencesSheet, AScriptedAnswerChecksLegacyUnitsAndReturnStoresIt) {
  // Flag and stored preference both start at 0, so the 1 found in each at the end must come from
  // this test. TearDown restores the flag.
  gLegacyUnitSupport = 0;
  UpdatePreference('ENAL', SInt32(0), 'ena ');
  vxo::answers::Answer answer;
  std::string error;
  ASSERT_TRUE(vxo::answers::Parse("item 10", answer, error)) << error;
  // The answer is queued before the sheet exists, so it is waiting when the sheet first looks for
  // one. Its number 10 is the id of the legacy units box.
  vxo::answers::Push(answer);
  auto* sheet = new VXOPreferenencesSheet;
  Pump(2);
  // Checked before Return is pressed, so a failure here points at the answer and not at OK.
  EXPECT_EQ(GetControl32BitValue(Control(sheet, 'ELBS', 10)), 1);
  // A key event carries the key code in the second byte and the character in the lowest: 0x24 and
  // the carriage return 0x0d give 0x240d.
  vxo::events::InjectEvent(EventRecord{keyDown, (0x24u << 8) | '\r', 0, Point{0, 0}, 0});
  Pump(2);
  EXPECT_EQ(gLegacyUnitSupport, 1);
  SInt32 stored = 0;
  QueryPreferenceDefault('ENAL', stored, SInt32(0), 'ena ');
  EXPECT_EQ(stored, 1);
}
