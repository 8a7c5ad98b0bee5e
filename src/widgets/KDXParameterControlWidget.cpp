/*
 * Keeps a number and the position of the control that shows it in step. Code sets the number
 * through SetValue and gestures set the position through SetControl; each derives the other side
 * with one of the two mapping methods, then tells the helper, the adapter and the generic helper.
 * The number may live in the client's own variable, and Refresh picks up changes made there. Touch
 * and Release bracket a gesture, with a timeout supplying the Release for the wheel, and
 * RunValueEntry lets the user type a number that goes through SetValue.
 */
#include "widgets/KDXParameterControlWidget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "framework/KDXPreferences.h"
#include "framework/KDXTimeout.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/core/Clock.h"
#include "widgets/KDXPopupEntry.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/SaveGrafPort.h"

namespace {

constexpr UInt32 kCommandModifier = 0x0100;  // cmdKey in a wheel event's modifiers
constexpr long kVerticalWheelAxis = 1;
constexpr double kFineFactor = 0.3;          // Command makes a wheel step fine
constexpr size_t kEntryBufferBytes = 256;    // the entry needs at least 255

// The result is NaN for a NaN x, since both comparisons are then false.
double Clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// Given to the popup entry as its check of the whole text, so nothing typed is refused there;
// RunValueEntry makes a number of it afterwards.
int AcceptEveryString(char*, void*) { return 1; }

}  // namespace

// On entry length is the number of characters the buffer holds besides its terminator, on return
// the number written. Two significant digits are kept: 0.005 reads 5m, 1234 reads 1.2k and 2500000
// reads 2.5M. With a negative length nothing is written and 0 comes back.
void StandardLabeler(void*, double value, char* text, long& length) {
  const double magnitude = std::fabs(value);
  const size_t room = length >= 0 ? size_t(length) + 1 : 0;
  int n;
  // A NaN compares false everywhere; it and the huge values get their own
  // text so that a readout never shows an unset buffer.
  if (std::isnan(value))
    n = std::snprintf(text, room, "---");
  else if (value == 0)
    n = std::snprintf(text, room, "%.2g", value);
  else if (magnitude < 0.01)
    n = std::snprintf(text, room, "%.2gm", value * 1000.0);
  else if (magnitude < 1000.0)
    n = std::snprintf(text, room, "%.2g", value);
  else if (magnitude < 1e6)
    n = std::snprintf(text, room, "%.2gk", value / 1000.0);
  else if (magnitude < 1e9)
    n = std::snprintf(text, room, "%.2gM", value / 1e6);
  else
    n = std::snprintf(text, room, "%.2g", value);
  // snprintf answers the length the full text would have had, or a negative number on failure, so
  // the result is limited to what fitted.
  if (n < 0) n = 0;
  length = room == 0 ? 0 : std::min<long>(n, long(room) - 1);
}

// Without a value pointer the widget keeps the number in itself; with one, that variable must
// outlive the widget. The initial value is stored as given, neither limited nor rounded to the
// quantum. A quantum of 0 means no steps on the linear scale, but the exponential scale divides by
// it and needs another value.
KDXParameterControlWidget::KDXParameterControlWidget(const KDXRect& bounds, const KDXString& name,
                                                     KDXWidgetHost* host, double* value, double minimum,
                                                     double maximum, double controlMinimum, double controlMaximum,
                                                     double initial, double quantum, KDXScaleType scaleType,
                                                     int reversed, void* reference, KDXValueChangeHelper callback)
    : KDXWidget(bounds, name, host),
      fValue(value != nullptr ? value : &fInternalValue),
      fControlMin(controlMinimum),
      fControlMax(controlMaximum),
      fMin(minimum),
      fMax(maximum),
      // The first click is never the second of a double click.
      fLastClickTime(TickCount() - 0x80000000u),
      fQuantum(quantum),
      fReference(reference),
      fScaleType(scaleType),
      fScaleFactor(1.0 / quantum),
      fHelper(callback),
      fReversed(reversed) {
  *fValue = initial;
  fControlParameter = InvertValueToControlParameter(initial);
  // The callback runs during construction, so whatever the reference leads to must be ready before
  // the widget is made.
  if (fHelper != nullptr) fHelper(fReference, *fValue);
}

KDXParameterControlWidget::~KDXParameterControlWidget() {
  delete fTouchTimeout;  // an open wheel gesture ends without a release
  delete fAdapter;
}

// ---- the mappings

double KDXParameterControlWidget::ConvertControlParameterToValue(double position) const {
  // The control limits must differ, or this divides by zero. Positions outside them count as the
  // nearer end.
  const double t = Clamp((position - fControlMin) / (fControlMax - fControlMin), 0.0, 1.0);
  const double span = fMax - fMin, k = fScaleFactor, q = fQuantum;
  switch (fScaleType) {
    case kKDXLinearScale: {
      // Rounds down to a whole quantum above the minimum: for 0 to 10 in steps of 0.5, t = 0.37
      // gives 3.7, then 7 steps, then 3.5.
      double d = span * t;
      if (q != 0) d = std::trunc(d / q) * q;
      return fMin + d;
    }
    case kKDXExponentialScale:
      // The quanta widen as the control moves away from one end. For 0 to 99 with quantum and
      // factor 1, t = 0.5 gives 100^0.5 - 1 = 9, so the value is 9; reversed, the same 9 is taken
      // off the maximum and gives 90.
      if (fReversed) return fMax - q * std::trunc((std::pow(1 + span * k, 1 - t) - 1) / k / q);
      return fMin + q * std::trunc((std::pow(1 + span * k, t) - 1) / k / q);
    default:
      return t;
  }
}

// Undoes the mapping above without rounding, so a value between two quanta gets a position between
// theirs. On the exponential scale of 0 to 99 with factor 1, the value 9 gives log 10 / log 100 =
// 0.5. The minimum and maximum must differ.
double KDXParameterControlWidget::InvertValueToControlParameter(double value) const {
  const double span = fMax - fMin, k = fScaleFactor;
  double u = (value - fMin) / span;
  switch (fScaleType) {
    case kKDXLinearScale:
      break;
    case kKDXExponentialScale:
      if (fReversed)
        u = 1 - std::log10(1 + (fMax - value) * k) / std::log10(1 + span * k);
      else
        u = std::log10(1 + (value - fMin) * k) / std::log10(1 + span * k);
      break;
    default:
      return Clamp(u, fControlMin, fControlMax);
  }
  return Clamp(fControlMin + u * (fControlMax - fControlMin), fControlMin, fControlMax);
}

// ---- value and position

double KDXParameterControlWidget::SetValue(double value, int notify) {
  // Answers the old value, also when nothing changes. For 0 to 10 in steps of 0.5, 12 becomes 10
  // and 3.7 becomes 3.5; if that is the value already held, there is neither a callback nor a
  // redraw.
  const double previous = *fValue;
  value = Clamp(value, fMin, fMax);
  if (fScaleType == kKDXLinearScale && fQuantum != 0)
    value = fMin + std::trunc((value - fMin) / fQuantum) * fQuantum;
  if (value == *fValue) return previous;
  *fValue = value;
  if (notify) {
    if (fAdapter != nullptr) fAdapter->HandleValueChange(value);
    if (fHelper != nullptr) fHelper(fReference, value);
    if (fGenericParameterHelper != nullptr) fGenericParameterHelper(fGenericParameterData, value);
  }
  // The position follows only after the callbacks, so one that reads it during the call still
  // finds the old position.
  fControlParameter = InvertValueToControlParameter(value);
  RefreshDisplay();
  return previous;
}

// Notifies even when the value stays the same, unlike SetValue, and leaves drawing to its callers.
// With convert set, the position is moved back to that of the rounded value: 0.37 becomes 3.5 and
// then 0.35 on a 0 to 10 scale in steps of 0.5. Without it the value is only announced.
void KDXParameterControlWidget::DoControlParameter(double position, int convert) {
  fControlParameter = position;
  if (convert) {
    *fValue = ConvertControlParameterToValue(position);
    fControlParameter = InvertValueToControlParameter(*fValue);
  }
  const double value = *fValue;
  if (fHelper != nullptr) fHelper(fReference, value);
  if (fAdapter != nullptr) fAdapter->HandleValueChange(value);
  if (fGenericParameterHelper != nullptr) fGenericParameterHelper(fGenericParameterData, value);
}

void KDXParameterControlWidget::SetControl(double position) {
  DoControlParameter(Clamp(position, fControlMin, fControlMax), 1);
  Draw();
  FlushParent();
}

// Moves the ghost mark alone: the value stays, no callback runs and the position is not limited to
// the control's range.
void KDXParameterControlWidget::SetGhostControl(double position) {
  fGhostControlParameter = position;
  Draw();
  FlushParent();
}

// Changing a limit neither limits the value again nor moves the position or redraws; a Refresh
// afterwards brings the position into line. SetScaleFactor does recompute the position, but does
// not draw either.
double KDXParameterControlWidget::SetMax(double maximum) {
  const double previous = fMax;
  fMax = maximum;
  return previous;
}

double KDXParameterControlWidget::SetMin(double minimum) {
  const double previous = fMin;
  fMin = minimum;
  return previous;
}

double KDXParameterControlWidget::SetScaleFactor(double factor) {
  const double previous = fScaleFactor;
  fScaleFactor = factor;
  fControlParameter = InvertValueToControlParameter(*fValue);
  return previous;
}

// The class name is needed: a plain Refresh() would reach this class's own, which returns without
// drawing when position and value agree, as they do after SetValue.
void KDXParameterControlWidget::RefreshDisplay() { KDXWidget::Refresh(); }

void KDXParameterControlWidget::Refresh() {
  // Compares by way of the position, since the client may have written to its variable directly.
  // On a difference the position is recomputed and the listeners are told, while the value itself
  // stays as the client left it.
  if (ConvertControlParameterToValue(fControlParameter) == *fValue) return;
  fControlParameter = InvertValueToControlParameter(*fValue);
  DoControlParameter(fControlParameter, 0);
  Draw();
  FlushParent();
}

int KDXParameterControlWidget::SetEnable(int enabled) {
  const int previous = fEnabled;
  if (enabled != fEnabled) {
    fEnabled = enabled;
    RefreshDisplay();
  }
  return previous;
}

// The widget holds a single value, so the parameter number is ignored.
void KDXParameterControlWidget::SetGenericParameterValue(long, double value, int notify) { SetValue(value, notify); }

void KDXParameterControlWidget::UpdateGraphicFromParameter(double value) {
  // While the control is held, a value from outside is dropped, not kept for later, so that it
  // does not pull the control away from the user.
  if (fTouchCount == 0) SetValue(value, 1);
}

// ---- gestures

void KDXParameterControlWidget::Touch() {
  // Closes a wheel gesture still waiting for its timeout, so that each Touch of the adapter gets
  // its own Release.
  if (fTouchTimeout != nullptr) Release();
  KDXWidget::Touch();
  if (fAdapter != nullptr) fAdapter->Touch();
}

void KDXParameterControlWidget::Release() {
  KDXWidget::Release();
  if (fAdapter != nullptr) fAdapter->Release();
  // This may be the timeout's own firing: it touches nothing of itself
  // after calling us, and the run loop keeps its timer alive meanwhile.
  delete fTouchTimeout;
  // Null marks that no wheel gesture is open; the next wheel step then begins a new one.
  fTouchTimeout = nullptr;
}

bool KDXParameterControlWidget::HitTestWheel(const KDXPoint& where, long modifiers, long axis, long delta,
                                             bool inverted) {
  SInt32 wheelOff = 0;
  QueryPreferenceDefault<SInt32>('scWl', wheelOff, 0, 'ena ');
  if (wheelOff != 0) return false;
  if (inverted) delta = -delta;
  if (!WouldHit(where)) return false;
  if (fTouchTimeout == nullptr) {
    // Touch has to come before the timeout exists: it releases the gesture whenever it finds one.
    // Later steps only prime the timeout again, so a whole scroll counts as one touch.
    Touch();
    fTouchTimeout = new KDXTouchTimeout(this);
  }
  fTouchTimeout->Prime();  // the gesture ends 0.25 s after its last step
  // A delta of 3 moves the position by 3 wheel steps on the vertical axis, by 0.9 with Command
  // held, and by -3 on the other axis. SetControl limits the result.
  const double s = axis == kVerticalWheelAxis ? 1.0 : -1.0;
  const double f = (UInt32(modifiers) & kCommandModifier) != 0 ? kFineFactor : 1.0;
  SetControl(fControlParameter + s * f * double(delta) * fWheelStep);
  return true;
}

// ---- the value entry

void KDXParameterControlWidget::FormatValue(char* text, long& length) const {
  if (fLabeler != nullptr) {
    fLabeler(fLabelerReference, *fValue, text, length);
    return;
  }
  const int n = std::snprintf(text, size_t(length) + 1, "%.2g", *fValue);
  length = n < 0 ? 0 : std::min<long>(n, length);
}

bool KDXParameterControlWidget::IsDoubleClick(const KDXPoint& where, UInt32 now) const {
  // The unsigned difference stays right when the tick count wraps: 5 after 0xFFFFFFFB is 10 ticks.
  // This only tests; recording the click is up to the caller.
  return now - fLastClickTime < GetDblTime() && std::abs(where.h - fLastClickPoint.h) <= 4 &&
         std::abs(where.v - fLastClickPoint.v) <= 4;
}

void KDXParameterControlWidget::RunValueEntry(const KDXRect& readout, int (*keyFilter)(unsigned char, void*)) {
  char text[kEntryBufferBytes];
  long length = long(sizeof text) - 1;
  text[0] = '\0';
  FormatValue(text, length);
  // A labeler set by the client may report any length, so it is limited before it is used as an
  // index.
  text[std::clamp<long>(length, 0, long(sizeof text) - 1)] = '\0';

  double value;
  bool didTab, clickedOut;
  Point click{0, 0};
  {
    GrafPtr port = nullptr;
    GetPort(&port);
    SaveGrafPort saved(port);
    WindowRef windowRef = port != nullptr ? GetWindowFromPort(port) : nullptr;
    TWind* window = windowRef != nullptr ? gWindowServer.FindWindowFromWindowRef(windowRef) : nullptr;
    KDXPopupEntry* entry = new KDXPopupEntry(readout, text, keyFilter, AcceptEveryString, this, window, sizeof text);
    // The entry edits text in place and is finished when its constructor returns. Without a
    // converter, text that holds no number reads as 0, which SetValue then limits: in a range of
    // 20 to 200 it becomes 20.
    value = fTextValueConverter != nullptr ? fTextValueConverter(fReference, text) : std::atof(text);
    didTab = entry->QueryDidTab();
    clickedOut = entry->QueryClickOut(click);
    delete entry;
  }
  GlobalToLocal(&click);

  SetValue(value, 1);
  // SetValue does not draw when the value is unchanged, yet the entry has covered the readout, so
  // it is drawn here in any case.
  Draw();
  FlushParent();
  if (fOwner == nullptr) return;
  fOwner->BoundedFlush(KDXRect(readout.top - 4, readout.left - 4, readout.right + 4, readout.bottom + 4));
  // A click out that ended the entry reaches its window as usual.
  (void)clickedOut;
  // Comes last because it may open the next widget's entry; this one is deleted and its place
  // redrawn by then.
  if (didTab) fOwner->TabPopupableControl(fWidgetNumber, true);
}

// ---- setters

KDXLabeler KDXParameterControlWidget::SetLabelHelper(KDXLabeler helper) {
  // This setter and those down to SetLabelerReference answer the previous setting, so a caller can
  // put it back. None of them redraws.
  return std::exchange(fLabelHelper, helper);
}
void* KDXParameterControlWidget::SetLabelReference(void* reference) { return std::exchange(fLabelReference, reference); }
int KDXParameterControlWidget::SetDoDrawCalibration(int on) { return std::exchange(fDrawCalibration, on); }
double KDXParameterControlWidget::SetCalibrationFiducial(double f) { return std::exchange(fCalibrationFiducial, f); }
double KDXParameterControlWidget::SetCalibrationStep(double s) { return std::exchange(fCalibrationStep, s); }
double KDXParameterControlWidget::SetCalibrationScaler(double s) { return std::exchange(fCalibrationScaler, s); }
double KDXParameterControlWidget::SetNumberOfTicksPerStep(double t) { return std::exchange(fTicksPerStep, t); }
int KDXParameterControlWidget::SetDoShowValue(int on) { return std::exchange(fShowValue, on); }
KDXTextValueConverter KDXParameterControlWidget::SetTextValueConverter(KDXTextValueConverter c) {
  return std::exchange(fTextValueConverter, c);
}
// The new helper is not called at once, as the constructor's is; it first hears of the next
// change.
KDXValueChangeHelper KDXParameterControlWidget::SetHelper(KDXValueChangeHelper h) { return std::exchange(fHelper, h); }
void* KDXParameterControlWidget::SetReference(void* r) { return std::exchange(fReference, r); }
KDXLabeler KDXParameterControlWidget::SetLabeler(KDXLabeler l) { return std::exchange(fLabeler, l); }
void* KDXParameterControlWidget::SetLabelerReference(void* r) { return std::exchange(fLabelerReference, r); }

void KDXParameterControlWidget::SetFiducial(double value, const KDXString& label) {
  fFiducialValue = value;
  fFiducialLabel = label;
  fHasFiducial = 1;
}

void KDXParameterControlWidget::SetAdapter(KDXParameterControlWidgetAdapter* adapter) {
  // The widget owns its adapter. Setting the same one again must return here, or the object about
  // to be kept would be deleted; null removes the adapter.
  if (adapter == fAdapter) return;
  delete fAdapter;
  fAdapter = adapter;
}
