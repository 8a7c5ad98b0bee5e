// Carbon event handler adaptors: each object installs one handler on an
// event target for a fixed list of event classes and kinds for exactly its
// own lifetime, decodes every event that arrives and hands it to a virtual
// operation. A handler answers noErr to consume an event and
// eventNotHandledErr (-9874) to let it travel on. Not a dispatcher of its
// own: the Carbon event layer runs the chain. Main thread only.
#pragma once

#include "platform/carbon/CGContext.h"  // CGContextRef, CGPoint
#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Menus.h"  // HICommand

class TWind;
class KDXSheet;
class KDXNibControl;
class KDXNibTextControl;
class KDXNibPopupControl;
class KDXNibSlider;
class KDXNibSplitBar;


class KDXCarbonEventHandler {
 public:
  KDXCarbonEventHandler(EventTargetRef target, UInt32 eventClass, UInt32 kind);
  KDXCarbonEventHandler(EventTargetRef target, UInt32 count, const EventTypeSpec* specs);
  virtual ~KDXCarbonEventHandler();  // removes the handler
  // The result is the dispatch routine's: noErr consumes the event.
  virtual OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event);

  // Passes the event being dispatched to the next handler; its result.
  OSStatus CallNextHandler();
  // Whether the installation succeeded (a null target installs nothing).
  bool IsInstalled() const { return fHandlerRef != nullptr; }
  // The target went away with its handlers (a control disposed of before
  // its wrapper): there is nothing left to remove.
  void ForgetInstallation() { fHandlerRef = nullptr; }

  static OSStatus sHandler(EventHandlerCallRef callRef, EventRef event, void* userData);

 protected:
  EventHandlerUPP fHandlerEntry = nullptr;
  EventHandlerRef fHandlerRef = nullptr;
  // Of the event being (or last) dispatched, for CallNextHandler.
  EventHandlerCallRef fCallRef = nullptr;
  EventRef fEvent = nullptr;

 private:
  void Install(EventTargetRef target, UInt32 count, const EventTypeSpec* specs);
};

// Wraps the standard tracking of a control with PreTrack and PostTrack.
class KDXControlTrackEventHandler : public KDXCarbonEventHandler {
 public:
  explicit KDXControlTrackEventHandler(ControlRef control);
  OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event) override;
  virtual void PreTrack() {}
  virtual void PostTrack() {}
};

class KDXCommandEventHandler : public KDXCarbonEventHandler {
 public:
  explicit KDXCommandEventHandler(EventTargetRef target);
  OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event) override;
  virtual OSStatus HandleCommand(HICommand& command);
  virtual OSStatus UpdateStatus(HICommand& command);
};

class KDXWindowCommandEventHandler : public KDXCommandEventHandler {
 public:
  explicit KDXWindowCommandEventHandler(TWind* window);
};

class KDXApplicationCommandEventHandler : public KDXCommandEventHandler {
 public:
  KDXApplicationCommandEventHandler();
};

// 'ok  ' to the sheet's HandleOK, 'not!' to its HandleCancel.
class KDXSheetCommandHandler : public KDXWindowCommandEventHandler {
 public:
  explicit KDXSheetCommandHandler(KDXSheet* sheet);
  OSStatus HandleCommand(HICommand& command) override;

 private:
  KDXSheet* fSheet;
};

class KDXWindowResizeEventHandler : public KDXCarbonEventHandler {
 public:
  explicit KDXWindowResizeEventHandler(TWind* window);
  OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event) override;
  virtual OSStatus HandleResize(WindowRef window, EventHandlerCallRef callRef, EventRef event);

 protected:
  TWind* fWindow;
};

class KDXControlDrawEventHandler : public KDXCarbonEventHandler {
 public:
  explicit KDXControlDrawEventHandler(KDXNibControl* control);
  OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event) override;
  virtual OSStatus HandleDraw(ControlRef& control, CGContextRef& context, EventHandlerCallRef callRef,
                              EventRef event);
};

// Hit test, track, scroll wheel and contextual click of a nib control.
class KDXControlTrackingEventHandlers : public KDXCarbonEventHandler {
 public:
  explicit KDXControlTrackingEventHandlers(KDXNibControl* control);
  OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event) override;
  virtual OSStatus HandleHitTest(ControlRef control, CGContextRef context, CGPoint where,
                                 EventHandlerCallRef callRef, EventRef event);
  virtual OSStatus HandleTrack(ControlRef control, CGContextRef context, CGPoint where,
                               EventHandlerCallRef callRef, EventRef event);
  virtual OSStatus HandleContextClick(ControlRef control, CGContextRef context, CGPoint where,
                                      EventHandlerCallRef callRef, EventRef event);
  virtual OSStatus HandleScrollWheel(CGPoint where, UInt32 modifiers, UInt16 axis, SInt32 delta,
                                     EventHandlerCallRef callRef, EventRef event);

 protected:
  // For the subclasses that know their control by another type.
  explicit KDXControlTrackingEventHandlers(ControlRef control);
};

// Closing hides the window object and never disposes of it.
class KDXWindowCloseEventHandler : public KDXCarbonEventHandler {
 public:
  explicit KDXWindowCloseEventHandler(TWind* window);
  OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event) override;

 protected:
  TWind* fWindow;
};

class KDXWindowGenericEventHandler : public KDXCarbonEventHandler {
 public:
  KDXWindowGenericEventHandler(TWind* window, UInt32 eventClass, UInt32 kind);
  KDXWindowGenericEventHandler(TWind* window, UInt32 kind);  // class 'wind'
  OSStatus HandleEvent(EventHandlerCallRef, EventRef) override { return eventNotHandledErr; }

 protected:
  TWind* fWindow;
};

// Lets Command and Control keys travel on after the control has seen them.
class KDXControlKeyEventHandler : public KDXCarbonEventHandler {
 public:
  explicit KDXControlKeyEventHandler(KDXNibControl* control);
  OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event) override;
};

// After a key the text control took, tells the control its value changed.
class KDXKeyEventHandler : public KDXCarbonEventHandler {
 public:
  explicit KDXKeyEventHandler(KDXNibTextControl* control);
  ~KDXKeyEventHandler() override;
  OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event) override;

 private:
  KDXNibTextControl* fControl;
};

// FilterText may set a reply text allocated with std::malloc; the handler
// puts it on the event as 'trtx' and frees it.
class KDXEventTextInputFilterTextHandler : public KDXCarbonEventHandler {
 public:
  explicit KDXEventTextInputFilterTextHandler(EventTargetRef target);
  OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event) override;
  virtual OSStatus FilterText(ByteCount inLength, const char* inText, ByteCount& replyLength, char*& replyText);
};

// Global hot keys; the command-key server derives its handler from it.
class KDXHotkeyHandler : public KDXCarbonEventHandler {
 public:
  KDXHotkeyHandler();
};

class KDXNibPopupTrackHandler : public KDXControlTrackEventHandler {
 public:
  explicit KDXNibPopupTrackHandler(KDXNibPopupControl* popup);
  void PreTrack() override;
  void PostTrack() override;

 private:
  KDXNibPopupControl* fPopup;
};

// Slider tracking: double click (with 'dobL') and Option-click reset to
// the default, other clicks go to the standard tracking; the wheel moves
// by the detent or 1/400 a step unless 'scWl' 'ena ' turns it off.
class KDXNibSliderTrackingHandler : public KDXControlTrackingEventHandlers {
 public:
  explicit KDXNibSliderTrackingHandler(KDXNibSlider* slider);
  OSStatus HandleHitTest(ControlRef, CGContextRef, CGPoint, EventHandlerCallRef, EventRef) override;
  OSStatus HandleTrack(ControlRef, CGContextRef, CGPoint, EventHandlerCallRef, EventRef) override;
  OSStatus HandleScrollWheel(CGPoint, UInt32, UInt16, SInt32, EventHandlerCallRef, EventRef) override;

 protected:
  KDXNibSlider* fSlider;
  UInt32 fLastClickTicks = 0;
  float fLastClickX = 0;
  float fLastClickY = 0;
};

// Split-bar tracking: hit test part 10 inside the bar; a drag moves the
// bar and resizes the views beside it (a double click with 'dobL' moves
// nothing); the wheel is not handled.
class KDXSplitTrackingHandler : public KDXControlTrackingEventHandlers {
 public:
  explicit KDXSplitTrackingHandler(KDXNibSplitBar* bar);
  OSStatus HandleHitTest(ControlRef, CGContextRef, CGPoint, EventHandlerCallRef, EventRef) override;
  OSStatus HandleTrack(ControlRef, CGContextRef, CGPoint, EventHandlerCallRef, EventRef) override;

 protected:
  KDXNibSplitBar* fBar;
  UInt32 fLastClickTicks = 0;
  float fLastClickX = 0;
  float fLastClickY = 0;
};
