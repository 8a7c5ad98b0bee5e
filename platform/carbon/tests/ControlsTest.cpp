/*
 * Drives controls, pop-up menus, the data browser and app-modal loops the way an application and
 * its user would, on a headless display. Tests create controls in the fixture's window or load
 * them from an interface file, put mouse and key events into the queue, and call the tracking
 * functions that read them. Tracking and modal loops do not return until something ends them, so
 * the ending event, answer or timer has to be in place before the call. The event queue, scripted
 * answers, clock and accepted-quit state are shared by the whole process and must be put back
 * between tests.
 */
#include "platform/carbon/Controls.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/carbon/DataBrowser.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/Nib.h"
#include "platform/carbon/Resources.h"
#include "platform/carbon/TextState.h"
#include "platform/core/Clock.h"
#include "platform/core/Memory.h"

namespace {

// Gives a test one visible window, 200 pixels high and 300 wide. Rectangles are written top, left,
// bottom, right and points vertical first, so {20, 50} is 20 down and 50 across.
class ControlsTest : public ::testing::Test {
 protected:
  // The suite's setup runs before the first SetUp, so the variable is in place before the first
  // window is made.
  static void SetUpTestSuite() { setenv("VXO_DISPLAY", "headless", 1); }
  void SetUp() override {
    vxo::clock::UseVirtualClock(true);
    // Whatever an earlier test left behind must go: a stale mouse-up would end the next tracking
    // at once, and a stale answer would be taken by the next modal loop.
    vxo::events::Reset();
    vxo::answers::Clear();
    vxo::answers::ClearOpenings();
    Rect r{100, 100, 300, 400};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &r, &window), noErr);
    ShowWindow(window);
  }
  void TearDown() override {
    // Also closes windows that a test loaded from an interface file and left open, together with
    // the controls in them.
    vxo::carbon::DisposeAllWindows();
    vxo::events::Reset();
    vxo::answers::Clear();
    vxo::clock::UseVirtualClock(false);
  }
  // Event records carry global coordinates while controls use the window's own. With the content
  // at top 100, left 100, the local {20, 50} becomes {120, 150}.
  Point Global(Point local) {
    Rect c;
    GetWindowBounds(window, kWindowContentRgn, &c);
    return Point{SInt16(local.v + c.top), SInt16(local.h + c.left)};
  }
  // The mouse-up the tracking reads, at a local point.
  void ReleaseAt(Point local) { vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, Global(local), 0}); }
  // Builds a Pascal string: a length byte, then the text, which therefore may hold 255 bytes at
  // most. The buffer is shared by all calls, so a result is good until the next call; do not use
  // two results in one expression or keep one.
  static const unsigned char* P(const char* s) {
    static std::string buffer;
    buffer = std::string(1, char(std::strlen(s))) + s;
    return reinterpret_cast<const unsigned char*>(buffer.data());
  }
  WindowRef window = nullptr;
};

// An action procedure gets no user data, so it counts in a global that a test sets to 0 before the
// tracking it wants to count.
int gActions = 0;
void CountAction(ControlRef, ControlPartCode) { ++gActions; }

TEST_F(ControlsTest, FindControlGivesEachKindsPartAndSkipsHiddenOnes) {
  Rect b{10, 10, 30, 90}, c{40, 10, 58, 150}, r{60, 10, 78, 150}, s{90, 10, 190, 26};
  ControlRef button = NewControl(window, &b, P("OK"), true, 0, 0, 1, pushButProc, 7);
  ControlRef check = NewControl(window, &c, P("Check"), true, 0, 0, 1, checkBoxProc, 0);
  ControlRef radio = NewControl(window, &r, P("Radio"), true, 0, 0, 1, radioButProc, 0);
  ControlRef bar = NewControl(window, &s, P(""), true, 0, 0, 10, scrollBarProc, 0);
  // The scroll bar spans 90 to 190 from top to bottom: 95 and 185 hit the arrows at its ends, and
  // 120 and 160 the page areas on either side of its middle at 140. The point {5, 5} lies in no
  // control.
  struct Case {
    Point where;
    ControlRef control;
    ControlPartCode part;
  } cases[] = {
      {{20, 50}, button, kControlButtonPart},   {{49, 20}, check, kControlCheckBoxPart},
      {{69, 20}, radio, kControlRadioButtonPart}, {{95, 18}, bar, kControlUpButtonPart},
      {{185, 18}, bar, kControlDownButtonPart}, {{120, 18}, bar, kControlPageUpPart},
      {{160, 18}, bar, kControlPageDownPart},   {{5, 5}, nullptr, kControlNoPart},
  };
  for (const Case& k : cases) {
    // Starts as a non-null value, so that the miss at {5, 5} passes only if FindControl itself
    // writes null.
    ControlRef found = reinterpret_cast<ControlRef>(1);
    EXPECT_EQ(FindControl(k.where, window, &found), k.part) << k.where.v << "," << k.where.h;
    EXPECT_EQ(found, k.control);
  }
  EXPECT_EQ(GetControlReference(button), 7);
  HideControl(button);
  ControlRef found = nullptr;
  EXPECT_EQ(FindControl(Point{20, 50}, window, &found), kControlNoPart);
  EXPECT_EQ(found, nullptr);
  ShowControl(button);
  // A disabled control is found, without a part.
  DisableControl(check);
  EXPECT_EQ(FindControl(Point{49, 20}, window, &found), kControlNoPart);
  EXPECT_EQ(found, check);
  EXPECT_EQ(GetControlHilite(check), kControlInactivePart);
}

TEST_F(ControlsTest, TrackControlCallsTheActionWhileInsideAndAnswersWhereItWasReleased) {
  Rect b{10, 10, 30, 90};
  ControlRef button = NewControl(window, &b, P("OK"), true, 0, 0, 1, pushButProc, 0);
  gActions = 0;
  // The release is queued first because TrackControl keeps reading events until it meets a
  // mouse-up.
  ReleaseAt(Point{20, 50});
  EXPECT_EQ(TrackControl(button, Point{20, 50}, CountAction), kControlButtonPart);
  // A lower bound, as the number of calls made while the button is held is left open.
  EXPECT_GE(gActions, 1);
  EXPECT_EQ(GetControlHilite(button), kControlNoPart);
  // {100, 200} is outside the button's 10 to 30 by 10 to 90, so the press counts as withdrawn and
  // the caller gets no part to act on.
  ReleaseAt(Point{100, 200});
  EXPECT_EQ(TrackControl(button, Point{20, 50}, nullptr), kControlNoPart);
  // The control's own action with (ControlActionUPP)-1.
  SetControlAction(button, CountAction);
  gActions = 0;
  ReleaseAt(Point{20, 50});
  // The -1 is a marker and not an address to call; it selects the procedure stored by
  // SetControlAction. The count, reset to 0 above, shows that this one ran.
  TrackControl(button, Point{20, 50}, reinterpret_cast<ControlActionUPP>(-1));
  EXPECT_GE(gActions, 1);
  // NewControl's check boxes leave their value to the caller.
  Rect c{40, 10, 58, 150};
  ControlRef check = NewControl(window, &c, P("Check"), true, 0, 0, 1, checkBoxProc, 0);
  ReleaseAt(Point{49, 20});
  EXPECT_EQ(TrackControl(check, Point{49, 20}, nullptr), kControlCheckBoxPart);
  EXPECT_EQ(GetControlValue(check), 0);
}

TEST_F(ControlsTest, ValuesTitlesAndResourceControls) {
  Rect b{10, 10, 30, 90};
  // The three numbers are value, minimum and maximum, so the 50 starts out above its maximum of
  // 10.
  ControlRef c = NewControl(window, &b, P("Vol"), true, 50, 0, 10, scrollBarProc, 0);
  EXPECT_EQ(GetControlValue(c), 10);  // clamped
  SetControl32BitMaximum(c, 100000);
  SetControl32BitValue(c, 70000);
  EXPECT_EQ(GetControl32BitValue(c), 70000);
  // The 16-bit getter pins a large value to its limit. Cutting 70000 down to its low 16 bits would
  // give 4464 instead.
  EXPECT_EQ(GetControlValue(c), 32767);
  SetControlMinimum(c, 80);
  // Raising the minimum to 80 does not disturb the value, because 70000 still lies between 80 and
  // 100000.
  EXPECT_EQ(GetControl32BitValue(c), 70000);
  Str255 title;
  GetControlTitle(c, title);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Vol");
  Rect best;
  SInt16 baseline = 0;
  ControlRef button = NewControl(window, &b, P("A longer title"), true, 0, 0, 1, pushButProc, 0);
  // The best rectangle follows the title, not the present width, and keeps the control's left edge
  // at 10.
  ASSERT_EQ(GetBestControlRect(button, &best, &baseline), noErr);
  EXPECT_GT(best.right - best.left, 60);
  EXPECT_EQ(best.left, 10);
  // A 'CNTL' resource: bounds, value, visible, maximum, minimum, procedure, reference, title.
  const std::string path = std::string(std::getenv("VXO_TEST_TMP") ? std::getenv("VXO_TEST_TMP") : "/tmp") +
                           "/controls-test.rsrc";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before it is opened as a resource file. The second row reads value 1, visible 1,
  // maximum 1, minimum 0 and procedure 1, which is checkBoxProc; note that the maximum stands
  // before the minimum, the reverse of NewControl's parameters.
  std::ofstream(path) << "resource 'CNTL' 700\ni16 5 6 25 106\ni16 1 1 1 0 1\ni32 42\npstring \"Loud\"\nend\n";
  ASSERT_GE(vxo::OpenResourceFile(path.c_str()), 0);
  ControlRef fromResource = GetNewControl(700, window);
  ASSERT_NE(fromResource, nullptr);
  ControlKind kind;
  GetControlKind(fromResource, &kind);
  EXPECT_EQ(kind.kind, OSType(kControlKindCheckBox));
  EXPECT_EQ(GetControlValue(fromResource), 1);
  EXPECT_EQ(GetControlReference(fromResource), 42);
  Rect rb;
  GetControlBounds(fromResource, &rb);
  EXPECT_EQ(rb.right, 106);
  EXPECT_EQ(GetNewControl(701, window), nullptr);
}

TEST_F(ControlsTest, InterfaceFileControlsJoinTheirWindow) {
  IBNibRef nib = nullptr;
  ASSERT_EQ(CreateNibReference("Controls", &nib), noErr);
  WindowRef form = nullptr;
  ASSERT_EQ(CreateWindowFromNib(nib, "Form", &form), noErr);
  ControlRef field = nullptr, popup = nullptr, slider = nullptr, ok = nullptr, note = nullptr, focus = nullptr;
  // A control from an interface file is looked up by its signature and number together, which stay
  // the same however the file orders its controls.
  const ControlID fieldID{'form', 1}, popupID{'form', 3}, sliderID{'form', 4}, noteID{'form', 7};
  ASSERT_EQ(GetControlByID(form, &fieldID, &field), noErr);
  ASSERT_EQ(GetControlByID(form, &popupID, &popup), noErr);
  ASSERT_EQ(GetControlByID(form, &sliderID, &slider), noErr);
  ASSERT_EQ(GetControlByID(form, &noteID, &note), noErr);
  const ControlID missing{'form', 99};
  // Non-null at first, so that the lookup has to clear it when it fails.
  ControlRef none = reinterpret_cast<ControlRef>(1);
  EXPECT_EQ(GetControlByID(form, &missing, &none), errUnknownControl);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(vxo::carbon::ControlText(field), "abc");
  GetKeyboardFocus(form, &focus);
  EXPECT_EQ(focus, field);
  // The button is reached through its role and not by a number, and the command it carries is what
  // tells that the right one was found.
  GetWindowDefaultButton(form, &ok);
  UInt32 command = 0;
  GetControlCommandID(ok, &command);
  EXPECT_EQ(command, OSType('ok  '));
  ASSERT_NE(vxo::carbon::PopupMenuOf(popup), nullptr);
  EXPECT_EQ(GetControl32BitValue(popup), 2);
  EXPECT_EQ(GetControl32BitValue(slider), 25);
  EXPECT_FALSE(IsControlEnabled(slider));
  EXPECT_FALSE(IsControlVisible(note));
  // Entries that cannot be made into a window. The load fails as a whole with one error and a null
  // window, so a caller does not get a form with some controls left out.
  const char* bad[] = {"BadKind", "BadBounds", "BadMenu", "NotAList"};
  for (const char* name : bad) {
    WindowRef w = reinterpret_cast<WindowRef>(1);
    EXPECT_EQ(CreateWindowFromNib(nib, name, &w), kIBCarbonRuntimeObjectNotOfRequestedType) << name;
    EXPECT_EQ(w, nullptr);
  }
  // The window does not depend on the nib reference, which can go first. The controls end with
  // their window, so field is stale after the next line and may be asked only whether it is still
  // valid.
  DisposeNibReference(nib);
  DisposeWindow(form);
  EXPECT_FALSE(IsValidControlHandle(field));
}

TEST_F(ControlsTest, TextFieldsEditWithKeysThroughFilterAndPostUpdate) {
  Rect r{10, 10, 26, 200};
  ControlRef field = nullptr;
  ASSERT_EQ(CreateControlOfKind(window, &r, kControlKindEditUnicodeText, &field), noErr);
  vxo::carbon::TypeIntoControl(field, "h\xC3\xA9llo");  // UTF-8 in, Mac OS Roman keys
  EXPECT_EQ(vxo::carbon::ControlText(field), "h\xC3\xA9llo");
  HandleControlKey(field, 0x33, 0x08, 0);  // delete
  EXPECT_EQ(vxo::carbon::ControlText(field), "h\xC3\xA9ll");
  // The offsets count bytes of the UTF-8 text: 1 to 3 spans the two bytes of é, so typing 'a'
  // turns "héll" into "hall". Counted in characters, the range would take an l as well and leave
  // "hal".
  ControlEditTextSelectionRec sel{1, 3};
  SetControlData(field, 0, kControlEditTextSelectionTag, sizeof sel, &sel);
  HandleControlKey(field, 0, 'a', 0);
  EXPECT_EQ(vxo::carbon::ControlText(field), "hall");
  // A post-update procedure that refuses undoes the change.
  ControlEditTextPostUpdateRec refuse{[](ControlRef, CFStringRef, void*) -> Boolean { return false; }, nullptr};
  SetControlData(field, 0, kControlEditTextPostUpdateProcTag, sizeof refuse, &refuse);
  HandleControlKey(field, 0, 'z', 0);
  EXPECT_EQ(vxo::carbon::ControlText(field), "hall");
  // Keys that are not text are not taken.
  EXPECT_EQ(HandleControlKey(field, 0x24, '\r', 0), kControlNoPart);
  // A tag that belongs to another kind of control is refused with an error, not quietly ignored.
  EXPECT_EQ(SetControlData(field, 0, kControlPopupButtonCheckCurrentTag, 1, "x"), errDataNotSupported);
  Size size = 0;
  char bytes[16];
  EXPECT_EQ(GetControlData(field, 0, kControlEditTextTextTag, sizeof bytes, bytes, &size), noErr);
  // The string is built from the reported byte count, since the data should not be taken to end in
  // a zero.
  EXPECT_EQ(std::string(bytes, size_t(size)), "hall");
}

// Static text breaks its lines at line ends, wraps at blanks (a word wider
// than the control where it overflows) and draws the lines that fit from
// its top; nothing is drawn outside its bounds.
TEST_F(ControlsTest, StaticTextBreaksWrapsAndClipsToItsBounds) {
  SetPortWindowPort(window);
  vxo::carbon::CurrentTextState().size = 12;
  // Widths are measured instead of written as numbers, so the cases do not depend on the font's
  // metrics. The one pixel added keeps a line that fits exactly from being wrapped.
  auto width = [](const char* s) { return SInt16(vxo::carbon::MeasureUTF8(s, std::strlen(s)) + 1); };
  // A carriage return with its line feed is one line end, and two line feeds in a row leave an
  // empty line, so the first text gives four lines. The blank at which a line wraps is dropped.
  // Ten letters without a blank in room for five are split after the fifth.
  struct Case {
    const char* text;
    SInt16 width;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\n\nthree", 400, {"one", "two", "", "three"}},
      {"word word word word", width("word word"), {"word word", "word word"}},
      {"word word\nword", width("word word"), {"word word", "word"}},
      {"aaaaaaaaaa", width("aaaaa"), {"aaaaa", "aaaaa"}},
      {"K\xC3\xB6ln K\xC3\xB6ln", width("K\xC3\xB6ln"), {"K\xC3\xB6ln", "K\xC3\xB6ln"}},
      {"single", 400, {"single"}},
  };
  for (const Case& c : cases) {
    Rect r{10, 10, 200, SInt16(10 + c.width)};
    ControlRef text = nullptr;
    ASSERT_EQ(CreateControlOfKind(window, &r, kControlKindStaticText, &text), noErr);
    SetControlData(text, kControlEntireControl, kControlStaticTextTextTag, Size(std::strlen(c.text)), c.text);
    EXPECT_EQ(vxo::carbon::StaticTextLines(text), c.lines) << c.text;
    DisposeControl(text);
  }

  // Three lines in room for two: the first two are drawn, one below the
  // other, and the third is clipped.
  SInt16 line = 0;
  // Top and bottom are equal for now: the control is first asked for its line height, and its real
  // height is worked out from that.
  Rect r{20, 20, 20, 220};
  ControlRef text = nullptr;
  ASSERT_EQ(CreateControlOfKind(window, &r, kControlKindStaticText, &text), noErr);
  const char three[] = "MMMM\nMMMM\nMMMM";
  SetControlData(text, kControlEntireControl, kControlStaticTextTextTag, Size(sizeof three - 1), three);
  ASSERT_EQ(vxo::carbon::StaticTextLines(text, &line).size(), 3u);
  ASSERT_GT(line, 0);
  // Room for two and a half lines. With a line height of 16 the bottom is 20 + 32 + 8 = 60, while
  // the third line would reach from 52 to 68, so text drawn past the bounds would show up in the
  // last strip checked below.
  r.bottom = SInt16(20 + 2 * line + line / 2);
  SetControlBounds(text, &r);
  ShowControl(text);
  Draw1Control(text);
  // GetCPixel reads the current port, so the window's port is made current again after the
  // drawing.
  SetPortWindowPort(window);
  // Counts dark pixels, those with red below half its range, in columns 20 to 119 of the rows from
  // top up to but not including bottom. It relies on a light background.
  auto inkIn = [&](SInt16 top, SInt16 bottom) {
    int ink = 0;
    for (SInt16 v = top; v < bottom; ++v)
      for (SInt16 h = 20; h < 120; ++h) {
        RGBColor c{};
        GetCPixel(h, v, &c);
        ink += c.red < 0x8000;
      }
    return ink;
  };
  EXPECT_GT(inkIn(20, SInt16(20 + line)), 0);
  EXPECT_GT(inkIn(SInt16(20 + line), SInt16(20 + 2 * line)), 0);
  EXPECT_EQ(inkIn(r.bottom, SInt16(r.bottom + 2 * line)), 0);  // the third line, clipped
}

// An edit field's frame, outside its bounds, shows whether or not it has
// the focus (two pixels with it).
TEST_F(ControlsTest, EditFieldsShowTheirFrameOutsideTheirBounds) {
  Rect r{20, 20, 36, 120};
  ControlRef field = nullptr, other = nullptr;
  ASSERT_EQ(CreateControlOfKind(window, &r, kControlKindEditUnicodeText, &field), noErr);
  Rect r2{60, 20, 76, 120};
  ASSERT_EQ(CreateControlOfKind(window, &r2, kControlKindEditUnicodeText, &other), noErr);
  auto dark = [&](SInt16 h, SInt16 v) {
    SetPortWindowPort(window);
    RGBColor c{};
    GetCPixel(h, v, &c);
    return c.red < 0x8000;
  };
  // The focus is set before the drawing, because the frame drawn depends on it.
  SetKeyboardFocus(window, field, kControlEditTextPart);
  Draw1Control(field);
  Draw1Control(other);
  // Column 70 is the middle of both fields. The focused field starts at row 20, so its two-pixel
  // frame fills rows 18 and 19; the other starts at 60, so its plain frame is row 59 and row 58
  // stays light.
  EXPECT_TRUE(dark(70, 18) && dark(70, 19)) << "the focus frame";
  EXPECT_TRUE(dark(70, 59)) << "the plain frame";
  EXPECT_FALSE(dark(70, 58));
}

// A pop-up with nothing chosen opens with its first item under the mouse:
// two items' travel down chooses the third.
TEST_F(ControlsTest, APopupWithoutAChoiceTakesTheItemTravelledTo) {
  Rect r{20, 20, 40, 160};
  ControlRef popup = nullptr;
  ASSERT_EQ(CreateControlOfKind(window, &r, kControlKindPopupButton, &popup), noErr);
  MenuRef menu = nullptr;
  CreateNewMenu(0, 0, &menu);
  for (const char* item : {"One", "Two", "Three"}) AppendMenu(menu, P(item));
  SetControlData(popup, 0, kControlPopupButtonMenuRefTag, sizeof menu, &menu);
  // The range has to reach 3 before an item can be chosen, since a control's value is held within
  // it.
  SetControl32BitMaximum(popup, 3);
  SetControl32BitValue(popup, 0);
  // Two rows of 18 pixels are 36: the press at 30 is on the first item, so the release at 66 is on
  // the third.
  ReleaseAt(Point{30 + 36, 60});
  HandleControlClick(popup, Point{30, 60}, 0, nullptr);
  EXPECT_EQ(GetControl32BitValue(popup), 3);
  // The test made the menu and has to dispose of it, after the control that refers to it is gone.
  DisposeControl(popup);
  DisposeMenu(menu);
}

TEST_F(ControlsTest, PropertiesFramesAndFocus) {
  Rect r{10, 10, 30, 90};
  ControlRef c = nullptr;
  ASSERT_EQ(CreateControlOfKind(window, &r, kControlKindUserPane, &c), noErr);
  const UInt32 value = 0xCAFE;
  EXPECT_EQ(SetControlProperty(c, 'KDXK', 'THIS', sizeof value, &value), noErr);
  UInt32 got = 0, size = 0;
  EXPECT_EQ(GetControlProperty(c, 'KDXK', 'THIS', sizeof got, &size, &got), noErr);
  EXPECT_EQ(got, value);
  EXPECT_EQ(GetControlProperty(c, 'KDXK', 'THAT', sizeof got, &size, &got), errControlPropertyNotFound);
  EXPECT_EQ(RemoveControlProperty(c, 'KDXK', 'THIS'), noErr);
  EXPECT_EQ(RemoveControlProperty(c, 'KDXK', 'THIS'), errControlPropertyNotFound);
  HIRect frame{};
  HIViewGetFrame(c, &frame);
  EXPECT_EQ(frame.origin.x, 10);
  EXPECT_EQ(frame.size.height, 20);
  frame.origin.y = 50;
  // The frame is an origin and a size, so moving the origin keeps the height of 20 and the bounds
  // become 50 to 70.
  HIViewSetFrame(c, &frame);
  Rect b;
  GetControlBounds(c, &b);
  EXPECT_EQ(b.top, 50);
  EXPECT_EQ(b.bottom, 70);
  // Root coordinates start at the structure's top-left.
  HIRect root{};
  // An empty rectangle at 0, 0 of the control comes out as the control's top-left. With a title
  // bar of 22 pixels, the local 50 would become 72.
  HIViewConvertRect(&root, c, nullptr);
  Rect s, content;
  GetWindowBounds(window, kWindowStructureRgn, &s);
  GetWindowBounds(window, kWindowContentRgn, &content);
  EXPECT_EQ(root.origin.y, 50 + content.top - s.top);
  EXPECT_EQ(root.origin.x, 10 + content.left - s.left);
  // Tab order: the text fields, in the order made, wrapping; others are skipped.
  ControlRef one = nullptr, two = nullptr;
  Rect f1{80, 10, 96, 90}, f2{100, 10, 116, 90};
  CreateControlOfKind(window, &f1, kControlKindEditUnicodeText, &one);
  CreateControlOfKind(window, &f2, kControlKindEditUnicodeText, &two);
  ControlRef now = nullptr;
  std::vector<ControlRef> order;
  for (int i = 0; i < 3; ++i) {
    // A key event's message holds the key code in its second byte and the character in its lowest
    // one: 0x30 and the tab character here.
    EventRecord tab{keyDown, 0x30 << 8 | '\t', 0, Point{0, 0}, 0};
    EXPECT_TRUE(vxo::carbon::KeyWindowControls(window, tab));
    GetKeyboardFocus(window, &now);
    order.push_back(now);
  }
  // Starting without a focus, the first Tab reaches one, the second two, and the third wraps to
  // one. The user pane c was made earlier but does not appear.
  EXPECT_EQ(order, (std::vector<ControlRef>{one, two, one}));
  // Going back from one wraps to the last field.
  ReverseKeyboardFocus(window);
  GetKeyboardFocus(window, &now);
  EXPECT_EQ(now, two);
  // A direct request can give the focus to the user pane, although Tab passes it over.
  EXPECT_EQ(SetKeyboardFocus(window, c, kControlFocusNextPart), noErr);
  ControlRef focus = nullptr;
  GetKeyboardFocus(window, &focus);
  EXPECT_EQ(focus, c);
  ClearKeyboardFocus(window);
  GetKeyboardFocus(window, &focus);
  EXPECT_EQ(focus, nullptr);
}

TEST_F(ControlsTest, DataBrowserItemsContainersAndSelection) {
  Rect r{10, 10, 190, 290};
  ControlRef browser = nullptr;
  ASSERT_EQ(CreateControlOfKind(window, &r, kControlKindDataBrowser, &browser), noErr);
  std::vector<std::pair<DataBrowserItemID, DataBrowserItemNotification>> seen;
  static auto* log = &seen;
  DataBrowserCallbacks callbacks;
  // Sets up the record as a whole, so it has to come before the callbacks are filled in.
  InitDataBrowserCallbacks(&callbacks);
  callbacks.u.itemNotificationWithItemCallback = [](ControlRef, DataBrowserItemID item,
                                                     DataBrowserItemNotification message, DataBrowserItemDataRef) {
    log->emplace_back(item, message);
  };
  SetDataBrowserCallbacks(browser, &callbacks);
  const DataBrowserItemID top[] = {1, 2};
  // Item numbers are unique in the whole browser and not per container, so the container's number
  // goes into the upper half: the first item inside 1 is 65537.
  const DataBrowserItemID inside[] = {(1u << 16) | 1, (1u << 16) | 2};
  AddDataBrowserItems(browser, kDataBrowserNoItem, 2, top, 0);
  AddDataBrowserItems(browser, 1, 2, inside, 0);
  ItemCount n = 0;
  // Without recursion the count stops at the top level and gives 2. With it, the two items inside
  // container 1 are added, although the container was not opened.
  GetDataBrowserItemCount(browser, kDataBrowserNoItem, false, kDataBrowserItemAnyState, &n);
  EXPECT_EQ(n, 2u);
  GetDataBrowserItemCount(browser, kDataBrowserNoItem, true, kDataBrowserItemAnyState, &n);
  EXPECT_EQ(n, 4u);
  const DataBrowserItemID pick[] = {2, (1u << 16) | 1};
  SetDataBrowserSelectedItems(browser, 2, pick, kDataBrowserItemsAssign);
  GetDataBrowserItemCount(browser, kDataBrowserNoItem, true, kDataBrowserItemIsSelected, &n);
  EXPECT_EQ(n, 2u);
  // The count of 1 passes just pick[0], which is item 2; it was selected, so the toggle turns it
  // off.
  SetDataBrowserSelectedItems(browser, 1, pick, kDataBrowserItemsToggle);
  EXPECT_FALSE(IsDataBrowserItemSelected(browser, 2));
  EXPECT_EQ(SetDataBrowserEditItem(browser, 77, 'NAME'), errDataBrowserItemNotFound);
  EXPECT_EQ(SetDataBrowserEditItem(browser, 1, 'NAME'), noErr);
  // Removing a container takes its items and ends its edit.
  const DataBrowserItemID gone[] = {1};
  // Items 1, 65537 and 65538 go together, which leaves item 2 as the one counted below.
  RemoveDataBrowserItems(browser, kDataBrowserNoItem, 1, gone, 0);
  GetDataBrowserItemCount(browser, kDataBrowserNoItem, true, kDataBrowserItemAnyState, &n);
  EXPECT_EQ(n, 1u);
  // Starts as another number, so that the expected "no item" must have been written by the call.
  DataBrowserItemID editing = 9;
  GetDataBrowserEditItem(browser, &editing, nullptr);
  EXPECT_EQ(editing, kDataBrowserNoItem);
  // The notification is searched for in the list, so others that adding, selecting or removing may
  // send do not matter.
  const auto edit = std::make_pair(DataBrowserItemID(1), DataBrowserItemNotification(kDataBrowserEditStarted));
  EXPECT_NE(std::find(seen.begin(), seen.end(), edit), seen.end());
  DataBrowserPropertyFlags flags = 0;
  SetDataBrowserPropertyFlags(browser, 'NAME', 0x30);
  GetDataBrowserPropertyFlags(browser, 'NAME', &flags);
  EXPECT_EQ(flags, 0x30u);
}

// A list with a text, a check box and a popup column, answered from a
// small table: a click on a check box cell sends the flipped value as a set
// request and selects nothing; a click on a text cell selects the row; the
// header takes no click; an open edit takes the edit commands.
struct ColumnRow {
  bool on = false;
  // Counted from 1 like menu items. An item asked about for the first time gets a row with this
  // default, because the map creates it on access.
  SInt32 choice = 1;
};
// The data callback has no user data parameter, so its table and menu are globals, and the test
// has to fill or clear them before the browser asks.
std::map<DataBrowserItemID, ColumnRow> gColumnRows;
MenuRef gColumnMenu = nullptr;

// Serves both directions. With set false it fills data with what a cell shows; with set true it
// takes the new value out of data and stores it. Reading an unknown property is an error, while
// setting one changes nothing and still answers noErr.
OSStatus ColumnData(ControlRef, DataBrowserItemID item, DataBrowserPropertyID property, DataBrowserItemDataRef data,
                    Boolean set) {
  ColumnRow& row = gColumnRows[item];
  if (set) {
    if (property == 'ENAB') {
      ThemeButtonValue v = 0;
      GetDataBrowserItemDataButtonValue(data, &v);
      // Compares with "on" alone, so a mixed state would be stored as off.
      row.on = v == kThemeButtonOn;
    } else if (property == 'MENU') {
      GetDataBrowserItemDataValue(data, &row.choice);
    }
    return noErr;
  }
  switch (property) {
    case 'NAME': {
      CFStringRef text = CFStringCreateWithCString(nullptr, ("Row " + std::to_string(item)).c_str(), kCFStringEncodingUTF8);
      SetDataBrowserItemDataText(data, text);
      CFRelease(text);
      return noErr;
    }
    case 'ENAB': return SetDataBrowserItemDataButtonValue(data, row.on ? kThemeButtonOn : kThemeButtonOff);
    case 'MENU':
      // A popup cell needs both parts: the menu says what can be chosen, and the value says which
      // item is current.
      SetDataBrowserItemDataMenuRef(data, gColumnMenu);
      return SetDataBrowserItemDataValue(data, row.choice);
    default: return errDataBrowserPropertyNotSupported;
  }
}

TEST_F(ControlsTest, DataBrowserColumnsDrawTheirCellsAndClicksOnATickSendIt) {
  Rect r{10, 10, 150, 290};
  ControlRef browser = nullptr;
  ASSERT_EQ(CreateControlOfKind(window, &r, kControlKindDataBrowser, &browser), noErr);
  gColumnRows.clear();
  CreateNewMenu(0, 0, &gColumnMenu);
  for (const char* t : {"One", "Two", "Three"}) {
    CFStringRef text = CFStringCreateWithCString(nullptr, t, kCFStringEncodingUTF8);
    AppendMenuItemTextWithCFString(gColumnMenu, text, 0, 0, nullptr);
    CFRelease(text);
  }
  DataBrowserCallbacks callbacks;
  InitDataBrowserCallbacks(&callbacks);
  callbacks.u.itemDataCallback = ColumnData;
  SetDataBrowserCallbacks(browser, &callbacks);
  const DataBrowserListViewColumnDesc columns[] = {{'NAME', kDataBrowserTextType, 0, 100, nullptr},
                                                   {'ENAB', kDataBrowserCheckboxType, 0, 40, nullptr},
                                                   {'MENU', kDataBrowserPopupMenuType, kDataBrowserPopupMenuButtonless, 80, nullptr}};
  for (const auto& c : columns) EXPECT_EQ(AddDataBrowserListViewColumn(browser, &c, kDataBrowserListViewAppendColumn), noErr);
  // A property can name one column only. The second 'NAME' is refused and the count stays at 3.
  EXPECT_EQ(AddDataBrowserListViewColumn(browser, &columns[0], kDataBrowserListViewAppendColumn), paramErr);
  UInt32 count = 0;
  GetDataBrowserTableViewColumnCount(browser, &count);
  EXPECT_EQ(count, 3u);
  DataBrowserPropertyFlags flags = 0;
  GetDataBrowserPropertyFlags(browser, 'MENU', &flags);
  EXPECT_EQ(flags, DataBrowserPropertyFlags(kDataBrowserPopupMenuButtonless));
  // The third argument holds attributes to set, the fourth those to clear.
  DataBrowserChangeAttributes(browser, kDataBrowserAttributeListViewAlternatingRowColors, 0);
  DataBrowserAttributes attributes = 0;
  DataBrowserGetAttributes(browser, &attributes);
  EXPECT_EQ(attributes, DataBrowserAttributes(kDataBrowserAttributeListViewAlternatingRowColors));
  const DataBrowserItemID items[] = {1, 2, 3};
  AddDataBrowserItems(browser, kDataBrowserNoItem, 3, items, 0);

  // Cells: the header row first, then 18 pixels a row; the columns side by side.
  Rect cell{};
  ASSERT_TRUE(vxo::carbon::QueryDataBrowserCellBounds(browser, 2, 'ENAB', &cell));
  // The control starts at 10, with 1 more as an inset; 18 for the header and 18 for row 1 put row
  // 2 at 47. Across, 'ENAB' follows the 100 wide 'NAME' column, from 111 to 151.
  EXPECT_EQ(cell.top, 10 + 1 + 18 + 18);
  EXPECT_EQ(cell.left, 10 + 1 + 100);
  EXPECT_EQ(cell.right, 10 + 1 + 140);
  EXPECT_FALSE(vxo::carbon::QueryDataBrowserCellBounds(browser, 2, 'XXXX', &cell));
  EXPECT_EQ(vxo::carbon::AskDataBrowserItemData(browser, 2, 'MENU').menu, gColumnMenu);

  // A click on row 2's tick: the value goes to the callback; no selection.
  ASSERT_TRUE(vxo::carbon::QueryDataBrowserCellBounds(browser, 2, 'ENAB', &cell));
  // For row 2 this is (47 + 65) / 2 = 56 down and 111 + 8 = 119 across, close to the left end of
  // the cell where the box is.
  const Point tick{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 8)};
  ReleaseAt(tick);
  TrackControl(browser, tick, nullptr);
  EXPECT_TRUE(gColumnRows[2].on);
  // The neighbouring row must stay as it was, which shows that the click was matched to the right
  // row.
  EXPECT_FALSE(gColumnRows[1].on);
  EXPECT_FALSE(IsDataBrowserItemSelected(browser, 2));
  // The text cell selects its row.
  ASSERT_TRUE(vxo::carbon::QueryDataBrowserCellBounds(browser, 3, 'NAME', &cell));
  const Point name{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 8)};
  ReleaseAt(name);
  TrackControl(browser, name, nullptr);
  EXPECT_TRUE(IsDataBrowserItemSelected(browser, 3));
  // The popup cell's menu opens at the press, over the cell with the row's
  // choice on it, and the item where the mouse is released is sent.
  ASSERT_TRUE(vxo::carbon::QueryDataBrowserCellBounds(browser, 2, 'MENU', &cell));
  const Point onCell{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 10)};
  Rect first{}, third{};
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, Global(onCell), 0});
  EventRecord down;
  // Taking the press off the queue, as an application's event loop does, leaves the button down at
  // that place when TrackControl is called.
  ASSERT_TRUE(WaitNextEvent(mDownMask, &down, 0, nullptr));
  // Does the release from a timer, since TrackControl does not return while the menu is open. A
  // firing before the menu is shown does nothing. The first one that finds it notes the bounds of
  // items 1 and 3 and injects a mouse-up in the middle of item 3; the release point then differs
  // from 0 and keeps later firings from injecting another. The bounds are global, so they go into
  // the event unchanged.
  struct Look {
    MenuRef menu;
    Rect *first, *third;
    Point release{0, 0};
    static void Fire(EventLoopTimerRef, void* self) {
      auto* l = static_cast<Look*>(self);
      if (vxo::menus::ShownMenu() != l->menu || l->release.h != 0) return;
      vxo::menus::ItemBounds(l->menu, 1, l->first);
      vxo::menus::ItemBounds(l->menu, 3, l->third);
      l->release = Point{SInt16((l->third->top + l->third->bottom) / 2), SInt16(l->third->left + 20)};
      vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, l->release, 0});
    }
  } look{gColumnMenu, &first, &third};
  EventLoopTimerRef timer = nullptr;
  InstallEventLoopTimer(GetCurrentEventLoop(), 0.05, 0.05, NewEventLoopTimerUPP(Look::Fire), &look, &timer);
  TrackControl(browser, onCell, nullptr);
  // The timer holds the address of the local look, so it is removed as soon as the tracking is
  // over.
  RemoveEventLoopTimer(timer);
  // Row 2 still had its default choice of 1, so the menu's first item must lie exactly on the
  // cell.
  EXPECT_EQ(first.top, Global(Point{cell.top, cell.left}).v) << "row 2's choice (1) on its cell";
  EXPECT_EQ(first.left, Global(Point{cell.top, cell.left}).h);
  EXPECT_EQ(gColumnRows[2].choice, 3);
  EXPECT_EQ(vxo::menus::ShownMenu(), nullptr);
  // A set request as an edit sends it.
  vxo::carbon::DataBrowserSetRequest request;
  request.value = 3;
  EXPECT_EQ(vxo::carbon::SetDataBrowserItemData(browser, 1, 'MENU', request), noErr);
  // Row 1 went from its default 1 to 3 by way of ColumnData with set true, without any mouse
  // event.
  EXPECT_EQ(gColumnRows[1].choice, 3);
  // Edit commands go to the open edit only.
  EXPECT_FALSE(EnableDataBrowserEditCommand(browser, 'undo'));
  SetDataBrowserEditItem(browser, 1, 'NAME');
  EXPECT_TRUE(EnableDataBrowserEditCommand(browser, 'undo'));
  // An open edit enables the edit commands and no others.
  EXPECT_FALSE(EnableDataBrowserEditCommand(browser, 'quit'));
  SetDataBrowserEditItem(browser, kDataBrowserNoItem, 0);
  // Scrolled to row 2 at the top, row 1 shows no more.
  EXPECT_EQ(SetDataBrowserScrollPosition(browser, 18, 0), noErr);
  EXPECT_FALSE(vxo::carbon::QueryDataBrowserCellBounds(browser, 1, 'NAME', &cell));
  EXPECT_EQ(RevealDataBrowserItem(browser, 1, 0, false), noErr);
  EXPECT_TRUE(vxo::carbon::QueryDataBrowserCellBounds(browser, 1, 'NAME', &cell));
  DisposeMenu(gColumnMenu);
  // The browser lives on until TearDown, so from here ColumnData hands out null and not a disposed
  // menu.
  gColumnMenu = nullptr;
}

EventLoopTimerRef gQuitTimer = nullptr;
// Global because the timer procedure is a lambda without captures.
int gTicks = 0;

TEST_F(ControlsTest, AppModalLoopsRunTimersAndTakeScriptedAnswers) {
  IBNibRef nib = nullptr;
  ASSERT_EQ(CreateNibReference("Controls", &nib), noErr);
  WindowRef form = nullptr;
  ASSERT_EQ(CreateWindowFromNib(nib, "Form", &form), noErr);
  DisposeNibReference(nib);
  // Static so that the handler, a lambda without captures, can reach it. It therefore keeps its
  // content between runs and is cleared before use.
  static std::vector<UInt32> commands;
  commands.clear();
  EventTypeSpec spec{kEventClassCommand, kEventCommandProcess};
  EventHandlerRef handler = nullptr;
  static WindowRef sForm = nullptr;
  sForm = form;
  InstallWindowEventHandler(form, [](EventHandlerCallRef, EventRef e, void*) -> OSStatus {
    // Laid out like HICommand: attributes, command ID, menu and item index. The size passed to
    // GetEventParameter and the order of the fields must stay in step with that type.
    struct { UInt32 a, id; void* m; UInt16 i; } c{};
    GetEventParameter(e, kEventParamDirectObject, typeHICommand, nullptr, sizeof c, nullptr, &c);
    commands.push_back(c.id);
    // Ends the loop from inside it; a button's command alone would leave RunAppModalLoopForWindow
    // waiting.
    QuitAppModalLoopForWindow(sForm);
    return noErr;
  }, 1, &spec, nullptr, &handler);
  // "text": typed into the focused field, then the default button.
  vxo::answers::Answer a;
  std::string error;
  ASSERT_TRUE(vxo::answers::Parse("text 48000", a, error));
  // The answer is queued before the loop starts, which takes it when the window opens and then
  // acts as the user.
  vxo::answers::Push(a);
  EXPECT_EQ(RunAppModalLoopForWindow(form), noErr);
  const ControlID fieldID{'form', 1};
  ControlRef field = nullptr;
  GetControlByID(form, &fieldID, &field);
  EXPECT_EQ(vxo::carbon::ControlText(field), "48000");
  // "cancel": the cancel button; "item 2": the check box (id 2) and no command.
  ASSERT_TRUE(vxo::answers::Parse("cancel", a, error));
  vxo::answers::Push(a);
  EXPECT_EQ(RunAppModalLoopForWindow(form), noErr);
  // The default button sent 'ok  ' for the text answer, and the cancel button sent 'not!'.
  EXPECT_EQ(commands, (std::vector<UInt32>{'ok  ', 'not!'}));
  // No answer: the loop waits, its timers fire, and the user's Return (typed
  // by the third firing) presses the default button.
  gTicks = 0;
  InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0.05, [](EventLoopTimerRef, void*) {
    // Injects Return at the third firing alone. The exact count of 3 checked below shows both that
    // the loop stayed open while timers ran and that it ended before a fourth.
    if (++gTicks == 3) vxo::events::InjectEvent(EventRecord{keyDown, 0x24 << 8 | '\r', 0, Point{0, 0}, 0});
  }, nullptr, &gQuitTimer);
  EXPECT_EQ(RunAppModalLoopForWindow(form), noErr);
  EXPECT_EQ(gTicks, 3);
  EXPECT_EQ(commands.back(), OSType('ok  '));
  RemoveEventLoopTimer(gQuitTimer);
  // Each opening names the window and its buttons with the answers that press them.
  EXPECT_EQ(vxo::answers::Openings(),
            std::vector<std::string>(3, "App-modal window opened: Form | buttons: \"OK\" (default; item 5), \"Cancel\" (cancel)"));
  RemoveEventHandler(handler);
  // Without a window there is nothing to wait for, so the call fails at once and does not block.
  EXPECT_EQ(RunAppModalLoopForWindow(nullptr), paramErr);
}

// A quit accepted while the loop runs (here by a timer inside it, as the
// quit event comes through the loop) ends it as if Cancel were pressed,
// even when the window's handler ignores the cancel; a loop started later
// ends at once without showing its window or taking an answer.
TEST_F(ControlsTest, AnAcceptedQuitEndsTheLoopAsCancelledAndAsksNothingMore) {
  IBNibRef nib = nullptr;
  ASSERT_EQ(CreateNibReference("Controls", &nib), noErr);
  WindowRef form = nullptr;
  ASSERT_EQ(CreateWindowFromNib(nib, "Form", &form), noErr);
  DisposeNibReference(nib);
  static std::vector<UInt32> commands;
  commands.clear();
  EventTypeSpec spec{kEventClassCommand, kEventCommandProcess};
  EventHandlerRef handler = nullptr;
  InstallWindowEventHandler(form, [](EventHandlerCallRef, EventRef e, void*) -> OSStatus {
    HICommand c{};
    GetEventParameter(e, kEventParamDirectObject, typeHICommand, nullptr, sizeof c, nullptr, &c);
    commands.push_back(c.commandID);
    return noErr;  // never ends the loop itself
  }, 1, &spec, nullptr, &handler);
  EventLoopTimerRef quit = nullptr;
  // The interval of 0 makes this a one-shot timer, due half a second into the loop.
  InstallEventLoopTimer(GetMainEventLoop(), 0.5, 0, [](EventLoopTimerRef, void*) {
    vxo::carbon::EndModalLoopsForQuit();
  }, nullptr, &quit);
  EXPECT_EQ(RunAppModalLoopForWindow(form), noErr);
  EXPECT_TRUE(vxo::carbon::ModalQuitAccepted());
  // Nobody pressed Cancel: the accepted quit made the window send its cancel command by itself.
  EXPECT_EQ(commands, std::vector<UInt32>{'not!'});
  ASSERT_EQ(vxo::answers::Openings().size(), 1u);

  // Hidden by hand so that the visibility check below can tell whether the second loop showed it
  // again.
  HideWindow(form);
  vxo::answers::Answer a;
  std::string error;
  ASSERT_TRUE(vxo::answers::Parse("command ok  ", a, error));
  vxo::answers::Push(a);
  EXPECT_EQ(RunAppModalLoopForWindow(form), noErr);
  EXPECT_FALSE(IsWindowVisible(form));
  EXPECT_EQ(commands, (std::vector<UInt32>{'not!', 'not!'}));
  // The answer was not taken: it is still waiting, and no 'ok  ' was logged. A second 'not!' shows
  // that the refused loop also counts as cancelled.
  EXPECT_EQ(vxo::answers::Pending(), 1u);
  EXPECT_EQ(vxo::answers::Openings().size(), 1u);

  // The accepted quit holds for the whole process; left set, it would end the modal loops of later
  // tests as soon as they start.
  vxo::carbon::ClearModalQuit();
  EXPECT_FALSE(vxo::carbon::ModalQuitAccepted());
  RemoveEventLoopTimer(quit);
  RemoveEventHandler(handler);
}

TEST(ScriptedAnswers, LinesParseOrAreRefused) {
  // Items count from 1, so 0 is refused. A command is a four-character code whose blanks belong to
  // it. "text " with its blank is an empty text, while a bare "text" lacks its argument. A
  // carriage return at the end is dropped. Refused lines have {} as their kind, which is not
  // looked at.
  struct Case {
    const char* line;
    bool ok;
    vxo::answers::Answer::Kind kind;
  } cases[] = {
      {"item 3", true, vxo::answers::Answer::kItem},      {"item 0", false, {}},
      {"item x", false, {}},                               {"command ok  ", true, vxo::answers::Answer::kCommand},
      {"command toolong", false, {}},                      {"text", false, {}},
      {"text ", true, vxo::answers::Answer::kText},        {"text two words", true, vxo::answers::Answer::kText},
      {"cancel", true, vxo::answers::Answer::kCancel},     {"cancel now", false, {}},
      {"choose /tmp", true, vxo::answers::Answer::kChoose}, {"cancel\r", true, vxo::answers::Answer::kCancel},
      {"choose", false, {}},                               {"save a b.cnsl", true, vxo::answers::Answer::kSave},
      {"save ", false, {}},                                {"pick /tmp", false, {}},
  };
  for (const Case& c : cases) {
    vxo::answers::Answer a;
    std::string error;
    EXPECT_EQ(vxo::answers::Parse(c.line, a, error), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(a.kind, c.kind) << c.line;
    } else {
      // A refusal has to come with a message that says something to the person who wrote the line.
      EXPECT_FALSE(error.empty()) << c.line;
    }
  }
  vxo::answers::Answer a;
  std::string error;
  // The first blank ends the keyword; later ones are part of the text.
  vxo::answers::Parse("text two words", a, error);
  EXPECT_EQ(a.text, "two words");
  vxo::answers::Parse("command ok  ", a, error);
  EXPECT_EQ(a.command, OSType('ok  '));
}

}  // namespace

namespace {
// Plays a person's hand while a control tracks: each timer fire does the
// next step (an injected event, or a look at what is shown).
struct HandScript {
  // The steps capture locals of the test by reference, so the timer that runs them must be removed
  // before those locals end.
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  static void Fire(EventLoopTimerRef, void* self) {
    auto* s = static_cast<HandScript*>(self);
    // The index moves on before the step runs, so a firing nested in a step would go on with the
    // following one. Past the end, firings do nothing until a new script is assigned, which starts
    // again at 0.
    if (s->next < s->steps.size()) s->steps[s->next++]();
  }
};
}  // namespace

// A popup button's press shows its menu over the button, the current item
// on the button: a click without a move leaves it open, the next click on
// an item chooses that item; a click outside or Escape chooses nothing and
// keeps the value; a press, a move and a release choose at the release.
TEST_F(ControlsTest, APopupButtonShowsItsMenuFromThePressAndChoosesWhereTheMouseIs) {
  Rect r{20, 20, 40, 160};
  ControlRef popup = nullptr;
  ASSERT_EQ(CreateControlOfKind(window, &r, kControlKindPopupButton, &popup), noErr);
  MenuRef menu = nullptr;
  CreateNewMenu(0, 0, &menu);
  for (const char* item : {"One", "Two", "Three", "Four"}) AppendMenu(menu, P(item));
  SetControlData(popup, 0, kControlPopupButtonMenuRefTag, sizeof menu, &menu);
  SetControl32BitMaximum(popup, 4);
  SetControl32BitValue(popup, 2);
  const Point press = Global(Point{30, 60});
  Rect itemTwo{}, itemFour{};
  MenuRef shown = nullptr;
  HandScript script;
  // Run as a step, because it has to look while the menu is open. Later steps use the bounds it
  // stores.
  auto look = [&] {
    shown = vxo::menus::ShownMenu();
    vxo::menus::ItemBounds(menu, 2, &itemTwo);
    vxo::menus::ItemBounds(menu, 4, &itemFour);
  };
  auto at = [](const Rect& item) { return Point{SInt16((item.top + item.bottom) / 2), SInt16(item.left + 20)}; };
  EventLoopTimerRef timer = nullptr;
  // One timer serves the whole test: it holds the address of script, and a new sequence is
  // assigned to that same object.
  InstallEventLoopTimer(GetCurrentEventLoop(), 0.05, 0.05, NewEventLoopTimerUPP(HandScript::Fire), &script, &timer);

  // A click: the menu stays; the next click on "Four" chooses it.
  script = HandScript{{look, [&] { vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, press, 0}); },
                       [&] { shown = vxo::menus::ShownMenu(); },
                       [&] { vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, at(itemFour), 0}); },
                       [&] { vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at(itemFour), 0}); }}};
  // This press opens the menu. The script's mouse-up at the same place completes a click without a
  // move; its later press and release on "Four" make the choice.
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, press, 0});
  EventRecord down;
  ASSERT_TRUE(WaitNextEvent(mDownMask, &down, 0, nullptr));
  EXPECT_EQ(HandleControlClick(popup, Point{30, 60}, 0, nullptr), kControlMenuPart);
  // The step that wrote shown last ran after the first release, so this is the menu as it was
  // then.
  EXPECT_EQ(shown, menu) << "open after the click's release";
  EXPECT_EQ(GetControl32BitValue(popup), 4);
  EXPECT_EQ(vxo::menus::ShownMenu(), nullptr);
  // The current item lay on the button, under the press.
  EXPECT_TRUE(PtInRect(press, &itemTwo)) << itemTwo.top << " " << itemTwo.left;

  // Pressed, moved onto "Two" and released there.
  script = HandScript{{look, [&] { vxo::events::SetMousePosition(Point{SInt16(press.v - 36), press.h}); },
                       [&] { vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, Point{SInt16(press.v - 36), press.h}, 0}); }}};
  // "Four" is now the current item and opens under the press, so moving up 36 pixels, two rows of
  // 18, reaches "Two".
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, press, 0});
  ASSERT_TRUE(WaitNextEvent(mDownMask, &down, 0, nullptr));
  HandleControlClick(popup, Point{30, 60}, 0, nullptr);
  EXPECT_EQ(GetControl32BitValue(popup), 2) << "the item on the button is the chosen one";

  // A click, then a click outside: nothing chosen. Then Escape.
  for (bool escape : {false, true}) {
    // The click leaves the menu open, so the third step meets it with the button up. Escape is key
    // code 0x35 with character 0x1B; the other round presses at the global {5, 5}, outside the
    // menu.
    script = HandScript{{look, [&] { vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, press, 0}); },
                         [&] {
                           if (escape)
                             vxo::events::InjectEvent(EventRecord{keyDown, 0x35 << 8 | 0x1B, 0, press, 0});
                           else
                             vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, Point{5, 5}, 0});
                         }}};
    vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, press, 0});
    ASSERT_TRUE(WaitNextEvent(mDownMask, &down, 0, nullptr));
    EXPECT_EQ(HandleControlClick(popup, Point{30, 60}, 0, nullptr), kControlNoPart) << escape;
    EXPECT_EQ(GetControl32BitValue(popup), 2) << escape;
    // Drops what the round left in the queue, so that the next one starts with its own press.
    FlushEvents(everyEvent, 0);
  }

  // A quit accepted while the menu is open ends it, nothing chosen.
  script = HandScript{{look, [&] { vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, press, 0}); },
                       [&] { vxo::carbon::EndModalLoopsForQuit(); }}};
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, press, 0});
  ASSERT_TRUE(WaitNextEvent(mDownMask, &down, 0, nullptr));
  // The loop that tracks a menu obeys an accepted quit just as a modal window's loop does, and
  // reports that nothing was chosen.
  EXPECT_EQ(HandleControlClick(popup, Point{30, 60}, 0, nullptr), kControlNoPart);
  EXPECT_EQ(vxo::menus::ShownMenu(), nullptr);
  vxo::carbon::ClearModalQuit();
  // The timer points to the local script and through it to other locals, so it goes before the
  // test returns.
  RemoveEventLoopTimer(timer);
  DisposeControl(popup);
  DisposeMenu(menu);
}
