/*
 * Turns Carbon events into virtual calls on C++ objects. Each object registers the static sHandler
 * with itself as user data; sHandler notes the call ref and the event, then calls the object's
 * HandleEvent. Several derived classes decode the event there through Param and pass the values to
 * narrower operations whose defaults answer eventNotHandledErr, so a subclass overrides just what
 * it needs. The target is looked up once, in the constructor, so the window or control must
 * already exist by then. The slider and split-bar handlers also remember the last click to
 * recognise double clicks.
 */
#include "framework/KDXCarbonEventHandler.h"

#include <cstdlib>
#include <vector>

#include "framework/KDXNibControl.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXSheet.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TWind.h"
#include "platform/carbon/Controls.h"

namespace {

// Reads a parameter; a value the event does not carry reads as zero.
template <class T>
T Param(EventRef event, EventParamName name, EventParamType type) {
  T value{};
  // The value is cleared again on failure, so nothing partly written gets out. Callers cannot tell
  // a missing parameter from one that is really zero or null.
  if (GetEventParameter(event, name, type, nullptr, sizeof value, nullptr, &value) != noErr) value = T{};
  return value;
}

EventTargetRef WindowTarget(TWind* window) {
  // A null window and a window object without a WindowRef both give a null target, so callers need
  // no check of their own.
  WindowRef w = window != nullptr ? window->GetWindowRef() : nullptr;
  return w == nullptr ? nullptr : GetWindowEventTarget(w);
}

EventTargetRef ControlTarget(ControlRef control) {
  return control == nullptr ? nullptr : GetControlEventTarget(control);
}

constexpr UInt32 kCommandKeyModifier = 0x0100;
constexpr UInt32 kControlKeyModifier = 0x1000;

// The installers pass this table's length as a literal 2, in KDXCommandEventHandler and again in
// KDXSheetCommandHandler; both must change with the table.
const EventTypeSpec kCommandEvents[] = {{kEventClassCommand, kEventCommandProcess},
                                        {kEventClassCommand, kEventCommandUpdateStatus}};
// KDXControlTrackingEventHandlers passes the length as a literal 4, and its HandleEvent needs a
// branch for each entry.
const EventTypeSpec kTrackingEvents[] = {{kEventClassControl, kEventControlHitTest},
                                         {kEventClassControl, kEventControlTrack},
                                         {kEventClassMouse, kEventMouseWheelMoved},
                                         {kEventClassControl, kEventControlContextualMenuClick}};

}  // namespace

// ---- KDXCarbonEventHandler

KDXCarbonEventHandler::KDXCarbonEventHandler(EventTargetRef target, UInt32 eventClass, UInt32 kind) {
  EventTypeSpec spec{eventClass, kind};
  Install(target, 1, &spec);
}

KDXCarbonEventHandler::KDXCarbonEventHandler(EventTargetRef target, UInt32 count, const EventTypeSpec* specs) {
  Install(target, count, specs);
}

void KDXCarbonEventHandler::Install(EventTargetRef target, UInt32 count, const EventTypeSpec* specs) {
  fHandlerEntry = NewEventHandlerUPP(sHandler);
  // Passing this as user data is what lets sHandler find the object, so the object must stay at
  // its address while installed. After a failure fHandlerRef is null: IsInstalled answers false
  // and the destructor has just the UPP to dispose of.
  if (InstallEventHandler(target, fHandlerEntry, count, specs, this, &fHandlerRef) != noErr) fHandlerRef = nullptr;
}

KDXCarbonEventHandler::~KDXCarbonEventHandler() {
  // The handler is removed before its UPP is disposed of, since Carbon calls through that UPP as
  // long as the handler is installed. After ForgetInstallation the removal is skipped and the UPP
  // is still disposed of.
  if (fHandlerRef != nullptr) RemoveEventHandler(fHandlerRef);
  fHandlerRef = nullptr;
  if (fHandlerEntry != nullptr) DisposeEventHandlerUPP(fHandlerEntry);
  fHandlerEntry = nullptr;
}

OSStatus KDXCarbonEventHandler::HandleEvent(EventHandlerCallRef, EventRef) { return eventNotHandledErr; }

// Usable only while HandleEvent is running, because a call ref is valid just for the dispatch that
// supplied it.
OSStatus KDXCarbonEventHandler::CallNextHandler() { return CallNextEventHandler(fCallRef, fEvent); }

OSStatus KDXCarbonEventHandler::sHandler(EventHandlerCallRef callRef, EventRef event, void* userData) {
  auto* self = static_cast<KDXCarbonEventHandler*>(userData);
  // Stored before the virtual call so that an override can use CallNextHandler without passing the
  // two arguments along.
  self->fCallRef = callRef;
  self->fEvent = event;
  return self->HandleEvent(callRef, event);
}

// ---- tracking wrapper

KDXControlTrackEventHandler::KDXControlTrackEventHandler(ControlRef control)
    : KDXCarbonEventHandler(ControlTarget(control), kEventClassControl, kEventControlTrack) {}

OSStatus KDXControlTrackEventHandler::HandleEvent(EventHandlerCallRef callRef, EventRef event) {
  PreTrack();
  // The standard tracking runs inside this call and returns when the mouse interaction is over, so
  // PreTrack comes before the whole interaction and PostTrack after it.
  OSStatus err = CallNextEventHandler(callRef, event);
  // A failed standard tracking ends here, without PostTrack.
  if (err != noErr) return err;
  PostTrack();
  return noErr;
}

// ---- commands

KDXCommandEventHandler::KDXCommandEventHandler(EventTargetRef target)
    : KDXCarbonEventHandler(target, 2, kCommandEvents) {}

OSStatus KDXCommandEventHandler::HandleEvent(EventHandlerCallRef, EventRef event) {
  if (GetEventClass(event) != kEventClassCommand) return eventNotHandledErr;
  // The command is a local copy: HandleCommand and UpdateStatus take it by reference, but changes
  // they make to it do not reach the event. An event without the parameter gives a zeroed command,
  // whose commandID of 0 a subclass should expect.
  HICommand command = Param<HICommand>(event, kEventParamDirectObject, typeHICommand);
  switch (GetEventKind(event)) {
    case kEventCommandProcess:
      return HandleCommand(command);
    case kEventCommandUpdateStatus:
      return UpdateStatus(command);
    default:
      return eventNotHandledErr;
  }
}

OSStatus KDXCommandEventHandler::HandleCommand(HICommand&) { return eventNotHandledErr; }
OSStatus KDXCommandEventHandler::UpdateStatus(HICommand&) { return eventNotHandledErr; }

KDXWindowCommandEventHandler::KDXWindowCommandEventHandler(TWind* window)
    : KDXCommandEventHandler(WindowTarget(window)) {}

KDXApplicationCommandEventHandler::KDXApplicationCommandEventHandler()
    : KDXCommandEventHandler(GetApplicationEventTarget()) {}

KDXSheetCommandHandler::KDXSheetCommandHandler(KDXSheet* sheet)
    : KDXWindowCommandEventHandler(nullptr), fSheet(sheet) {
  // Installed here rather than through the window seam: the sheet knows its window.
  WindowRef w = sheet != nullptr ? sheet->GetWindowRef() : nullptr;
  if (w != nullptr) {
    fHandlerEntry = NewEventHandlerUPP(sHandler);
    InstallEventHandler(GetWindowEventTarget(w), fHandlerEntry, 2, kCommandEvents, this, &fHandlerRef);
  }
}

OSStatus KDXSheetCommandHandler::HandleCommand(HICommand& command) {
  // fSheet needs no null check here, because the constructor installs a handler only for a sheet
  // that has a window, and without one no command arrives.
  if (command.commandID == 'ok  ') {
    fSheet->HandleOK();
    return noErr;
  }
  if (command.commandID == 'not!') {
    fSheet->HandleCancel();
    return noErr;
  }
  return eventNotHandledErr;  // on to the application's handlers
}

// ---- windows

KDXWindowResizeEventHandler::KDXWindowResizeEventHandler(TWind* window)
    : KDXCarbonEventHandler(WindowTarget(window), kEventClassWindow, kEventWindowBoundsChanged), fWindow(window) {}

OSStatus KDXWindowResizeEventHandler::HandleEvent(EventHandlerCallRef callRef, EventRef event) {
  if (GetEventClass(event) != kEventClassWindow) return eventNotHandledErr;
  // The window handed on is the one the event names, not fWindow, and it is null if the event
  // carries none.
  WindowRef window = Param<WindowRef>(event, kEventParamDirectObject, typeWindowRef);
  return HandleResize(window, callRef, event);
}

OSStatus KDXWindowResizeEventHandler::HandleResize(WindowRef, EventHandlerCallRef, EventRef) {
  return eventNotHandledErr;
}

KDXWindowCloseEventHandler::KDXWindowCloseEventHandler(TWind* window)
    : KDXCarbonEventHandler(WindowTarget(window), kEventClassWindow, kEventWindowClose), fWindow(window) {}

OSStatus KDXWindowCloseEventHandler::HandleEvent(EventHandlerCallRef, EventRef) {
  if (fWindow != nullptr) fWindow->Hide();
  // Answering noErr consumes the close event, so the standard window handler, which would dispose
  // of the window, does not get it.
  return noErr;
}

KDXWindowGenericEventHandler::KDXWindowGenericEventHandler(TWind* window, UInt32 eventClass, UInt32 kind)
    : KDXCarbonEventHandler(WindowTarget(window), eventClass, kind), fWindow(window) {}

KDXWindowGenericEventHandler::KDXWindowGenericEventHandler(TWind* window, UInt32 kind)
    : KDXWindowGenericEventHandler(window, kEventClassWindow, kind) {}

// ---- controls

KDXControlDrawEventHandler::KDXControlDrawEventHandler(KDXNibControl* control)
    : KDXCarbonEventHandler(ControlTarget(control != nullptr ? control->QueryControlRef() : nullptr), kEventClassControl, kEventControlDraw) {}

OSStatus KDXControlDrawEventHandler::HandleEvent(EventHandlerCallRef callRef, EventRef event) {
  if (GetEventClass(event) != kEventClassControl) return eventNotHandledErr;
  ControlRef control = Param<ControlRef>(event, kEventParamDirectObject, typeControlRef);
  // The context is null when the event carries none, so an override of HandleDraw must check it
  // before drawing. Both references point at locals of this call and must not be kept.
  CGContextRef context = Param<CGContextRef>(event, kEventParamCGContextRef, typeCGContextRef);
  return HandleDraw(control, context, callRef, event);
}

OSStatus KDXControlDrawEventHandler::HandleDraw(ControlRef&, CGContextRef&, EventHandlerCallRef, EventRef) {
  return eventNotHandledErr;
}

KDXControlTrackingEventHandlers::KDXControlTrackingEventHandlers(KDXNibControl* control)
    : KDXControlTrackingEventHandlers(control != nullptr ? control->QueryControlRef() : nullptr) {}

KDXControlTrackingEventHandlers::KDXControlTrackingEventHandlers(ControlRef control)
    : KDXCarbonEventHandler(ControlTarget(control), 4, kTrackingEvents) {}

OSStatus KDXControlTrackingEventHandlers::HandleEvent(EventHandlerCallRef callRef, EventRef event) {
  const UInt32 eventClass = GetEventClass(event);
  const UInt32 kind = GetEventKind(event);
  // Event kinds are numbered separately within each class, so the class has to be tested before
  // the kind means anything.
  if (eventClass == kEventClassControl) {
    // All four values are read for every control event, though a given kind need not carry them
    // all. Missing ones arrive as null or as (0, 0), so an override cannot count on a context.
    ControlRef control = Param<ControlRef>(event, kEventParamDirectObject, typeControlRef);
    CGContextRef context = Param<CGContextRef>(event, kEventParamCGContextRef, typeCGContextRef);
    HIPoint where = Param<HIPoint>(event, kEventParamMouseLocation, typeHIPoint);
    HIPoint windowWhere = Param<HIPoint>(event, kEventParamWindowMouseLocation, typeHIPoint);
    switch (kind) {
      case kEventControlHitTest:
        return HandleHitTest(control, context, CGPointMake(where.x, where.y), callRef, event);
      case kEventControlTrack:
        return HandleTrack(control, context, CGPointMake(where.x, where.y), callRef, event);
      case kEventControlContextualMenuClick:
        // A context click reports where in the window it happened.
        return HandleContextClick(control, context, CGPointMake(windowWhere.x, windowWhere.y), callRef, event);
      default:
        return eventNotHandledErr;
    }
  }
  if (eventClass == kEventClassMouse && kind == kEventMouseWheelMoved) {
    UInt16 axis = Param<UInt16>(event, kEventParamMouseWheelAxis, typeMouseWheelAxis);
    SInt32 delta = Param<SInt32>(event, kEventParamMouseWheelDelta, typeSInt32);
    UInt32 modifiers = Param<UInt32>(event, kEventParamKeyModifiers, typeUInt32);
    HIPoint where = Param<HIPoint>(event, kEventParamMouseLocation, typeHIPoint);
    return HandleScrollWheel(CGPointMake(where.x, where.y), modifiers, axis, delta, callRef, event);
  }
  return eventNotHandledErr;
}

// These defaults decline the event, which leaves the control's standard behaviour in place for
// each operation a subclass does not override.
OSStatus KDXControlTrackingEventHandlers::HandleHitTest(ControlRef, CGContextRef, CGPoint, EventHandlerCallRef,
                                                        EventRef) {
  return eventNotHandledErr;
}
OSStatus KDXControlTrackingEventHandlers::HandleTrack(ControlRef, CGContextRef, CGPoint, EventHandlerCallRef,
                                                      EventRef) {
  return eventNotHandledErr;
}
OSStatus KDXControlTrackingEventHandlers::HandleContextClick(ControlRef, CGContextRef, CGPoint,
                                                             EventHandlerCallRef, EventRef) {
  return eventNotHandledErr;
}
OSStatus KDXControlTrackingEventHandlers::HandleScrollWheel(CGPoint, UInt32, UInt16, SInt32, EventHandlerCallRef,
                                                            EventRef) {
  return eventNotHandledErr;
}

KDXControlKeyEventHandler::KDXControlKeyEventHandler(KDXNibControl* control)
    : KDXCarbonEventHandler(ControlTarget(control != nullptr ? control->QueryControlRef() : nullptr), kEventClassTextInput,
                            kEventTextInputUnicodeForKeyEvent) {}

OSStatus KDXControlKeyEventHandler::HandleEvent(EventHandlerCallRef callRef, EventRef event) {
  // The text input event wraps the raw keyboard event, and the modifiers are read from that inner
  // event. Without one they count as 0 and the control's own answer is returned.
  EventRef keyEvent = Param<EventRef>(event, kEventParamTextInputSendKeyboardEvent, typeEventRef);
  UInt32 modifiers = keyEvent == nullptr ? 0 : Param<UInt32>(keyEvent, kEventParamKeyModifiers, typeUInt32);
  OSStatus err = CallNextEventHandler(callRef, event);
  // Command and Control keys are menu and command keys as well.
  if (modifiers & (kCommandKeyModifier | kControlKeyModifier)) return eventNotHandledErr;
  return err;
}

KDXKeyEventHandler::KDXKeyEventHandler(KDXNibTextControl* control)
    : KDXCarbonEventHandler(ControlTarget(control != nullptr ? control->QueryControlRef() : nullptr), kEventClassTextInput,
                            kEventTextInputUnicodeForKeyEvent),
      fControl(control) {}

KDXKeyEventHandler::~KDXKeyEventHandler() { fControl = nullptr; }

OSStatus KDXKeyEventHandler::HandleEvent(EventHandlerCallRef callRef, EventRef event) {
  EventRef keyEvent = Param<EventRef>(event, kEventParamTextInputSendKeyboardEvent, typeEventRef);
  if (keyEvent != nullptr) (void)Param<UInt32>(keyEvent, kEventParamKeyModifiers, typeUInt32);
  OSStatus err = CallNextEventHandler(callRef, event);
  // The report comes after the next handler has run, so the control already holds the new text
  // when it is told. A key that was not accepted changes nothing and is not reported.
  if (err == noErr && fControl != nullptr) fControl->ReportValueUpdated();
  return err;
}

// ---- text input filter

KDXEventTextInputFilterTextHandler::KDXEventTextInputFilterTextHandler(EventTargetRef target)
    : KDXCarbonEventHandler(target, kEventClassTextInput, kEventTextInputFilterText) {}

OSStatus KDXEventTextInputFilterTextHandler::HandleEvent(EventHandlerCallRef, EventRef event) {
  ByteCount size = 0;
  // The first call passes no buffer and asks only for the size; the second fetches the text into a
  // buffer of that size. If either fails, the size is 0 and FilterText sees an empty text.
  if (GetEventParameter(event, kEventParamTextInputSendText, typeUTF8Text, nullptr, 0, &size, nullptr) != noErr)
    size = 0;
  std::vector<char> text(size);
  if (size > 0 &&
      GetEventParameter(event, kEventParamTextInputSendText, typeUTF8Text, nullptr, size, &size, text.data()) !=
          noErr)
    size = 0;
  ByteCount replyLength = 0;
  char* replyText = nullptr;
  // The text is not null-terminated, so FilterText must go by the length. For a length of 0 the
  // pointer may be null.
  OSStatus err = FilterText(size, text.data(), replyLength, replyText);
  if (replyText != nullptr) {
    // SetEventParameter copies the bytes into the event, so the buffer can be freed straight
    // afterwards. The reply is set whatever FilterText returned; a null replyText means there is
    // no reply.
    SetEventParameter(event, kEventParamTextInputReplyText, typeUTF8Text, replyLength, replyText);
    std::free(replyText);
  }
  return err;
}

OSStatus KDXEventTextInputFilterTextHandler::FilterText(ByteCount, const char*, ByteCount&, char*&) {
  return eventNotHandledErr;
}

// ---- hot keys

KDXHotkeyHandler::KDXHotkeyHandler()
    : KDXCarbonEventHandler(GetApplicationEventTarget(), kEventClassKeyboard, kEventHotKeyPressed) {}

// ---- nib-control kinds

KDXNibPopupTrackHandler::KDXNibPopupTrackHandler(KDXNibPopupControl* popup)
    : KDXControlTrackEventHandler(popup != nullptr ? popup->QueryControlRef() : nullptr), fPopup(popup) {}

// A null popup gives a null target and so no events, which is why fPopup is used here without a
// check.
void KDXNibPopupTrackHandler::PreTrack() { fPopup->PreTrack(); }
void KDXNibPopupTrackHandler::PostTrack() { fPopup->PostTrack(); }

// ---- slider and split-bar tracking

namespace {

// A second click soon after the first and within 4 pixels of it on both axes.
bool IsDoubleClick(UInt32 lastTicks, float lastX, float lastY, CGPoint where, UInt32 now) {
  // A lastTicks of 0 stands for no earlier click. The subtraction is unsigned and survives a wrap
  // of the tick count: from 0xFFFFFFF0 to 0x00000010 it gives 32 ticks.
  if (lastTicks == 0 || now - lastTicks >= GetDblTime()) return false;
  // Conversion to int drops the fraction, so a distance of 4.9 counts as 4 and still passes, while
  // 5.0 does not.
  const int dx = int(where.x - lastX), dy = int(where.y - lastY);
  return dx >= -4 && dx <= 4 && dy >= -4 && dy <= 4;
}

}  // namespace

KDXNibSliderTrackingHandler::KDXNibSliderTrackingHandler(KDXNibSlider* slider)
    : KDXControlTrackingEventHandlers(slider != nullptr ? slider->QueryControlRef() : nullptr), fSlider(slider) {}

OSStatus KDXNibSliderTrackingHandler::HandleHitTest(ControlRef, CGContextRef, CGPoint, EventHandlerCallRef,
                                                    EventRef) {
  return eventNotHandledErr;
}

OSStatus KDXNibSliderTrackingHandler::HandleTrack(ControlRef, CGContextRef, CGPoint where, EventHandlerCallRef,
                                                  EventRef event) {
  const UInt32 now = TickCount();
  if (IsDoubleClick(fLastClickTicks, fLastClickX, fLastClickY, where, now)) {
    // The second click becomes the new reference, so a quick third click counts as a double click
    // again. This happens even when gDoubleClickResets is off and the click goes on to the checks
    // below.
    fLastClickTicks = now;
    fLastClickX = where.x;
    fLastClickY = where.y;
    if (gDoubleClickResets) {
      fSlider->SetValue(fSlider->QueryDefaultValue(), 1);
      return noErr;
    }
  }
  const UInt32 modifiers = Param<UInt32>(event, kEventParamKeyModifiers, typeUInt32);
  // A plain click is recorded before the standard tracking takes over. An Option-click that is not
  // itself a double click resets the slider without being recorded, so it does not pair with the
  // click after it.
  if ((modifiers & optionKey) == 0) {
    fLastClickTicks = now;
    fLastClickX = where.x;
    fLastClickY = where.y;
    return eventNotHandledErr;  // the standard tracking follows the thumb
  }
  fSlider->SetValue(fSlider->QueryDefaultValue(), 1);
  return noErr;
}

OSStatus KDXNibSliderTrackingHandler::HandleScrollWheel(CGPoint, UInt32, UInt16 axis, SInt32 delta,
                                                        EventHandlerCallRef, EventRef event) {
  SInt32 wheelOff = 0;
  QueryPreferenceDefault<SInt32>('scWl', wheelOff, 0, 'ena ');
  // With the wheel turned off the event is declined rather than swallowed, so another handler can
  // still use it.
  if (wheelOff != 0) return eventNotHandledErr;
  double d = delta;
  // Both sign changes can apply: a horizontal delta of 3 becomes -3, and an inverted direction
  // turns it back to 3.
  if (axis == 0) d = -d;  // horizontal
  if (Param<Boolean>(event, kEventParamDirectionInverted, typeBoolean)) d = -d;
  const double detent = fSlider->QueryDetent();
  // With a detent of 0.1, a delta of 2 adds 0.2 to the value. Without a detent the same delta adds
  // 2 / 400, which is 0.005.
  const double value = detent != 0 ? fSlider->QueryValue() + detent * d : fSlider->QueryValue() + d / 400;
  fSlider->SetValue(value, 1);
  // The wheel event is consumed here, so it does not also scroll something that encloses the
  // slider.
  return noErr;
}

KDXSplitTrackingHandler::KDXSplitTrackingHandler(KDXNibSplitBar* bar)
    : KDXControlTrackingEventHandlers(bar != nullptr ? bar->QueryControlRef() : nullptr), fBar(bar) {}

OSStatus KDXSplitTrackingHandler::HandleHitTest(ControlRef control, CGContextRef, CGPoint where, EventHandlerCallRef,
                                                EventRef event) {
  HIRect bounds{};
  HIViewGetBounds(control, &bounds);
  // The left and top edges belong to the bar and the right and bottom edges do not: for a bar from
  // 0 to 8, x = 0 is inside and x = 8 is outside.
  const bool inside = where.x >= bounds.origin.x && where.y >= bounds.origin.y &&
                      where.x < bounds.origin.x + bounds.size.width && where.y < bounds.origin.y + bounds.size.height;
  const ControlPartCode part = inside ? 10 : 0;
  // A successful store answers noErr, which ends the hit test with this part code before a
  // standard handler can replace it.
  return SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
}

OSStatus KDXSplitTrackingHandler::HandleTrack(ControlRef control, CGContextRef, CGPoint where, EventHandlerCallRef,
                                              EventRef) {
  HIRect start{};
  start.origin.x = where.x;
  start.origin.y = where.y;
  // A null destination view converts the click to window coordinates. follow subtracts the window
  // structure's corner from the global mouse position, so both points are measured from the same
  // origin.
  HIViewConvertRect(&start, control, nullptr);
  const UInt32 now = TickCount();
  // This return leaves the recorded click alone, so a quick third click is still compared with the
  // first. With gDoubleClickResets off, a second click starts an ordinary drag.
  if (IsDoubleClick(fLastClickTicks, fLastClickX, fLastClickY, where, now) && gDoubleClickResets)
    return eventNotHandledErr;
  fLastClickTicks = now;
  fLastClickX = where.x;
  fLastClickY = where.y;
  // The flag names the direction of movement, not the bar's own: when it is true the drag moves
  // the bar along y and changes heights, otherwise it works along x and on widths.
  const bool vertical = fBar->QueryHorizontalSplit();
  // Either neighbour may be missing or have no control; its frame then stays zero and is not
  // applied.
  ControlRef before = fBar->QueryBefore() ? fBar->QueryBefore()->QueryControlRef() : nullptr;
  ControlRef after = fBar->QueryAfter() ? fBar->QueryAfter()->QueryControlRef() : nullptr;
  // These frames are taken once, before the drag, and follow works from them each time. Rounding
  // therefore does not build up, and bringing the mouse back to its start restores the layout.
  HIRect barFrame{}, beforeFrame{}, afterFrame{};
  HIViewGetFrame(control, &barFrame);
  if (before) HIViewGetFrame(before, &beforeFrame);
  if (after) HIViewGetFrame(after, &afterFrame);
  WindowRef window = GetControlOwner(control);
  auto follow = [&](Point global) {
    Rect structure{0, 0, 0, 0};
    GetWindowBounds(window, kWindowStructureRgn, &structure);
    const float x = float(global.h - structure.left), y = float(global.v - structure.top);
    // With the window's left edge at 100, a click at window x 200 and the mouse at global 353, x
    // is 253 and d is 53. The view before grows by 53, the view after starts 53 later and shrinks
    // by 53, so their total stays the same. The int conversion keeps d to whole pixels.
    const float d = float(int(vertical ? y - start.origin.y : x - start.origin.x));
    HIRect b = barFrame, v1 = beforeFrame, v2 = afterFrame;
    if (vertical) {
      b.origin.y += d;
      v1.size.height += d;
      v2.origin.y += d;
      v2.size.height -= d;
    } else {
      b.origin.x += d;
      v1.size.width += d;
      v2.origin.x += d;
      v2.size.width -= d;
    }
    HIViewSetFrame(control, &b);
    if (before) HIViewSetFrame(before, &v1);
    if (after) HIViewSetFrame(after, &v2);
  };
  // The drag is followed inside this call, which does not return until the button is up.
  // WaitNextEvent waits at most one tick, so the views keep up with the mouse even when no event
  // comes.
  for (;;) {
    EventRecord e;
    if (WaitNextEvent(mUpMask, &e, 1, nullptr)) {
      // The release position from the event is applied last, so the bar ends where the button came
      // up and not where the mouse has moved since.
      follow(e.where);
      break;
    }
    Point now;
    GetGlobalMouse(&now);
    follow(now);
    // This ends the drag when the button is up but its mouse-up event never reached this loop.
    if (!Button()) break;
  }
  // The click is consumed, since the drag is already complete and standard tracking must not begin
  // another.
  return noErr;
}
