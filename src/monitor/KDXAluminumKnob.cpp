/*
 * Turns drags, clicks and wheel movement on a control into a bounded, optionally stepped number,
 * and shows that number by swapping pictures from a set shared by all instances. Two scales run
 * side by side: the value between minimum and maximum, and a position from 0 to 1. Drags enter
 * through SetControlValue, which maps the position to a value and hands it to SetValue; wheel
 * steps and resets call SetValue directly. SetValue is where clamping, stepping, reporting, the
 * readout text and the choice of picture come together. The constructor loads the pictures before
 * it asks for the first one.
 */
#include "monitor/KDXAluminumKnob.h"

#include <cmath>
#include <cstdio>

#include "framework/KDXMenu.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStartupGlobals.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Menus.h"

// The vector is never deleted, so no destructor releases it at exit while knobs may still exist.
std::vector<CGImageRef>& KDXAluminumKnob::mImages = *new std::vector<CGImageRef>;
long KDXAluminumKnob::mNumberOfImages = 0;
bool KDXAluminumKnob::mImagesInited = false;

namespace {

constexpr ControlPartCode kKnobPart = 10;
constexpr double kPixelsPerRange = 400, kFinePixelsPerRange = 2000;

template <class T>
T Param(EventRef event, EventParamName name, EventParamType type, T deflt = T()) {
  T value = deflt;
  // T must have the size the event type delivers, since sizeof value is the buffer size passed. A
  // null event or a failed read gives the default.
  if (event == nullptr || GetEventParameter(event, name, type, nullptr, sizeof value, nullptr, &value) != noErr)
    return deflt;
  return value;
}

// A second click soon after the first and within 4 pixels of it on both axes.
bool IsDoubleClick(UInt32 lastTicks, float lastX, float lastY, CGPoint where, UInt32 now) {
  // A tick count of 0 stands for no earlier click. The unsigned subtraction stays right when the
  // tick counter wraps past its maximum.
  if (lastTicks == 0 || now - lastTicks >= GetDblTime()) return false;
  const int dx = int(where.x - lastX), dy = int(where.y - lastY);
  return dx >= -4 && dx <= 4 && dy >= -4 && dy <= 4;
}

}  // namespace

// ---- drawing

KDXShadowDrawHandler::KDXShadowDrawHandler(KDXNibControl* control) : KDXControlDrawEventHandler(control) {}

OSStatus KDXShadowDrawHandler::HandleDraw(ControlRef&, CGContextRef& context, EventHandlerCallRef, EventRef) {
  CGContextSaveGState(context);
  // The shadow is part of the graphics state, so the save and restore around the next handler
  // confine it to what that handler draws.
  CGContextSetShadow(context, CGSizeMake(0, -4), 4.0);
  const OSStatus result = CallNextHandler();
  CGContextRestoreGState(context);
  return result;
}

// ---- tracking

KDXParamControlTrackingHandler::KDXParamControlTrackingHandler(KDXAluminumKnob* knob)
    : KDXControlTrackingEventHandlers(knob), fKnob(knob) {}

OSStatus KDXParamControlTrackingHandler::HandleHitTest(ControlRef control, CGContextRef, CGPoint where,
                                                       EventHandlerCallRef, EventRef event) {
  HIRect bounds{};
  HIViewGetBounds(control, &bounds);
  // The left and top edges count as inside, the right and bottom edges do not, so adjoining
  // controls never both claim a point.
  const bool inside = where.x >= bounds.origin.x && where.y >= bounds.origin.y &&
                      where.x < bounds.origin.x + bounds.size.width && where.y < bounds.origin.y + bounds.size.height;
  const ControlPartCode part = inside ? kKnobPart : 0;
  return SetEventParameter(event, kEventParamControlPart, typeControlPartCode, sizeof part, &part);
}

OSStatus KDXParamControlTrackingHandler::HandleTrack(ControlRef control, CGContextRef, CGPoint where,
                                                     EventHandlerCallRef, EventRef event) {
  const double start = fKnob->QueryPosition();
  const UInt32 now = TickCount();
  if (IsDoubleClick(fLastClickTicks, fLastClickX, fLastClickY, where, now)) {
    // The click is recorded even when it completes a double click, so a quick third click counts
    // as another one. With gDoubleClickResets off, the second click goes on to track as an
    // ordinary drag.
    fLastClickTicks = now;
    fLastClickX = float(where.x);
    fLastClickY = float(where.y);
    if (gDoubleClickResets) {
      HandleDoubleClick();
      return eventNotHandledErr;
    }
  }
  fLastClickTicks = now;
  fLastClickX = float(where.x);
  fLastClickY = float(where.y);
  const UInt32 modifiers = Param<UInt32>(event, kEventParamKeyModifiers, typeUInt32);
  const double pixels = (modifiers & cmdKey) ? kFinePixelsPerRange : kPixelsPerRange;
  if (modifiers & optionKey) {
    fKnob->SetValue(fKnob->QueryDefaultValue(), 1);
    return noErr;
  }
  // The click point and the mouse in global coordinates: only differences count.
  HIRect local{{float(where.x), float(where.y)}, {0, 0}};
  HIViewConvertRect(&local, control, nullptr);
  Rect structure{0, 0, 0, 0};
  GetWindowBounds(GetControlOwner(control), kWindowStructureRgn, &structure);
  const double x0 = structure.left + local.origin.x, y0 = structure.top + local.origin.y;
  auto follow = [&](Point global) {
    // Right and up both increase the position, as global v grows downwards. A move of 60 right and
    // 40 up gives 60 - (-40) = 100 pixels, or 100 / 400 = 0.25 of the range, and 0.05 with the
    // command key. Each update is measured from the position at the press, so rounding does not
    // build up during the drag.
    const double moved = (global.h - x0) - (global.v - y0);
    fKnob->SetControlValue(start + moved / pixels, 1);
  };
  fKnob->SetControlValue(start, 1);
  for (;;) {
    EventRecord e;
    if (WaitNextEvent(mUpMask, &e, 1, nullptr)) {
      follow(e.where);
      break;
    }
    Point mouse;
    GetGlobalMouse(&mouse);
    follow(mouse);
    // Ends the drag when the button is already up but no mouse-up event reached this loop.
    if (!Button()) break;
  }
  return noErr;
}

void KDXParamControlTrackingHandler::HandleDoubleClick() { fKnob->SetValue(fKnob->QueryDefaultValue(), 1); }

OSStatus KDXParamControlTrackingHandler::HandleContextClick(ControlRef, CGContextRef, CGPoint,
                                                            EventHandlerCallRef, EventRef) {
  KDXMenu menu;
  menu.AddItem(1, KDXString("Set Path Calibration"), false);
  menu.SetItemCommand(1, 'MCAL');
  menu.AddItem(2, KDXString("Remove Path Calibration"), false);
  menu.SetItemCommand(2, 'MUCL');
  // At the click, in global coordinates: the mouse of the press being
  // handled (a KDXPoint is horizontal first).
  Point mouse{0, 0};
  GetGlobalMouse(&mouse);
  const KDXPoint at(mouse);
  const KDXMenuChoice choice = menu.Popup(at, 0);
  // The chosen item number sits in the upper 16 bits of the result; with neither item chosen, no
  // command is sent.
  const short item = short(UInt32(choice) >> 16);
  if (item == 1 || item == 2) {
    HICommand command{kHICommandFromMenu, item == 1 ? UInt32('MCAL') : UInt32('MUCL'), {nullptr, 0}};
    ProcessHICommand(&command);
  }
  return noErr;
}

OSStatus KDXParamControlTrackingHandler::HandleScrollWheel(CGPoint, UInt32, UInt16 axis, SInt32 delta,
                                                           EventHandlerCallRef, EventRef event) {
  const bool inverted = Param<Boolean>(event, kEventParamDirectionInverted, typeBoolean, false);
  SInt32 wheelOff = 0;
  QueryPreferenceDefault<SInt32>('scWl', wheelOff, 0, 'ena ');
  // A nonzero preference turns the wheel off here and leaves the event to other handlers.
  if (wheelOff != 0) return eventNotHandledErr;
  double d = delta;
  if (axis == 0) d = -d;  // horizontal
  if (inverted) d = -d;
  // With a step set, one unit of delta moves one step: step 5 and delta 2 add 10. SetValue then
  // clamps the sum.
  const double value = fKnob->fStep != 0 ? fKnob->QueryValue() + fKnob->fStep * d : fKnob->QueryValue() + d / 400;
  fKnob->SetValue(value, 1);
  return noErr;
}

// ---- the knob

void KDXAluminumKnob::InitImages() {
  if (mImagesInited) return;
  // Set before loading, so the load is attempted once per process even if no picture is found.
  mImagesInited = true;
  for (int n = 1; n <= 99; ++n) {
    char name[4];
    std::snprintf(name, sizeof name, "%02d", n);
    CGImageRef image = vxo::carbon::CreateBundleImage(name, "png", "med_knob_line");
    // A gap in the numbering is skipped and later pictures move up, so a frame is an index into
    // mImages, not a file number.
    if (image == nullptr) continue;
    mImages.push_back(image);  // kept to the end of the process
    ++mNumberOfImages;
  }
}

KDXAluminumKnob::KDXAluminumKnob(TWind* window, OSType signature, SInt32 id) : KDXNibControl(window, signature, id) {
  InitImages();
  fShadow = new KDXShadowDrawHandler(this);
  fTracking = new KDXParamControlTrackingHandler(this);
  fControlValue = 0;
  // No real frame is -1, so SetFrame(0) is not mistaken for a repeat and does set the picture.
  fCurrentFrame = -1;
  SetFrame(0);
}

KDXAluminumKnob::~KDXAluminumKnob() {
  // When the control is already gone, both handlers must drop their record of being installed
  // before they are deleted.
  if (fControl != nullptr && !IsValidControlHandle(fControl)) {
    fShadow->ForgetInstallation();
    fTracking->ForgetInstallation();
  }
  delete fTracking;
  delete fShadow;
}

void KDXAluminumKnob::Enable() {
  KDXNibControl::Enable();
  // This flag gates SetControlValue only; SetValue still changes a disabled knob.
  fEnabled = true;
  if (fControl) HIImageViewSetAlpha(fControl, 1.0);
  if (fReadout) fReadout->Enable();
}

void KDXAluminumKnob::Disable() {
  KDXNibControl::Disable();
  fEnabled = false;
  if (fControl) HIImageViewSetAlpha(fControl, 0.5);
  if (fReadout) fReadout->Disable();
}

double KDXAluminumKnob::SetMax(double maximum) {
  const double previous = fMaximum;
  if (maximum == fMaximum) return previous;
  fMaximum = maximum;
  const double value = fValue;
  // With minimum 0, value 80 and a new maximum of 50, fValue becomes -1 and SetValue(80) then
  // clamps to 50. Even a value that stays the same passes the equality test, so position and
  // picture are recomputed for the new range.
  fValue = fMinimum - 1;  // seen to change, so reported
  SetValue(value, 1);
  return previous;
}

double KDXAluminumKnob::SetMin(double minimum) {
  const double previous = fMinimum;
  // Only stores the bound. Set it before SetMax, whose recomputation uses it.
  fMinimum = minimum;
  return previous;
}

double KDXAluminumKnob::SetDefaultValue(double value) {
  const double previous = fDefaultValue;
  fDefaultValue = value;
  return previous;
}

double KDXAluminumKnob::SetValue(double value, int report) {
  const double previous = fValue;
  // An empty or inverted range (a path calibrated below the minimum) holds
  // the minimum.
  const bool empty = !(fMaximum > fMinimum);
  double v = empty ? fMinimum : std::fmax(fMinimum, std::fmin(fMaximum, value));
  if (std::isnan(v)) return previous;
  // Steps count from the minimum and drop the remainder: minimum 2, step 5 and value 13 give 2 + 5
  // * 2 = 12.
  if (fStep != 0 && !empty) v = fMinimum + fStep * std::trunc((v - fMinimum) / fStep);
  if (v == fValue) return previous;
  // Stored before the callback runs, so a callback that sets the same value again returns at the
  // test above instead of recursing.
  fValue = v;
  if (report != 0 && fCallback != nullptr) fCallback(fReference, v);
  if (fReadout != nullptr) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", v);
    fReadout->SetText(text);
  }
  // During SetControlValue the exact position is kept rather than recomputed from the stepped
  // value. With range 0 to 100 and step 25, position 0.3 gives value 25 but stays 0.3, not 0.25.
  if (!fInControlValue) fControlValue = empty ? 0 : (v - fMinimum) / (fMaximum - fMinimum);
  const long count = mNumberOfImages;
  // Truncation reserves the last picture for position 1: with 60 pictures, 0.5 gives 29.5 and so
  // frame 29.
  SetFrame(std::lround(std::trunc(double(count - 1) * fControlValue)));
  return previous;
}

double KDXAluminumKnob::SetControlValue(double position, int report) {
  const double previous = fControlValue;
  if (!fEnabled) return previous;
  position = std::fmax(0.0, std::fmin(1.0, position));
  if (!(fMaximum > fMinimum)) position = 0;  // an empty range has only its minimum
  if (std::isnan(position) || position == fControlValue) return previous;
  fControlValue = position;
  // Must be set only around this call; left on, later direct SetValue calls would no longer move
  // the position.
  fInControlValue = true;
  SetValue(fMinimum + (fMaximum - fMinimum) * position, report);
  fInControlValue = false;
  return previous;
}

void KDXAluminumKnob::SetFrame(long frame) {
  if (mNumberOfImages == 0) return;
  if (frame < 0) frame = 0;
  if (frame > mNumberOfImages - 1) frame = mNumberOfImages - 1;
  if (double(frame) == fCurrentFrame) return;
  fCurrentFrame = double(frame);
  if (fControl) HIImageViewSetImage(fControl, mImages[size_t(frame)]);
}
