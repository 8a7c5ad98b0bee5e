// Inside the Control Manager stand-in: the control record and the data
// browser's share of it. Not for callers above platform/. Main thread only.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/carbon/CGContext.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Menus.h"


namespace vxo::carbon::detail {
struct BrowserState;
}

struct OpaqueControlRef {
  WindowRef owner = nullptr;
  OSType kind = 0;
  Rect bounds{0, 0, 0, 0};  // local to the window's content
  SInt32 value = 0, minimum = 0, maximum = 0;
  std::string title;  // UTF-8
  bool visible = false;
  bool enabled = true;
  bool active = true;
  bool autoToggle = false;  // made by kind: check boxes and radios change themselves
  bool isDefault = false;
  ControlPartCode hilite = 0;
  SRefCon refCon = 0;
  ControlActionUPP action = nullptr;
  UInt32 command = 0;
  ControlID id{0, 0};
  std::map<std::pair<OSType, OSType>, std::vector<UInt8>> properties;
  SInt16 fontSize = 0;  // 0: the system size
  bool hasTextColor = false;  // static text drawn in textColor rather than black
  RGBColor textColor{0, 0, 0};
  EventHandlerRef standard = nullptr;
  // Text fields and static text.
  std::string text;  // UTF-8
  SInt16 selStart = 0, selEnd = 0;
  bool singleLine = false;
  bool masked = false;  // a password field: drawn as bullets
  ControlKeyFilterUPP keyFilter = nullptr;
  ControlEditTextPostUpdateRec postUpdate{nullptr, nullptr};
  // Popup buttons.
  MenuRef menu = nullptr;
  bool ownsMenu = false;  // holds a reference to menu
  bool checkCurrent = false;
  // Segmented views.
  struct Segment {
    std::string label;
    HISegmentBehavior behavior = kHISegmentBehaviorMomentary;
  };
  std::vector<Segment> segments;
  // Image views.
  CGImageRef image = nullptr;
  double imageAlpha = 1;
  ControlSize size = kControlSizeNormal;  // kept; the plain look draws every size alike
  // Data browsers.
  vxo::carbon::detail::BrowserState* browser = nullptr;
};

namespace vxo::carbon::detail {
BrowserState* NewBrowserState();
void DisposeBrowserState(BrowserState* state);
void DrawBrowserRows(ControlRef browser);
// A click at a local point: selects the row; a double click (the display's
// click count) sends the double-click notification. At the press (press
// true) only a popup cell acts: its menu opens at the cell and is tracked
// from the press; true when it did. After the release, the rest: true.
bool BrowserClick(ControlRef browser, Point local, bool press);
// The popup takes the menu and disposes of it with itself.
void AdoptPopupMenu(ControlRef popup, MenuRef menu);
// The control when it is one that exists, else none.
ControlRef ValidControl(ControlRef control);
// The standard drawing of an image view into a context of its window's
// port (the draw event's last handler).
void DrawImageView(ControlRef imageView, CGContextRef context);

// The plain look shared by the controls and the theme buttons
// (ThemeButtons.cpp), drawn in the current port.
// The box of a check box or radio button of these bounds.
Rect PlainCheckBoxRect(const Rect& bounds);
// The box framed in ink, crossed when on, inverted while pressed.
void DrawPlainCheckBox(const Rect& box, bool on, bool pressed, const RGBColor& ink);
// The round-cornered frame in ink (two pixels wide for the default
// button), filled dark first while pressed; the inside is left alone.
void DrawPlainPushButton(const Rect& r, bool pressed, bool isDefault, const RGBColor& ink);
}  // namespace vxo::carbon::detail

// What the Control Manager's files share: Controls.cpp (the controls of
// each window, creation, finding, state, focus), ControlDrawing.cpp,
// ControlTracking.cpp, ControlData.cpp and HIView.cpp.
namespace vxo::carbon::detail {

// The HICommand record as command events carry it (the framework's own
// declaration has the same layout).
struct CommandRecord {
  UInt32 attributes;
  UInt32 commandID;
  struct {
    void* menuRef;
    UInt16 menuItemIndex;
  } menu;
};

constexpr EventParamName kParamTrackAction = 'vxAc';  // private: the action procedure of this track

struct WindowControls {
  std::vector<ControlRef> controls;  // creation order, drawn in this order
  ControlRef focus = nullptr;
  ControlRef defaultButton = nullptr;
  ControlRef cancelButton = nullptr;
  bool dragTracking = false;
};

// Controls.cpp: the record of each window's controls and of every control.
std::map<WindowRef, WindowControls>& Windows();
std::vector<ControlRef>& AllControls();
bool Known(ControlRef c);
WindowControls* ControlsOf(WindowRef w);
bool IsTextKind(OSType k);
bool HasTextData(OSType k);
std::string FromPascal(ConstStr255Param p);
std::string ToMacRoman(const std::string& utf8);
CFStringRef MakeCFString(const std::string& utf8);
Rect ContentRect(WindowRef w);
Rect StructureRect(WindowRef w);

// ControlDrawing.cpp.
SInt16 Width(const std::string& utf8);
std::string MenuItemUTF8(MenuRef menu, MenuItemIndex item);
bool IsDefaultButton(ControlRef c);
void DrawOne(ControlRef c);
void Redraw(ControlRef c);

// ControlTracking.cpp.
void SetTextOf(ControlRef c, const std::string& utf8, bool notify);
ControlRef Make(WindowRef w, const Rect& bounds, OSType kind);
void Forget(ControlRef c);

}  // namespace vxo::carbon::detail
