/*
 * Writes an interface description and a resource script to disk, then stands in for the user by
 * injecting events. WindowTest's SetUp selects the headless display and the virtual clock and
 * empties the event and answer state. A test then queues input with Key and Click, and calls Pump
 * to hand it to gWindowServer. GlobalOf and Mid work out where to click. TearDown pumps once more
 * before it removes the windows and restores the clock.
 */
#include "FrameworkFixtures.h"

#include <cstdlib>
#include <fstream>

#include "framework/KDXStartupGlobals.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Clock.h"

namespace fixtures {

namespace {

// Falls back to the current directory when VXO_RESOURCES is not set.
std::string Folder() {
  const char* v = std::getenv("VXO_RESOURCES");
  return v ? v : ".";
}

// Bounds run top, left, bottom, right. In Panel, user pane 4 ends at 140 where split bar 3 begins,
// and user pane 5 starts at 146 where the bar ends, so the three stack without gaps. Menus are
// referred to by name, as the popup button does with Choices.
const char kNib[] = R"({
  "menus": {
    "Choices": { "items": [ { "text": "One" }, { "text": "Two" }, { "text": "Three" } ] },
    "EditMenu": { "id": 130, "title": "Edit", "items": [ { "text": "Undo" } ] },
    "Bar": { "items": [ { "text": "Edit", "submenu": "EditMenu" } ] }
  },
  "windows": {
    "Panel": {
      "class": "document", "bounds": [100, 100, 500, 500], "title": "Panel",
      "controls": [
        { "kind": "slider", "signature": "test", "id": 1, "bounds": [10, 10, 30, 210] },
        { "kind": "editText", "signature": "test", "id": 2, "bounds": [10, 220, 26, 300] },
        { "kind": "userPane", "signature": "test", "id": 4, "bounds": [40, 0, 140, 300] },
        { "kind": "splitBar", "signature": "test", "id": 3, "bounds": [140, 0, 146, 300] },
        { "kind": "userPane", "signature": "test", "id": 5, "bounds": [146, 0, 300, 300] },
        { "kind": "popupButton", "signature": "test", "id": 6, "bounds": [310, 10, 330, 150], "menu": "Choices" },
        { "kind": "dataBrowser", "signature": "test", "id": 7, "bounds": [310, 160, 390, 390] },
        { "kind": "segmented", "signature": "test", "id": 8, "bounds": [340, 10, 360, 150],
          "segments": ["A", "B", "C"] },
        { "kind": "imageView", "signature": "test", "id": 9, "bounds": [365, 10, 395, 40] },
        { "kind": "searchField", "signature": "test", "id": 10, "bounds": [365, 50, 385, 150] }
      ]
    },
    "Sheet": {
      "class": "sheet", "bounds": [0, 0, 120, 300], "title": "Name",
      "controls": [
        { "kind": "editText", "signature": "name", "id": 1, "bounds": [10, 10, 26, 290], "focus": true },
        { "kind": "button", "signature": "name", "id": 2, "bounds": [90, 200, 110, 280], "title": "OK",
          "command": "ok  ", "default": true },
        { "kind": "button", "signature": "name", "id": 3, "bounds": [90, 110, 110, 190], "title": "Cancel",
          "command": "not!", "cancel": true }
      ]
    }
  }
})";

// Dialog 500: OK, Cancel, three edit fields (16, 17 and 16 pixels high),
// a check box, a disabled static text, a disabled button. 501: OK and one
// field. 502 names a missing item list.
const char kResources[] = R"(
resource 'DLOG' 500 "Fixture"
i16 100 100 300 420
i16 5
u8 0 0 0 0
u32 0
i16 500
pstring "Fixture"
align 2
end
resource 'DITL' 500
i16 7
u32 0
i16 170 240 190 300
u8 4
pstring "OK"
align 2
u32 0
i16 170 160 190 220
u8 4
pstring "Cancel"
align 2
u32 0
i16 10 10 26 300
u8 16
pstring "one"
align 2
u32 0
i16 40 10 57 300
u8 16
pstring "two"
align 2
u32 0
i16 70 10 86 300
u8 16
pstring "three"
align 2
u32 0
i16 100 10 118 150
u8 5
pstring "Check"
align 2
u32 0
i16 130 10 146 150
u8 136
pstring "Label"
align 2
u32 0
i16 170 10 190 80
u8 132
pstring "Off"
align 2
end
resource 'DLOG' 501 "One field"
i16 100 100 200 300
i16 5
u8 0 0 0 0
u32 0
i16 501
pstring "One field"
align 2
end
resource 'DITL' 501
i16 1
u32 0
i16 60 120 80 180
u8 4
pstring "OK"
align 2
u32 0
i16 10 10 26 180
u8 16
pstring "only"
align 2
end
resource 'DLOG' 502 "No items"
i16 100 100 200 300
i16 5
u8 0 0 0 0
u32 0
i16 599
pstring "No items"
align 2
end
)";

}  // namespace

void InstallFixtures() {
  // The static's initializer does the work on the first call; later calls only check the stored
  // result again.
  static bool done = [] {
    std::ofstream(Folder() + "/Fixture.nib.json") << kNib;
    const std::string path = Folder() + "/DialogFixture.rsrc";
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before it is opened below.
    std::ofstream(path) << kResources;
    return vxo::OpenResourceFile(path.c_str()) >= 0;
  }();
  ASSERT_TRUE(done);
}

// The first loop stops at the first null event, which it does not pass on; the limit of 200 keeps
// handlers that go on producing events from hanging a test. The idle turns ignore WaitNextEvent's
// result and pass null events on too.
void Pump(int turns) {
  EventRecord e;
  for (int i = 0; i < 200 && WaitNextEvent(everyEvent, &e, 0, nullptr); ++i) gWindowServer.HandleEvent(e);
  for (int i = 0; i < turns; ++i) {
    WaitNextEvent(everyEvent, &e, 1, nullptr);
    gWindowServer.HandleEvent(e);
  }
}

// The message holds the key code in its second byte and the character in its lowest: key code 0x24
// with character 0x0D gives 0x240D. No key-up follows.
void Key(UInt8 keyCode, UInt8 charCode, EventModifiers modifiers) {
  vxo::events::InjectEvent(
      EventRecord{keyDown, (unsigned long)(UInt32(keyCode) << 8 | charCode), 0, Point{0, 0}, modifiers});
}

// Press and release share one point, so this is never a drag.
void Click(Point global, EventModifiers modifiers) {
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, global, modifiers});
  vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, global, modifiers});
}

// Adds the content region's global origin: local (20, 30) in a window whose content starts at
// (100, 100) becomes (120, 130).
Point GlobalOf(WindowRef window, Point local) {
  Rect content{0, 0, 0, 0};
  GetWindowBounds(window, kWindowContentRgn, &content);
  return Point{SInt16(local.v + content.top), SInt16(local.h + content.left)};
}

// Halves are dropped: a rectangle of 40, 10, 57, 300 gives v = 97 / 2 = 48 and h = 155.
Point Mid(const Rect& r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }

void WindowTest::SetUp() {
  setenv("VXO_DISPLAY", "headless", 1);
  InstallFixtures();
  vxo::clock::UseVirtualClock(true);
  vxo::events::Reset();
  vxo::answers::Clear();
  vxo::answers::ClearOpenings();
  gDoubleClickResets = 0;
}

// Waiting events are handled first, while their windows still exist. The window manager's own
// windows go next, then whatever Carbon windows remain, and the real clock returns last.
void WindowTest::TearDown() {
  Pump();
  gWindowServer.DeleteAll();
  vxo::carbon::DisposeAllWindows();
  vxo::events::Reset();
  vxo::answers::Clear();
  gDoubleClickResets = 0;
  vxo::clock::UseVirtualClock(false);
}

}  // namespace fixtures
