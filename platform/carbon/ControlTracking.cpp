// The Control Manager's events: keys in text fields, the standard
// tracking of each kind, the standard handler, and the making and
// forgetting of a control record.
#include "platform/carbon/Controls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/ControlsInternal.h"
#include "platform/carbon/DataBrowser.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/MenusInternal.h"
#include "platform/carbon/Nib.h"
#include "platform/carbon/QDPortInternal.h"
#include "platform/carbon/Resources.h"
#include "platform/carbon/TextState.h"
#include "platform/core/Memory.h"

namespace vxo::carbon::detail {

// The control goes in as the direct object and the event to its own target, so handlers installed
// on the control see it first and the parent window's target takes what they leave. The event is
// released once the send returns; a handler that needs it afterwards has to retain it.
OSStatus SendControlEvent(ControlRef c, UInt32 eventClass, UInt32 kind) {
  EventRef e = nullptr;
  CreateEvent(nullptr, eventClass, kind, 0, kEventAttributeNone, &e);
  SetEventParameter(e, kEventParamDirectObject, typeControlRef, sizeof c, &c);
  OSStatus err = SendEventToEventTarget(e, GetControlEventTarget(c));
  ReleaseEvent(e);
  return err;
}

// Replaces the whole text and puts the caret at its end, dropping any selection. With notify false
// no value event goes out, which lets a caller such as the cancel branch of TextKey send its own
// event instead.
void SetTextOf(ControlRef c, const std::string& utf8, bool notify) {
  c->text = utf8;
  if (c->singleLine) {
    // One line: "\r\n" is one blank, so is each other line break.
    size_t at = 0;
    while ((at = c->text.find("\r\n", at)) != std::string::npos) c->text.replace(at, 2, " ");
    // The pairs must be gone by now: had these two replacements run first, "a\r\nb" would end up
    // with two blanks between the letters instead of one.
    std::replace(c->text.begin(), c->text.end(), '\r', ' ');
    std::replace(c->text.begin(), c->text.end(), '\n', ' ');
  }
  // Selection ends are 16-bit byte offsets into the UTF-8 text, so for a longer text the caret
  // stops at 32767.
  const SInt16 n = SInt16(std::min<size_t>(c->text.size(), 32767));
  c->selStart = c->selEnd = n;
  Redraw(c);
  if (notify) SendControlEvent(c, kEventClassControl, kEventControlValueFieldChanged);
}

// A key in a text field: filter, edit, post-update, value changed.
OSStatus TextKey(ControlRef c, SInt16 keyCode, SInt16 charCode, EventModifiers modifiers) {
  // The filter gets pointers and may swap the key for another, so all that follows works with what
  // it left behind. A blocked key returns noErr: it counts as handled and goes no further.
  if (c->keyFilter != nullptr && c->keyFilter(c, &keyCode, &charCode, &modifiers) == kControlKeyFilterBlockKey)
    return noErr;
  // Command and Control combinations are reported as unhandled so that handlers further up can
  // still take them.
  if (modifiers & (cmdKey | controlKey)) return eventNotHandledErr;
  // Escape empties a search field and tells its handlers of the cancel; the value-changed event is
  // not sent for this.
  if (c->kind == kControlKindHISearchField && (keyCode == 0x35 || charCode == 0x1B)) {
    SetTextOf(c, std::string(), false);
    SendControlEvent(c, kEventClassSearchField, kEventSearchFieldCancelClicked);
    return noErr;
  }
  const std::string before = c->text;
  // a and b are the selection put in order and held inside the text, whichever end was set first.
  // With selStart 7, selEnd 3 and five bytes of text, a is 3 and b is 5. Equal values mean a bare
  // caret.
  size_t a = std::min<size_t>(size_t(std::max<SInt16>(0, std::min(c->selStart, c->selEnd))), c->text.size());
  size_t b = std::min<size_t>(size_t(std::max<SInt16>(0, std::max(c->selStart, c->selEnd))), c->text.size());
  const UInt8 ch = UInt8(charCode);
  if (ch == 0x1C || ch == 0x1D) {  // left, right
    // With a selection the arrow collapses it to its left or right edge; with a bare caret it
    // moves one byte. The loop after it then steps over UTF-8 continuation bytes (10xxxxxx), so
    // the caret does not stop inside a character. Left from offset 2 in a lone "é" (C3 A9) goes to
    // 1, sees A9 and ends at 0.
    size_t at = ch == 0x1C ? (a == b && a > 0 ? a - 1 : a) : (a == b && b < c->text.size() ? b + 1 : b);
    while (at > 0 && at < c->text.size() && (UInt8(c->text[at]) & 0xC0) == 0x80) at += ch == 0x1C ? -1 : 1;
    c->selStart = c->selEnd = SInt16(at);
    Redraw(c);
    // Moving the caret changes no text, so it skips the post-update call and the value-changed
    // event below.
    return noErr;
  }
  if (ch == 0x08) {  // delete backwards
    // With nothing selected, a moves back over one whole character, continuation bytes included,
    // and the erase below then serves both cases. At the start of the text a equals b and nothing
    // is erased.
    if (a == b && a > 0) {
      --a;
      while (a > 0 && (UInt8(c->text[a]) & 0xC0) == 0x80) --a;
    }
    c->text.erase(a, b - a);
  } else if (ch == 0x7F) {  // delete forwards
    // The mirror of the case above: b grows forward past the lead byte and its continuation bytes,
    // while a, and so the caret, stays put.
    if (a == b && b < c->text.size()) {
      ++b;
      while (b < c->text.size() && (UInt8(c->text[b]) & 0xC0) == 0x80) ++b;
    }
    c->text.erase(a, b - a);
  } else if (ch >= 0x20 || ch == '\t') {
    if (ch == '\t') return eventNotHandledErr;  // focus moves; not text
    // The key is a Mac Roman byte, wrapped as a Pascal string of length 1 so that FromPascal can
    // turn it into UTF-8. Key 0x8E becomes the two bytes C3 A9, which is why the caret advances by
    // the size of the inserted string and not by one.
    const unsigned char p[2] = {1, ch};
    const std::string inserted = FromPascal(p);
    c->text.replace(a, b - a, inserted);
    a += inserted.size();
  } else if (ch == '\r' && c->kind == kControlKindEditUnicodeText && c->bounds.bottom - c->bounds.top > 16) {
    // A text of several lines takes Return as a line break (it only
    // arrives here while the window has no default button).
    c->text.replace(a, b - a, "\r");
    a += 1;
  } else {
    return eventNotHandledErr;  // Return, Escape and the rest are not text
  }
  c->selStart = c->selEnd = SInt16(std::min<size_t>(a, 32767));
  // The callback runs with the new text already in the control and receives the old text as a
  // string. If it returns false the old text is put back. That string is released here, so the
  // callback must retain it to keep it.
  if (c->postUpdate.proc != nullptr) {
    CFStringRef old = MakeCFString(before);
    const bool keep = c->postUpdate.proc(c, old, c->postUpdate.userData);
    if (old) CFRelease(old);
    if (!keep) c->text = before;
  }
  Redraw(c);
  SendControlEvent(c, kEventClassControl, kEventControlValueFieldChanged);
  return noErr;
}

// Turns a global point into the window content coordinates in which control bounds are kept. Point
// takes v before h.
Point LocalMouse(WindowRef w, Point global) {
  Rect content = ContentRect(w);
  return Point{SInt16(global.v - content.top), SInt16(global.h - content.left)};
}

// Maps a point to a value along the longer side, a square counting as horizontal, with about 5
// pixels of margin at either end. For bounds from 0 to 111 and a range of 0 to 100, h 55 gives (55
// - 5) / 100 = 0.5, so 50. A vertical slider grows upwards: v 105 is the minimum and v 5 the
// maximum. Points beyond the ends clamp, and std::max(1, ...) keeps tiny bounds from dividing by
// zero or less.
SInt32 SliderValueAt(ControlRef c, Point local) {
  const Rect& r = c->bounds;
  const bool across = (r.right - r.left) >= (r.bottom - r.top);
  double f = across ? double(local.h - r.left - 5) / std::max(1, r.right - r.left - 11)
                    : double(r.bottom - 6 - local.v) / std::max(1, r.bottom - r.top - 11);
  f = std::clamp(f, 0.0, 1.0);
  return c->minimum + SInt32(std::lround(f * double(c->maximum - c->minimum)));
}

// A command of 0 means the control has none; a control without an owner has no window to send one
// to.
void SendCommandOf(ControlRef c) {
  if (c->command != 0 && c->owner != nullptr) vxo::carbon::SendWindowCommand(c->owner, c->command);
}

// A popup button's press opens its menu over the button with the current
// item (the first when none is chosen) under the mouse, tracked as a menu:
// the item under the mouse at the release is chosen, a click leaves the
// menu open for the next one. Nothing chosen leaves the value as it was.
ControlPartCode TrackPopupButton(ControlRef c, ControlPartCode part, Point pressLocal) {
  const SInt32 count = c->menu != nullptr ? SInt32(CountMenuItems(c->menu)) : 0;
  if (count == 0) return kControlNoPart;
  HiliteControl(c, part);
  const Rect content = ContentRect(c->owner);
  const SInt16 height = SInt16(c->bounds.bottom - c->bounds.top);
  // Centres a row of 18 pixels in the button: a button 22 high puts it 2 pixels down, one of 18 or
  // less puts it at the top edge.
  const SInt16 top = SInt16(content.top + c->bounds.top + std::max(0, height - 18) / 2);
  const SInt16 left = SInt16(content.left + c->bounds.left);
  MenuRef chosenMenu = nullptr;
  MenuItemIndex chosen = 0;
  const bool taken = vxo::carbon::menus::PopUp(c->menu, top, left, MenuItemIndex(std::clamp<SInt32>(c->value, 1, count)),
                                               SInt16(c->bounds.right - c->bounds.left),
                                               Point{SInt16(content.top + pressLocal.v), SInt16(content.left + pressLocal.h)},
                                               &chosenMenu, &chosen);
  // Handlers can run while the menu is open and may dispose of the control. Known compares
  // pointers without reading through them, so it can be asked about a control that is gone.
  if (!Known(c)) return kControlNoPart;
  HiliteControl(c, kControlNoPart);
  // A pick from a menu other than the button's own, such as a submenu, has no number in this
  // control's range and is dropped.
  if (!taken || chosenMenu != c->menu) return kControlNoPart;
  // The value changes before the command goes out, so the command's handler reads the new choice.
  SetControl32BitValue(c, SInt32(chosen));
  SendCommandOf(c);
  return part;
}

// The standard track: follows the mouse until the button is up.
ControlPartCode StandardTrack(ControlRef c, Point startLocal, ControlActionUPP action) {
  const ControlPartCode startPart = TestControl(c, startLocal);
  if (startPart == kControlNoPart) return kControlNoPart;
  if (c->kind == kControlKindPopupButton) return TrackPopupButton(c, startPart, startLocal);
  // A list's popup cell opens its menu at the press.
  if (c->kind == kControlKindDataBrowser && vxo::carbon::detail::BrowserClick(c, startLocal, true)) {
    SendCommandOf(c);
    return startPart;
  }
  // Continuous parts follow the mouse wherever it goes and count the release anywhere as done. The
  // others behave as buttons: leaving the part drops the hilite and pauses the action, and a
  // release outside cancels.
  const bool continuous = c->kind == kControlKindSlider || startPart == kControlIndicatorPart;
  bool inside = true;
  Point last = startLocal;
  HiliteControl(c, startPart);
  // One move of the mouse. It begins by checking the control because the action of the step
  // before, or an event served in between, may have disposed of it.
  auto step = [&](Point global) {
    if (!Known(c)) return;
    Point local = LocalMouse(c->owner, global);
    last = local;
    if (continuous) {
      if (c->kind == kControlKindSlider) {
        SInt32 v = SliderValueAt(c, local);
        // Redraws and stores on a real change, so a mouse held still does not flicker.
        // SliderValueAt has already kept the value in range.
        if (v != c->value) {
          c->value = v;
          Redraw(c);
        }
      }
      if (action != nullptr) action(c, startPart);
      return;
    }
    inside = TestControl(c, local) == startPart;
    if (c->kind == kControlKindPopupButton) inside = true;
    HiliteControl(c, inside ? startPart : ControlPartCode(kControlNoPart));
    if (inside && action != nullptr) action(c, startPart);
  };
  // Apple events are served meanwhile; a quit the program accepts ends the
  // track as cancelled.
  bool quit = false;
  // Waits one tick at a time for the button to come up. When nothing arrives, the current mouse
  // position is used for a step, so a held scroll arrow repeats its action. A mouse-up makes one
  // last step at the place of the release; Button() ends the loop if that event went elsewhere.
  for (;;) {
    EventRecord e;
    if (WaitNextEvent(EventMask(mUpMask | highLevelEventMask), &e, 1, nullptr)) {
      if (e.what == kHighLevelEvent) {
        AEProcessAppleEvent(&e);
        if ((quit = vxo::carbon::ModalQuitAccepted())) break;
        continue;
      }
      step(e.where);
      break;
    }
    Point now;
    GetGlobalMouse(&now);
    step(now);
    if (!Button()) break;
  }
  if (!Known(c)) return kControlNoPart;
  HiliteControl(c, kControlNoPart);
  // A cancelled click leaves here before any toggle, focus change or command.
  if (quit || (!continuous && !inside)) return kControlNoPart;
  // What a completed click does to the kinds that change themselves.
  if (c->autoToggle) {
    switch (c->kind) {
      case kControlKindCheckBox:
        SetControl32BitValue(c, c->value == 0 ? 1 : 0);
        break;
      case kControlKindRadioButton:
        SetControl32BitValue(c, 1);
        break;
      default:
        break;
    }
  }
  switch (c->kind) {
    case kControlKindHISegmentedView: {
      const size_t n = c->segments.size();
      if (n > 0) {
        const int w = std::max(1, (c->bounds.right - c->bounds.left) / int(n));
        // Segments share the width equally and the value counts from 1. With 3 segments over 100
        // pixels w is 33; a release at 99 gives 99 / 33 = 3, clamped to index 2, so the value is
        // 3. The point used is the release, not the press.
        const size_t seg = std::min(n - 1, size_t(std::max(0, (last.h - c->bounds.left) / w)));
        if (c->segments[seg].behavior == kHISegmentBehaviorRadio) SetControl32BitValue(c, SInt32(seg + 1));
      }
      break;
    }
    case kControlKindEditUnicodeText:
    case kControlKindHISearchField:
      SetKeyboardFocus(c->owner, c, kControlEditTextPart);
      break;
    case kControlKindDataBrowser:
      // BrowserClick was already asked at the press, with true, for a popup cell. This second
      // call, with false, handles an ordinary click after the release, still at the point of the
      // press.
      vxo::carbon::detail::BrowserClick(c, startLocal, false);
      break;
    default:
      break;
  }
  // Sent last, so the handler of the command sees the toggled value, segment or focus.
  SendCommandOf(c);
  return startPart;
}

// The control's built-in behaviour, with the control itself as userData. Answers travel back
// inside the event as kEventParamControlPart; whatever it does not deal with returns
// eventNotHandledErr and so passes on to the window's target.
OSStatus StandardHandler(EventHandlerCallRef, EventRef event, void* userData) {
  auto* c = static_cast<ControlRef>(userData);
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  float where[2] = {0, 0};
  if (cls == kEventClassControl && kind == kEventControlHitTest) {
    GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, where);
    // The event's point is relative to the control, x before y; adding the bounds gives content
    // coordinates. std::floor rounds -0.5 to -1, so a point just outside the left or top edge
    // stays outside.
    Point local{SInt16(std::floor(where[1]) + c->bounds.top), SInt16(std::floor(where[0]) + c->bounds.left)};
    ControlPartCode part = TestControl(c, local);
    SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
    return noErr;
  }
  if (cls == kEventClassControl && kind == kEventControlTrack) {
    GetEventParameter(event, kEventParamMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr, where);
    ControlActionUPP action = nullptr;
    // HandleControlClick puts the action into the event under this parameter. An event sent
    // without it leaves action null, and the track runs without callbacks.
    GetEventParameter(event, kParamTrackAction, typeWildCard, nullptr, sizeof action, nullptr, &action);
    Point local{SInt16(std::floor(where[1]) + c->bounds.top), SInt16(std::floor(where[0]) + c->bounds.left)};
    ControlPartCode part = StandardTrack(c, local, action);
    SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
    return noErr;
  }
  if (cls == kEventClassControl && kind == kEventControlDraw) {
    if (c->kind != kControlKindHIImageView) return eventNotHandledErr;
    CGContextRef cg = nullptr;
    GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof cg, nullptr, &cg);
    DrawImageView(c, cg);
    return noErr;
  }
  if (cls == kEventClassTextInput && kind == kEventTextInputUnicodeForKeyEvent) {
    if (!IsTextKind(c->kind)) return eventNotHandledErr;
    EventRef key = nullptr;
    GetEventParameter(event, kEventParamTextInputSendKeyboardEvent, typeEventRef, nullptr, sizeof key, nullptr,
                      &key);
    // The key itself sits in a raw keyboard event nested in the text input event; HandleControlKey
    // builds the same nesting.
    if (key == nullptr) return eventNotHandledErr;
    UInt32 code = 0, mods = 0;
    char ch = 0;
    GetEventParameter(key, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
    GetEventParameter(key, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof ch, nullptr, &ch);
    GetEventParameter(key, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof mods, nullptr, &mods);
    // Passing through UInt8 keeps Mac Roman bytes above 0x7F positive: 0x8E arrives as 142, not as
    // a negative number.
    return TextKey(c, SInt16(code), SInt16(UInt8(ch)), EventModifiers(mods));
  }
  return eventNotHandledErr;
}

// The handler is installed for these kinds, so a new branch in StandardHandler also needs its
// entry here.
const EventTypeSpec kStandardEvents[] = {{kEventClassControl, kEventControlHitTest},
                                         {kEventClassControl, kEventControlTrack},
                                         {kEventClassControl, kEventControlDraw},
                                         {kEventClassTextInput, kEventTextInputUnicodeForKeyEvent}};

// Enters the control in the global list and in its window's list, making the window's record if
// this is its first control. The window's target becomes the parent of the control's. The caller
// must have checked the window, and sets range, text and visibility afterwards.
ControlRef Make(WindowRef w, const Rect& bounds, OSType kind) {
  auto* c = new OpaqueControlRef;
  c->owner = w;
  c->bounds = bounds;
  c->kind = kind;
  AllControls().push_back(c);
  Windows()[w].controls.push_back(c);
  vxo::carbon::SetEventTargetParent(GetControlEventTarget(c), GetWindowEventTarget(w));
  InstallEventHandler(GetControlEventTarget(c), StandardHandler, std::size(kStandardEvents), kStandardEvents, c,
                      &c->standard);
  if (kind == kControlKindDataBrowser) c->browser = vxo::carbon::detail::NewBrowserState();
  return c;
}

// Undoes Make. The control leaves the lists and the window's focus and button slots first, so that
// Known already denies it and nothing in the record points to it when the memory goes. It does not
// erase the control from the screen; DisposeControl does that beforehand.
void Forget(ControlRef c) {
  auto& all = AllControls();
  all.erase(std::remove(all.begin(), all.end(), c), all.end());
  if (WindowControls* wc = ControlsOf(c->owner)) {
    wc->controls.erase(std::remove(wc->controls.begin(), wc->controls.end(), c), wc->controls.end());
    if (wc->focus == c) wc->focus = nullptr;
    if (wc->defaultButton == c) wc->defaultButton = nullptr;
    if (wc->cancelButton == c) wc->cancelButton = nullptr;
  }
  // The handler goes while its target still exists; it holds the control as userData and must not
  // outlast it.
  if (c->standard) RemoveEventHandler(c->standard);
  vxo::carbon::DisposeEventTargetOf(c);
  if (c->image) CGImageRelease(c->image);
  // A menu that was merely lent to the control stays with its owner.
  if (c->ownsMenu) DisposeMenu(c->menu);
  vxo::carbon::detail::DisposeBrowserState(c->browser);
  delete c;
}

}  // namespace vxo::carbon::detail
