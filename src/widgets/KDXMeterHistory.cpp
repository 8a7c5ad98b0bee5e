/*
 * Records one meter's peak in dB over time and draws it as a scrolling filled curve. Idle stamps
 * the time, drops old entries from the head of a linked list, appends a new one at the tail and
 * asks for a redraw. Draw turns each entry's age into x and its level, through RowOfLevel, into y,
 * measuring age from the last Idle and not from the moment of drawing. Values from the host arrive
 * in SetGenericParameterValue; menu choices pass from HitTest to HandleItem, which changes the
 * same fields and reports them back.
 */
#include "widgets/KDXMeterHistory.h"

#include <cmath>
#include <new>

#include "framework/KDXMenu.h"
#include "hosting/VXOPlugIn.h"
#include "platform/carbon/CGContext.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/QDPorts.h"
#include "platform/cf/CFString.h"
#include "platform/core/Clock.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"
#include "widgets/KDXWidgetHost.h"

namespace {

// Entries are kept this much longer than the span, so the band reaches
// the left edge while the oldest one scrolls out.
constexpr double kAgeMargin = 0.1;
// Items 1 to 5 are the ranges, so a range index is also its item number.
constexpr short kIncludeGainItem = 7, kSaveSettingsItem = 9;
constexpr char kCheckMark = 0x12;

}  // namespace

KDXMeterHistory::KDXMeterHistory(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, double span)
    : KDXWidget(bounds, label, host), fSpan(span) {
  fPopup = new (std::nothrow) KDXTransparentPopupMenuWidget(bounds, KDXString("Popup"), host,
                                                            CFSTR("TransientControlMenu"), CFSTR("MeterHistory"));
}

KDXMeterHistory::~KDXMeterHistory() {
  for (Entry* e = fHead; e != nullptr;) {
    Entry* next = e->next;
    delete e;
    e = next;
  }
  fHead = fTail = nullptr;
  // The popup joined the host as it was made, and the host may have let
  // it go already (hosts remove their widgets in any order): only one it
  // still holds is touched.
  bool held = false;
  // Only pointer values are compared, so a popup already deleted by the host is never
  // dereferenced.
  for (long i = 0; fOwner != nullptr && fPopup != nullptr && i < fOwner->QueryNumberOfWidgets(); ++i)
    held = held || fOwner->GetNthWidget(i) == fPopup;
  // Held by a live host, the popup goes through the host; held by one being destroyed, or with no
  // host at all, it is deleted directly. If a host exists but no longer lists it, it is left
  // alone.
  if (held && !fOwner->fBeingDestroyed)
    fOwner->RemoveWidget(fPopup);  // deletes it
  else if (held || fOwner == nullptr)
    delete fPopup;
}

void KDXMeterHistory::SetSaveSettingsCallback(SaveSettingsCallback callback, void* reference) {
  fSettingsCallback = callback;
  fSettingsReference = reference;
}

void KDXMeterHistory::SetGenericParameterHelper(KDXGenericParameterHelper helper, void* data) {
  KDXWidget::SetGenericParameterHelper(helper, data);
  fParameterData[0] = data;
}

void KDXMeterHistory::SetNthGenericParameterData(long n, void* data) {
  if (n >= 0 && n < 4) fParameterData[n] = data;
}

void KDXMeterHistory::SetGenericParameterValue(long n, double value, int) {
  switch (n) {
    case 0: fGain = value; break;
    case 1: fBypassed = value != 0; break;
    case 2:
      // Limited before the cast, because converting a double outside the integer's range is
      // undefined. 2.9 becomes 2; infinities and not-a-number become 0, which leaves the scaler as
      // it was.
      fRangeIndex = std::isfinite(value) ? SInt32(std::fmax(std::fmin(value, 2147483647.0), -2147483648.0)) : 0;
      UpdateRangeScaler();
      break;
    case 3: fIncludeGain = value != 0; break;
    default: break;
  }
}

void KDXMeterHistory::SetNthGenericMeter(long, VXOMeterData* meter) { fMeter = meter; }

void KDXMeterHistory::UpdateRangeScaler() {
  static const double kRanges[5] = {3, 6, 12, 24, 36};
  // Index 4 gives 1/24, so a level of 24 dB reaches the edge; the field initialisers hold this
  // same pair.
  if (fRangeIndex >= 1 && fRangeIndex <= 5) fRangeScaler = 1.0 / kRanges[fRangeIndex - 1];
}

long KDXMeterHistory::QueryEntryCount() const {
  long n = 0;
  for (const Entry* e = fHead; e != nullptr; e = e->next) ++n;
  return n;
}

void KDXMeterHistory::Idle() {
  fNow = CFAbsoluteTimeGetCurrent();
  if (fMeter == nullptr) return;
  // The list is oldest first, so the scan stops at the first entry young enough. With a span of 5
  // s an entry goes once it is older than 5.1 s.
  while (fHead != nullptr && fHead->time < fNow - fSpan - kAgeMargin) {
    Entry* old = fHead;
    fHead = old->next;
    delete old;
  }
  // Without this the tail would still point at a deleted entry and the append below would write
  // into it.
  if (fHead == nullptr) fTail = nullptr;
  const double g = fIncludeGain && !fBypassed ? fGain : 1.0;
  // A peak of 1 at gain 1 is 0 dB, the centre line, and 0.5 is about -6 dB. A peak of 0 gives
  // minus infinity, which RowOfLevel puts at the bottom.
  auto* e = new (std::nothrow) Entry{nullptr, fNow, 20 * std::log10(fMeter->peak * g)};
  if (e == nullptr) return;
  if (fTail != nullptr)
    fTail->next = e;
  else
    fHead = e;
  fTail = e;
  Refresh();
}

SInt32 KDXMeterHistory::RowOfLevel(double level) const {
  const SInt32 t = fBounds.top, b = fBounds.bottom;
  const SInt32 y0 = t + (b - t) / 2;
  // Negative because rows grow downwards. With a height of 100 and the 24 dB range this is about
  // -2.08 pixels per dB, so -12 dB lies 25 rows below the centre.
  const double perDB = -((b - t) / 2) * fRangeScaler;
  // Clamped before it becomes a pixel; a level that is not a number
  // (a meter of 0 times an infinite gain) lies at the bottom.
  const double y = y0 + level * perDB;
  // Tested before the clamp, since fmax and fmin ignore a not-a-number argument and would return
  // the top edge.
  if (std::isnan(y)) return b;
  return SInt32(std::fmin(std::fmax(y, double(t)), double(b)));
}

void KDXMeterHistory::Draw() {
  if (!fVisible || !fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen() || fHead == nullptr) return;
  FocusParent();
  NeutralizeBackground(fBounds);
  const SInt32 t = fBounds.top, l = fBounds.left, r = fBounds.right, b = fBounds.bottom;
  const SInt32 w = r - l - 1;
  // Pixels per second: 200 pixels over 5 s make 40, so an entry 2 s old lies at r - 81.
  const double perSecond = fSpan > 0 ? w / fSpan : 0;
  const SInt32 y0 = t + (b - t) / 2;
  RGBColor shadow;
  fOwner->QueryShadowColor(shadow);
  RGBForeColor(&shadow);
  MoveTo(SInt16(l), SInt16(y0));
  LineTo(SInt16(r - 1), SInt16(y0));

  GrafPtr port = nullptr;
  GetPort(&port);
  CGContextRef c = nullptr;
  if (QDBeginCGContext(port, &c) == noErr) {
    Rect pr;
    GetPortBounds(port, &pr);
    // Port coordinates, y downwards.
    CGContextTranslateCTM(c, -pr.left, pr.bottom);
    // Together with the translation, port row y lands at pr.bottom - y: with a bottom of 300, row
    // 20 goes to 280.
    CGContextScaleCTM(c, 1, -1);
    CGContextSetLineWidth(c, 3.0);
    CGContextSetRGBStrokeColor(c, 0, 1, 0, 0.9);
    CGContextSetRGBFillColor(c, 0, 1, 0, 0.3);
    CGContextClipToRect(c, CGRectMake(l, t + 1, w, b - t - 2));
    // Every entry: a long span at a fast idle rate only makes the path longer.
    CGContextBeginPath(c);
    // The path begins and ends on the centre line outside the clip, so the fill lies between the
    // curve and 0 dB.
    CGContextMoveToPoint(c, l - 1, y0);
    for (const Entry* e = fHead; e != nullptr; e = e->next)
      CGContextAddLineToPoint(c, r + (e->time - fNow) * perSecond - 1, RowOfLevel(e->level));
    CGContextAddLineToPoint(c, r + 11, y0);
    CGContextClosePath(c);
    CGContextDrawPath(c, kCGPathFillStroke);
    QDEndCGContext(port, &c);
  }
  UnfocusParent();
}

bool KDXMeterHistory::HitTest(TWind* window, const KDXPoint& p) {
  if (!fEnabled || !KDXWidget::HitTest(window, p)) return false;
  Touch();
  if (fPopup != nullptr && fPopup->QueryMenu() != nullptr) {
    KDXMenu* menu = fPopup->QueryMenu();
    // The popup was given its bounds at construction and has to follow the widget if that has
    // moved since.
    fPopup->SetWidgetBounds(fBounds);
    // A stored range outside the menu's marks none.
    const short range = fRangeIndex >= 1 && fRangeIndex <= 5 ? short(fRangeIndex) : 0;
    fPopup->SelectNthItem(range);
    if (range != 0) menu->SetItemMark(range, kCheckMark);
    menu->SetItemMark(kIncludeGainItem, fIncludeGain ? kCheckMark : 0);
    menu->SetItemEnable(kSaveSettingsItem, fSettingsCallback != nullptr);
    fPopup->DelegatedHitTest(window, KDXPoint(fBounds.left + 1, fBounds.top + 1));
    // The mark is taken off before HandleItem can change the range, so it is the one set above
    // that goes.
    if (range != 0) menu->SetItemMark(range, 0);
    if (fPopup->QueryWasLastHitValid()) HandleItem(short(fPopup->QueryLastChoice() >> 16));
  }
  Release();
  return true;
}

void KDXMeterHistory::Report(long n, double value) {
  // The helper is not told n; the data pointer is all that identifies the parameter.
  if (fGenericParameterHelper != nullptr) fGenericParameterHelper(fParameterData[n], value);
}

void KDXMeterHistory::HandleItem(short item) {
  // Item 2, for example, sets a scaler of 1/6 and reports the value 2. The band takes the new
  // scale at its next drawing.
  if (item >= 1 && item <= 5) {
    fRangeIndex = item;
    UpdateRangeScaler();
    Report(2, item);
  } else if (item == kIncludeGainItem) {
    fIncludeGain = !fIncludeGain;
    Report(3, fIncludeGain ? 1.0 : 0.0);
  } else if (item == kSaveSettingsItem) {
    if (fSettingsCallback != nullptr) fSettingsCallback(this, fSettingsReference);
  }
}
