/*
 * Places, feeds and draws a row of level meters to the right of a slider's track. Each meter is a
 * pair: a QVMeter that draws and a record that holds its levels. On the idle path HasIdleWork
 * copies the bound sources into the records and compares, then Idle draws and flushes. Meters
 * above the shown count stay allocated and keep receiving options. Meter rects are worked out from
 * fTrack and fBounds on each request, so LayoutMeters has to run after a change of bounds or
 * count.
 */
#include "widgets/KDXMeteredFaderWidget.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "hosting/VXOPlugIn.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/QVMeter.h"
#include "widgets/QVMeteringData.h"

namespace {

constexpr SInt32 kMeterGap = 10;  // from the track's right edge to the first meter
// Eight meters at the minimum width need 8 * (3 + 2) = 40 pixels beyond the gap.
constexpr SInt32 kMinMeterWidth = 3, kMaxMeterWidth = 12;

// More than eight meters would run past the arrays.
long LimitedCount(long count) { return std::clamp<long>(count, 0, KDXMeteredFaderWidget::kMaxMeters); }

// The meters are scaled with the cap's curvature; a fader without one (a
// zero quantum gives 1 / 0) leaves them their own range.
bool UsableRange(double factor) { return std::isfinite(factor) && factor > 0; }

bool StrictlyInside(const KDXRect& r, const KDXPoint& p) {
  return r.left < p.h && p.h < r.right && r.top < p.v && p.v < r.bottom;
}

}  // namespace

KDXMeteredFaderWidget::KDXMeteredFaderWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                             long meterCount, double* value, double minimum, double maximum,
                                             double initial, double quantum, KDXScaleType scaleType, int reversed,
                                             void* reference, KDXValueChangeHelper callback, long indicatorId)
    : KDXVSliderWidget(bounds, name, host, value, minimum, maximum, initial, quantum, scaleType, reversed, reference,
                       callback, indicatorId) {
  // Both counts are set before the first build, because BuildNthMeter takes its rect from
  // fMetersShown; at 0 each meter would be laid out as if it stood alone.
  fMetersShown = fMetersBuilt = SInt32(LimitedCount(meterCount));
  for (long n = 0; n < fMetersBuilt; ++n) BuildNthMeter(n);
}

KDXMeteredFaderWidget::~KDXMeteredFaderWidget() {
  // Runs to the built count, since hidden meters are allocated too. A caller's record is left to
  // the caller.
  for (long n = 0; n < fMetersBuilt; ++n) {
    delete fPrivate[n];
    if (fOwnsData[n]) delete fMeterData[n];
  }
}

// ---- layout

void KDXMeteredFaderWidget::ComputeNthMeterRect(long n, KDXRect& r) const {
  const SInt32 count = std::max<SInt32>(fMetersShown, 1);
  SInt32 x0 = fTrack.right + kMeterGap;
  const SInt32 room = fBounds.right - x0;
  // An equal share less a 2-pixel gap. With 60 pixels of room and 4 meters, 60 / 4 - 2 = 13 is cut
  // to 12 and the pitch is 14; the row takes 56, so it moves right by (60 - 56 + 1) / 2 = 2.
  const SInt32 w = std::clamp<SInt32>(room / count - 2, kMinMeterWidth, kMaxMeterWidth);
  const SInt32 pitch = w + 2;
  if (room > count * pitch) x0 += (room - count * pitch + 1) / 2;  // the group centred
  r.left = x0 + SInt32(n) * pitch;
  r.right = r.left + w;
  r.top = fTrack.top + fCapThird - 2;
  r.bottom = fTrack.bottom - fCapThird - 1;
}

void KDXMeteredFaderWidget::ComputeMetersBoundsRect(KDXRect& r) {
  if (fMetersShown <= 0) {
    r = KDXRect();
    return;
  }
  KDXRect first, last;
  ComputeNthMeterRect(0, first);
  ComputeNthMeterRect(fMetersShown - 1, last);
  // The arguments run top, left, right, bottom, unlike the field order of Carbon's Rect.
  r = KDXRect(first.top, first.left, last.right, first.bottom);
}

void KDXMeteredFaderWidget::ApplyOptions(QVMeter* m) const {
  m->fAutoReset = fAutoReset != 0;
  m->fShowVU = fShowVU != 0;
  m->fShowRMSHold = fShowRMSHold != 0;
  m->fShowPeakHold = fShowPeakHold != 0;
  m->fPeakOnly = fPeakOnly != 0;
}

// The index must not be built yet: a second build would lose the earlier meter and its record.
void KDXMeteredFaderWidget::BuildNthMeter(long n) {
  KDXRect r;
  ComputeNthMeterRect(n, r);
  Rect q = r;
  KDXFastOffscreen* backing = fOwner != nullptr ? fOwner->QueryBacking() : nullptr;
  fPrivate[n] = new (std::nothrow) QVMeter(&q, backing != nullptr ? backing->GetTheGWorld() : nullptr, 0, backing);
  KDXAssertText(fPrivate[n] != nullptr, "fPrivate[n] != NULL", "Allocating a fader meter");
  fMeterData[n] = new (std::nothrow) QVMeteringData;
  KDXAssertText(fMeterData[n] != nullptr, "fMeterData[n] != NULL", "Allocating a fader meter's record");
  fOwnsData[n] = 1;
  QVMeter* m = fPrivate[n];
  m->fScale = &faderFive_dB_PPM_Meter;
  m->fTopLevel = float(fMax);
  if (UsableRange(fScaleFactor)) m->fRangeFactor = fScaleFactor;
  m->fAmplitudeMode = true;
  ApplyOptions(m);
  // The zones follow the top level, range and amplitude mode just set.
  m->ComputeColorBar();
}

void KDXMeteredFaderWidget::ResizeNthMeter(long n) {
  if (n < 0 || n >= fMetersBuilt) return;
  KDXRect r;
  ComputeNthMeterRect(n, r);
  Rect q = r;
  fPrivate[n]->SetBounds(&q);
}

void KDXMeteredFaderWidget::LayoutMeters() {
  for (long n = 0; n < fMetersShown; ++n) ResizeNthMeter(n);
  if (fTitleHeight != -1) {
    // The face anew over the background that was behind the widget.
    fBacking->Focus();
    fHiddenBacking->Target(fBacking);
    // Puts the saved background back over the whole widget; without it the frames of the former
    // layout would remain beside the new ones.
    fHiddenBacking->FlushAt(fBounds, fBounds);
    DrawFace();
    fBacking->Unfocus();
    fFaceValid = 1;
  }
  Draw();
  FlushParent();
}

void KDXMeteredFaderWidget::SetNumberOfMeters(long count) {
  count = LimitedCount(count);
  if (count == fMetersShown) return;
  fMetersShown = SInt32(count);
  // Going from 2 to 5 builds meters 2, 3 and 4. Going back to 1 deletes nothing, so a later 5 only
  // lays them out again. fMetersShown is already the new count here, as the rects depend on it.
  for (long n = fMetersBuilt; n < count; ++n) BuildNthMeter(n);
  fMetersBuilt = std::max(fMetersBuilt, fMetersShown);
  LayoutMeters();
}

KDXRect KDXMeteredFaderWidget::SetWidgetBounds(const KDXRect& bounds) {
  const KDXRect old = KDXVSliderWidget::SetWidgetBounds(bounds);
  // Laid out again for the new bounds even though the count stays.
  LayoutMeters();
  return old;
}

// ---- records and sources

void KDXMeteredFaderWidget::SetNthMeteringDataPtr(long n, QVMeteringData* record) {
  if (n < 0 || n >= fMetersBuilt) return;
  // Without this test, passing the fader's own record back would delete it and then keep the
  // dangling pointer.
  if (record == fMeterData[n]) return;
  if (fOwnsData[n]) delete fMeterData[n];
  fOwnsData[n] = 0;
  if (record == nullptr) {
    // A meter always draws from a record: without the caller's, its own.
    record = new (std::nothrow) QVMeteringData;
    KDXAssertText(record != nullptr, "fMeterData[n] != NULL", "Allocating a fader meter's record");
    fOwnsData[n] = 1;
  }
  fMeterData[n] = record;
}

void KDXMeteredFaderWidget::SetNthGenericMeter(long n, VXOMeterData* source) {
  if (n < 0 || n >= fMetersShown) return;
  fGenericMeters[n] = source;
  if (source != nullptr) return;
  // Clears the same six fields that UpdateMeterFromGenericMeter writes, so the meter does not
  // stand at the last reading of a source that is gone.
  QVMeteringData* d = fMeterData[n];
  d->fPeakHold = d->fRMSHold = d->fPeak = d->fRMS = d->fVU = d->fVUWeighting = 0;
}

void KDXMeteredFaderWidget::UpdateMeterFromGenericMeter() {
  for (long n = 0; n < fMetersShown; ++n) {
    const VXOMeterData* s = fGenericMeters[n];
    // A meter without a source keeps what its owner wrote into the record.
    if (s == nullptr) continue;
    QVMeteringData* d = fMeterData[n];
    d->fPeakHold = float(s->peakHold);
    d->fPeak = float(s->peak);
    d->fRMSHold = float(s->rmsHold);
    d->fRMS = float(s->rms);
    d->fVU = float(s->vu);
    d->fVUWeighting = 0;
  }
}

// ---- options

void KDXMeteredFaderWidget::SetPeakOnlyMeter(int on) {
  // Kept in the fader for meters built later, and passed to the hidden ones as well so that the
  // row agrees when they are shown again. The option setters below work the same way.
  fPeakOnly = UInt8(on != 0);
  for (long n = 0; n < fMetersBuilt; ++n) fPrivate[n]->fPeakOnly = on != 0;
}

void KDXMeteredFaderWidget::SetNoPeakHold(int off) {
  fShowPeakHold = UInt8(off == 0);
  for (long n = 0; n < fMetersBuilt; ++n) fPrivate[n]->fShowPeakHold = off == 0;
}

void KDXMeteredFaderWidget::SetNoRMSHold(int off) {
  fShowRMSHold = UInt8(off == 0);
  for (long n = 0; n < fMetersBuilt; ++n) fPrivate[n]->fShowRMSHold = off == 0;
}

void KDXMeteredFaderWidget::SetNoVU(int off) {
  fShowVU = UInt8(off == 0);
  for (long n = 0; n < fMetersBuilt; ++n) fPrivate[n]->fShowVU = off == 0;
}

void KDXMeteredFaderWidget::SetDoAutoReset(int on) {
  fAutoReset = UInt8(on != 0);
  for (long n = 0; n < fMetersBuilt; ++n) fPrivate[n]->fAutoReset = on != 0;
}

void KDXMeteredFaderWidget::SetResetAllCallback(void (*callback)(void*), void* reference) {
  fResetAllCallback = callback;
  fResetAllReference = reference;
}

double KDXMeteredFaderWidget::SetMax(double maximum) {
  const double previous = KDXParameterControlWidget::SetMax(maximum);
  for (long n = 0; n < fMetersBuilt; ++n) {
    fPrivate[n]->fTopLevel = float(maximum);
    fPrivate[n]->ComputeColorBar();  // the zones move with the top level
  }
  return previous;
}

double KDXMeteredFaderWidget::SetMin(double minimum) { return KDXParameterControlWidget::SetMin(minimum); }

double KDXMeteredFaderWidget::SetScaleFactor(double factor) {
  const double previous = KDXParameterControlWidget::SetScaleFactor(factor);
  // The base class gets the factor as it is; for the meters a zero, negative, infinite or NaN
  // factor leaves the former range in place.
  if (!UsableRange(factor)) return previous;
  for (long n = 0; n < fMetersBuilt; ++n) {
    fPrivate[n]->fRangeFactor = factor;
    fPrivate[n]->ComputeColorBar();
  }
  return previous;
}

// ---- clicks

bool KDXMeteredFaderWidget::IsMeterHit(const KDXPoint& p) {
  if (fMetersShown <= 0) return false;
  KDXRect r;
  ComputeMetersBoundsRect(r);
  // Tests the rect around the whole row, so a click in the gap between two meters counts as a hit.
  return StrictlyInside(r, p);
}

void KDXMeteredFaderWidget::ResetMeter() {
  ResetHolds();
  if (KDXIsOptionKeyDown() && fResetAllCallback != nullptr) fResetAllCallback(fResetAllReference);
}

void KDXMeteredFaderWidget::ResetHolds() {
  for (long n = 0; n < fMetersShown; ++n) fPrivate[n]->ResetHolds();
}

// ---- drawing

void KDXMeteredFaderWidget::RefreshDisplay() { fNeedsRefresh = 1; }

bool KDXMeteredFaderWidget::HasIdleWork() {
  if (fMetersShown <= 0 || !fVisible) return false;
  // Nothing is drawn before the host has drawn the widget, nor while it is frozen.
  if (!fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen()) return false;
  // Comes before the comparison below, so that WouldUpdate judges the newest levels. Calling this
  // method therefore changes the records, even when it returns false at the end.
  UpdateMeterFromGenericMeter();
  if (fNeedsRefresh) return true;
  for (long n = 0; n < fMetersShown; ++n)
    if (fPrivate[n]->WouldUpdate(*fMeterData[n])) return true;
  return false;
}

void KDXMeteredFaderWidget::Idle() {
  // The records are fed from the sources here too.
  if (!HasIdleWork()) return;
  // A pending value change takes this pass alone. While the widget is hidden or its host frozen,
  // HasIdleWork returns false above and the flag stays set for a later idle.
  if (fNeedsRefresh) {
    KDXWidget::Refresh();
    fNeedsRefresh = 0;
    return;
  }
  FocusParent();
  for (long n = 0; n < fMetersShown; ++n) fPrivate[n]->UpdateFromData(fMeterData[n]);
  UnfocusParent();
  KDXRect first, last;
  ComputeNthMeterRect(0, first);
  ComputeNthMeterRect(fMetersShown - 1, last);
  fOwner->BoundedFlush(KDXRect(first.top, first.left, last.right + 1, first.bottom));
}

void KDXMeteredFaderWidget::DrawMeter() {
  KDXFastOffscreen* backing = fOwner != nullptr ? fOwner->QueryBacking() : nullptr;
  for (long n = 0; n < fMetersShown; ++n) {
    // Set again at each drawing: the meter may have been built before the host had a backing.
    fPrivate[n]->SetTargetPort(backing != nullptr ? backing->GetTheGWorld() : nullptr);
    // Precedes the update so that a meter whose levels have not changed is painted as well.
    fPrivate[n]->ForceDraw();
    fPrivate[n]->UpdateFromData(fMeterData[n]);
  }
}

void KDXMeteredFaderWidget::DrawFace() {
  KDXVSliderWidget::DrawFace();
  for (long n = 0; n < fMetersShown; ++n) {
    KDXRect r;
    ComputeNthMeterRect(n, r);
    // The frame lies one pixel outside the meter's rect, clear of the bar. Being part of the face,
    // it moves only when the face is painted again, as LayoutMeters does.
    DrawInsetFrame(KDXRect(r.top - 1, r.left - 1, r.right + 1, r.bottom + 1));
  }
}
